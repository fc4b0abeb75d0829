#pragma once

// The AV half of one classroom: follows the server's engine list, has the
// loader load the chosen engine, logs in, enters and leaves the AV room,
// and reports every outcome on the broadcast bus. What runs on the room is
// a job of its own, which the manager makes, owns and hands out: the
// devices (Devices()), the camera and the pictures (Video()), the sound
// (Audio()), the link and sound detection (Detection()) and the other
// pictures it sends (Capture()). The manager keeps what joins them: the
// switch and its steps, the runtime's reports, the stream watch, the
// threads and the course's facts; each job is lent only the parts of these
// it uses (MediaJobParts.h) and the other jobs it acts through.
//
// Threads: public operations re-post themselves to the course's
// "MediaMainThread" as named tasks; engine-list notices, switches (also the
// reconnect's), error codes and quitting run one at a time on the owned
// "thread_switch_sdk", which waits for each engine step on the media thread
// and never the reverse. Runtime callbacks arrive on the runtime's event
// thread through the host object. Every queued task holds the task guard,
// so none reaches a destroyed manager.

#include "BorrowedRecord.h"
#include "MediaAudio.h"
#include "MediaCapture.h"
#include "MediaDetection.h"
#include "MediaDevices.h"
#include "MediaJobParts.h"
#include "MediaVideo.h"
#include "RoomFaces.h"
#include "SDKManager.h"
#include "com/ComPtr.h"
#include "thread/ThreadTask.h"

#include <QObject>
#include <QSharedPointer>
#include <QVector>
#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

class CAVRTHostObject;
class QZRoomIntelliSense;
class CAVNetworkCBHandler;

// Declared only: this header is included beside the bus, whose own AVRT
// names clash with the runtime's.
namespace AVRT {
struct IAVDataControl;
struct IAVRoom;
struct IAVRuntime;
struct IAVRuntimeHost;
struct AVSpeedMonitorSample;
} // namespace AVRT

// The engine steps awaited by the switch thread.
enum class MediaStep : int
{
    None = 1,
    Load,
    Login,
    Enter,
    Leave,
    Logout,
    Free,
    // The entry's own calls into the room, once it is entered.
    Entered,
};

// In a namespace of its own: the room UI's MediaManager loads into the same
// process, and two classes of one name there share a type identity.
namespace room_media {

class MediaManager : public QObject, public IRoomMediaManager, public MediaHostParts
{
public:
    MediaManager(const IQZUser* user, const IQZCourse* course, QObject* parent = nullptr);
    ~MediaManager() override;

    // Lifecycle.
    void InitQZRoom(IRoomSinkManager* sink) override;
    void LeaveOwnerThread() override;
    void UninitQZRoom() override;
    int GetCourseStyle() override { return m_courseStyle; }
    bool IsRecordEnabled() override { return m_recordEnabled; }

    // The jobs.
    MediaDevices& Devices() override { return *m_devices; }
    MediaCapture& Capture() override { return *m_capture; }
    MediaAudio& Audio() override { return *m_audio; }
    MediaVideo& Video() override { return *m_video; }
    MediaDetection& Detection() override { return *m_detection; }

    // Engine list and switch.
    void SetSVCSDKList(QVector<EAVSDKType>& list) override;
    void OnAVSDKListChangeNotify(const QZSDKListChangeNotify_New& data) override;
    void QuitQZRoom() override;
    void ReconnectAVSDK() override;
    // The entry mode starts a new entry of the room: a quit before it (a
    // leave of the same room) no longer holds back its engine list.
    void SetSwitchMode(ESDKSwitchMode mode) override;
    EAVSDKType GetCurrentSDK() override;
    void GetSDKVersion(QString& version) override;
    void OnGetAVQualityReportInterval(const GetClassAVQuaReportInterval_S2C& reply) override;
    void OnClassEngineInForce(EAVSDKType engine) override;
    MediaVolumeState* GetMicVolumeState() override { return m_micVolume.get(); }
    MediaVolumeState* GetSpeakerVolumeState() override { return m_speakerVolume.get(); }

