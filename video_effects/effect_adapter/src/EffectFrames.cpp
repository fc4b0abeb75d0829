// The frame road: the synchronous call, the bounded queue and its worker.
#include "HDEffectiveImplByDT.h"
#include "ProcessState.h"
#include "effect_samples/BEProfileVC.h"
#include "log/LogManager.h"

#include <chrono>
#include <climits>
#include <cstring>

namespace HDEffect {

using detail::processState;

namespace {

// Wall-clock milliseconds since 1970; the frame code stamps the start of each kit call with it for
// the profiler's record.
std::int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Milliseconds of the steady clock, used to space out the drop messages: setting the system time
// forward or back cannot change the measured gap.
std::int64_t steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Counts from its construction, so it is declared right before the copies it measures. Parts of a
// millisecond are cut off: a copy of 0.7 ms is logged as 0.
class CopyTimer
{
public:
    CopyTimer() : m_start(std::chrono::steady_clock::now()) {}
    long long ms() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                     m_start)
            .count();
    }

private:
    std::chrono::steady_clock::time_point m_start;
};

} // namespace

// Replaces both buffers and carries nothing over from the old ones. Callers hold m_frameMutex,
// since a frame in progress works in these buffers. For 640 x 480 the RGBA buffer gets 1228800
// bytes and the I420 buffer 460800, that is 307200 for Y and 76800 each for U and V.
void HDEffectiveImplByDT::resizeWork(int width, int height)
{
    m_workWidth = width;
    m_workHeight = height;
    m_rgbaBytes = std::size_t(width) * std::size_t(height) * 4;
    m_i420Bytes = std::size_t(double(width) * double(height) * 3.0 / 2.0);
    m_rgbaBuffer.reset(new std::uint8_t[m_rgbaBytes]);
    m_i420Buffer.reset(new std::uint8_t[m_i420Bytes]);
}

// Sizes that are not positive or whose RGBA picture would not fit a signed
// 32-bit count, and missing planes: refused, each size logged once.
bool HDEffectiveImplByDT::acceptable(const HDEffectFrame& frame)
{
    const char* why = nullptr;
    if (frame.width <= 0 || frame.height <= 0) {
        why = "sizes not above 0";
    } else if (std::int64_t(frame.width) * frame.height * 4 > INT_MAX) {
        // 23170 x 23170 makes 2147395600 bytes and still passes; 23171 x 23171 makes 2147580964
        // and is refused.
        why = "too large";
    } else if ((frame.pixelLayout == kLayoutRgba || frame.pixelLayout == kLayoutI420) && !frame.planes[0]) {
        why = "no picture plane";
    } else if (frame.pixelLayout == kLayoutI420 && (!frame.planes[1] || !frame.planes[2])) {
        why = "no chroma planes";
    }
    // A layout that is neither RGBA nor I420 gets through without any planes, because the caller
    // then reads and writes none of them.
    if (!why) {
        return true;
    }
    // Sizes remembered are bounded; past that, refusals go unlogged.
    if (m_refusedSizes.size() < 256 && m_refusedSizes.insert({frame.width, frame.height}).second) {
        // The insert reports true only for a size not seen before, so a stream of 0 x 480 frames
        // leaves a single line. The set is touched with m_frameMutex held by the caller.
        QZ_LOG_FN(QStringLiteral("HDEffectiveImplByDT::dealVideoFrameBySyncMode"), LogLevel::Plain,
                  QStringLiteral("[Info] frame %1 x %2 refused: %3")
                      .arg(frame.width)
                      .arg(frame.height)
                      .arg(QLatin1String(why)));
    }
    return false;
}

