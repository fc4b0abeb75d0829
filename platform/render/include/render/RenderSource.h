#pragma once

// The process's one render source: the local camera picture as the room's
// camera input has it (after the beauty processor), offered to the preview
// of the effect settings. The room's input object registers itself while it
// lives; a preview starts it while shown and takes its newest frame.
//
// Threads: any. Calls into the source are made under the registry's lock,
// so once UnregisterRenderSource returns no call is running or to come.

#include "render/RenderTargets.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace render {

// Three-plane I420 (format 0, strides width, width / 2, width / 2). A
// published frame is never written again.
struct I420Frame
{
    int format = 0;
    int width = 0;
    int height = 0;
    int strides[3] = {0, 0, 0};
    std::vector<uint8_t> planes[3];
    // Counts up with every frame the source publishes.
    uint64_t sequence = 0;
};

class IRenderSource
{
public:
    virtual ~IRenderSource() = default;
    virtual void RenderReserved1() {}
    virtual void RenderReserved2() {}
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual void RenderReserved3() {}
    virtual void RenderReserved4() {}
    // Empty unless started and a frame is in place.
    virtual std::shared_ptr<const I420Frame> CurrentFrame() = 0;
};

// Replaces the registered source; a preview that asked for frames starts
// the new one.
RENDER_API void RegisterRenderSource(IRenderSource* source);
// Clears the registration when it is still this source's.
RENDER_API void UnregisterRenderSource(IRenderSource* source);
RENDER_API bool HasRenderSource();
// A preview wants frames (or no longer does); remembered for a source
// registered later.
RENDER_API void StartRenderSource();
RENDER_API void StopRenderSource();
// The registered source's current frame; empty without one.
RENDER_API std::shared_ptr<const I420Frame> RenderSourceFrame();

// BGRA (rows without padding) of an I420 frame, BT.601 video range; false
// for a frame whose planes are short.
RENDER_API bool I420ToBgra(const I420Frame& in, Frame* out);

} // namespace render
