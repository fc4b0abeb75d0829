#include "render/RenderTargets.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>

namespace render {
namespace {

struct Registry
{
    std::mutex lock;
    std::map<WindowId, std::shared_ptr<RenderTarget>> targets;
};

Registry& TheRegistry()
{
    static Registry registry;
    return registry;
}

} // namespace

WindowId NextWindowId()
{
    static std::atomic<WindowId> next{0x5EED000000000001ULL};
    return next.fetch_add(1);
}

bool RenderTarget::Submit(const uint8_t* bgra, int width, int height, int strideBytes, int64_t captureUs)
{
    if (bgra == nullptr || width <= 0 || height <= 0 || width > 16384 || height > 16384 ||
        strideBytes < width * 4) {
        return false;
    }
    // The back buffer belongs to the producer between swaps; filling it
    // outside the lock keeps a reader's copy from stalling the decoder.
    Frame back;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        back = std::move(m_back);
    }
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    back.bgra.resize(rowBytes * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        std::memcpy(back.bgra.data() + rowBytes * static_cast<size_t>(y),
                    bgra + static_cast<size_t>(strideBytes) * static_cast<size_t>(y), rowBytes);
    }
    back.width = width;
    back.height = height;
    back.captureUs = captureUs;
    back.submittedUs = std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count();
    {
        std::lock_guard<std::mutex> guard(m_lock);
        back.sequence = ++m_count;
        m_back = std::move(m_front);
        m_front = std::move(back);
        m_fresh = true;
    }
    std::lock_guard<std::mutex> guard(m_listenerLock);
    if (m_listener) {
        m_listener();
    }
    return true;
}

void RenderTarget::SetFrameListener(std::function<void()> listener)
{
    std::lock_guard<std::mutex> guard(m_listenerLock);
    m_listener = std::move(listener);
}

bool RenderTarget::TakeLatest(Frame* out)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_fresh) {
        return false;
    }
    m_fresh = false;
    *out = m_front;
    return true;
}

bool RenderTarget::CopyLatest(Frame* out) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_count == 0) {
        return false;
    }
    *out = m_front;
    return true;
}

uint64_t RenderTarget::FramesSubmitted() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_count;
}

void RenderTarget::RequestRepaint()
{
    std::lock_guard<std::mutex> guard(m_lock);
    ++m_repaints;
}

uint64_t RenderTarget::RepaintRequests() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_repaints;
}

bool RegisterTarget(WindowId window)
{
    if (window == 0) {
        return false;
    }
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    return r.targets.emplace(window, std::make_shared<RenderTarget>()).second;
}

bool UnregisterTarget(WindowId window)
{
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    return r.targets.erase(window) > 0;
}

std::shared_ptr<RenderTarget> FindTarget(WindowId window)
{
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    const auto it = r.targets.find(window);
    return it != r.targets.end() ? it->second : nullptr;
}

} // namespace render