// Copies the picture into a work buffer, has the kit process that buffer and copies the result
// back over the host's planes. The host's planes are written only once the kit has returned
// output; on each earlier exit the frame keeps its content. The mode argument is not used.
void HDEffectiveImplByDT::dealVideoFrameBySyncMode(std::shared_ptr<HDEffectFrame> frame, std::int32_t)
{
    if (!frame) {
        return;
    }
    // Held until the copy back is done, so parameter calls and other frames wait. The log lines
    // written below reach the observer with the mutex held; it is recursive so that the observer
    // may set a parameter from there.
    std::lock_guard<std::recursive_mutex> guard(m_frameMutex);
    if (!acceptable(*frame)) {
        return;
    }
    const int width = frame->width;
    const int height = frame->height;
    // Buffers are kept while the size stays the same; hosts that alternate between two sizes cause
    // a new allocation at each switch.
    if (width != m_workWidth || height != m_workHeight) {
        resizeWork(width, height);
    }
    const std::size_t pixels = std::size_t(width) * std::size_t(height);
    effect_kit::EffectHandleExtras* kit = processState().extras.load();
    // Before init has stored the handle and its extras this is false, and a frame is logged and
    // left as it came.
    const bool valid = processState().handle.load() && kit && kit->ready();

    const auto run = [&](std::uint8_t* buffer, int format) -> const std::uint8_t* {
        const std::int64_t t = nowMs();
        kit->process(width, height, buffer, format);
        if (m_profiler) {
            m_profiler->setSize(width, height);
        }
        // The output belongs to the kit and is read with the input's size and layout, so it must
        // be copied out before the mutex is released and another frame goes in.
        const std::uint8_t* out = kit->processOutput();
        const std::int64_t cost = kit->lastRenderCostMs();
        if (m_profiler) {
            m_profiler->record(t, cost);
        }
        return out;
    };

    if (frame->pixelLayout == kLayoutRgba) {
        const CopyTimer timer;
        std::memcpy(m_rgbaBuffer.get(), frame->planes[0], pixels * 4);
        writeEffectLog("memcpy time : " + std::to_string(timer.ms()));
        if (!valid) {
            QZ_LOG_FN(QStringLiteral("HDEffectiveImplByDT::dealVideoFrameBySyncMode"), LogLevel::Plain,
                      QStringLiteral("[Info] effect handle not valid."));
            return;
        }
        if (const std::uint8_t* out = run(m_rgbaBuffer.get(), effect_kit::kFormatRgba)) {
            std::memcpy(frame->planes[0], out, pixels * 4);
        }
    } else if (frame->pixelLayout == kLayoutI420) {
        const std::size_t quarter = pixels / 4;
        const CopyTimer timer;
        std::memcpy(m_i420Buffer.get(), frame->planes[0], pixels);
        std::memcpy(m_i420Buffer.get() + pixels, frame->planes[1], quarter);
        // The three planes are packed one after another. With 640 x 480, U starts at byte 307200
        // and V at 307200 * 5 / 4 = 384000, and V ends at 460800, the size of the buffer.
        std::memcpy(m_i420Buffer.get() + pixels * 5 / 4, frame->planes[2], quarter);
        writeEffectLog("memcpy time : " + std::to_string(timer.ms()));
        if (!valid) {
            QZ_LOG_FN(QStringLiteral("HDEffectiveImplByDT::dealVideoFrameBySyncMode"), LogLevel::Plain,
                      QStringLiteral("[Info] effect handle not valid."));
            return;
        }
        if (const std::uint8_t* out = run(m_i420Buffer.get(), effect_kit::kFormatI420)) {
            std::memcpy(frame->planes[0], out, pixels);
            std::memcpy(frame->planes[1], out + pixels, quarter);
            std::memcpy(frame->planes[2], out + pixels * 5 / 4, quarter);
        } else {
            writeEffectLog("get output data is null.");
        }
    }
    // Other layouts are left as they came.
}

// Never waits for processing: a full queue gives up its oldest frame to make room for the new one.
// A null frame takes a place too; the synchronous call returns at once for it and the observer
// receives the null pointer.
void HDEffectiveImplByDT::dealVideoFrameByAsyncMode(std::shared_ptr<HDEffectFrame> frame)
{
    std::uint64_t dropped = 0;
    {
        std::lock_guard<std::mutex> guard(m_queueMutex);
        if (m_queue.size() >= kQueueLimit) {
            m_queue.pop_front();
            ++m_dropped;
            const std::int64_t now = steadyMs();
            // The first drop is reported at once, later ones at most once a second with the count
            // gathered since. At 30 drops a second the messages say 1, then about 30 each.
            if (m_lastDropLogMs == 0 || now - m_lastDropLogMs >= 1000) {
                dropped = m_dropped;
                m_dropped = 0;
                m_lastDropLogMs = now;
            }
        }
        m_queue.push_back(std::move(frame));
    }
    m_queueCondition.notify_all();
    // Logged after the queue mutex is released, so that writing the line does not hold up the
    // worker or other callers.
    if (dropped) {
        QZ_LOG_FN(QStringLiteral("HDEffectiveImplByDT::dealVideoFrameByAsyncMode"), LogLevel::Plain,
                  QStringLiteral("[Info] frame queue full (%1 frames): %2 oldest dropped")
                      .arg(kQueueLimit)
                      .arg(dropped));
    }
}

