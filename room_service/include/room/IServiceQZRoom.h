#pragma once

#include "bus/LoginStates.h"
#include "bus/ServiceCallbacks.h"
#include "bus/ServiceTypes.h"
#include "room/CaptureTypes.h"
#include "room/IQZRoom.h"
#include "room/QZRoomExport.h"
#include "room/RoomPart.h"
#include "room/RoomTypes.h"

#include <QList>
#include <QSharedPointer>
#include <QString>
#include <functional>
#include <string>

class QThread;

class IQZUser;
class IQZCourse;

typedef QList<QSharedPointer<IQZDevice>> QZDeviceList;

// The faces of the room service object. Every operation runs on the
// caller's thread (the classroom's or the device page's user-interface
// thread); the media manager and the classroom sink change threads
// themselves. Only IServiceQZRoom is deleted through.

class QZROOM_API IServiceQZRoomSpeechGrading
{
public:
    virtual void BeginSpeechGrading(const QString& lpwsInfo) = 0;
    virtual void EndSpeechGrading(const QString& lpwsReason) = 0;
    virtual void StarPlayAudioFile(const QString& lpwsInfo) = 0;
    virtual void StopPlayAudioFile() = 0;
    virtual void StarPlayAudioUrl(const QString& url) = 0;
    virtual void StopPlayAudioUrl() = 0;

protected:
    ~IServiceQZRoomSpeechGrading() = default;
};

class QZROOM_API IServiceQZRoomWBControl
{
public:
    virtual void ChangeWBPage(quint32 page, quint32 total) = 0;
    virtual void ChangeWBScrollPos(EWBScrollType type, quint32 current, quint32 min, quint32 max,
                                   quint32 currentPage) = 0;

protected:
    ~IServiceQZRoomWBControl() = default;
};

class QZROOM_API IServiceQZWBStreamSender
{
public:
    virtual void OpenWBStreamSender(ESnapshotReason reason) = 0;
    virtual void CloseWBStreamSender() = 0;
    virtual EWBSenderState GetSenderState() = 0;
    virtual void SendWBStream(IRingBuffer* frame, int size, int width, int height) = 0;

protected:
    ~IServiceQZWBStreamSender() = default;
};

class QZROOM_API IServiceQZRoomNetworkCtrl
{
public:
    virtual void StartRTTMonitor(quint32 interval) = 0;
    virtual void StopRTTMonitor() = 0;

protected:
    ~IServiceQZRoomNetworkCtrl() = default;
};

class QZROOM_API IServiceQZRoomUsersCtrl
{
public:
    virtual quint32 GetCount() = 0;
    virtual bool GetUser(quint32 position, QSharedPointer<IQZRemoteUser>& user) = 0;
    virtual bool FindUser(USERID uid, QSharedPointer<IQZRemoteUser>& user) = 0;

protected:
    ~IServiceQZRoomUsersCtrl() = default;
};

class QZROOM_API IServiceQZRoomUsersCtrl2 : public IServiceQZRoomUsersCtrl
{
public:
    virtual void GetAllUsers(QSharedPointer<IQZRemoteUserList>& list) = 0;
    virtual void KickUserLogOut(qint64 uid) = 0;

protected:
    ~IServiceQZRoomUsersCtrl2() = default;
};

// The local hand and the microphone queue of the group rooms.
class QZROOM_API IServiceQZRoomHandsCtrl
{
public:
    virtual void SetHandState(EHandState eState, USERID uid) = 0;
    virtual EHandState GetHandState() = 0;
    virtual void GetHandupUserList(QSharedPointer<IQZRemoteUserList>& list) = 0;
    virtual void GetOnMicUserList(QSharedPointer<IQZRemoteUserList>& list) = 0;

protected:
    ~IServiceQZRoomHandsCtrl() = default;
};

class QZROOM_API IServiceQZRoomAudioDetectCtrl
{
public:
    virtual void StartAudioDetect() = 0;
    virtual void StopAudioDetect() = 0;

protected:
    ~IServiceQZRoomAudioDetectCtrl() = default;
};

class QZROOM_API IServiceQZRoomIntelliSenseCtrl
{
public:
    virtual EISSTATE GetLocalCameraState() = 0;
    virtual void IntelliSense() = 0;

protected:
    ~IServiceQZRoomIntelliSenseCtrl() = default;
};

class QZROOM_API IServiceQZRoomTextCtrl
{
public:
    // A chat line: its number in the class manager's reports of what became
    // of it (ClassKeptOutcome's tag), 0 when it does not go at all.
    virtual quint32 SendTextMessage(QString lpwsText, QString lpwsFontOption) = 0;
    virtual void SendTextMessage2(QString lpwsText, QString lpwsFontOption) = 0;
    // uid 0: the whole class.
    virtual void EnableSendText(USERID uid, bool bEnable) = 0;
    virtual bool IsForbidAllUser() = 0;
    virtual void HideUser(USERID uid, bool bHide) = 0;
    // 0 when the local user may chat.
    virtual quint32 CheckSentTextRight() = 0;
    virtual void EnableSendImage(USERID uid, bool bEnable) = 0;

protected:
    ~IServiceQZRoomTextCtrl() = default;
};

