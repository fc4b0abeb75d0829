#pragma once

#include "CaptureBase.h"
#include "room/IPCMessageEngine.h"
#include "room/IRoomStateNotify.h"

#include <QObject>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

// The courseware area into the class recording: window captures 4 times a
// second (window mode) or frames the courseware renderer drew off screen
// (off-screen mode), each to the media manager's external capture input.
// Off-screen mode follows the record mode of the room state hub and the
// renderer's textbook state; nothing is delivered while the desktop is
// shared.
//
// Threads: Start and Stop on the facade's thread; the record mode on the
// hub's; the mode switch on whichever thread changes the engine's state;
// render frames on the engine's thread. The callbacks given to the engine
// reach the source through a guard that the destructor clears, after it
// withdrew them from the engine. A mode switch runs on the recording's own
// thread (one the engine reports from another thread is posted there, and
// finds the guard cleared when the recording went meanwhile), so the
// destructor there waits for none; made on a thread without an event loop,
// switches run where they are reported, outside the guard's lock (one may
// stop a render delivery that holds it), and the destructor waits out those
// in progress.
class CourseWareRecording : public CaptureBase, public IRoomNotifyObserver
{
public:
    CourseWareRecording();
    ~CourseWareRecording() override;

    void Start() override;
    void Stop() override;
    void onRecordMode(bool mode) override;

    void setOsrCallbackOpen(bool useOsr);
    void changeRecordMode(bool enable, IIPCMessageEngine::RenderCallback render, FrameCallback capture);
    void insertOsrLog();

private:
    struct Guard
    {
        std::mutex lock;
        std::condition_variable idle;
        CourseWareRecording* self = nullptr;
        // The render frame delivered last: the engine hands it again while
        // no new one came.
        std::weak_ptr<SIPCRenderFrame> lastRenderFrame;
        // Mode switches inside the source, and the thread of the latest.
        int switching = 0;
        std::thread::id switchThread;
        // On the recording's thread when it runs an event loop: switches
        // reported elsewhere are posted to it (posted: those on their way).
        QObject* context = nullptr;
        int posted = 0;
    };
    static void RunSwitch(const std::shared_ptr<Guard>& guard, bool enable);
    IIPCMessageEngine::RenderCallback renderFrameCallback();
    FrameCallback captureFrameCallback();
    std::function<void(bool)> osrSwitch();
    // True when the media manager took it.
    static bool Deliver(IRoomMediaManager* media, const quint8* data, int size, int width, int height);

    std::shared_ptr<Guard> m_guard;
    std::atomic<bool> m_use_osr{false};
    // Between Start and Stop; a switch to window mode then needs a capture thread.
    std::atomic<bool> m_started{false};
    std::recursive_mutex m_modeLock;
};
