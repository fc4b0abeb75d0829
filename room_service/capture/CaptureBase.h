#pragma once

#include "RoomFaces.h"
#include "VideoFramePool.h"
#include "ipc/MemoryPool.h"
#include "room/CaptureTypes.h"

#include <QSharedPointer>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class ScreenshotBase;

// One image of the capture thread: 32-bit pixels, blue first, rows
// top-down, width * 4 bytes a row. Owned by the thread.
struct SCaptureFrame
{
    quint8* data = nullptr;
    int width = 0;
    int height = 0;
    int size = 0;
};

// Process-wide: set while the desktop is shared. Only the source that set
// it clears it.
extern std::atomic<bool> screenSharingActive;

// The common base of the local capture sources: grabs one window at a fixed
// rate on a thread of its own and passes each image to its frame callback
// and, in the one-to-N room while sharing, onto a queue of the 5 newest
// pooled frames that a consumer pulls through getVideoFrame.
//
// Threads: Start, Stop, the setters and the destructor on the facade's
// thread; getVideoFrame on the consumer's; onCaptureFrame and the frame
// callback on the capture thread. Stop cuts the media manager's wait for a
// frame in hand (CutFrameWaits) and returns; the destructor (through
// stopCaptureThread) waits for the loops' end, cutting again.
// Parameters, callbacks and the capture rectangle are swapped under locks,
// so the setters may run while the thread captures.
class CaptureBase : public ICaptureSource, public ICaptureExtendVideoSource
{
public:
    using FrameCallback = std::function<void(SCaptureFrame*, bool)>;
    using RenderCallback = std::function<void(QSharedPointer<SVideoFrame>)>;

    CaptureBase();
    ~CaptureBase() override;

    QSharedPointer<SVideoFrame> getVideoFrame() override;
    void Start() override;
    void Stop() override;
    virtual void Reserved() {}
    virtual void onCaptureFrame(SCaptureFrame* frame);

    void setMediaManager(IRoomMediaManager* media) { m_media.store(media); }
    // A null record, a frame rate below 1 or a non-positive size is refused
    // with a log line; the previous parameters stay.
    void setCaptureParam(QSharedPointer<SCaptureParam> param) override;
    void setCapturePosition(int x, int y);
    void setCaptureFrameCallback(FrameCallback callback);
    void setRenderCallback(RenderCallback callback);
    void stopCaptureThread();

    // ICaptureSource
    void SetMediaManager(IRoomMediaManager* media) override { setMediaManager(media); }
    void SetFrameCallback(RenderCallback callback) override { setRenderCallback(std::move(callback)); }
    ICaptureExtendVideoSource* VideoSource() override { return this; }

    // For tests and the subclasses.
    std::shared_ptr<const SCaptureParam> captureParam();
    size_t queuedCount();
    bool captureThreadRunning() const { return m_running.load(); }

protected:
    IRoomMediaManager* mediaManager() const { return m_media.load(); }
    FrameCallback frameCallback();
    // Grabs into frame->data; false when the capture failed.
    bool grab(SCaptureFrame* frame, int cursor);
    // The pooled copy of an image, or empty when it cannot be made.
    QSharedPointer<SVideoFrame> pooledCopy(const SCaptureFrame* frame);
    void pushQueued(const QSharedPointer<SVideoFrame>& frame);
    void clearQueue();
    // The screen-sharing start and stop; the stop acts only for the source
    // whose start set the flag.
    void startSharing(const SCaptureParam& param);
    bool stopSharing(const QString& function);
    bool startedSharing() const { return m_startedSharing.load(); }

private:
    // One run of the capture loop, from a start to its stop. A stop ends it
    // without waiting: the frame in hand finishes on the capture thread, and
    // a new start runs another loop meanwhile.
    struct LoopState
    {
        std::atomic<bool> running{true};
        std::mutex lock;
        std::condition_variable wake;
        bool ended = false; // under lock
    };
    struct Loop
    {
        std::thread thread;
        std::shared_ptr<LoopState> state;
    };
    void captureLoop(const std::shared_ptr<LoopState>& state);
    // Tells the current loop to stop and cuts its frame's wait; no wait.
    void stopLoop();
    // Joins the loops that have ended (all of them when every one has).
    void joinEndedLoops();

    std::atomic<bool> m_running{false};
    // The facade's thread only.
    std::vector<Loop> m_loops;

    std::mutex m_callbackLock;
    FrameCallback m_frameCallback;
    RenderCallback m_renderCallback;

    std::atomic<IRoomMediaManager*> m_media{nullptr};

    std::mutex m_queueLock;
    std::deque<QSharedPointer<SVideoFrame>> m_queue;
    std::shared_ptr<VideoFramePool> m_objectPool;
    std::mutex m_poolLock;
    std::shared_ptr<MemoryPool> m_memoryPool;

    // Serialises SetCaptureRect and GetWndData on the capture object.
    std::mutex m_dcLock;
    std::unique_ptr<ScreenshotBase> m_dc;

    std::mutex m_paramLock;
    std::shared_ptr<const SCaptureParam> m_captureParam;

    std::atomic<bool> m_startedSharing{false};
};

// Fills the capture factories of RoomFactories; runs when the library loads.
void RegisterCaptureSources();
