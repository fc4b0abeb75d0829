#pragma once

// Render targets keyed by opaque 64-bit window ids. The registry lives in its
// own small library so that registrations outlive the media engine library,
// which is unloaded and loaded again at every engine switch.
//
// Threads: a producer (the engine's decode thread) calls Submit, a consumer
// (the UI, a test) calls TakeLatest/CopyLatest; both may run at once.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#define RENDER_API __attribute__((visibility("default")))

namespace render {

using WindowId = uint64_t;

// A published picture's bytes, shared read-only between the target and every
// Frame taken from it: a take costs no copy, and a painter holding the bytes
// it shows keeps no second picture of its own.
class RENDER_API FrameBytes
{
public:
    FrameBytes() = default;
    explicit FrameBytes(std::shared_ptr<const std::vector<uint8_t>> bytes) : m_bytes(std::move(bytes)) {}
    const uint8_t* data() const { return m_bytes ? m_bytes->data() : nullptr; }
    size_t size() const { return m_bytes ? m_bytes->size() : 0; }
    bool empty() const { return size() == 0; }
    uint8_t operator[](size_t i) const { return (*m_bytes)[i]; }
    uint8_t front() const { return m_bytes->front(); }
    const uint8_t* begin() const { return data(); }
    const uint8_t* end() const { return data() + size(); }
    friend bool operator==(const FrameBytes& a, const std::vector<uint8_t>& b)
    {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
    }
    // Bytes of this size for a producer to fill: the frame's own when no
    // other frame shares them, else fresh ones.
    uint8_t* Resize(size_t size);
    // Null when there are no bytes.
    const std::shared_ptr<const std::vector<uint8_t>>& Shared() const { return m_bytes; }

private:
    std::shared_ptr<const std::vector<uint8_t>> m_bytes;
};

struct Frame
{
    FrameBytes bgra; // width * height * 4, rows without padding
    int width = 0;
    int height = 0;
    uint64_t sequence = 0; // 1 for the first frame a target received
    // Microseconds of the steady clock, which every process on the machine
    // shares: when the sender captured the picture (0 when not known) and
    // when the target got it. Latency figures compare them with the time a
    // painter showed the frame.
    int64_t captureUs = 0;
    int64_t submittedUs = 0;
};

// Double buffer: the producer fills the back frame and swaps it in, so the
// consumer never sees a frame half written and the producer never waits for
// a slow painter. A taken frame shares the front's bytes; the back buffer is
// written again only when no taken frame still holds it, else a fresh one is
// made.
class RENDER_API RenderTarget
{
public:
    // Copies a BGRA picture (strideBytes per row) into the back buffer and
    // publishes it. Refuses non-positive sizes or a stride below width * 4.
    // captureUs: the picture's capture time on the steady clock, 0 unknown.
    bool Submit(const uint8_t* bgra, int width, int height, int strideBytes, int64_t captureUs = 0);
    // Publishes the picture that write puts straight into the back buffer
    // (width * 4 bytes per row), so a producer that converts its pictures
    // keeps no BGRA copy of its own. Refuses the sizes Submit refuses, and
    // publishes nothing when write returns false.
    bool Fill(int width, int height, int64_t captureUs, const std::function<bool(uint8_t* bgra)>& write);
    // The newest frame when one came since the last take; false otherwise.
    bool TakeLatest(Frame* out);
    // The newest frame, taken or not; false before the first.
    bool CopyLatest(Frame* out) const;
    uint64_t FramesSubmitted() const;
    // Called on the producer's thread after each frame is published, so a
    // painter can take it at once instead of at its next tick; it must only
    // hand the news over (post an event). Null: nobody is told. Setting
    // returns only when no call of the listener it replaces is running.
    void SetFrameListener(std::function<void()> listener);
    // A repaint asked for by whoever owns the picture's meaning (the video
    // went away, moved or froze); the painter looks at the count.
    void RequestRepaint();
    uint64_t RepaintRequests() const;
    // The size in pixels a painter shows the pictures at (none, the
    // default: as they come). A producer that converts its pictures anyway
    // converts them straight to it, so that the painter copies a picture
    // instead of scaling a larger one it had to have written first.
    // Non-positive sizes clear it.
    void SetShownSize(int width, int height);
    // False while no shown size is set.
    bool ShownSize(int* width, int* height) const;

private:
    mutable std::mutex m_lock;
    Frame m_front;
    // The bytes of the frame before the front, kept to be filled next.
    std::shared_ptr<std::vector<uint8_t>> m_back;
    // The front's bytes, writable only while no taken frame shares them.
    std::shared_ptr<std::vector<uint8_t>> m_frontBytes;
    bool m_fresh = false;
    uint64_t m_count = 0;
    uint64_t m_repaints = 0;
    // Width in the high half, height in the low; 0: none.
    std::atomic<uint64_t> m_shownSize{0};
    // Its own lock: the listener is called outside the frame lock.
    std::mutex m_listenerLock;
    std::function<void()> m_listener;
};

// A fresh id from the process's counter: never 0, never one handed out
// before, with bits above the low 32 so a narrowed id shows at once.
RENDER_API WindowId NextWindowId();
// False when the id is 0 or already registered.
RENDER_API bool RegisterTarget(WindowId window);
// False when the id was not registered.
RENDER_API bool UnregisterTarget(WindowId window);
// Null when the id is not registered.
RENDER_API std::shared_ptr<RenderTarget> FindTarget(WindowId window);

} // namespace render