    // Runtime reports, from the host object on the runtime's event thread.
    void OnLogin(int code);
    void OnLogout(int code);
    void OnUserKicked();
    void OnReconnecting();
    void OnSdkErrorCode(quint32 type, quint32 code);
    void OnEnterAVRoom(quint64 roomId, int result);
    void OnLeaveAVRoom(quint64 roomId, int result);
    void OnStreamStart(quint64 endpointId, int streamType);
    void OnStreamStop(quint64 endpointId, int streamType);
    void OnEndpointEnterRoom(quint64 id);
    void OnEndpointLeaveRoom(quint64 id);
    void OnLocalEnterRoom(quint64 id);
    void OnLocalLeaveRoom(quint64 id);
    void OnDeviceOpenStatus(int kind, bool success);
    void OnDeviceCloseStatus(int kind, bool success);
    void OnCurDefaultDevice(const QString& first, const QString& second);
    void OnSpeechGradingResult(int code, const QString& text);
    void OnPlayAudioFileResult(int code, const QString& text);
    void OnSessionMessage(int type, const QString& sender, const QString& content);
    void OnSpeedMonitor(const AVRT::AVSpeedMonitorSample* sample);
    void OnDeviceChanged(int engineType, int index);
    void OnRoomIDChanged(const QString& id);
    void OnAudioWizard(bool input, int level, int third);
    void OnEndpointAudioLevel(bool flag, int level, quint64 endpointId);
    // From the network handler.
    void RelayAudioRTT(int rtt, int p2pRtt, double loss, double lossUp, double lossDown);
    void ReportAVQualityData(int rtt, int p2pRtt, double loss);
    void ReportDotData(int rtt, int p2pRtt, double loss, double lossUp, double lossDown);

    // Readers shared with the subclasses.
    static int GetCourseRoleCode(const IQZCourse* course, const IQZUser* user);
    static int GetClassTimeSlot(qint64 secondsSinceEpoch);
    static int GetAsrEngineType();
    int GetRoomScene() const { return m_courseStyle == 26 ? 21 : 20; }
    bool IsLiveClassStyle() const;
    void BuildRoomTypeText(QString& out) const;

    // The engine as the manager's own code reads it (the jobs read the part).
    EAVSDKType SwitchedSDK() const { return m_engine.SwitchedSDK(); }
    bool EngineValid() const { return m_engine.EngineValid(); }
    bool InAVRoom() const { return m_engine.InAVRoom(); }
    com::ComPtr<AVRT::IAVRoom> AVRoom() const;
    com::ComPtr<AVRT::IAVRuntime> Runtime() const;

    // The host part the jobs are lent.
    CAVRTHostObject* Host() const override { return m_host; }
    CAVNetworkCBHandler* NetworkHandler() const override { return m_networkHandler.Get(); }

    // The step time-out, shortened by tests.
    void SetStepTimeoutMs(int ms) { m_stepTimeoutMs = ms; }
    ThreadTask* SwitchThread() const { return m_switchThread; }

    // The room service's faces.
    void SendMsg(int n, const QString& first, const QString& second) override;
    EISSTATE GetLocalCameraState() override;
    void IntelliSense() override;

    // The exit's stop of the own camera; the device-test room stops its preview.
    virtual bool StopVideoPrivate();

    // The exit's stop of the own audio; the device-test room stops its wizards.
    virtual bool StopAudioPrivate();

    // Trial-class camera settings from the room's client information.
    void OnTriaClassCameraInfo(const std::string& cameraBit, const std::string& cameraFrame,
                               const std::string& captureBit);

protected:
    // Hooks of the switch and the entry.
    virtual void ChangeSDKList(QVector<EAVSDKType> engines);
    virtual void RestoreVideoStreams() {}
    virtual bool DelaySubscribe();
    virtual void AfterEnterAVRoom();
    virtual int GetSDKReconnectTimes(EAVSDKType engine);
    virtual void InitAutoSwitchConfig();
    virtual void ApplyRoomConfig();

    // The own camera and microphone streams to the sensing object.
    void ReportLocalStream(quint64 endpointId, int streamType, int state);
    // A room kind's own video job, in place of the plain one (at construction),
    // made from what the plain one is lent.
    MediaVideoParts VideoParts();
    void UseVideo(std::unique_ptr<MediaVideo> video);
    bool HasSDKManager() const { return m_engine.Loader() != nullptr; }
    bool OnSwitchThread(const char* name, std::function<void()> fn);
    // The media thread, as the jobs are lent it.
    MediaThreadParts& Thread() { return *m_thread; }

