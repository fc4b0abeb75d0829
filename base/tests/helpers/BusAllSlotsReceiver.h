#pragma once

#include "bus/BroadcastSignalManager.h"
#include "bus/BusRecords.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>

// A receiver with one slot per bus signal, named like the callback method.
// Every slot counts its runs and remembers the thread it ran on.
class BusAllSlotsReceiver : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    int Hits(const QString& method) const { return hits_.value(method); }
    int TotalHits() const
    {
        int total = 0;
        for (int n : hits_) {
            total += n;
        }
        return total;
    }
    // Methods whose slot ran on a thread other than the receiver's.
    QStringList WrongThread() const { return wrongThread_; }
    void Reset()
    {
        hits_.clear();
        wrongThread_.clear();
    }

public slots:
    void OnFinishedQZRoom() { Hit(QStringLiteral("OnFinishedQZRoom")); }
    void OnPingTest(bool) { Hit(QStringLiteral("OnPingTest")); }
    void OnOnlineStateChanged(EOnlineState) { Hit(QStringLiteral("OnOnlineStateChanged")); }
    void OnSubstituteNotify(unsigned int, const QString&) { Hit(QStringLiteral("OnSubstituteNotify")); }
    void OnSVCStateChanged(QZSVCState, unsigned long, const QString&)
    {
        Hit(QStringLiteral("OnSVCStateChanged"));
    }
    void OnLoginStateChanged(QZLoginState, const QString&) { Hit(QStringLiteral("OnLoginStateChanged")); }
    void OnLoginPHPServerFailed(unsigned long, unsigned long, const QString&)
    {
        Hit(QStringLiteral("OnLoginPHPServerFailed"));
    }
    void OnLoginPHPServerSuccess(const QString&, long long)
    {
        Hit(QStringLiteral("OnLoginPHPServerSuccess"));
    }
    void OnSendHttpTime(const QString&, unsigned long, unsigned long)
    {
        Hit(QStringLiteral("OnSendHttpTime"));
    }
    void OnRunUpdate() { Hit(QStringLiteral("OnRunUpdate")); }
    void OnShowUpdataUserinfo() { Hit(QStringLiteral("OnShowUpdataUserinfo")); }
    void OnTeacherEnterRoom(QSharedPointer<IQZRemoteUser>) { Hit(QStringLiteral("OnTeacherEnterRoom")); }
    void OnTeacherLeaveRoom(QSharedPointer<IQZRemoteUser>) { Hit(QStringLiteral("OnTeacherLeaveRoom")); }
    void OnUserEnterRoom(QSharedPointer<IQZRemoteUser>) { Hit(QStringLiteral("OnUserEnterRoom")); }
    void OnUserLeaveRoom(QSharedPointer<IQZRemoteUser>) { Hit(QStringLiteral("OnUserLeaveRoom")); }
    void OnUserRightChanged(QSharedPointer<IQZRemoteUser>, unsigned long)
    {
        Hit(QStringLiteral("OnUserRightChanged"));
    }
    void OnRoomRightChanged(unsigned long, unsigned long) { Hit(QStringLiteral("OnRoomRightChanged")); }
    void OnEnterQZRoom(unsigned long) { Hit(QStringLiteral("OnEnterQZRoom")); }
    void OnEnterRoomTimeout(unsigned long) { Hit(QStringLiteral("OnEnterRoomTimeout")); }
    void OnSvcEnterClassTimeout(unsigned long) { Hit(QStringLiteral("OnSvcEnterClassTimeout")); }
    void OnLeaveQZRoom(unsigned long) { Hit(QStringLiteral("OnLeaveQZRoom")); }
    void OnAVSDKSwitching(ESDKSwitchMode, EAVSDKType, unsigned long)
    {
        Hit(QStringLiteral("OnAVSDKSwitching"));
    }
    void OnAVSDKSwitched(ESDKSwitchMode, EAVSDKType, unsigned long)
    {
        Hit(QStringLiteral("OnAVSDKSwitched"));
    }
    void OnAVSDKValidList(QVector<EAVSDKType>) { Hit(QStringLiteral("OnAVSDKValidList")); }
    void OnSwitchRequest(EAVSDKType) { Hit(QStringLiteral("OnSwitchRequest")); }
    void OnSwitchResponse(EAVSDKType) { Hit(QStringLiteral("OnSwitchResponse")); }
    void OnKicked(ERoomKickedType, unsigned long, const QString&) { Hit(QStringLiteral("OnKicked")); }
    void OnAvSdkAutoIntelliSense(ESDKIntelliSenseType, ESDKAutoResType)
    {
        Hit(QStringLiteral("OnAvSdkAutoIntelliSense"));
    }
    void OnLocalNoSDKNotify(EAVSDKType) { Hit(QStringLiteral("OnLocalNoSDKNotify")); }
    void OnRoomModeChanged(ERoomType) { Hit(QStringLiteral("OnRoomModeChanged")); }
    void OnSessionMessage(int, const QString&, const QString&) { Hit(QStringLiteral("OnSessionMessage")); }
    void OnSpeedMonitor(SpeedMonitorEventArgsRoom) { Hit(QStringLiteral("OnSpeedMonitor")); }
    void OnDeviceChanged(EDeviceType, EDeviceDirect, ULONGLONG) { Hit(QStringLiteral("OnDeviceChanged")); }
    void OnEndpointEnterRoom(USERID) { Hit(QStringLiteral("OnEndpointEnterRoom")); }
    void OnEndpointLeaveRoom(USERID) { Hit(QStringLiteral("OnEndpointLeaveRoom")); }
    void OnLocalEnterRoom(USERID) { Hit(QStringLiteral("OnLocalEnterRoom")); }
    void OnLocalLeaveRoom(USERID) { Hit(QStringLiteral("OnLocalLeaveRoom")); }
    void OnRoomIDChanged(const QString&) { Hit(QStringLiteral("OnRoomIDChanged")); }
    void OnDeviceOpenStatus(int, bool) { Hit(QStringLiteral("OnDeviceOpenStatus")); }
    void OnDeviceCloseStatus(int, bool) { Hit(QStringLiteral("OnDeviceCloseStatus")); }
    void OnSdkErrorCode(unsigned long, unsigned long) { Hit(QStringLiteral("OnSdkErrorCode")); }
    void OnStreamStart(EndpointID, AVRT::EAVStreamType) { Hit(QStringLiteral("OnStreamStart")); }
    void OnStreamStop(EndpointID, AVRT::EAVStreamType) { Hit(QStringLiteral("OnStreamStop")); }
    void OnStreamPublished(EndpointID, bool) { Hit(QStringLiteral("OnStreamPublished")); }
    void OnStreamSubscribed(EndpointID, bool) { Hit(QStringLiteral("OnStreamSubscribed")); }
    void OnAutoDecorateItemUp(QPoint, USERID, qint64) { Hit(QStringLiteral("OnAutoDecorateItemUp")); }
    void OnCurDefaultDevice(const QString&, const QString&) { Hit(QStringLiteral("OnCurDefaultDevice")); }
    void OnSendBinaryMessage(const QString&, const QString&, unsigned long)
    {
        Hit(QStringLiteral("OnSendBinaryMessage"));
    }
    void OnRecvTextMessage(USERID, const QString&, int, unsigned long long, const QString&, const QString&,
                           bool)
    {
        Hit(QStringLiteral("OnRecvTextMessage"));
    }
    void OnRecvBinaryMessage(const QString&, const QString&, const QString&, COURSEID, bool)
    {
        Hit(QStringLiteral("OnRecvBinaryMessage"));
    }
    void OnListenClickBtn(int) { Hit(QStringLiteral("OnListenClickBtn")); }
    void OnWBChangePage(unsigned long, unsigned long) { Hit(QStringLiteral("OnWBChangePage")); }
    void OnWBScrollPos(EWBScrollType, unsigned long, unsigned long, unsigned long, unsigned long)
    {
        Hit(QStringLiteral("OnWBScrollPos"));
    }
    void OnWBSyncMediaData(unsigned long long, unsigned short, const QString&)
    {
        Hit(QStringLiteral("OnWBSyncMediaData"));
    }
    void OnHandStateChanged(QSharedPointer<IQZRemoteUserList>, QSharedPointer<IQZRemoteUserList>)
    {
        Hit(QStringLiteral("OnHandStateChanged"));
    }
    void OnHandupResNotify(unsigned int) { Hit(QStringLiteral("OnHandupResNotify")); }
    void OnSwitchValueChanged(const QString&) { Hit(QStringLiteral("OnSwitchValueChanged")); }
    void OnISAudioStates(EISSUBSTATE, EISSTATE) { Hit(QStringLiteral("OnISAudioStates")); }
    void OnISMicStateCallback(EISLocationState, EISSTATE) { Hit(QStringLiteral("OnISMicStateCallback")); }
    void OnISCameraStateCallback(EISLocationState, EISSTATE)
    {
        Hit(QStringLiteral("OnISCameraStateCallback"));
    }
    void OnISVideoStates(EISSUBSTATE, EISSTATE) { Hit(QStringLiteral("OnISVideoStates")); }
    void OnFaceDetectTip(EFACEDETECTTYPE) { Hit(QStringLiteral("OnFaceDetectTip")); }
    void OnFaceDetectReport(EFACEDETECTREPORT, int) { Hit(QStringLiteral("OnFaceDetectReport")); }
    void OnSpeechGradingResult(int, const QString&) { Hit(QStringLiteral("OnSpeechGradingResult")); }
    void OnPlayAudioFileResult(int, const QString&) { Hit(QStringLiteral("OnPlayAudioFileResult")); }
    void OnShowQuizBtn() { Hit(QStringLiteral("OnShowQuizBtn")); }
    void OnUpdatePageNum(quint64, quint64) { Hit(QStringLiteral("OnUpdatePageNum")); }
    void OnShowMagicImage(const QString&) { Hit(QStringLiteral("OnShowMagicImage")); }
    void OnJudgeB2SPageUsed(quint64, const QString&) { Hit(QStringLiteral("OnJudgeB2SPageUsed")); }
    void OnH5LoadedNotify(bool, const QString&) { Hit(QStringLiteral("OnH5LoadedNotify")); }
    void OnChangeH5DownloadUrl(const QString&) { Hit(QStringLiteral("OnChangeH5DownloadUrl")); }
    void OnCourseAreaNotify(quint32, quint32, quint32, quint32) { Hit(QStringLiteral("OnCourseAreaNotify")); }
    void OnWBCallBackNotify(WBCallbackType, const QString&) { Hit(QStringLiteral("OnWBCallBackNotify")); }
    void OnStarData(const QString&) { Hit(QStringLiteral("OnStarData")); }
    void OnReportChangeBook(const QString&) { Hit(QStringLiteral("OnReportChangeBook")); }
    void OnWBSwitchCdn() { Hit(QStringLiteral("OnWBSwitchCdn")); }
    void OnVideoDeviceChanged(DEVICEID) { Hit(QStringLiteral("OnVideoDeviceChanged")); }
    void OnVideoDeviceList(QList<QSharedPointer<IQZDevice>>) { Hit(QStringLiteral("OnVideoDeviceList")); }
    void OnAudioDeviceChanged(EDeviceDirect, DEVICEID) { Hit(QStringLiteral("OnAudioDeviceChanged")); }
    void OnAudioData(USERID, int, int) { Hit(QStringLiteral("OnAudioData")); }
    void OnAudioDeviceList(EDeviceDirect, QList<QSharedPointer<IQZDevice>>)
    {
        Hit(QStringLiteral("OnAudioDeviceList"));
    }
    void OnAudioDeviceVolumeChanged(EDeviceDirect, DWORD)
    {
        Hit(QStringLiteral("OnAudioDeviceVolumeChanged"));
    }
    void OnAudioDetectCallback(float, int, int, int) { Hit(QStringLiteral("OnAudioDetectCallback")); }
    void OnAudioRTT(int, int, double, double, double) { Hit(QStringLiteral("OnAudioRTT")); }
    void OnReconnecting(ESDKReconnectState) { Hit(QStringLiteral("OnReconnecting")); }
    void OnLossRate(double, double) { Hit(QStringLiteral("OnLossRate")); }
    void OnUserForbidTextChanged(USERID, bool) { Hit(QStringLiteral("OnUserForbidTextChanged")); }
    void OnAllForbidTextChanged(bool) { Hit(QStringLiteral("OnAllForbidTextChanged")); }
    void OnRecvSubClassTextMessage(USERID, const QString&, int, unsigned long long, const QString&,
                                   const QString&, bool)
    {
        Hit(QStringLiteral("OnRecvSubClassTextMessage"));
    }
    void OnCoursePushMessage(unsigned long, const QString&, QSharedPointer<PushNotifyInfo>)
    {
        Hit(QStringLiteral("OnCoursePushMessage"));
    }
    void OnNormalPushMessage(unsigned long, const QString&, const QString&, const QString&)
    {
        Hit(QStringLiteral("OnNormalPushMessage"));
    }
    void OnOncePushMessage(unsigned long, const QString&, const QString&, const QString&)
    {
        Hit(QStringLiteral("OnOncePushMessage"));
    }
    void OnNoticePushMessage(unsigned long, const QString&) { Hit(QStringLiteral("OnNoticePushMessage")); }
    void OnRealTimeStatusFlag(bool) { Hit(QStringLiteral("OnRealTimeStatusFlag")); }
    void OnEnterQZSubRoom(unsigned long) { Hit(QStringLiteral("OnEnterQZSubRoom")); }
    void OnLeaveQZSubRoom(unsigned long) { Hit(QStringLiteral("OnLeaveQZSubRoom")); }
    void OnGetPenColorNotify(GetPenColor_S2C) { Hit(QStringLiteral("OnGetPenColorNotify")); }
    void StartScreenSharing() { Hit(QStringLiteral("StartScreenSharing")); }
    void StopScreenSharing() { Hit(QStringLiteral("StopScreenSharing")); }
    void SwitchScreenSharing(EAVSDKType) { Hit(QStringLiteral("SwitchScreenSharing")); }

private:
    void Hit(const QString& method)
    {
        ++hits_[method];
        if (QThread::currentThread() != thread()) {
            wrongThread_ << method;
        }
    }

    QHash<QString, int> hits_;
    QStringList wrongThread_;
};
