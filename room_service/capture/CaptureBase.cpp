#include "CaptureBase.h"

#include "bus/BroadcastSignalManager.h"
#include "capture/GdiScreenshotImpl.h"
#include "log/LogManager.h"

#include <chrono>
#include <cstring>

std::atomic<bool> screenSharingActive{false};

namespace {

constexpr size_t kQueueLimit = 5;
// How often a stop cuts the media manager's frame waits while the capture
// thread has not ended.
constexpr int kCutEveryMs = 50;

// Bytes of a dst_w x dst_h image of 32-bit pixels; 0 when it cannot be one.
int ImageBytes(int width, int height)
{
    const qint64 bytes = qint64(width) * qint64(height) * 4;
    return width > 0 && height > 0 && bytes <= qint64(1) << 30 ? int(bytes) : 0;
}

void GiveBuffer(SCaptureFrame& frame, int width, int height)
{
    delete[] frame.data;
    frame.size = ImageBytes(width, height);
    frame.width = width;
    frame.height = height;
    frame.data = frame.size > 0 ? new quint8[size_t(frame.size)]() : nullptr;
    QZ_LOG(LogLevel::Info, "alloc framePtr->data memory.");
}

} // namespace

// What the capture thread uses: shared with the loops, so that a loop still
// in a grab or a frame after the source went touches only this.
struct CaptureBase::Core
{
    std::atomic<IRoomMediaManager*> media{nullptr};
    bool queueOnly = false; // set before the first start

    std::mutex callbackLock;
    FrameCallback frameCallback;
    // Held while a render callback runs: once a replacement (or the end) has
    // taken it, the old callback is not called again.
    std::mutex renderLock;
    RenderCallback renderCallback;

    std::mutex queueLock;
    std::deque<QSharedPointer<SVideoFrame>> queue;
    std::shared_ptr<VideoFramePool> objectPool = std::make_shared<VideoFramePool>(2);
    std::mutex poolLock;
    std::shared_ptr<MemoryPool> memoryPool;

    // Where the next frame is taken from; each loop's capture object
    // follows it.
    std::mutex rectLock;
    QRect captureRect;

    std::mutex paramLock;
    std::shared_ptr<const SCaptureParam> captureParam;

    std::shared_ptr<const SCaptureParam> param()
    {
        std::lock_guard<std::mutex> g(paramLock);
        return captureParam;
    }
    QRect rect()
    {
        std::lock_guard<std::mutex> g(rectLock);
        return captureRect;
    }
    void setRect(const QRect& rect)
    {
        std::lock_guard<std::mutex> g(rectLock);
        captureRect = rect;
    }
    QSharedPointer<SVideoFrame> pooledCopy(const SCaptureFrame* frame);
    void pushQueued(const QSharedPointer<SVideoFrame>& frame)
    {
        QSharedPointer<SVideoFrame> dropped;
        std::lock_guard<std::mutex> g(queueLock);
        queue.push_back(frame);
        if (queue.size() > kQueueLimit) {
            dropped = queue.front();
            queue.pop_front();
        }
    }
    void step(ScreenshotBase& capture, SCaptureFrame* frame);
};

// The end of the loops a source let go: each loop's frame wait is cut until
// the loop has ended, then its thread is joined. Run by the source's end
// line, or at once; a line that drops it runs it as it goes.
class CaptureBase::LoopsEnd
{
public:
    LoopsEnd(std::shared_ptr<Core> core, std::vector<Loop> loops)
        : m_core(std::move(core)), m_loops(std::move(loops))
    {
    }
    ~LoopsEnd() { Finish(); }
    // The loops back, not ended (a line that refused this end).
    std::vector<Loop> Take()
    {
        std::lock_guard<std::mutex> g(m_lock);
        std::vector<Loop> loops;
        loops.swap(m_loops);
        return loops;
    }
    LoopsEnd(const LoopsEnd&) = delete;
    LoopsEnd& operator=(const LoopsEnd&) = delete;

    void Finish()
    {
        std::lock_guard<std::mutex> g(m_lock);
        for (Loop& loop : m_loops) {
            // A frame in hand may wait for a busy media thread (seconds): its
            // wait is cut, again until the loop has ended.
            std::unique_lock<std::mutex> lock(loop.state->lock);
            while (!loop.state->wake.wait_for(lock, std::chrono::milliseconds(kCutEveryMs),
                                              [&loop] { return loop.state->ended; })) {
                lock.unlock();
                if (IRoomMediaManager* media = m_core->media.load()) {
                    media->Capture().CutFrameWaits();
                }
                lock.lock();
            }
            lock.unlock();
            loop.thread.join();
        }
        m_loops.clear();
    }

private:
    std::mutex m_lock;
    std::shared_ptr<Core> m_core;
    std::vector<Loop> m_loops;
};

