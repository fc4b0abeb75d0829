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
// thread; getVideoFrame on the consumer's; the frame step and the frame
// callback on the capture thread. What the capture thread uses lives in a
// core it shares, never in the source itself: Stop cuts the media manager's
// wait for a frame in hand (CutFrameWaits) and returns, and the source's end
// hands the end of its loops (a grab or a frame in hand, awaited with cuts)
// to its end line when it has one (the room's: its ends run before the media
// manager goes), else awaits it. No render callback is called once the
// source has ended or the callback was replaced.
// Parameters, callbacks and the capture rectangle are swapped under locks,
// so the setters may run while the thread captures. Each loop grabs through
// a capture object of its own, whose X connection its thread opens and
// closes: no Qt GUI object is used off the GUI thread.
class CaptureBase : public ICaptureSource, public ICaptureExtendVideoSource
{
public:
    // The frame, whether the desktop is shared, and the media manager.
    using FrameCallback = std::function<void(SCaptureFrame*, bool, IRoomMediaManager*)>;
    using RenderCallback = std::function<void(QSharedPointer<SVideoFrame>)>;

    CaptureBase();
    ~CaptureBase() override;

    QSharedPointer<SVideoFrame> getVideoFrame() override;
    void Start() override;
    void Stop() override;
    virtual void Reserved() {}

    void setMediaManager(IRoomMediaManager* media);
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
    void SetEndLine(EndLine line) override { m_endLine = std::move(line); }
    ICaptureExtendVideoSource* VideoSource() override { return this; }

    // For tests and the subclasses.
    std::shared_ptr<const SCaptureParam> captureParam();
    size_t queuedCount();
    bool captureThreadRunning() const { return m_running.load(); }
    // The loops' threads this source still has to join (its thread only).
    size_t loopThreads() const { return m_loops.size(); }

protected:
    IRoomMediaManager* mediaManager() const;
    void clearQueue();
    // Each frame only onto the queue, while the media manager records; no
    // frame callback, no render.
    void setQueueOnly();
    // The screen-sharing start and stop; the stop acts only for the source
    // whose start set the flag.
    void startSharing(const SCaptureParam& param);
    bool stopSharing(const QString& function);
    bool startedSharing() const { return m_startedSharing.load(); }

private:
    struct Core;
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
    class LoopsEnd;
    static void captureLoop(const std::shared_ptr<Core>& core, const std::shared_ptr<LoopState>& state,
                            ScreenshotBase& capture);
    // Tells the current loop to stop and cuts its frame's wait; no wait.
    void stopLoop();
    // Reaps the loops that have ended (past their last step: no wait).
    void joinEndedLoops();
    // Hands the loops still running to the end line, which joins them on
    // its thread; those it refuses stay (no wait).
    void handLoopsToEndLine();

    std::shared_ptr<Core> m_core;
    std::atomic<bool> m_running{false};
    // The facade's thread only.
    std::vector<Loop> m_loops;
    EndLine m_endLine;
    std::atomic<bool> m_startedSharing{false};
};

// Fills the capture factories of RoomFactories; runs when the library loads.
void RegisterCaptureSources();
