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

CaptureBase::CaptureBase()
{
    QZ_LOG(LogLevel::Info, "CaptureBase: use GDI screenshot (below Win11 22H2)");
    m_dc = std::make_unique<GdiScreenshotImpl>();
    m_objectPool = std::make_shared<VideoFramePool>(2);
}

CaptureBase::~CaptureBase()
{
    stopCaptureThread();
    // A share whose source goes without a stop must not hold the flag for
    // the next room.
    if (m_startedSharing.exchange(false)) {
        screenSharingActive.store(false);
    }
    {
        std::lock_guard<std::mutex> g(m_queueLock);
        m_queue.clear();
    }
    std::lock_guard<std::mutex> g(m_callbackLock);
    m_frameCallback = nullptr;
    m_renderCallback = nullptr;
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
        std::lock_guard<std::mutex> g(m_paramLock);
        m_captureParam = copy;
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
    std::lock_guard<std::mutex> g(m_dcLock);
    if (m_dc) {
        m_dc->SetCaptureRect(copy->x, copy->y, copy->w, copy->h);
    }
}

std::shared_ptr<const SCaptureParam> CaptureBase::captureParam()
{
    std::lock_guard<std::mutex> g(m_paramLock);
    return m_captureParam;
}

void CaptureBase::setCapturePosition(int x, int y)
{
    const std::shared_ptr<const SCaptureParam> param = captureParam();
    std::lock_guard<std::mutex> g(m_dcLock);
    if (m_dc && param) {
        m_dc->SetCaptureRect(x, y, param->w, param->h);
    }
}

void CaptureBase::setCaptureFrameCallback(FrameCallback callback)
{
    std::lock_guard<std::mutex> g(m_callbackLock);
    m_frameCallback = std::move(callback);
}

void CaptureBase::setRenderCallback(RenderCallback callback)
{
    std::lock_guard<std::mutex> g(m_callbackLock);
    m_renderCallback = std::move(callback);
}

CaptureBase::FrameCallback CaptureBase::frameCallback()
{
    std::lock_guard<std::mutex> g(m_callbackLock);
    return m_frameCallback;
}

QSharedPointer<SVideoFrame> CaptureBase::getVideoFrame()
{
    std::lock_guard<std::mutex> g(m_queueLock);
    if (m_queue.empty()) {
        return {};
    }
    QSharedPointer<SVideoFrame> frame = m_queue.front();
    if (m_queue.size() >= 2) {
        m_queue.pop_front();
    }
    return frame;
}

size_t CaptureBase::queuedCount()
{
    std::lock_guard<std::mutex> g(m_queueLock);
    return m_queue.size();
}