CaptureBase::CaptureBase() : m_core(std::make_shared<Core>())
{
    QZ_LOG(LogLevel::Info, "CaptureBase: use GDI screenshot (below Win11 22H2)");
}

CaptureBase::~CaptureBase()
{
    stopCaptureThread();
    // A share whose source goes without a stop must not hold the flag for
    // the next room.
    if (m_startedSharing.exchange(false)) {
        screenSharingActive.store(false);
    }
    clearQueue();
    setCaptureFrameCallback(nullptr);
    setRenderCallback(nullptr);
}

void CaptureBase::setMediaManager(IRoomMediaManager* media)
{
    m_core->media.store(media);
}

IRoomMediaManager* CaptureBase::mediaManager() const
{
    return m_core->media.load();
}

void CaptureBase::setQueueOnly()
{
    m_core->queueOnly = true;
}

void CaptureBase::setCaptureParam(QSharedPointer<SCaptureParam> param)
{
    if (!param) {
        return;
    }
    if (param->fps < 1 || param->dst_w <= 0 || param->dst_h <= 0 || param->w <= 0 || param->h <= 0 ||
        ImageBytes(param->dst_w, param->dst_h) == 0) {
        QZ_LOG(LogLevel::Warning, QStringLiteral("refused fps=%1,w=%2,h=%3,dst_w=%4,dst_h=%5; previous kept")
                                      .arg(param->fps)
                                      .arg(param->w)
                                      .arg(param->h)
                                      .arg(param->dst_w)
                                      .arg(param->dst_h));
        return;
    }
    // A copy: the caller may go on changing its record.
    auto copy = std::make_shared<const SCaptureParam>(*param);
    {
        std::lock_guard<std::mutex> g(m_core->paramLock);
        m_core->captureParam = copy;
    }
    QZ_LOG(
        LogLevel::Plain,
        QStringLiteral("CaptureBase::SetCaptureRect finish winId=%1,x=%2,y=%3,w=%4,h=%5,dst_w=%6,dst_h=%7,")
            .arg(QString::number(copy->winId, 16))
            .arg(copy->x)
            .arg(copy->y)
            .arg(copy->w)
            .arg(copy->h)
            .arg(copy->dst_w)
            .arg(copy->dst_h));
    m_core->setRect(QRect(copy->x, copy->y, copy->w, copy->h));
}

std::shared_ptr<const SCaptureParam> CaptureBase::captureParam()
{
    return m_core->param();
}

void CaptureBase::setCapturePosition(int x, int y)
{
    if (const std::shared_ptr<const SCaptureParam> param = captureParam()) {
        m_core->setRect(QRect(x, y, param->w, param->h));
    }
}

void CaptureBase::setCaptureFrameCallback(FrameCallback callback)
{
    FrameCallback old;
    std::lock_guard<std::mutex> g(m_core->callbackLock);
    old = std::exchange(m_core->frameCallback, std::move(callback));
}

void CaptureBase::setRenderCallback(RenderCallback callback)
{
    RenderCallback old;
    std::lock_guard<std::mutex> g(m_core->renderLock);
    old = std::exchange(m_core->renderCallback, std::move(callback));
}

QSharedPointer<SVideoFrame> CaptureBase::getVideoFrame()
{
    std::lock_guard<std::mutex> g(m_core->queueLock);
    if (m_core->queue.empty()) {
        return {};
    }
    QSharedPointer<SVideoFrame> frame = m_core->queue.front();
    if (m_core->queue.size() >= 2) {
        m_core->queue.pop_front();
    }
    return frame;
}

size_t CaptureBase::queuedCount()
{
    std::lock_guard<std::mutex> g(m_core->queueLock);
    return m_core->queue.size();
}

void CaptureBase::clearQueue()
{
    std::deque<QSharedPointer<SVideoFrame>> dropped;
    {
        std::lock_guard<std::mutex> g(m_core->queueLock);
        dropped.swap(m_core->queue);
    }
}

void CaptureBase::startSharing(const SCaptureParam& param)
{
    QZ_LOG(LogLevel::Info, "ScreenSharing::Start");
    screenSharingActive.store(true);
    m_startedSharing.store(true);
    BroadcastSignalManager::GetInstance()->signal_IServiceQZScreenSharing_StartScreenSharing();
    if (IRoomMediaManager* media = mediaManager()) {
        int fps = param.fps;
        int width = param.dst_w;
        int height = param.dst_h;
        media->Capture().StartScreenSharing(fps, width, height);
    }
}

