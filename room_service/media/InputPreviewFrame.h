#pragma once

// The camera input's copy of its picture for the effect settings' preview:
// the worker thread writes one per frame while a preview is started, the
// preview's poll reads the newest. Whether one is started is the input
// object's (the render source's) own state.
//
// Threads: Publish and Suspend on the input's worker thread, CurrentFrame
// on the preview's (GUI) thread.

#include "render/RenderSource.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class InputPreviewFrame
{
public:
    // A copy of the newest frame, the caller's own; empty until a frame is
    // in place.
    std::shared_ptr<const render::I420Frame> CurrentFrame();
    // A frame is being made: readers get none until it is published.
    void Suspend() { m_enabled.store(false); }
    // Copies a packed I420 picture (planes without padding) as frame
    // `sequence`; false when no buffer could be had for it.
    bool Publish(const std::uint8_t* data, int width, int height, std::uint64_t sequence);

private:
    std::atomic<bool> m_enabled{false};
    // Worker thread only: the frame being written.
    std::shared_ptr<render::I420Frame> m_backFrame;
    std::mutex m_lock;
    std::shared_ptr<render::I420Frame> m_frontFrame;
};