    BorrowedRecord<IQZUser> m_user;
    // The user's role, kept from the start: the room's end runs on the
    // retire thread, after the window thread may have let go of the user.
    int m_userRole = -1;
    BorrowedRecord<IQZCourse> m_course;
    IRoomSinkManager* m_sink = nullptr;
    quint64 m_courseKey = 0;
    quint64 m_ownUid = 0;
    std::atomic<bool> m_firstLevelLogged{false};
    int m_courseStyle = 0;
    bool m_recordEnabled = false;

private:
    void StartSwitch(QVector<EAVSDKType> tryList);
    int Switch(EAVSDKType engine);
    // After a failed entry switch, whatever step failed (an engine library
    // that does not load here too): the next engines of the list, here
    // first; the class is asked to move only to one reached, which leads
    // the list, the failed one last. True when one was reached (*engine,
    // tryList that engine first); none reached leaves the class's list.
    bool FallBack(QVector<EAVSDKType>& tryList, EAVSDKType* engine);
    int ExitAndFreeAVRoom();
    void FinishedEnterAVRoom();
    // The audio data callback of an entry; a one-to-one class's teacher
    // first gets the saved AI denoise and the accent optimisation.
    void StartAudioData(AVRT::IAVDataControl* control);
    void ApplyVoiceProcessing();
    void InsertCourseLog(int event, int action, const QString& text);
    void LoadAVSDK(EAVSDKType engine);
    void LoginAVSDK();
    void EnterAVRoom();
    void LeaveAVRoom();
    void LogoutAVSDK();
    void FreeAVSDK();
    void doReconnectAVSDK();
    void ApplyClientInfo();
    void PrintSVCSDKList(const QZSDKListChangeNotify_New& data);
    void PrintSDKList();
    void SaveCurrentSDK(int type);
    void PublishCurrentSDK(int type);
    void NotifyValidSDKList(const QVector<EAVSDKType>& tryList);
    void ReportSwitchError(int type, int code);
    void Unadvise(const com::IID& point, quint32& cookie, AVRT::IAVRoom* room);
    void TearDownAVSide();

    // The stream watch: a member of the class whose picture this side asked
    // for and that sends none for a while is said (a log line, the room's
    // notice) and re-synced: the class's engine is asked for, and this side
    // moves to it or subscribes again. Ticks on the owner thread, checks on
    // the switch thread, in turn with switches.
    struct WatchedStream
    {
        quint64 frames = 0;
        qint64 sinceMs = 0;
        qint64 waitMs = 0;
        bool told = false;
    };
    void StartStreamWatch();
    void StopStreamWatch();
    void WatchStreams();
    void Resubscribe(const std::vector<quint64>& uids);
    QObject* m_streamWatchTimer = nullptr; // a QTimer on the owner thread
    std::atomic<bool> m_streamWatchQueued{false};
    std::map<quint64, WatchedStream> m_watchedStreams; // switch thread
    std::vector<quint64> m_silentStreams;              // switch thread

    // One step: posted to the media thread, awaited here.
    int RunStep(MediaStep step, const char* name, std::function<void()> body, int failCode, int timeoutCode);
    void ResetSyncEvent(MediaStep step);
    // Completes the pending step of that kind once; any other report is stray.
    void SignalSyncResult(MediaStep step, int code);
    int WaitSyncResult(int failCode, int timeoutMs, int timeoutCode);

    // Made before the jobs and gone after them: every job reads the engine
    // and posts to the media thread through these. The runtime and the AV
    // room are replaced on the media thread (load, entry, logout, free) and
    // at teardown.
    MediaEngineParts m_engine;
    std::unique_ptr<MediaThreadParts> m_thread;
    ThreadTask* m_switchThread = nullptr;
    std::atomic<ESDKSwitchMode> m_switchMode{SDK_SWITCH_PLAIN};
    QVector<EAVSDKType> m_sdkTryList;
    std::atomic<bool> m_logoutRequested{false};
    std::atomic<bool> m_loggedIn{false};
    std::atomic<bool> m_reconnecting{false};
    std::atomic<bool> m_quitting{false};
    std::atomic<bool> m_uninitialised{false};
    std::atomic<int> m_stepTimeoutMs{25000};

    std::mutex m_stepLock;
    std::condition_variable m_stepChanged;
    MediaStep m_pendingStep = MediaStep::None;
    bool m_stepSignalled = false;
    bool m_stepsAborted = false;
    int m_stepResult = 0;

    // The host's reference and its object (its bases share no one IUnknown).
    com::ComPtr<AVRT::IAVRuntimeHost> m_hostRef;
    CAVRTHostObject* m_host = nullptr;
    com::ComPtr<CAVNetworkCBHandler> m_networkHandler;
    std::shared_ptr<QZRoomIntelliSense> m_spQZIntelliSense;
    quint32 m_roomCallbackCookie = 0;
    quint32 m_sdkErrorCookie = 0;
    quint32 m_speechGradingCookie = 0;
    quint32 m_runtimeCallbackCookie = 0;

    std::unique_ptr<MediaVolumeState> m_micVolume;
    std::unique_ptr<MediaVolumeState> m_speakerVolume;

    quint32 m_screenCaptureCookie = 0;

    // The jobs, made at construction and gone with the manager.
    std::unique_ptr<MediaDevices> m_devices;
    std::unique_ptr<MediaCapture> m_capture;
    std::unique_ptr<MediaAudio> m_audio;
    std::unique_ptr<MediaVideo> m_video;
    std::unique_ptr<MediaDetection> m_detection;
};

} // namespace room_media

using room_media::MediaManager;