bool CaptureBase::stopSharing(const QString& function)
{
    if (!m_startedSharing.exchange(false)) {
        return false;
    }
    QZ_LOG_FN(function, LogLevel::Info, "ScreenSharing::Stop");
    screenSharingActive.store(false);
    BroadcastSignalManager::GetInstance()->signal_IServiceQZScreenSharing_StopScreenSharing();
    if (IRoomMediaManager* media = mediaManager()) {
        media->Capture().StopScreenSharing();
    }
    return true;
}

void CaptureBase::Start()
{
    const std::shared_ptr<const SCaptureParam> param = captureParam();
    if (!param) {
        QZ_LOG(LogLevel::Info, "m_capture_param is nullptr.");
        return;
    }
    if (param->cursor == 1 && param->share) {
        startSharing(*param);
    }
    QZ_LOG(LogLevel::Info, "CaptureBase::Start");
    stopLoop();
    joinEndedLoops();
    // Each loop has a capture object of its own, set up here (its screen
    // facts read on this, the GUI, thread) and then the loop's alone: the
    // capture thread opens its X connection at the first grab and closes it
    // as the loop ends.
    std::unique_ptr<ScreenshotBase> capture = std::make_unique<GdiScreenshotImpl>();
    const QRect rect = m_core->rect();
    capture->SetCaptureRect(rect.x(), rect.y(), rect.width(), rect.height());
    capture->Init(WId(param->winId), param->dst_w, param->dst_h);
    m_running.store(true);
    auto state = std::make_shared<LoopState>();
    std::shared_ptr<Core> core = m_core;
    m_loops.push_back(Loop{std::thread([core, state, capture = std::move(capture)]() mutable {
                               captureLoop(core, state, *capture);
                               capture.reset();
                           }),
                           state});
}

void CaptureBase::Stop()
{
    const std::shared_ptr<const SCaptureParam> param = captureParam();
    if (!param) {
        QZ_LOG(LogLevel::Info, "m_capture_param is nullptr.");
        return;
    }
    if (param->cursor == 1) {
        // A window recording (cursor 1, no share) leaves a running share alone.
        stopSharing(QStringLiteral("CaptureBase::Stop"));
    } else if (IRoomMediaManager* media = mediaManager()) {
        media->Capture().CloseScreenCapture();
    }
    // A stopped source captures nothing more; the frame in hand ends on the
    // capture thread, not awaited here. Its join goes to the end line, so
    // that a source that lives on after its stop (to the program's end, say)
    // holds no thread.
    stopLoop();
    joinEndedLoops();
    handLoopsToEndLine();
    QZ_LOG(LogLevel::Info, "CaptureBase::Stop finish");
}

void CaptureBase::stopLoop()
{
    m_running.store(false);
    if (m_loops.empty() || !m_loops.back().state->running.exchange(false)) {
        return;
    }
    const std::shared_ptr<LoopState>& state = m_loops.back().state;
    {
        // Under the lock: the loop is either before its wait or inside it.
        std::lock_guard<std::mutex> g(state->lock);
    }
    state->wake.notify_all();
    if (IRoomMediaManager* media = mediaManager()) {
        media->Capture().CutFrameWaits();
    }
}

void CaptureBase::joinEndedLoops()
{
    for (auto it = m_loops.begin(); it != m_loops.end();) {
        bool ended = false;
        {
            std::lock_guard<std::mutex> g(it->state->lock);
            ended = it->state->ended;
        }
        if (!ended) {
            ++it;
            continue;
        }
        // Past its last step: the join only reaps the thread.
        if (it->thread.joinable()) {
            it->thread.join();
        }
        it = m_loops.erase(it);
    }
}

void CaptureBase::handLoopsToEndLine()
{
    if (!m_endLine) {
        return;
    }
    std::vector<Loop> kept;
    std::vector<Loop> loops;
    for (Loop& loop : m_loops) {
        // A stop from a frame of its own loop: reaped at the next start or
        // the end.
        (loop.thread.get_id() == std::this_thread::get_id() ? kept : loops).push_back(std::move(loop));
    }
    m_loops = std::move(kept);
    if (loops.empty()) {
        return;
    }
    auto end = std::make_shared<LoopsEnd>(m_core, std::move(loops));
    if (m_endLine([end] { end->Finish(); })) {
        QZ_LOG(LogLevel::Info, "CaptureBase::Stop: the stopped loop's end handed to the end line");
        return;
    }
    for (Loop& loop : end->Take()) {
        m_loops.push_back(std::move(loop));
    }
}

