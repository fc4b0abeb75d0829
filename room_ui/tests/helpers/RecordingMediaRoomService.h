#pragma once

#include "room/IServiceQZRoom.h"

#include <QString>
#include <QStringList>

// A room service that records the video and audio calls a tile's manager
// makes, in order, as "Name(args)". Everything else answers empty.
class RecordingMediaRoomService final : public IServiceQZRoom
{
public:
    QStringList calls;

    void SetPreviewWnd(USERID uid, QZWindowHandle hWnd) override
    {
        calls << QStringLiteral("SetPreviewWnd(%1,%2)").arg(uid).arg(hWnd);
    }
    void StartVideo(bool publish) override { calls << QStringLiteral("StartVideo(%1)").arg(publish); }
    void StopVideo() override { calls << QStringLiteral("StopVideo()"); }
    void PublishVideo(bool publish) override { calls << QStringLiteral("PublishVideo(%1)").arg(publish); }
    void SubscribeVideo(USERID uid, QZWindowHandle hWnd, bool subscribe) override
    {
        calls << QStringLiteral("SubscribeVideo(%1,%2,%3)").arg(uid).arg(hWnd).arg(subscribe);
    }
    void ResetEncodeResolution(USERID uid, QZWindowHandle hWnd, int width, int height) override
    {
        calls
            << QStringLiteral("ResetEncodeResolution(%1,%2,%3,%4)").arg(uid).arg(hWnd).arg(width).arg(height);
    }
    void ChangeMirrorMode(bool mirror) override
    {
        calls << QStringLiteral("ChangeMirrorMode(%1)").arg(mirror);
    }
    void RaiseDeviceDetectPage() override { calls << QStringLiteral("RaiseDeviceDetectPage()"); }
    void SetVolume(EDeviceDirect dir, int volume) override
    {
        calls << QStringLiteral("SetVolume(%1,%2)").arg(int(dir)).arg(volume);
    }
    void SetEnableAiDeNoise(bool& enable) override
    {
        calls << QStringLiteral("SetEnableAiDeNoise(%1)").arg(enable);
    }
    void SetEnableAiKrisp(bool& enable) override
    {
        calls << QStringLiteral("SetEnableAiKrisp(%1)").arg(enable);
    }
    void updateVirtualBackground(const QString& path) override
    {
        calls << QStringLiteral("updateVirtualBackground(%1)").arg(path);
    }

    // Without a recorded effect.
    QZWindowHandle GetPreviewWnd(USERID) override { return {}; }
    void GetVideoDeviceList(QZDeviceList*) override {}
    void SetVideoDevice(DEVICEID) override {}
    DEVICEID GetVideoDevice() override { return {}; }
    bool IsVideoPublished() override { return {}; }
    void GetAudioDeviceList(EDeviceDirect, QZDeviceList*) override {}
    void SetAudioDevice(EDeviceDirect, DEVICEID) override {}
    DEVICEID GetAudioDevice(EDeviceDirect) override { return {}; }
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
    void ScribleAudio(USERID, bool) override {}
    bool IsAudioPublished() override { return {}; }
    bool SetQZPlayerStatus(bool) override { return {}; }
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
    EWBSenderState GetSenderState() override { return {}; }
    void SendWBStream(IRingBuffer*, int, int, int) override {}
    void StartRTTMonitor(quint32) override {}
    void StopRTTMonitor() override {}
    quint32 GetCount() override { return {}; }
    bool GetUser(quint32, QSharedPointer<IQZRemoteUser>&) override { return {}; }
    bool FindUser(USERID, QSharedPointer<IQZRemoteUser>&) override { return {}; }
    void GetAllUsers(QSharedPointer<IQZRemoteUserList>&) override {}
    void GetHandupUserList(QSharedPointer<IQZRemoteUserList>&) override {}
    void GetOnMicUserList(QSharedPointer<IQZRemoteUserList>&) override {}
    void KickUserLogOut(qint64) override {}
    void OnPingTest(bool) override {}
    void OnOnlineStateChanged(EOnlineState) override {}
    void OnSubstituteNotify(quint32, const QString&) override {}
    void StartAudioDetect() override {}
    void StopAudioDetect() override {}
    EISSTATE GetLocalCameraState() override { return {}; }
    void IntelliSense() override {}
    void SendTextMessage(QString, QString) override {}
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
    void GetRTTStatics(qint32*, quint32, qint32*, quint32) override {}
    void SetAutoTest(bool) override {}
    void SetAutoTestLang(const QString&) override {}
    void AsyncGetAudioDeviceList(EDeviceDirect) override {}
    void AsyncGetVideoDeviceList() override {}
    bool RDC_ResetDecorations(const char*) override { return {}; }
    bool RDC_ClearAll() override { return {}; }
    bool RegisterReInitDecoration(std::function<void()>) override { return {}; }
    void SetCaptureSize(const int&, const int&) override {}
    void StartScreenSharing() override {}
    void StopScreenSharing() override {}
    void SwitchScreenSharing(const EAVSDKType&) override {}
    ICaptureExtendVideoSource* getCaptureVideoSource() override { return {}; }
    void setCaptureRender(ICaptureRender*) override {}
    void SetCaptureRect(const QZWindowHandle&, const int&, const int&, const int&, const int&, const int&,
                        const int&) override
    {
    }
    void StartRecordPlayBack() override {}
    void StopRecordPlayBack() override {}
    void StartScreenShot(QZWindowHandle, std::string, const int&, const int&, const int&, const int&) override
    {
    }
    void StopScreenShot() override {}
    void UpdateScreenShotRegion(const int&, const int&, const int&, const int&) override {}
    void SetWindowCaptureSize(const int&, const int&, QZWindowHandle) override {}
    void StartWindowRecord() override {}
    void StopWindowRecord() override {}
    ICaptureExtendVideoSource* getCaptureWindowVideoSource() override { return {}; }
    void InitQZRoom(const IQZUser*, const IQZCourse*, const IQZRoom*) override {}
    void UninitQZRoom() override {}
    void EnterQZRoom() override {}
    void LeaveQZRoom() override {}
    void StartCaptureScreen() override {}
    void StopCaptureScreen() override {}
    void ResponseSwitchAVSDK(EAVSDKType) override {}
    void RequestSwitchAVSDK(EAVSDKType) override {}
    void ReconnectAVSDK() override {}
    EAVSDKType GetCurrentSDK() override { return {}; }
    void SendMsg(int, const QString&, const QString&) override {}
    void EnableFaceBeauty(bool) override {}
    void EnableMirrorMode(bool) override {}
    void SetSwitchMode(ESDKSwitchMode) override {}
    void GetSDKVersion(QString&) override {}
    void updateBeautyValue(int, float) override {}
    void updateThirdVirtualBackground(bool, const QString&) override {}
    void CloseRoomDeviceDetect() override {}
};
