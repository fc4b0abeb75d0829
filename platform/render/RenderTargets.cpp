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

// True when this holder is the bytes' last: the fence then orders their last
// reader's release before our write. The thread checker does not see fences,
// so under it no bytes are reused.
template <typename Bytes> bool LastHolder(const std::shared_ptr<Bytes>& bytes)
{
#if defined(__SANITIZE_THREAD__)
    (void)bytes;
    return false;
#else
    if (bytes.use_count() != 1) {
        return false;
    }
    std::atomic_thread_fence(std::memory_order_acquire);
    return true;
#endif
}

Registry& TheRegistry()
{
    static Registry registry;
    return registry;
}

} // namespace

uint8_t* FrameBytes::Resize(size_t size)
{
    // Bytes are only ever made writable here, so casting the const away
    // writes nothing another frame can see.
    if (!m_bytes || !LastHolder(m_bytes)) {
        m_bytes = std::make_shared<std::vector<uint8_t>>();
    }
    auto* bytes = const_cast<std::vector<uint8_t>*>(m_bytes.get());
    bytes->resize(size);
    return bytes->data();
}

WindowId NextWindowId()
{
    static std::atomic<WindowId> next{0x5EED000000000001ULL};
    return next.fetch_add(1);
}

bool RenderTarget::Submit(const uint8_t* bgra, int width, int height, int strideBytes, int64_t captureUs)
{
    if (bgra == nullptr || strideBytes < width * 4) {
        return false;
    }
    return Fill(width, height, captureUs, [&](uint8_t* out) {
        const size_t rowBytes = static_cast<size_t>(width) * 4;
        for (int y = 0; y < height; ++y) {
            std::memcpy(out + rowBytes * static_cast<size_t>(y),
                        bgra + static_cast<size_t>(strideBytes) * static_cast<size_t>(y), rowBytes);
        }
        return true;
    });
}

bool RenderTarget::Fill(int width, int height, int64_t captureUs,
                        const std::function<bool(uint8_t* bgra)>& write)
{
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384 || !write) {
        return false;
    }
    // The back buffer belongs to the producer between swaps; filling it
    // outside the lock keeps a reader's copy from stalling the decoder.
    std::shared_ptr<std::vector<uint8_t>> back;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        back = std::move(m_back);
    }
    // A painter may still show the frame these bytes were: readers only ever
    // get the front's bytes, so once the count says ours alone no one can
    // take them again.
    if (!back || !LastHolder(back)) {
        back = std::make_shared<std::vector<uint8_t>>();
    }
    back->resize(static_cast<size_t>(width) * 4 * static_cast<size_t>(height));
    if (!write(back->data())) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_back = std::move(back);
        return false;
    }
    const int64_t submittedUs = std::chrono::duration_cast<std::chrono::microseconds>(
                                    std::chrono::steady_clock::now().time_since_epoch())
                                    .count();
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_front.bgra = FrameBytes(back);
        m_front.width = width;
        m_front.height = height;
        m_front.captureUs = captureUs;
        m_front.submittedUs = submittedUs;
        m_front.sequence = ++m_count;
        m_back = std::move(m_frontBytes);
        m_frontBytes = std::move(back);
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

void RenderTarget::SetShownSize(int width, int height)
{
    m_shownSize = width > 0 && height > 0 ? static_cast<uint64_t>(static_cast<uint32_t>(width)) << 32 |
                                                static_cast<uint32_t>(height)
                                          : 0;
}

bool RenderTarget::ShownSize(int* width, int* height) const
{
    const uint64_t size = m_shownSize;
    if (size == 0) {
        return false;
    }
    *width = static_cast<int>(size >> 32);
    *height = static_cast<int>(size & 0xFFFFFFFFu);
    return true;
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
