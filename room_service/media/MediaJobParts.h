#pragma once

// The parts of the classroom's media manager its jobs (devices, video,
// audio, detection, capture) are lent: the engine and its AV room, the media
// thread, the host object, and the course's facts as values. Each job is
// given the parts it uses and, where it acts through another job, that job
// itself. The engine and the media thread are parts of their own, which
// the manager acts through as well, so that a job's read or post never
// passes through the manager; the manager implements the host part alone.
// A job sees nothing else of the manager.
//
// Every job writes its lines as "MediaManager::<op>" (QZ_LOG_FN): the room's
// calls, whichever job runs them.
//
// Threads: as each reader says.

#include "BorrowedRecord.h"
#include "com/ComPtr.h"
#include "room/IServiceQZRoom.h"

#include <QSharedPointer>
#include <QString>
#include <QtGlobal>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>

class CAVRTHostObject;
class SDKManager;
class ThreadTask;
class CAVNetworkCBHandler;
class IQZCourse;
class IQZUser;

// Declared only: the bus's own AVRT names clash with the runtime's.
namespace AVRT {
struct IAVRoom;
struct IAVRuntime;
} // namespace AVRT

namespace room_media {

// The engine and its AV room: the engines' loader, the runtime and the AV
// room it made, the engine the last switch reached and whether the room is
// entered. The manager loads, enters, switches and frees them (on the media
// thread, and at its teardown) and writes them here; a job is lent this
// part read-only and reads them without passing through the manager.
class MediaEngineParts
{
public:
    MediaEngineParts();
    ~MediaEngineParts();
    MediaEngineParts(const MediaEngineParts&) = delete;
    MediaEngineParts& operator=(const MediaEngineParts&) = delete;

    // The engines that hand the room's audio or video data to a callback
    // ("audio_data_callback", "video_data_callback").
    static bool IsSDKFeatureSupported(EAVSDKType type, const QString& feature);

    // An engine is loaded and valid; the AV room is entered.
    bool EngineValid() const;
    bool InAVRoom() const { return m_inAVRoom.load(); }
    // Copies taken under their locks, for any thread: the room's keeps it
    // alive through a call that races its release on the media thread.
    com::ComPtr<AVRT::IAVRoom> AVRoom() const;
    com::ComPtr<AVRT::IAVRuntime> Runtime() const;
    // The engine the last switch reached; the one in use.
    EAVSDKType SwitchedSDK() const { return m_switched.load(); }
    EAVSDKType GetCurrentSDK() const;

    // The manager's side. The loader lives until DropLoader (the manager's
    // teardown); null after.
    SDKManager* Loader() const { return m_loader.get(); }
    void DropLoader();
    void SetInAVRoom(bool entered) { m_inAVRoom.store(entered); }
    void SetSwitchedSDK(EAVSDKType engine) { m_switched.store(engine); }
    // The old one is released outside the lock: its last Release may call
    // back into the manager.
    void ReplaceAVRoom(com::ComPtr<AVRT::IAVRoom> room);
    void ReplaceRuntime(com::ComPtr<AVRT::IAVRuntime> runtime);
    // The runtime as held, for the thread that replaces it (the media
    // thread, the teardown): no copy outlives a ReplaceRuntime there.
    const com::ComPtr<AVRT::IAVRuntime>& HeldRuntime() const { return m_runtime; }

private:
    std::unique_ptr<SDKManager> m_loader;
    std::atomic<EAVSDKType> m_switched{SDK_NONE};
    std::atomic<bool> m_inAVRoom{false};
    mutable std::mutex m_roomLock;
    com::ComPtr<AVRT::IAVRoom> m_room;
    mutable std::mutex m_runtimeLock;
    com::ComPtr<AVRT::IAVRuntime> m_runtime;
};

// The media thread a job's operations run on: the course's thread (shared
// by its rooms, MediaThreadRegistry) and the guard that keeps a queued task
// from running once the manager is gone. The manager makes it first and
// closes it in its destructor; the manager and every job post through it.
class MediaThreadParts
{
public:
    // thread may be null (no course thread): nothing is queued then.
    explicit MediaThreadParts(QSharedPointer<ThreadTask> thread);
    MediaThreadParts(const MediaThreadParts&) = delete;
    MediaThreadParts& operator=(const MediaThreadParts&) = delete;

    // OnMediaThread runs fn there now (when there, true) or later as task
    // name (false); Reposted, off that thread, posts fn and answers true so
    // that the caller returns, and on it answers false so that the caller
    // runs its body now; OnMediaThreadOrNone: a body runs here; OnIt: this
    // is the media thread.
    bool OnMediaThread(const char* name, std::function<void()> fn);
    bool Reposted(const char* name, std::function<void()> fn);
    bool OnMediaThreadOrNone() const;
    bool OnIt() const;
    bool HasMediaThread() const { return !m_thread.isNull(); }
    // fn, run only while the manager lives (holding it alive while it runs).
    std::function<void()> Guarded(std::function<void()> fn) const;
    // Queues fn as task name on the media thread as it is: fn guards itself.
    void PostToMediaThread(const char* name, std::function<void()> fn);
    // Off the media thread: queues an empty task as name and waits for it
    // (at most timeoutMs), so that what was queued before has run.
    void Drain(const char* name, int timeoutMs);
    // Waits for a guarded task still running; none runs after.
    void Close();

private:
    struct Guard
    {
        std::shared_mutex lock;
        bool open = true;
    };
    const std::shared_ptr<Guard> m_guard;
    const QSharedPointer<ThreadTask> m_thread;
};

// The host object, made at the room's start (its input object carries the
// local video's effects), and the network monitor's receiver; both null
// outside a started room.
class MediaHostParts
{
public:
    virtual CAVRTHostObject* Host() const = 0;
    virtual CAVNetworkCBHandler* NetworkHandler() const = 0;

protected:
    virtual ~MediaHostParts() = default;
};

// The course's facts as the room began: the user and the course are lent by
// the room's owner until it lets go (BorrowedRecord); the role, the course's
// style and the own uid are read once, at the manager's construction.
struct MediaCourseFacts
{
    const BorrowedRecord<IQZUser>& user;
    const BorrowedRecord<IQZCourse>& course;
    int userRole = -1;
    int courseStyle = 0;
    quint64 ownUid = 0;
};

} // namespace room_media

using room_media::MediaCourseFacts;
using room_media::MediaEngineParts;
using room_media::MediaHostParts;
using room_media::MediaThreadParts;