void HDEffectiveImplByDT::frameWorkerLoop()
{
    for (;;) {
        std::shared_ptr<HDEffectFrame> frame;
        {
            std::unique_lock<std::mutex> lock(m_queueMutex);
            // Frames wait for init's effect handle; stop ends the wait at once.
            m_queueCondition.wait(
                lock, [this] { return m_stop.load() || (processState().handle.load() && !m_queue.empty()); });
            if (m_stop.load()) {
                return;
            }
            // Taken out under the lock but processed after it is released, so hosts can go on
            // queueing during a slow frame.
            frame = std::move(m_queue.front());
            m_queue.pop_front();
        }
        static_cast<IHDEffective*>(this)->dealVideoFrameBySyncMode(frame, 1);
        // Read anew for each frame, so a changed observer takes effect with the next one. The call
        // is made with neither the queue mutex nor this worker's hold on the frame mutex.
        if (IHDEffectiveObsever* observer = m_observer.load()) {
            observer->onFrameProcessed(frame);
        }
    }
}

void HDEffectiveImplByDT::start()
{
    writeEffectLog("start deal input video frame.");
    std::lock_guard<std::mutex> guard(m_workerMutex);
    // The old thread must be joined or detached first: assigning to a std::thread that is still
    // joinable ends the process. m_stop is cleared only afterwards, or the new loop would return
    // at its first wait. Frames left in the queue are processed by the new worker.
    stopWorker();
    m_stop.store(false);
    m_worker = std::thread([this] { frameWorkerLoop(); });
}

void HDEffectiveImplByDT::stop()
{
    std::lock_guard<std::mutex> guard(m_workerMutex);
    stopWorker();
}

// Needs m_workerMutex held by the caller. Does not empty the queue, and works as well when no
// worker was started.
void HDEffectiveImplByDT::stopWorker()
{
    writeEffectLog("start stop deal input video frame.");
    m_stop.exchange(true);
    if (m_worker.joinable()) {
        {
            // The worker tests m_stop while it holds this mutex. Taking it here means the worker
            // either has yet to test and sees true, or already waits and gets the notification;
            // without it the wake-up could fall between the two and the join would hang.
            std::lock_guard<std::mutex> lock(m_queueMutex);
            m_queueCondition.notify_all();
        }
        if (m_worker.get_id() == std::this_thread::get_id()) {
            m_worker.detach(); // stopped from its own observer call: it ends by itself
        } else {
            m_worker.join();
        }
    }
    writeEffectLog("already stop deal input video frame.");
}

std::pair<int, int> HDEffectiveImplByDT::workSize()
{
    std::lock_guard<std::recursive_mutex> guard(m_frameMutex);
    return {m_workWidth, m_workHeight};
}

std::pair<std::size_t, std::size_t> HDEffectiveImplByDT::workBufferBytes()
{
    std::lock_guard<std::recursive_mutex> guard(m_frameMutex);
    return {m_rgbaBuffer ? m_rgbaBytes : 0, m_i420Buffer ? m_i420Bytes : 0};
}

std::size_t HDEffectiveImplByDT::queuedFrames()
{
    std::lock_guard<std::mutex> guard(m_queueMutex);
    return m_queue.size();
}

bool HDEffectiveImplByDT::workerRunning()
{
    std::lock_guard<std::mutex> guard(m_workerMutex);
    // Tells whether a thread is still to be joined, so it is false after a stop from the observer
    // call even while that detached thread finishes.
    return m_worker.joinable();
}

} // namespace HDEffect
