#pragma once

#include "imora/ClassOrderRecords.h"
#include "imora/ClassSettingsRecords.h"
#include "room/IServiceQZRoom.h"

#include <QSharedPointer>
#include <QVector>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>

class IRoomSinkManager;
struct QZSDKListChangeNotify_New;

// A volume record of the media manager: the classroom sink sets the level
// and clears the enabled flag (the microphone's input-open permission)
// before entry; the media manager reads both when it opens the devices.
struct MediaVolumeState
{
    std::atomic<bool> muted{false};
    std::atomic<int> level{0};
    std::atomic<bool> enabled{true};
};

// The media manager's capture job (IRoomMediaCapture), with what the
// capture sources hand over to it.
class IRoomMediaCaptureJob : public IRoomMediaCapture
{
public:
    // What the capture sources hand over; the defaults take nothing. Any
    // thread: the media side re-posts itself.
    virtual void StartScreenSharing(int& /*fps*/, int& /*width*/, int& /*height*/) {}
    virtual void StopScreenSharing() {}
    // Waits up to 10 s for the media thread, or until CutFrameWaits; the
    // image is read only during the call.
    virtual void DeliverScreenSharingFrame(const quint8* /*data*/, int /*sizeBytes*/, int /*width*/,
                                           int /*height*/)
    {
    }
    // Ends the frame deliveries waiting now, their frames not delivered: a
    // source that stops waits for no busy media thread.
    virtual void CutFrameWaits() {}
    virtual void OpenScreenCapture() {}
    virtual void CloseScreenCapture() {}
    // format 5: 32-bit pixels, blue first.
    virtual void DeliverCaptureFrame(int /*format*/, const quint8* /*data*/, int /*sizeBytes*/, int /*width*/,
                                     int /*height*/)
    {
    }
};

// The media manager's detection job (IRoomMediaDetection), with what the
// classroom sink asks of it.
class IRoomMediaDetectionJob : public IRoomMediaDetection
{
public:
    // Reads the audio detection's permission for this member and course.
    virtual void UpdateAudioDetectConfig() = 0;
};

// What the room service asks of a course's media manager: its jobs, which
// the room hands to its callers (RoomPart), the face it forwards one to one
// (the local camera state is 100 until the first stream event), and the
// rest below. The media side re-posts its work to the
// course's "MediaMainThread" itself.
class IRoomMediaManager : public IServiceQZRoomIntelliSenseCtrl
{
public:
    virtual ~IRoomMediaManager() = default;

    // Called once, right after construction.
    virtual void InitQZRoom(IRoomSinkManager* sink) = 0;
    // The part of the end that belongs to the thread the manager was made
    // on (the room's device page closes with the room); never waits.
    virtual void LeaveOwnerThread() {}
    // Leaves the AV side and stops the media manager's own threads; called
    // while the course thread still runs, on any thread.
    virtual void UninitQZRoom() = 0;
    // The course style read at construction.
    virtual int GetCourseStyle() = 0;
    // The device-test media manager, or null for every other room kind.
    virtual IRoomMediaDeviceTest* AsTest() { return nullptr; }
    // The jobs of the media side, each a face of its own; they live as long
    // as the manager.
    virtual IRoomMediaDevices& Devices() = 0;
    virtual IRoomMediaCaptureJob& Capture() = 0;
    virtual IRoomMediaAudio& Audio() = 0;
    virtual IRoomMediaVideo& Video() = 0;
    virtual IRoomMediaDetectionJob& Detection() = 0;

    virtual void ReconnectAVSDK() = 0;
    virtual EAVSDKType GetCurrentSDK() = 0;
    // The auto-test message; every media manager has one.
    virtual void SendMsg(int n, const QString& first, const QString& second) = 0;
    virtual void SetSwitchMode(ESDKSwitchMode mode) = 0;
    virtual void GetSDKVersion(QString& version) = 0;

    // The course's recording switch, read at construction.
    virtual bool IsRecordEnabled() { return false; }

    // What the classroom sink asks of it.
    // Fills the engine types its loader knows, in registration order; any
    // thread.
    virtual void SetSVCSDKList(QVector<EAVSDKType>& list) = 0;
    virtual MediaVolumeState* GetMicVolumeState() = 0;
    virtual MediaVolumeState* GetSpeakerVolumeState() = 0;
    // Leaves the AV room on the course thread and reports the end itself.
    virtual void QuitQZRoom() = 0;
    // The class's engine list; called on the signalling library's thread,
    // or on the sink's for the rooms that enter without the class service.
    virtual void OnAVSDKListChangeNotify(const QZSDKListChangeNotify_New& notice) = 0;
    virtual void OnGetAVQualityReportInterval(const GetClassAVQuaReportInterval_S2C& reply) = 0;
    // The engine the class is on, as the server answered this member's own
    // question after its stream watch found a member's picture missing;
    // any thread.
    virtual void OnClassEngineInForce(EAVSDKType /*engine*/) {}
};

// What the room service asks of the classroom sink of a course: its parts,
// which the room hands to its callers (RoomPart), and the rest below. The
// sink re-posts its work to its own "SinkManagerThread".
class IRoomSinkManager : public IServiceQZRoomTextCtrl, public IServiceQZSubClassRoomTextCtrl
{
public:
    virtual ~IRoomSinkManager() = default;