class QZROOM_API IServiceQZSubClassRoomTextCtrl
{
public:
    virtual bool IsForbidCurUser() = 0;
    virtual bool IsRoomForbidAllUser() = 0;
    virtual bool IsSubClassRoomForbidAllUser() = 0;

protected:
    ~IServiceQZSubClassRoomTextCtrl() = default;
};

class QZROOM_API IServiceQZRoomTest
{
public:
    virtual void SwitchToTestMode(bool on) = 0;
    virtual void StartMicrophoneWizard(DEVICEID mic, DEVICEID speaker) = 0;
    virtual void StopMicrophoneWizard() = 0;
    virtual void SetMicWizardEnhanceLevel(quint32 level) = 0;
    virtual void StartSpeakerWizard(DEVICEID speaker, const QString& soundFile) = 0;
    virtual void StopSpeakerWizard() = 0;
    virtual void StartCameraPreview(DEVICEID camera, QZWindowHandle hWnd) = 0;
    virtual void StopCameraPreview() = 0;
    virtual void StartAudioWizard(DEVICEID mic, DEVICEID speaker) = 0;
    virtual void StopAudioWizard() = 0;
    virtual void StartVideoWizard(DEVICEID camera, QZWindowHandle hWnd) = 0;
    virtual void StopVideoWizard() = 0;
    // Waits for the runtime's call worker: not on a window's thread.
    virtual void GetRTTStatics(qint32* first, quint32 firstLength, qint32* second, quint32 secondLength) = 0;
    virtual void SetAutoTest(bool on) = 0;
    virtual void SetAutoTestLang(const QString& lang) = 0;

protected:
    ~IServiceQZRoomTest() = default;
};

class QZROOM_API IServiceQZRoomAudioCtrlAsync
{
public:
    // Returns at once; the list comes as OnAudioDeviceList once the media
    // thread has read it.
    virtual void AsyncGetAudioDeviceList(EDeviceDirect side) = 0;

protected:
    ~IServiceQZRoomAudioCtrlAsync() = default;
};

class QZROOM_API IServiceQZRoomVideoCtrlAsync
{
public:
    // Returns at once; the list comes as OnVideoDeviceList.
    virtual void AsyncGetVideoDeviceList() = 0;

protected:
    ~IServiceQZRoomVideoCtrlAsync() = default;
};

// The device-test room's own tests: the microphone, speaker and camera
// wizards and the device lists on request. Only that room's media manager
// has them; in any other room a call is the room's line of the missing one.
class QZROOM_API IRoomMediaDeviceTest : public IServiceQZRoomTest,
                                        public IServiceQZRoomAudioCtrlAsync,
                                        public IServiceQZRoomVideoCtrlAsync
{
public:
    virtual ~IRoomMediaDeviceTest() = default;
};

class QZROOM_API IServiceQZRoomVideoDecorate
{
public:
    virtual bool RDC_ResetDecorations(const char* data) = 0;
    virtual bool RDC_ClearAll() = 0;
    virtual bool RegisterReInitDecoration(std::function<void()> callback) = 0;

protected:
    ~IServiceQZRoomVideoDecorate() = default;
};

class QZROOM_API IServiceQZScreenSharing
{
public:
    // The arguments are not used: the screen's own size decides.
    virtual void SetCaptureSize(const int& width, const int& height) = 0;
    virtual void StartScreenSharing() = 0;
    virtual void StopScreenSharing() = 0;
    virtual void SwitchScreenSharing(const EAVSDKType& engine) = 0;
    // Not owned; valid while the room is initialised.
    virtual ICaptureExtendVideoSource* getCaptureVideoSource() = 0;
    // The render is borrowed: it must outlive the screen sharing.
    virtual void setCaptureRender(ICaptureRender* render) = 0;

protected:
    ~IServiceQZScreenSharing() = default;
};

class QZROOM_API IServiceQZRecordPlayBack
{
public:
    virtual void SetCaptureRect(const QZWindowHandle& window, const int& x, const int& y, const int& w,
                                const int& h, const int& dst_w, const int& dst_h) = 0;
    virtual void StartRecordPlayBack() = 0;
    virtual void StopRecordPlayBack() = 0;

protected:
    ~IServiceQZRecordPlayBack() = default;
};

