// A background replacement library for the server's tests, linked in place
// of libQZVideoEffect: it inverts the luma on a thread of its own and
// behaves as $TAVLO_SCRIPTED_EFFECT asks (comma-separated):
//   create=null        create returns null
//   init=false         initialize fails
//   enable=N           enable returns N
//   process=N          processFrame returns N
//   late=N             the first N frames are delivered 300 ms late
//   format=N           deliveries carry format N (their planes untouched)
// Each delivery prints "scripted: delivered N" on standard output.

#include "video_effect/IVideoEffect.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Serves a whole background effect from one queue and one worker thread. processFrame copies the
// caller's planes into a Held and queues it; the thread started by enable takes it out, inverts
// the luma and passes it to the callback. m_lock guards the queue and the stop flag, and m_wake
// signals changes to either. The callback is read without the lock, so it has to be set before the
// first frame is queued.
IVideoEffect::~IVideoEffect() = default;

namespace {

// Looks for an item that begins with "key=" and returns the first match, so a repeated key keeps
// its earlier value. With "process=3,late=2" and key "late", the first item ends at 9, the search
// resumes at 10 and "late=2" gives 2. An unset variable or absent key gives the fallback.
int Setting(const char* key, int fallback)
{
    const char* all = std::getenv("TAVLO_SCRIPTED_EFFECT");
    if (all == nullptr) {
        return fallback;
    }
    const std::string text(all);
    const std::string wanted = std::string(key) + "=";
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find(',', at), text.size());
        const std::string item = text.substr(at, end - at);
        if (item.rfind(wanted, 0) == 0) {
            const std::string value = item.substr(wanted.size());
            return value == "null" || value == "false" ? 0 : std::atoi(value.c_str());
        }
        at = end + 1;
    }
    return fallback;
}

struct Held
{
    SVideoFrame frame;
    std::vector<std::uint8_t> planes;
};

class ScriptedEffect final : public IVideoEffect
{
public:
    ~ScriptedEffect() override { release(); }
    bool initialize(std::shared_ptr<SVideoEffectParam> param) override
    {
        return Setting("init", 1) != 0 && param && param->effectType == 2 && param->replaceBackground;
    }
    void enableLog(bool, std::string) override {}
    std::int32_t enable() override
    {
        const int code = Setting("enable", 0);
        // Assigning to a std::thread that is still running ends the program, so a repeated enable
        // keeps the existing worker.
        if (code == 0 && !m_worker.joinable()) {
            m_worker = std::thread([this] { Work(); });
        }
        return code;
    }
    void release() override
    {
        {
            // Setting the flag under the lock keeps the worker from missing it between its check
            // and its sleep. The lock is dropped before the join because the worker needs it to
            // wake up and return.
            std::lock_guard<std::mutex> guard(m_lock);
            m_stop = true;
        }
        m_wake.notify_all();
        if (m_worker.joinable()) {
            m_worker.join();
        }
    }
    std::int32_t disable() override { return 0; }
    std::int32_t processFrame(std::shared_ptr<SVideoFrame> frame) override
    {
        if (const int code = Setting("process", 0); code != 0) {
            return code;
        }
        auto held = std::make_shared<Held>();
        const int w = frame->width;
        const int h = frame->height;
        // Full-size luma plus two quarter-size chroma planes: 640 x 480 takes 307200 + 76800 +
        // 76800 = 460800 bytes. The copies assume rows without padding.
        held->planes.resize(std::size_t(w) * std::size_t(h) * 3 / 2);
        const std::size_t luma = std::size_t(w) * std::size_t(h);
        std::memcpy(held->planes.data(), frame->y, luma);
        std::memcpy(held->planes.data() + luma, frame->u, luma / 4);
        std::memcpy(held->planes.data() + luma + luma / 4, frame->v, luma / 4);
        held->frame = *frame;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_queue.push_back(held);
        }
        m_wake.notify_one();
        return 0;
    }
    void setFrameCallback(FrameCallback callback) override { m_callback = std::move(callback); }

private:
    void Work()
    {
        const int late = Setting("late", 0);
        const int format = Setting("format", 0);
        int done = 0;
        for (;;) {
            std::shared_ptr<Held> held;
            {
                std::unique_lock<std::mutex> lock(m_lock);
                m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
                // Checked ahead of the queue, so frames still waiting at release are dropped.
                if (m_stop) {
                    return;
                }
                held = m_queue.front();
                m_queue.pop_front();
            }
            if (done++ < late) {
                std::unique_lock<std::mutex> lock(m_lock);
                // The predicate ignores new frames, so a processFrame wake-up does not cut the
                // delay short, while release does. Frames queued meanwhile wait their turn, which
                // keeps the order.
                if (m_wake.wait_for(lock, std::chrono::milliseconds(300), [this] { return m_stop; })) {
                    return;
                }
            }
            const int w = held->frame.width;
            const int h = held->frame.height;
            for (std::size_t i = 0; i < std::size_t(w) * std::size_t(h); ++i) {
                held->planes[i] = std::uint8_t(255 - held->planes[i]);
            }
            held->frame.format = format;
            // Until here the copied frame still holds the caller's plane pointers; they must point
            // into the Held's own copy before delivery.
            held->frame.y = held->planes.data();
            held->frame.u = held->frame.y + std::size_t(w) * std::size_t(h);
            held->frame.v = held->frame.u + std::size_t(w) * std::size_t(h) / 4;
            std::printf("scripted: delivered %lld\n", static_cast<long long>(held->frame.frameNumber));
            std::fflush(stdout);
            // The pointer shares ownership of the whole Held, so the planes live as long as the
            // receiver keeps the frame.
            m_callback(std::shared_ptr<SVideoFrame>(held, &held->frame));
        }
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::shared_ptr<Held>> m_queue;
    bool m_stop = false;
    std::thread m_worker;
    FrameCallback m_callback;
};

} // namespace

std::shared_ptr<IVideoEffect> IVideoEffect::create()
{
    if (Setting("create", 1) == 0) {
        return nullptr;
    }
    return std::make_shared<ScriptedEffect>();
}
