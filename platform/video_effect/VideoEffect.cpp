// The library object: one worker thread, one frame waiting at most (a newer
// one replaces it), processed copies handed to the callback on the worker.

#include "Silhouette.h"
#include "redact/LogLine.h"
#include "video_effect/IVideoEffect.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

// Defined out of line, so the interface's virtual table is emitted with this library.
IVideoEffect::~IVideoEffect() = default;

namespace {

// The size assumed for frames that state none, and the one size whose background is made during
// initialize.
constexpr int kClassWidth = 640;
constexpr int kClassHeight = 480;
// A face the detector loses for a frame or two keeps its silhouette, so a
// miss does not flash the room behind the person.
constexpr int kFaceHoldFrames = 3;

// One accepted frame on its way to the worker. The planes are packed Y, U, V with no row padding,
// whatever strides the caller's frame had.
struct Job
{
    int width = 0;
    int height = 0;
    std::int64_t number = 0;
    std::vector<std::uint8_t> planes;
};

// A delivered frame and the planes it points into, freed together.
struct Delivered
{
    SVideoFrame frame;
    std::vector<std::uint8_t> planes;
};

// Callers' threads and the worker meet in m_pending, a single slot guarded by m_lock and signalled
// through m_wake. The usual order is initialize, enable, frames, release. A released object stays
// released: enable refuses it from then on.
class VideoEffect final : public IVideoEffect
{
public:
    ~VideoEffect() override
    {
        // Waits for the worker, which uses the members until it ends. The thread is still joinable
        // afterwards only when this runs on the worker itself, which cannot join itself.
        release();
        if (m_worker.joinable()) {
            m_worker.detach(); // destroyed from its own callback, which the header rules out
        }
    }

    bool initialize(std::shared_ptr<SVideoEffectParam> param) override
    {
        if (!param) {
            Log("initialize: no parameters");
            return false;
        }
        if (param->effectType != kVideoEffectTypeBackground || !param->replaceBackground) {
            Log("initialize: effect type %d (replace %d) is not a background replacement", param->effectType,
                int(param->replaceBackground));
            return false;
        }
        // Read before the lock is taken, so decoding does not hold up other calls. A failed read
        // leaves the earlier state as it was.
        std::vector<std::uint8_t> background =
            video_effect::LoadBackground(param->backgroundPath, kClassWidth, kClassHeight);
        if (background.empty()) {
            Log("initialize: cannot read the background picture %s", param->backgroundPath.c_str());
            return false;
        }
        std::lock_guard<std::mutex> guard(m_lock);
        m_backgroundPath = param->backgroundPath;
        m_backgrounds.clear();
        m_backgrounds[Key(kClassWidth, kClassHeight)] = std::move(background);
        m_initialized = true;
        return true;
    }

    void enableLog(bool on, std::string path) override
    {
        m_log.Close();
        if (on && !path.empty()) {
            m_log.Open(path);
        }
    }