class QZROOM_API IServiceQZWindowRecord
{
public:
    // Width and height are not used: the window's own size decides.
    virtual void SetWindowCaptureSize(const int& width, const int& height, QZWindowHandle window) = 0;
    virtual void StartWindowRecord() = 0;
    virtual void StopWindowRecord() = 0;
    virtual ICaptureExtendVideoSource* getCaptureWindowVideoSource() = 0;

protected:
    ~IServiceQZWindowRecord() = default;
};

// The media jobs of a course, each a face of its own: the room hands them
// out as handles (RoomPart), and the media manager does them.

// The cameras, microphones and speakers of the AV room: their lists, the
// ones in use and the room's device detection page.
class QZROOM_API IRoomMediaDevices
{
public:
    virtual ~IRoomMediaDevices() = default;

    // Off the interface thread: may block up to 22 s while the media thread
    // reads the devices. On it: the devices as last read, without a wait
    // (the device test's asynchronous reads bring a fresh one through the
    // bus).
    virtual void GetVideoDeviceList(QZDeviceList* list) = 0;
    virtual void SetVideoDevice(DEVICEID devid) = 0;
    virtual DEVICEID GetVideoDevice() = 0;
    virtual void GetAudioDeviceList(EDeviceDirect dir, QZDeviceList* list) = 0;
    virtual void SetAudioDevice(EDeviceDirect dir, DEVICEID devid) = 0;
    virtual DEVICEID GetAudioDevice(EDeviceDirect dir) = 0;
    virtual void RaiseDeviceDetectPage() = 0;
    virtual void CloseRoomDeviceDetect() = 0;
};

// A region of a screenshot, in argument order.
struct ScreenShotRegion
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// The pictures the room sends besides the camera: the whiteboard stream and
// the second engine's screen shots.
class QZROOM_API IRoomMediaCapture : public IServiceQZWBStreamSender
{
public:
    virtual ~IRoomMediaCapture() = default;

    virtual void StartScreenShot(QZWindowHandle window, std::string path, int left, int top, int right,
                                 int bottom) = 0;
    virtual void StopScreenShot() = 0;
    virtual void UpdateScreenShotRegion(ScreenShotRegion region) = 0;
};

// The AV room's pictures: the own camera and its publishing, the members'
// preview windows and the subscriptions to their pictures, and the local
// video input's beauty, backgrounds and decorations.
class QZROOM_API IRoomMediaVideo : public IServiceQZRoomVideoDecorate
{
public:
    virtual ~IRoomMediaVideo() = default;

    virtual void EnableFaceBeauty(bool enable) = 0;
    virtual void updateVirtualBackground(const QString& imagePath) = 0;
    virtual void updateBeautyValue(int type, float value) = 0;
    virtual void updateThirdVirtualBackground(bool enable, const QString& imagePath) = 0;

    virtual void SetPreviewWnd(USERID uid, QZWindowHandle hWnd) = 0;
    virtual QZWindowHandle GetPreviewWnd(USERID uid) = 0;
    virtual void StartVideo(bool publish) = 0;
    virtual void StopVideo() = 0;
    virtual void PublishVideo(bool publish) = 0;
    virtual void SubscribeVideo(USERID uid, QZWindowHandle hWnd, bool subscribe) = 0;
    virtual void ResetEncodeResolution(USERID uid, QZWindowHandle hWnd, int width, int height) = 0;
    virtual bool IsVideoPublished() = 0;
    // Whether the member's video stream runs in the engine now: a window
    // bound to it later hears no stream start.
    virtual bool IsVideoStreamStarted(USERID uid) = 0;
    virtual void EnableMirrorMode(bool mirror) = 0;
    // The same switch; the room writes no entry line for it.
    virtual void ChangeMirrorMode(bool mirror) { EnableMirrorMode(mirror); }
};

// The AV room's sound: the own microphone and its publishing, other
// members' audio, the volume records (with their special codes), the
// microphone's enhancement, recording, karaoke, the audio switches, and
// speech grading with its playback.
class QZROOM_API IRoomMediaAudio : public IServiceQZRoomSpeechGrading
{
public:
    virtual ~IRoomMediaAudio() = default;

    virtual void SetVolume(EDeviceDirect dir, int volume) = 0;
    virtual int GetVolume(EDeviceDirect dir) = 0;
    virtual void SetMgrVolume(EDeviceDirect dir, int volume) = 0;
    virtual int GetMgrVolume(EDeviceDirect dir) = 0;
    virtual void SetMicEnhanceLevel(long level) = 0;
    virtual long GetMicEnhanceLevel() = 0;
    // Waits up to 1 s for the media thread.
    virtual void RecordAudio(bool record, const QString& path, const QString& name) = 0;
    virtual void SetKaraokeSetup(bool enable, const QString& music, bool second) = 0;
    virtual void ResetKaraoke() = 0;
    virtual void MuteUser(USERID uid, bool enable) = 0;
    virtual void StartAudio(bool enable, bool publish) = 0;
    virtual void PublishAudio(bool enable) = 0;
    virtual void ScribbleAudio(USERID uid, bool enable) = 0;
    virtual bool IsAudioPublished() = 0;
    virtual bool SetQZPlayerStatus(bool playing) = 0;
    virtual void SetEnableAiDeNoise(bool enable) = 0;
    virtual void SetEnableAiKrisp(bool enable) = 0;
};

