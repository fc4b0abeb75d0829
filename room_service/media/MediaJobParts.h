#pragma once

// The parts of the classroom's media manager its jobs (devices, video,
// audio, detection, capture) are lent: the engine and its AV room, the media
// thread, the host object, and the course's facts as values. Each job is
// given the parts it uses and, where it acts through another job, that job
// itself; the manager is the one implementation of the parts, and a job sees
// nothing else of it.
//
// Every job writes its lines as "MediaManager::<op>" (QZ_LOG_FN): the room's
// calls, whichever job runs them.
//
// Threads: as each reader says.

#include "BorrowedRecord.h"
#include "com/ComPtr.h"
#include "room/IServiceQZRoom.h"

#include <QString>
#include <QtGlobal>
#include <functional>

class CAVRTHostObject;
class CAVNetworkCBHandler;
class IQZCourse;
class IQZUser;

// Declared only: the bus's own AVRT names clash with the runtime's.
namespace AVRT {
struct IAVRoom;
struct IAVRuntime;
} // namespace AVRT

namespace room_media {

// The engine and its AV room, as a job reaches them.
class MediaEngineParts
{
public:
    // The engines that hand the room's audio or video data to a callback
    // ("audio_data_callback", "video_data_callback").
    static bool IsSDKFeatureSupported(EAVSDKType type, const QString& feature);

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