void CaptureBase::clearQueue()
{
    std::deque<QSharedPointer<SVideoFrame>> dropped;
    {
        std::lock_guard<std::mutex> g(m_queueLock);
        dropped.swap(m_queue);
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
        media->StartScreenSharing(fps, width, height);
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
        media->StopScreenSharing();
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
    {
        std::lock_guard<std::mutex> g(m_dcLock);
        if (!m_dc) {
            QZ_LOG(LogLevel::Info, "CaptureBase::Start dc_obj_ null");
            return;
        }
    }
    stopLoop();
    joinEndedLoops();
    {
        std::lock_guard<std::mutex> g(m_dcLock);
        const WId window = WId(param->winId);
        m_dc->Init(window, param->dst_w, param->dst_h);
    }
    m_running.store(true);
    auto state = std::make_shared<LoopState>();
    m_loops.push_back(Loop{std::thread([this, state] { captureLoop(state); }), state});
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
        media->CloseScreenCapture();
    }
    // A stopped source captures nothing more; the frame in hand ends on the
    // capture thread, not awaited here.
    stopLoop();
    joinEndedLoops();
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
        media->CutFrameWaits();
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

void CaptureBase::stopCaptureThread()
{
    QZ_LOG(LogLevel::Info, "CaptureBase::stopCaptureThread will finish");
    stopLoop();
    for (Loop& loop : m_loops) {
        if (loop.thread.get_id() == std::this_thread::get_id()) {
            // Called from a frame of its own loop, which ends after it.
            loop.thread.detach();
            continue;
        }
        // A frame in hand may wait for a busy media thread (seconds): its
        // wait is cut, again until the loop has ended, so the end waits only
        // for the grab in progress.
        std::unique_lock<std::mutex> lock(loop.state->lock);
        while (!loop.state->wake.wait_for(lock, std::chrono::milliseconds(kCutEveryMs),
                                          [&loop] { return loop.state->ended; })) {
            lock.unlock();
            if (IRoomMediaManager* media = mediaManager()) {
                media->CutFrameWaits();
            }
            lock.lock();
        }
    }
    joinEndedLoops();
    m_loops.clear();
    QZ_LOG(LogLevel::Info, "CaptureBase::stopCaptureThread finished");
}

bool CaptureBase::grab(SCaptureFrame* frame, int cursor)
{
    std::lock_guard<std::mutex> g(m_dcLock);
    if (!m_dc) {
        return false;
    }
    return m_dc->GetWndData(cursor, frame->data, size_t(frame->size));
}

void CaptureBase::captureLoop(const std::shared_ptr<LoopState>& state)
{
    SCaptureFrame frame;
    std::shared_ptr<const SCaptureParam> param = captureParam();
    if (param) {
        GiveBuffer(frame, param->dst_w, param->dst_h);
    }
    while (state->running.load()) {
        param = captureParam();
        if (!param) {
            break;
        }
        if (frame.width != param->dst_w || frame.height != param->dst_h) {
            GiveBuffer(frame, param->dst_w, param->dst_h);
            // The capture object's output size follows the new buffer.
            std::lock_guard<std::mutex> g(m_dcLock);
            const WId window = WId(param->winId);
            const QRect rect = m_dc->CaptureRect();
            m_dc->Init(window, param->dst_w, param->dst_h);
            m_dc->SetCaptureRect(rect.x(), rect.y(), rect.width(), rect.height());
        }
        onCaptureFrame(&frame);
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

QSharedPointer<SVideoFrame> CaptureBase::pooledCopy(const SCaptureFrame* frame)
{
    std::shared_ptr<MemoryPool> memory;
    {
        std::lock_guard<std::mutex> g(m_poolLock);
        if (!m_memoryPool || m_memoryPool->blockSize() != frame->size) {
            // Frames still out hold the old pool through their deleters and
            // return their blocks there.
            m_memoryPool = std::make_shared<MemoryPool>(frame->size, 0, 0);
        }
        memory = m_memoryPool;
    }
    std::shared_ptr<VideoFramePool> objects = m_objectPool;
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

void CaptureBase::pushQueued(const QSharedPointer<SVideoFrame>& frame)
{
    QSharedPointer<SVideoFrame> dropped;
    std::lock_guard<std::mutex> g(m_queueLock);
    m_queue.push_back(frame);
    if (m_queue.size() > kQueueLimit) {
        dropped = m_queue.front();
        m_queue.pop_front();
    }
}

void CaptureBase::onCaptureFrame(SCaptureFrame* frame)
{
    if (frame == nullptr || frame->data == nullptr || frame->size <= 0) {
        return;
    }
    const std::shared_ptr<const SCaptureParam> param = captureParam();
    if (!param || !grab(frame, param->cursor)) {
        return;
    }
    IRoomMediaManager* media = mediaManager();
    const bool sharing = screenSharingActive.load();
    RenderCallback render;
    {
        std::lock_guard<std::mutex> g(m_callbackLock);
        render = m_renderCallback;
    }
    const bool queued = media != nullptr && media->GetCourseStyle() == 1 && sharing;
    if (queued || render) {
        QSharedPointer<SVideoFrame> pooled = pooledCopy(frame);
        if (queued) {
            pushQueued(pooled);
        }
        if (render) {
            render(pooled);
        }
    }
    // Outside the queue lock: the sharing callback may wait seconds for the
    // media thread.
    if (FrameCallback callback = frameCallback()) {
        callback(frame, sharing);
    }
}