// The AV room's watch on the link and the sound: the network monitor and
// the audio detection.
class QZROOM_API IRoomMediaDetection : public IServiceQZRoomNetworkCtrl, public IServiceQZRoomAudioDetectCtrl
{
public:
    virtual ~IRoomMediaDetection() = default;
};

// The room interface. Calling order: InitQZRoom, EnterQZRoom, any
// operations, LeaveQZRoom, UninitQZRoom (also run by the destructor); after
// UninitQZRoom the object may be initialised again. UninitQZRoom waits for
// the course's media thread to end, so it is never called on that thread.
// The classroom sink's parts (members, hands, chat, board pages) and the
// media manager's jobs (devices, video, audio, detection, capture, the
// device test) are reached through their handles (RoomPart), which the room
// hands out at any time.
class QZROOM_API IServiceQZRoom : public IServiceQZCallback,
                                  public IServiceQZRoomIntelliSenseCtrl,
                                  public IServiceQZScreenSharing,
                                  public IServiceQZRecordPlayBack,
                                  public IServiceQZWindowRecord
{
public:
    virtual ~IServiceQZRoom() = default;
    virtual void InitQZRoom(const IQZUser* lpUser, const IQZCourse* lpCourse, const IQZRoom* lpRoom) = 0;
    virtual void UninitQZRoom() = 0;
    virtual void EnterQZRoom() = 0;
    virtual void LeaveQZRoom() = 0;
    virtual void StartCaptureScreen() = 0;
    virtual void StopCaptureScreen() = 0;
    virtual void ResponseSwitchAVSDK(EAVSDKType engine) = 0;
    virtual void RequestSwitchAVSDK(EAVSDKType engine) = 0;
    virtual void ReconnectAVSDK() = 0;
    virtual EAVSDKType GetCurrentSDK() = 0;
    virtual void SendMsg(int n, const QString& first, const QString& second) = 0;
    virtual void SetSwitchMode(ESDKSwitchMode mode) = 0;
    virtual void GetSDKVersion(QString& version) = 0;

    // The classroom sink's parts.
    virtual RoomPart<IServiceQZRoomUsersCtrl2> Users() = 0;
    virtual RoomPart<IServiceQZRoomHandsCtrl> Hands() = 0;
    virtual RoomPart<IServiceQZRoomTextCtrl> Text() = 0;
    virtual RoomPart<IServiceQZSubClassRoomTextCtrl> SubClassText() = 0;
    virtual RoomPart<IServiceQZRoomWBControl> Board() = 0;

    // The media manager's jobs.
    virtual RoomPart<IRoomMediaDevices> Devices() = 0;
    virtual RoomPart<IRoomMediaVideo> Video() = 0;
    virtual RoomPart<IRoomMediaAudio> Audio() = 0;
    virtual RoomPart<IRoomMediaDetection> Detection() = 0;
    virtual RoomPart<IRoomMediaCapture> Capture() = 0;
    // The device-test room's media manager's tests.
    virtual RoomPart<IRoomMediaDeviceTest> DeviceTest() = 0;
};

// A new, uninitialised room service; the caller owns it.
QZROOM_API IServiceQZRoom* CreateServiceQZRoom();

// A room service closed on the interface thread leaves its engine and stops
// its threads on a thread of its own, after UninitQZRoom returns. Waits up
// to timeoutMs until every such end has run; true when all have (for the
// program's end, after its event loop).
QZROOM_API bool FinishRoomEnds(int timeoutMs);

// The process's one media engine is also taken down outside a class (a
// device page's engine at its close): that end goes on the rooms' line, in
// order with theirs, so that a room made after it waits for it on its own
// thread, as it waits for a closed room's. Objects the end deletes move to
// RoomEndsThread() first (null once it has stopped: the program's end).
// QueueRoomEnd is false (nothing queued) when it cannot take the end, for
// the caller to run it itself. RoomEndsIdle: no end is queued or running.
QZROOM_API QThread* RoomEndsThread();
QZROOM_API bool QueueRoomEnd(const QString& name, std::function<void()> fn);
QZROOM_API bool RoomEndsIdle();

// The screen facts every room service sizes its captures by; the user
// interface sets them once at start-up. Without them a capture is sized 0.
QZROOM_API void SetRoomScreenFacts(QSharedPointer<IScreenFacts> facts);
