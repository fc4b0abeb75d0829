/*
 * Keeps one registered picture source with a count of the requests for its frames, and converts
 * I420 frames to BGRA. The count changes whether or not a source is registered, so one that
 * registers later is started from it. A single mutex guards both and stays held during calls into
 * the source; a source calling back into these functions from there would deadlock. The conversion
 * touches none of this shared state.
 */
#include "render/RenderSource.h"

#include <algorithm>
#include <mutex>

namespace render {
namespace {

struct SourceSlot
{
    std::mutex lock;
    IRenderSource* source = nullptr;
    int wanted = 0;
};

SourceSlot& Slot()
{
    static SourceSlot slot;
    return slot;
}

uint8_t Clamp(int v)
{
    return static_cast<uint8_t>(std::min(255, std::max(0, v)));
}

} // namespace

void RegisterRenderSource(IRenderSource* source)
{
    SourceSlot& slot = Slot();
    std::lock_guard<std::mutex> guard(slot.lock);
    slot.source = source;
    if (source != nullptr && slot.wanted > 0) {
        source->Start();
    }
}

void UnregisterRenderSource(IRenderSource* source)
{
    SourceSlot& slot = Slot();
    std::lock_guard<std::mutex> guard(slot.lock);
    // A source leaving after its successor has registered must not clear the successor.
    if (slot.source == source) {
        slot.source = nullptr;
    }
}

bool HasRenderSource()
{
    SourceSlot& slot = Slot();
    std::lock_guard<std::mutex> guard(slot.lock);
    return slot.source != nullptr;
}

void StartRenderSource()
{
    SourceSlot& slot = Slot();
    std::lock_guard<std::mutex> guard(slot.lock);
    // Start goes out on every request, not just the first, so a source has to accept repeated
    // calls.
    ++slot.wanted;
    if (slot.source != nullptr) {
        slot.source->Start();
    }
}

void StopRenderSource()
{
    SourceSlot& slot = Slot();
    std::lock_guard<std::mutex> guard(slot.lock);
    slot.wanted = std::max(0, slot.wanted - 1);
    // The source copies every frame while started: the last preview gone,
    // it stops.
    if (slot.source != nullptr && slot.wanted == 0) {
        slot.source->Stop();
    }
}

std::shared_ptr<const I420Frame> RenderSourceFrame()
{
    SourceSlot& slot = Slot();
    std::lock_guard<std::mutex> guard(slot.lock);
    return slot.source != nullptr ? slot.source->CurrentFrame() : nullptr;
}

bool I420ToBgra(const I420Frame& in, Frame* out)
{
    const int w = in.width;
    const int h = in.height;
    if (out == nullptr || w <= 0 || h <= 0 || in.strides[0] < w || in.strides[1] < (w + 1) / 2 ||
        in.strides[2] < (w + 1) / 2 || in.planes[0].size() < size_t(in.strides[0]) * size_t(h) ||
        in.planes[1].size() < size_t(in.strides[1]) * size_t(h / 2) ||
        in.planes[2].size() < size_t(in.strides[2]) * size_t(h / 2)) {
        return false;
    }
    out->width = w;
    out->height = h;
    uint8_t* const bgra = out->bgra.Resize(size_t(w) * size_t(h) * 4);
    const int chromaRows = std::max(1, h / 2);
    for (int y = 0; y < h; ++y) {
        const uint8_t* luma = in.planes[0].data() + size_t(in.strides[0]) * size_t(y);
        // A height of 5 has 2 chroma rows, so luma row 4 would ask for row 2 and reuses row 1
        // instead.
        const int cy = std::min(y / 2, chromaRows - 1);
        const uint8_t* u = in.planes[1].data() + size_t(in.strides[1]) * size_t(cy);
        const uint8_t* v = in.planes[2].data() + size_t(in.strides[2]) * size_t(cy);
        uint8_t* row = bgra + size_t(w) * 4 * size_t(y);
        for (int x = 0; x < w; ++x) {
            // Fixed point scaled by 256, with 128 added to round. With neutral chroma, luma 16
            // gives 0 and 235 gives (65262 + 128) >> 8 = 255.
            const int c = 298 * (luma[x] - 16);
            const int d = u[x / 2] - 128;
            const int e = v[x / 2] - 128;
            row[4 * x] = Clamp((c + 516 * d + 128) >> 8);
            row[4 * x + 1] = Clamp((c - 100 * d - 208 * e + 128) >> 8);
            row[4 * x + 2] = Clamp((c + 409 * e + 128) >> 8);
            row[4 * x + 3] = 255;
        }
    }
    return true;
}

} // namespace render