    // The parts; each lives as long as the sink.
    virtual IServiceQZRoomUsersCtrl2& Users() = 0;
    virtual IServiceQZRoomHandsCtrl& Hands() = 0;
    virtual IServiceQZRoomTextCtrl& Text() = 0;
    virtual IServiceQZSubClassRoomTextCtrl& SubClassText() = 0;
    virtual IServiceQZRoomWBControl& Board() = 0;

    virtual void InitQZRoom(IRoomMediaManager* media) = 0;
    // The part of the end that belongs to the thread the sink was made on:
    // no class notice or timer reaches the sink any more and its restart
    // record is written. Never waits. UninitQZRoom runs it first if it has
    // not run, and may then run on another thread.
    virtual void LeaveOwnerThread() {}
    // Unregisters the sink from the signalling library and stops its thread.
    virtual void UninitQZRoom() = 0;
    virtual void EnterQZRoom() = 0;
    virtual void LeaveQZRoom() = 0;
    virtual void ResponseSwitchAVSDK(EAVSDKType engine) = 0;
    virtual void RequestSwitchAVSDK(EAVSDKType engine) = 0;

    virtual void OnOnlineStateChanged(EOnlineState state) = 0;

    // Hooks of the media manager's engine switch.
    // After a completed switch started by the class entry.
    virtual void OnFirstAVSDKSwitched() {}
    // The engine list without a first engine that failed; false when the
    // sink does not send it.
    virtual bool ChangeSDKList(const QVector<EAVSDKType>&) { return false; }
    // Gate of the engine-switch requests.
    virtual bool CanSwitchAVSDK() { return true; }
    // Set while the class is being left.
    virtual bool IsLeaving() { return false; }
    // Whether the member (uid with or without its role byte) is in the
    // class now; any thread.
    virtual bool IsInClass(USERID /*uid*/) { return false; }
    // Asks the server which engine the class is on; the answer reaches the
    // media manager's OnClassEngineInForce. False when nothing was sent.
    virtual bool AskClassEngine() { return false; }
    // Quality samples of the local user for the signalling server.
    virtual void SVCReportAVQualityData(int /*rtt*/, int /*p2pRtt*/, double /*lossRate*/) {}
    virtual void SVCReportDotData(int /*rtt*/, int /*p2pRtt*/, double /*lossRate*/, double /*lossUp*/,
                                  double /*lossDown*/)
    {
    }
};

// A capture source of the local video input.
class ICaptureSource
{
public:
    virtual ~ICaptureSource() = default;
    // Not owned.
    virtual void SetMediaManager(IRoomMediaManager* media) = 0;
    // A null record is ignored.
    virtual void setCaptureParam(QSharedPointer<SCaptureParam> param) = 0;
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual void SetFrameCallback(std::function<void(QSharedPointer<SVideoFrame>)> callback) = 0;
    virtual ICaptureExtendVideoSource* VideoSource() = 0;
    // Queues an end behind the others handed over before, or false for the
    // caller to run it itself.
    using EndLine = std::function<bool(std::function<void()>)>;
    // Where the source's end hands what still waits for its capture thread
    // (a grab in progress); the media manager must outlive what the line
    // runs. Without one the end awaits it.
    virtual void SetEndLine(EndLine) {}
};

// The room kinds of the course style table; each names one media manager
// and one sink.
enum class RoomKind : int
{
    OneToOne = 1,
    OneToOneDemo,
    OneToManyDemo,
    SmallClass,
    Lecture,
    OneToN,
    DeviceTest,
    OpenClass,
};

// The room kind of a course style; the demo flag is asked for styles 0 and
// 9 only.
RoomKind RoomKindOf(int courseStyle, const std::function<bool()>& isDemo);
const char* RoomKindName(RoomKind kind);

enum class CaptureKind : int
{
    ScreenSharing = 1,
    CourseWareRecording,
    WindowRecord,
};

// Factories of the media managers, sinks and capture sources, filled by the
// libraries' own start-up code. A kind with no factory leaves its target
// absent.
class RoomFactories
{
public:
    using MediaFactory = std::function<IRoomMediaManager*(const IQZUser*, const IQZCourse*)>;
    using SinkFactory = std::function<IRoomSinkManager*(const IQZUser*, const IQZCourse*, const IQZRoom*)>;
    using CaptureFactory = std::function<QSharedPointer<ICaptureSource>()>;

    static RoomFactories& Instance();

    void SetRoomKind(RoomKind kind, MediaFactory media, SinkFactory sink);
    // One half of a kind, keeping the other.
    void SetMedia(RoomKind kind, MediaFactory media);
    void SetSink(RoomKind kind, SinkFactory sink);
    void SetCapture(CaptureKind kind, CaptureFactory factory);
    void Clear();

    MediaFactory Media(RoomKind kind);
    SinkFactory Sink(RoomKind kind);
    CaptureFactory Capture(CaptureKind kind);

private:
    std::mutex m_lock;
    std::map<RoomKind, std::pair<MediaFactory, SinkFactory>> m_rooms;
    std::map<CaptureKind, CaptureFactory> m_captures;
};
