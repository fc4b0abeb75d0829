/*
 * Gives room tests one object to stand behind the whole room interface: the part getters wrap this
 * same object, so a call that reaches a part through Users(), Text() or Video() lands on the
 * overrides further down, or on a derived fake's version of them. The class has no fields, so a
 * setter never changes what the matching getter answers, and the calls may come in any order.
 * Answers are value-initialized (false, 0, null or a default object), and out-parameters stay as
 * the caller passed them. RecordingMediaRoomService and RecordingRoomService build on it and
 * replace only part of the calls.
 */
#pragma once

#include "room/IServiceQZRoom.h"

#include <functional>
#include <string>

// A room service on which every call does nothing and answers empty; test
// fakes override only the calls they record.
// It is its own sink parts and media jobs, so that a fake records a part's
// call by overriding it here.
class NullRoomService : public IServiceQZRoom,
                        public IServiceQZRoomUsersCtrl2,
                        public IServiceQZRoomHandsCtrl,
                        public IServiceQZRoomTextCtrl,
                        public IServiceQZSubClassRoomTextCtrl,
                        public IServiceQZRoomWBControl,
                        public IRoomMediaDevices,
                        public IRoomMediaVideo,
                        public IRoomMediaAudio,
                        public IRoomMediaDetection,
                        public IRoomMediaCapture,
                        public IRoomMediaDeviceTest
{
public:
    // Fixed gets *this converted to the part's interface, so the part and the service are one
    // object. A fake that overrides MuteUser, say, sees the call whether it comes through a part
    // or straight on the service, and needs no getter of its own. The getters below follow the
    // same pattern.
    RoomPart<IServiceQZRoomUsersCtrl2> Users() override
    {
        return RoomPart<IServiceQZRoomUsersCtrl2>::Fixed(*this);
    }
    RoomPart<IServiceQZRoomHandsCtrl> Hands() override
    {
        return RoomPart<IServiceQZRoomHandsCtrl>::Fixed(*this);
    }
    RoomPart<IServiceQZRoomTextCtrl> Text() override
    {
        return RoomPart<IServiceQZRoomTextCtrl>::Fixed(*this);
    }
    // Text() and SubClassText() both lead to this object. Where both interfaces declare a call
    // with the same signature, one override here serves both, so a fake that records it cannot
    // tell which part the caller used.
    RoomPart<IServiceQZSubClassRoomTextCtrl> SubClassText() override
    {
        return RoomPart<IServiceQZSubClassRoomTextCtrl>::Fixed(*this);
    }
    RoomPart<IServiceQZRoomWBControl> Board() override
    {
        return RoomPart<IServiceQZRoomWBControl>::Fixed(*this);
    }
    // Each media job needs its interface among the base classes, or the conversion of *this would
    // not compile. A new part therefore takes two changes here: the base in the class list and its
    // getter.
    RoomPart<IRoomMediaDevices> Devices() override { return RoomPart<IRoomMediaDevices>::Fixed(*this); }
    RoomPart<IRoomMediaVideo> Video() override { return RoomPart<IRoomMediaVideo>::Fixed(*this); }
    RoomPart<IRoomMediaAudio> Audio() override { return RoomPart<IRoomMediaAudio>::Fixed(*this); }
    RoomPart<IRoomMediaDetection> Detection() override { return RoomPart<IRoomMediaDetection>::Fixed(*this); }
    RoomPart<IRoomMediaCapture> Capture() override { return RoomPart<IRoomMediaCapture>::Fixed(*this); }
    RoomPart<IRoomMediaDeviceTest> DeviceTest() override
    {
        return RoomPart<IRoomMediaDeviceTest>::Fixed(*this);
    }

    // The records are not read, so null pointers do here. The override keyword ties these lines to
    // the interfaces: a changed signature stops the build here, and a new pure virtual leaves the
    // class abstract until it gets a body.
    void InitQZRoom(const IQZUser*, const IQZCourse*, const IQZRoom*) override {}
    void UninitQZRoom() override {}
    // Nothing is reported back after entering. A test whose code waits for an entry event has to
    // raise that event itself.
    void EnterQZRoom() override {}
    void LeaveQZRoom() override {}
    // Braces give an enum its value 0, whether or not an enumerator has that value. Code that
    // branches on the engine type needs a fake that overrides this, as RecordingRoomService does.
    EAVSDKType GetCurrentSDK() override { return {}; }
    void SetCaptureRect(const QZWindowHandle&, const int&, const int&, const int&, const int&, const int&,
                        const int&) override
    {
    }
    void StartRecordPlayBack() override {}
    void StopRecordPlayBack() override {}
    void StartScreenShot(QZWindowHandle, std::string, int, int, int, int) override {}
    void StopScreenShot() override {}
    void UpdateScreenShotRegion(ScreenShotRegion) override {}
    void EnableFaceBeauty(bool) override {}
    // Answers false whatever is passed in, so a caller that checks the result takes its false
    // branch unless a fake overrides this.
    bool SetQZPlayerStatus(bool) override { return {}; }
    void SetWindowCaptureSize(const int&, const int&, QZWindowHandle) override {}
    void StartWindowRecord() override {}
    void StopWindowRecord() override {}
    void SetPreviewWnd(USERID, QZWindowHandle) override {}
    // SetPreviewWnd stores nothing, so this gives a default handle even for a uid whose window was
    // just set.
    QZWindowHandle GetPreviewWnd(USERID) override { return {}; }
    void StartVideo(bool) override {}
    void StopVideo() override {}
    void PublishVideo(bool) override {}
    void SubscribeVideo(USERID, QZWindowHandle, bool) override {}
    // The list is not touched, not even cleared: entries the caller put in beforehand are still
    // there afterwards, and an empty list stays empty.
    void GetVideoDeviceList(QZDeviceList*) override {}
    void SetVideoDevice(DEVICEID) override {}
    DEVICEID GetVideoDevice() override { return {}; }
    void ResetEncodeResolution(USERID, QZWindowHandle, int, int) override {}
    bool IsVideoPublished() override { return {}; }
    // False for every uid, also after StartVideo or SubscribeVideo. Code that acts only on a
    // running stream needs a fake that answers from its own data.
    bool IsVideoStreamStarted(USERID) override { return {}; }
    void RaiseDeviceDetectPage() override {}
    void GetAudioDeviceList(EDeviceDirect, QZDeviceList*) override {}
    void SetAudioDevice(EDeviceDirect, DEVICEID) override {}
    DEVICEID GetAudioDevice(EDeviceDirect) override { return {}; }
    void SetVolume(EDeviceDirect, int) override {}
    // Volumes are not remembered: after SetVolume(dir, 50) this still answers 0. A test of a
    // read-back has to keep the value in its own override.
    int GetVolume(EDeviceDirect) override { return {}; }
    void SetMgrVolume(EDeviceDirect, int) override {}
    int GetMgrVolume(EDeviceDirect) override { return {}; }
    void SetMicEnhanceLevel(long) override {}
    long GetMicEnhanceLevel() override { return {}; }
    void RecordAudio(bool, const QString&, const QString&) override {}
    void SetHandState(EHandState, USERID) override {}
    EHandState GetHandState() override { return {}; }
    void SetKaraokeSetup(bool, const QString&, bool) override {}
    void ResetKaraoke() override {}
    void MuteUser(USERID, bool) override {}
    void StartAudio(bool, bool) override {}
    void PublishAudio(bool) override {}
    void ScribbleAudio(USERID, bool) override {}
    bool IsAudioPublished() override { return {}; }
    void SetEnableAiDeNoise(bool) override {}
    void SetEnableAiKrisp(bool) override {}
    void BeginSpeechGrading(const QString&) override {}
    void EndSpeechGrading(const QString&) override {}
    void StarPlayAudioFile(const QString&) override {}
    void StopPlayAudioFile() override {}
    void StarPlayAudioUrl(const QString&) override {}
    void StopPlayAudioUrl() override {}
    void ChangeWBPage(quint32, quint32) override {}
    void ChangeWBScrollPos(EWBScrollType, quint32, quint32, quint32, quint32) override {}
    void OpenWBStreamSender(ESnapshotReason) override {}
    void CloseWBStreamSender() override {}
    // Stays at the enum's value 0 after OpenWBStreamSender and CloseWBStreamSender alike, so code
    // that waits for the state to change would wait in vain.
    EWBSenderState GetSenderState() override { return {}; }
    void SendWBStream(IRingBuffer*, int, int, int) override {}
    void StartRTTMonitor(quint32) override {}
    void StopRTTMonitor() override {}
    quint32 GetCount() override { return {}; }
    // False with the pointer left alone: a caller that passes a null pointer still holds null, and
    // one that reuses a filled pointer keeps the earlier user. The return value has to be checked,
    // not the pointer. FindUser does the same.
    bool GetUser(quint32, QSharedPointer<IQZRemoteUser>&) override { return {}; }
    bool FindUser(USERID, QSharedPointer<IQZRemoteUser>&) override { return {}; }
    // There is no return value to tell that nothing was filled in. A caller that passes a null
    // list gets null back, not an empty list, so it must test the pointer before it walks the
    // users.
    void GetAllUsers(QSharedPointer<IQZRemoteUserList>&) override {}
    void GetHandupUserList(QSharedPointer<IQZRemoteUserList>&) override {}
    void GetOnMicUserList(QSharedPointer<IQZRemoteUserList>&) override {}
    void KickUserLogOut(qint64) override {}
    void OnPingTest(bool) override {}
    void OnOnlineStateChanged(EOnlineState) override {}
    void OnSubstituteNotify(unsigned int, QString) override {}
    void StartAudioDetect() override {}
    void StopAudioDetect() override {}
    EISSTATE GetLocalCameraState() override { return {}; }
    void IntelliSense() override {}
    // The answer is 0 for each message, so code that tells messages apart by this number sees them
    // all alike.
    quint32 SendTextMessage(QString, QString) override { return 0; }
    void SendTextMessage2(QString, QString) override {}
    void EnableSendText(USERID, bool) override {}
    bool IsForbidAllUser() override { return {}; }
    void HideUser(USERID, bool) override {}
    quint32 CheckSentTextRight() override { return {}; }
    void EnableSendImage(USERID, bool) override {}
    bool IsForbidCurUser() override { return {}; }
    bool IsRoomForbidAllUser() override { return {}; }
    bool IsSubClassRoomForbidAllUser() override { return {}; }
    void SwitchToTestMode(bool) override {}
    void StartMicrophoneWizard(DEVICEID, DEVICEID) override {}
    void StopMicrophoneWizard() override {}
    void SetMicWizardEnhanceLevel(quint32) override {}
    void StartSpeakerWizard(DEVICEID, const QString&) override {}
    void StopSpeakerWizard() override {}
    void StartCameraPreview(DEVICEID, QZWindowHandle) override {}
    void StopCameraPreview() override {}
    void StartAudioWizard(DEVICEID, DEVICEID) override {}
    void StopAudioWizard() override {}
    void StartVideoWizard(DEVICEID, QZWindowHandle) override {}
    void StopVideoWizard() override {}
    // Neither array is written, whatever the counts say. A caller has to initialize its buffers
    // before the call, or it reads indeterminate values.
    void GetRTTStatics(qint32*, quint32, qint32*, quint32) override {}
    void SetAutoTest(bool) override {}
    void SetAutoTestLang(const QString&) override {}
    // No list ever arrives from the asynchronous requests. A test of the code that handles the
    // answer must deliver it itself.
    void AsyncGetAudioDeviceList(EDeviceDirect) override {}
    void AsyncGetVideoDeviceList() override {}
    bool RDC_ResetDecorations(const char*) override { return {}; }
    bool RDC_ClearAll() override { return {}; }
    // The callback is dropped without being called or kept, and false is returned. A test that
    // needs it to run must override this and hold on to the function.
    bool RegisterReInitDecoration(std::function<void()>) override { return {}; }
    void SetCaptureSize(const int&, const int&) override {}
    void StartScreenSharing() override {}
    void StopScreenSharing() override {}
    void SwitchScreenSharing(const EAVSDKType&) override {}
    // Null, as is the window source below, so code that uses a capture source must cope with
    // having none.
    ICaptureExtendVideoSource* getCaptureVideoSource() override { return {}; }
    void setCaptureRender(ICaptureRender*) override {}
    ICaptureExtendVideoSource* getCaptureWindowVideoSource() override { return {}; }
    void StartCaptureScreen() override {}
    void StopCaptureScreen() override {}
    void ResponseSwitchAVSDK(EAVSDKType) override {}
    void RequestSwitchAVSDK(EAVSDKType) override {}
    void ReconnectAVSDK() override {}
    void SendMsg(int, const QString&, const QString&) override {}
    void EnableMirrorMode(bool) override {}
    void SetSwitchMode(ESDKSwitchMode) override {}
    // The string keeps the caller's text; it is not emptied.
    void GetSDKVersion(QString&) override {}
    void updateVirtualBackground(const QString&) override {}
    void updateBeautyValue(int, float) override {}
    void updateThirdVirtualBackground(bool, const QString&) override {}
    void CloseRoomDeviceDetect() override {}
};
