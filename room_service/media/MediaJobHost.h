#pragma once

// What the media side's jobs (devices, video, audio, detection, capture)
// are lent by the classroom's media manager that owns them: the course's
// facts, the engine and its AV room, the threads and the log lines, and the
// other jobs. The manager is the one implementation; a job sees nothing
// else of it, and a job that needs only the engine and the media thread
// (the audio) is lent only those two parts.
//
// Threads: as each reader says.

#include "BorrowedRecord.h"
#include "com/ComPtr.h"
#include "room/IServiceQZRoom.h"

#include <QString>
#include <functional>

class CAVRTHostObject;
class QObject;
class CAVNetworkCBHandler;
class IQZCourse;
class IQZUser;

// Declared only: the bus's own AVRT names clash with the runtime's.
namespace AVRT {
struct IAVRoom;
struct IAVRuntime;
} // namespace AVRT

namespace room_media {

class MediaAudio;
class MediaDevices;
class MediaVideo;

// The engine and its AV room, as a job reaches them.
class MediaEngineParts
{
public:
    // An engine is loaded and valid; the AV room is entered.
    virtual bool EngineValid() const = 0;
    virtual bool InAVRoom() const = 0;
    // Copies taken under their locks, for any thread: the room's keeps it
    // alive through a call that races its release on the media thread.
    virtual com::ComPtr<AVRT::IAVRoom> AVRoom() const = 0;
    virtual com::ComPtr<AVRT::IAVRuntime> Runtime() const = 0;
    // The engine the last switch reached; the one in use.
    virtual EAVSDKType SwitchedSDK() const = 0;
    virtual EAVSDKType GetCurrentSDK() = 0;

protected:
    virtual ~MediaEngineParts() = default;
};

// The media thread a job's operations run on.
class MediaThreadParts
{
public:
    // OnMediaThread runs fn there now (when there) or later as task name;
    // Reposted, off that thread, posts fn and answers true so that the
    // caller returns, and on it answers false so that the caller runs its
    // body now; OnMediaThreadOrNone: a body runs here.
    virtual bool OnMediaThread(const char* name, std::function<void()> fn) = 0;
    virtual bool Reposted(const char* name, std::function<void()> fn) = 0;
    virtual bool OnMediaThreadOrNone() const = 0;
    virtual bool HasMediaThread() const = 0;
    // fn, run only while the manager lives (holding it alive while it runs).
    virtual std::function<void()> Guarded(std::function<void()> fn) const = 0;
    // Queues fn as task name on the media thread as it is: fn guards itself.
    virtual void PostToMediaThread(const char* name, std::function<void()> fn) = 0;

protected:
    virtual ~MediaThreadParts() = default;
};

class MediaJobHost : public MediaEngineParts, public MediaThreadParts
{
public:
    // The engines that hand the room's audio or video data to a callback
    // ("audio_data_callback", "video_data_callback").
    static bool IsSDKFeatureSupported(EAVSDKType type, const QString& feature);

    // Every job writes its lines as "MediaManager::<op>" (QZ_LOG_FN): the
    // room's calls, whichever job runs them.

    // The course's facts. The user and the course are lent by the room's
    // owner until it lets go (BorrowedRecord).
    virtual int UserRole() const = 0;
    virtual const BorrowedRecord<IQZUser>& User() const = 0;
    virtual const BorrowedRecord<IQZCourse>& Course() const = 0;
    virtual quint64 OwnUid() const = 0;
    virtual int GetCourseStyle() = 0;

    // The host object, made at the room's start (its input object carries
    // the local video's effects), and the network monitor's receiver.
    virtual CAVRTHostObject* Host() const = 0;
    virtual CAVNetworkCBHandler* NetworkHandler() const = 0;

    // The manager's own object, on its owner thread: a job's timers and
    // queued calls go through it, so that they end with the manager.
    virtual QObject* OwnerObject() = 0;

    // The other jobs.
    virtual MediaDevices& Devices() = 0;
    virtual MediaAudio& Audio() = 0;
    virtual MediaVideo& Video() = 0;

    ~MediaJobHost() override = default;
};

} // namespace room_media

using room_media::MediaJobHost;