    std::int32_t enable() override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_initialized || m_released) {
            return kVideoEffectNotInitialized;
        }
        // After disable the worker is still there, so enabling again only ends the pass-through.
        // The thread is started once.
        m_passThrough = false;
        if (!m_worker.joinable()) {
            m_worker = std::thread([this] { Work(); });
        }
        return kVideoEffectOk;
    }

    std::int32_t disable() override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // The worker keeps running and frames still reach the callback, only without the face
        // search and the blend.
        m_passThrough = true;
        return kVideoEffectOk;
    }

    void release() override
    {
        // The thread is moved out under the lock and joined after it is let go. The worker needs
        // m_lock to see m_released, so joining with the lock held would never return.
        std::thread worker;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_released = true;
            m_pending.reset();
            // From the callback: the worker ends after this frame and is
            // joined by whoever releases or destroys the object next.
            if (m_worker.get_id() != std::this_thread::get_id()) {
                worker = std::move(m_worker);
            }
        }
        m_wake.notify_all();
        if (worker.joinable()) {
            worker.join();
        }
    }

    std::int32_t processFrame(std::shared_ptr<SVideoFrame> frame) override
    {
        if (!frame) {
            return kVideoEffectBadFrame;
        }
        if (frame->format != kVideoFrameFormatI420 || frame->pixelType != kVideoFramePixelI420) {
            return kVideoEffectUnsupported;
        }
        int width = frame->width;
        int height = frame->height;
        // A 0 x 0 frame with a Y stride of 640 is read as 640 x 480. With any other stride the
        // size stays 0 and the next check refuses it.
        if (width == 0 && height == 0 && frame->yStride == kClassWidth) {
            width = kClassWidth;
            height = kClassHeight;
        }
        // Even sizes make the chroma planes exactly half in each direction. A stride may exceed
        // the row but not fall short of it, or rows would overlap in the copy.
        if (width <= 0 || height <= 0 || width % 2 != 0 || height % 2 != 0 || width > 4096 || height > 4096 ||
            frame->y == nullptr || frame->u == nullptr || frame->v == nullptr || frame->yStride < width ||
            frame->uStride < width / 2 || frame->vStride < width / 2) {
            return kVideoEffectBadFrame;
        }
        auto job = std::make_unique<Job>();
        job->width = width;
        job->height = height;
        job->number = frame->frameNumber;
        const std::size_t luma = std::size_t(width) * std::size_t(height);
        // At 640 x 480 this is 460800 bytes: Y at 0, U at 307200, V at 384000.
        job->planes.resize(luma * 3 / 2);
        CopyPlane(job->planes.data(), width, frame->y, frame->yStride, height);
        CopyPlane(job->planes.data() + luma, width / 2, frame->u, frame->uStride, height / 2);
        CopyPlane(job->planes.data() + luma + luma / 4, width / 2, frame->v, frame->vStride, height / 2);
        {
            std::lock_guard<std::mutex> guard(m_lock);
            // A thread that is not joinable means enable has not run yet.
            if (!m_worker.joinable() || m_released) {
                return kVideoEffectNotEnabled;
            }
            // If frame 2 waits while the worker is busy with frame 1, frame 3 takes its place and
            // frame 2 never reaches the callback.
            m_pending = std::move(job);
        }
        m_wake.notify_one();
        return kVideoEffectOk;
    }

    void setFrameCallback(FrameCallback callback) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_callback = std::move(callback);
    }

