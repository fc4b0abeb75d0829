/*
 * Takes the outside engine's reports on the thread they arrive on and brings them to the owner
 * thread. OnEvent recognises five kinds of event by type name, copies their fields into a closure
 * and posts it; the closure calls the MediaEngineOperator if that still exists. Video frames go
 * another way, through MediaEngineCallback straight to the caller's interface. Fields have to be
 * copied before OnEvent ends, because it frees the event there.
 */
#include "MediaEngineEvents.h"

#include "MediaEngineOperator.h"
#include "thread/ThreadAffinity.h"

#include <QtCore/QByteArray>
#include <QtCore/QMetaObject>
#include <QtCore/QThread>
#include <cstring>
#include <memory>

using namespace QZ::Media;

MediaEngineCallback::MediaEngineCallback(IMediaEngineCallback* caller, QObject* parent)
    : QObject(parent), m_caller(caller)
{
}

void MediaEngineCallback::Raise(std::function<void(IMediaEngineCallback*)> call)
{
    RunOnObjectThread(this, [this, call] {
        // A null caller is accepted: the call is then dropped when its turn comes.
        if (m_caller != nullptr) {
            call(m_caller);
        }
    });
}

MediaEngineEvent::MediaEngineEvent(MediaEngineCallback* callback, MediaEngineOperator* op, QObject* parent)
    : QObject(parent), m_callback(callback), m_operator(op)
{
}

void MediaEngineEvent::Post(std::function<void()> work)
{
    PostToObjectThread(this, std::move(work));
}

void MediaEngineEvent::OnEvent(EngineEvent* event)
{
    if (event == nullptr) {
        return;
    }
    // The name decides which cast follows, so each name must stay paired with its own event class;
    // static_cast checks nothing at run time.
    const std::string name = event->TypeName();
    // The closures capture this QPointer by value and test it when they run, since the operator
    // may be deleted between posting and running.
    QPointer<MediaEngineOperator> op = m_operator;
    if (name == "EngineInitializeEvent") {
        const int code = static_cast<EngineInitializeEvent*>(event)->code;
        Post([op, code] {
            if (op) {
                op->OnEngineInitialize(code);
            }
        });
    } else if (name == "EngineSessionStateEvent") {
        auto* e = static_cast<EngineSessionStateEvent*>(event);
        const std::string session = e->sessionId;
        const int oldState = e->OldState;
        const int newState = e->NewState;
        Post([op, session, oldState, newState] {
            if (op) {
                op->OnEngineSessionState(session, oldState, newState);
            }
        });
    } else if (name == "EngineMediaPublishStatusEvent") {
        auto* e = static_cast<EngineMediaPublishStatusEvent*>(event);
        const std::string user = e->userId;
        const int type = e->mediaType;
        const int action = e->publishStatus;
        Post([op, user, type, action] {
            if (op) {
                op->OnEngineMediaPublishStatus(user, type, action);
            }
        });
    } else if (name == "EngineALREvent") {
        auto* e = static_cast<EngineALREvent*>(event);
        const std::string user = e->userId;
        const int level = e->level;
        const int speaking = e->speaking;
        Post([op, user, level, speaking] {
            if (op) {
                op->OnEngineALR(user, level, speaking);
            }
        });
    } else if (name == "EngineSpeedMonitorEvent") {
        auto* e = static_cast<EngineSpeedMonitorEvent*>(event);
        SpeedMonitorInfo info;
        // Copies as many bytes as info.values holds, so the event's array must be at least that
        // large.
        std::memcpy(info.values, e->values, sizeof info.values);
        info.audioTraceroute = QString::fromStdString(e->audioTraceroute);
        info.videoTraceroute = QString::fromStdString(e->videoTraceroute);
        Post([op, info] {
            if (op) {
                op->OnEngineSpeedMonitor(info);
            }
        });
    }
    // The other kinds (pictures, audio, messages, live, switch) change
    // nothing here.
    MediaEngine::DeleteEvent(event);
}

void MediaEngineEvent::OnTask(EngineTask* task)
{
    if (task == nullptr) {
        return;
    }
    // Run on the owner thread; a task still queued when this object goes is
    // freed unrun.
    struct Holder
    {
        EngineTask* task;
        ~Holder()
        {
            if (task != nullptr) {
                MediaEngine::DeleteTask(task);
            }
        }
    };
    auto holder = std::make_shared<Holder>(Holder{task});
    Post([holder] {
        holder->task->Run();
        MediaEngine::DeleteTask(holder->task);
        holder->task = nullptr;
    });
}

// An I420 picture is one full-size plane and two quarter-size planes, hence width * height * 3 / 2
// bytes: 640 by 480 takes 460800.
void MediaEngineEvent::OnEngineVideoFrame(uint8_t* i420, int width, int height, int /*stride*/)
{
    if (i420 == nullptr || width <= 0 || height <= 0) {
        return;
    }
    // The engine's buffer dies with this call: the caller gets a copy.
    auto copy = std::make_shared<QByteArray>(reinterpret_cast<const char*>(i420), width * height * 3 / 2);
    // The shared pointer keeps the copy alive until the closure is gone. Raise works on
    // m_callback, not on this object, so a frame already queued can still reach the caller after
    // this object is deleted.
    m_callback->Raise([copy, width, height](IMediaEngineCallback* caller) {
        caller->OnAvInputData(reinterpret_cast<unsigned char*>(copy->data()), width, height, width);
    });
}

void MediaEngineEvent::OnDeviceChanged(int32_t deviceKind, int32_t deviceIndex, int32_t added)
{
    // Kind and index travel as one text: kind 1 at index 0 becomes "1:0". Any nonzero added
    // becomes status 1.
    const std::wstring text = std::to_wstring(deviceKind) + L":" + std::to_wstring(deviceIndex);
    const int status = added != 0 ? 1 : 0;
    QPointer<MediaEngineOperator> op = m_operator;
    Post([op, status, text] {
        if (op) {
            op->OnDeviceChanged(status, text);
        }
    });
}