void CaptureBase::stopCaptureThread()
{
    QZ_LOG(LogLevel::Info, "CaptureBase::stopCaptureThread will finish");
    stopLoop();
    joinEndedLoops();
    std::vector<Loop> loops;
    for (Loop& loop : m_loops) {
        if (loop.thread.get_id() == std::this_thread::get_id()) {
            // Called from a frame of its own loop, which ends after it.
            loop.thread.detach();
            continue;
        }
        loops.push_back(std::move(loop));
    }
    m_loops.clear();
    if (loops.empty()) {
        QZ_LOG(LogLevel::Info, "CaptureBase::stopCaptureThread finished");
        return;
    }
    auto end = std::make_shared<LoopsEnd>(m_core, std::move(loops));
    if (m_endLine && m_endLine([end] { end->Finish(); })) {
        QZ_LOG(LogLevel::Info, "CaptureBase::stopCaptureThread: the loops' end handed to the end line");
        return;
    }
    end->Finish();
    QZ_LOG(LogLevel::Info, "CaptureBase::stopCaptureThread finished");
}

void CaptureBase::captureLoop(const std::shared_ptr<Core>& core, const std::shared_ptr<LoopState>& state,
                              ScreenshotBase& capture)
{
    SCaptureFrame frame;
    std::shared_ptr<const SCaptureParam> param = core->param();
    if (param) {
        GiveBuffer(frame, param->dst_w, param->dst_h);
    }
    while (state->running.load()) {
        param = core->param();
        if (!param) {
            break;
        }
        if (frame.width != param->dst_w || frame.height != param->dst_h) {
            GiveBuffer(frame, param->dst_w, param->dst_h);
            // The capture object's output size follows the new buffer.
            capture.Init(WId(param->winId), param->dst_w, param->dst_h);
        }
        const QRect rect = core->rect();
        if (rect != capture.CaptureRect()) {
            capture.SetCaptureRect(rect.x(), rect.y(), rect.width(), rect.height());
        }
        core->step(capture, &frame);
        // The wait follows the capture; the capture time is not subtracted.
        std::unique_lock<std::mutex> lock(state->lock);
        state->wake.wait_for(lock, std::chrono::milliseconds(1000 / std::max(1, param->fps)),
                             [&state] { return !state->running.load(); });
    }
    delete[] frame.data;
    {
        std::lock_guard<std::mutex> g(state->lock);
        state->ended = true;
    }
    state->wake.notify_all();
}

QSharedPointer<SVideoFrame> CaptureBase::Core::pooledCopy(const SCaptureFrame* frame)
{
    std::shared_ptr<MemoryPool> memory;
    {
        std::lock_guard<std::mutex> g(poolLock);
        if (!memoryPool || memoryPool->blockSize() != frame->size) {
            // Frames still out hold the old pool through their deleters and
            // return their blocks there.
            memoryPool = std::make_shared<MemoryPool>(frame->size, 0, 0);
        }
        memory = memoryPool;
    }
    std::shared_ptr<VideoFramePool> objects = objectPool;
    uint8_t* block = memory->allocate();
    if (block == nullptr) {
        return {};
    }
    SVideoFrame* record = objects->acquire();
    std::memcpy(block, frame->data, size_t(frame->size));
    record->format = int(VideoFrameFormat::Bgra32);
    record->width = frame->width;
    record->height = frame->height;
    record->strides[0] = frame->width * 4;
    record->planes[0] = block;
    record->image = QImage(block, frame->width, frame->height, frame->width * 4, QImage::Format_RGB32);
    record->timestampMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count();
    // The deleter holds both pools, so a frame released after its source
    // is gone, or after a size change, returns to the pools it came from.
    return QSharedPointer<SVideoFrame>(record, [memory, objects](SVideoFrame* f) {
        uint8_t* held = f->planes[0];
        objects->release(f);
        memory->deallocate(held);
    });
}

void CaptureBase::Core::step(ScreenshotBase& capture, SCaptureFrame* frame)
{
    if (frame == nullptr || frame->data == nullptr || frame->size <= 0) {
        return;
    }
    const std::shared_ptr<const SCaptureParam> captured = param();
    if (!captured || !capture.GetWndData(captured->cursor, frame->data, size_t(frame->size))) {
        return;
    }
    IRoomMediaManager* manager = media.load();
    if (queueOnly) {
        if (manager != nullptr && manager->IsRecordEnabled()) {
            pushQueued(pooledCopy(frame));
        }
        return;
    }
    const bool sharing = screenSharingActive.load();
    const bool queued = manager != nullptr && manager->GetCourseStyle() == 1 && sharing;
    {
        std::lock_guard<std::mutex> g(renderLock);
        if (queued || renderCallback) {
            QSharedPointer<SVideoFrame> pooled = pooledCopy(frame);
            if (queued) {
                pushQueued(pooled);
            }
            if (renderCallback) {
                renderCallback(pooled);
            }
        }
    }
    // Outside the locks: the sharing callback may wait seconds for the
    // media thread.
    FrameCallback callback;
    {
        std::lock_guard<std::mutex> g(callbackLock);
        callback = frameCallback;
    }
    if (callback) {
        callback(frame, sharing, manager);
    }
}