private:
    static std::uint64_t Key(int width, int height)
    {
        // Width in the upper 32 bits, height in the lower, so 640 x 480 and 480 x 640 get
        // different keys.
        return (std::uint64_t(width) << 32) | std::uint32_t(height);
    }

    static void CopyPlane(std::uint8_t* to, int width, const std::uint8_t* from, int stride, int rows)
    {
        // Row by row, because the source may be padded while the target is packed.
        for (int r = 0; r < rows; ++r) {
            std::memcpy(to + std::size_t(r) * std::size_t(width), from + std::size_t(r) * std::size_t(stride),
                        std::size_t(width));
        }
    }

    // The format is argument 2 because the hidden this pointer counts as argument 1.
    void Log(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        if (!m_log.IsOpen()) {
            return;
        }
        // "[yyyy-MM-dd hh:mm:ss.zzz] [VideoEffect] text", on the local clock.
        static constexpr logline::LineForm kLineForm("[%1] [VideoEffect] %3");
        const auto now = std::chrono::system_clock::now();
        char text[1024] = {};
        va_list args;
        va_start(args, format);
        // Longer texts are cut to 1023 characters and the terminating null.
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        m_log.Write(kLineForm, logline::LineFields({}, text, {}, now));
    }

    // The background at a frame size other than the class camera's.
    const std::vector<std::uint8_t>* Background(int width, int height)
    {
        std::string path;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            const auto found = m_backgrounds.find(Key(width, height));
            if (found != m_backgrounds.end()) {
                return &found->second;
            }
            path = m_backgroundPath;
        }
        std::vector<std::uint8_t> made = video_effect::LoadBackground(path, width, height);
        // A failure is not remembered: this frame goes out without a blend and the next one of
        // that size tries again.
        if (made.empty()) {
            return nullptr;
        }
        std::lock_guard<std::mutex> guard(m_lock);
        return &(m_backgrounds[Key(width, height)] = std::move(made));
    }

    void Work()
    {
        Log("worker started");
        std::vector<std::uint8_t> scratch;
        video_effect::FaceBox lastFace;
        // Starts past the limit, so nothing is blended before the first face. After a face it is
        // 0; misses 1, 2 and 3 reuse lastFace, and the fourth lets the frame through unchanged.
        int missed = kFaceHoldFrames + 1;
        for (;;) {
            std::unique_ptr<Job> job;
            FrameCallback callback;
            bool passThrough = false;
            {
                std::unique_lock<std::mutex> lock(m_lock);
                // The condition also catches a frame queued or a release made before the wait
                // began, when the notification found nobody waiting.
                m_wake.wait(lock, [this] { return m_released || m_pending != nullptr; });
                // Checked before the job is taken, so release wins over a waiting frame.
                if (m_released) {
                    break;
                }
                job = std::move(m_pending);
                // Copied so that it can be called without the lock. The callback may then call
                // processFrame or setFrameCallback without blocking on m_lock.
                callback = m_callback;
                passThrough = m_passThrough;
            }
            auto delivered = std::make_shared<Delivered>();
            delivered->planes = std::move(job->planes);
            const int w = job->width;
            const int h = job->height;
            if (!passThrough) {
                video_effect::FaceBox face;
                if (video_effect::FindFace(delivered->planes.data(), w, h, &face, &scratch)) {
                    lastFace = face;
                    missed = 0;
                } else {
                    ++missed;
                }
                const std::vector<std::uint8_t>* background =
                    missed <= kFaceHoldFrames ? Background(w, h) : nullptr;
                if (background != nullptr) {
                    video_effect::BlendOver(delivered->planes.data(), background->data(), w, h,
                                            video_effect::SilhouetteMask(lastFace, w, h));
                }
            }
            const std::size_t luma = std::size_t(w) * std::size_t(h);
            SVideoFrame& frame = delivered->frame;
            frame.format = kVideoFrameFormatI420;
            frame.pixelType = kVideoFramePixelI420;
            frame.width = w;
            frame.height = h;
            frame.frameNumber = job->number;
            frame.y = delivered->planes.data();
            frame.u = frame.y + luma;
            frame.v = frame.u + luma / 4;
            frame.yStride = w;
            frame.uStride = w / 2;
            frame.vStride = w / 2;
            // Microseconds on the steady clock: good for intervals, not a time of day.
            frame.timestampUs = std::chrono::duration_cast<std::chrono::microseconds>(
                                    std::chrono::steady_clock::now().time_since_epoch())
                                    .count();
            if (callback) {
                // This shared_ptr points at the frame but owns the whole Delivered, so the planes
                // live as long as the receiver keeps the frame, even after the callback returns.
                callback(std::shared_ptr<SVideoFrame>(delivered, &delivered->frame));
            }
        }
        Log("worker ended");
    }

    // Held for the pending job, the callback and the flags, but not while a picture is read, a
    // frame is blended or the callback runs.
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::thread m_worker;
    std::unique_ptr<Job> m_pending;
    FrameCallback m_callback;
    std::string m_backgroundPath;
    std::map<std::uint64_t, std::vector<std::uint8_t>> m_backgrounds;
    bool m_initialized = false;
    bool m_released = false;
    bool m_passThrough = false;

    logline::LineFile m_log;
};

} // namespace

std::shared_ptr<IVideoEffect> IVideoEffect::create()
{
    try {
        // Running out of memory becomes a null pointer here; other exceptions pass through.
        return std::make_shared<VideoEffect>();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
