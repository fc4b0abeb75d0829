#pragma once

#include "bus/AVRTTypes.h"
#include "bus/LoginStates.h"
#include "bus/PushNotifyInfo.h"
#include "bus/ServiceTypes.h"
#include "common/QZExport.h"

#include <QByteArray>
#include <QObject>
#include <QPoint>
#include <QSharedPointer>
#include <QString>

// Carried by value; bus/BusRecords.h holds the record and its meta type.
struct GetPenColor_S2C;

// The process-wide broadcast signal bus. Room-service, signalling and a few
// interface events travel as signals named signal_<Interface>_<Method>; a
// receiver declares a slot named <Method> with the same parameters and
// connects it by text:
//
//   auto* bus = BroadcastSignalManager::GetInstance();
//   bus->ConnectSignalSlot(bus->get_IServiceLoginCallback_OnLoginStateChanged_signal_name(), this,
//                          bus->get_IServiceLoginCallback_OnLoginStateChanged_slot_name());
//
// and disconnects with DisconnectSignalSlot and the same three arguments.
// Keep one routine per receiver that connects or disconnects every pair it
// uses, so both directions always name the same pairs.
//
// Threads: raise from any thread; connections are automatic, so a receiver
// in another thread gets the call queued on its own event loop with copies
// of the arguments. Every custom argument type is registered with the
// meta-type system when the bus is created. GetInstance, ConnectSignalSlot
// and DisconnectSignalSlot may be called from any thread.
class QZ_API BroadcastSignalManager : public QObject
{
    Q_OBJECT
public:
    static BroadcastSignalManager* GetInstance();

    // Failures are logged, never reported: the texts come from the getters
    // below, so a failure is a programming error in the receiver.
    void ConnectSignalSlot(const char* signal, QObject* receiver, const char* slot);
    void DisconnectSignalSlot(const char* signal, QObject* receiver, const char* slot);

    // The QByteArray overloads take the getters' results directly.
    void ConnectSignalSlot(const QByteArray& signal, QObject* receiver, const QByteArray& slot);
    void DisconnectSignalSlot(const QByteArray& signal, QObject* receiver, const QByteArray& slot);

    // Texts for ConnectSignalSlot: "2signal_<Interface>_<Method>(<args>)" and
    // "1<Method>(<args>)", the argument list spelled as the callback declares it.
    // IControllerCallback
    QByteArray get_IControllerCallback_OnFinishedQZRoom_signal_name() const;
    QByteArray get_IControllerCallback_OnFinishedQZRoom_slot_name() const;

    // IServiceQZCallback
    QByteArray get_IServiceQZCallback_OnPingTest_signal_name() const;
    QByteArray get_IServiceQZCallback_OnPingTest_slot_name() const;
    QByteArray get_IServiceQZCallback_OnOnlineStateChanged_signal_name() const;
    QByteArray get_IServiceQZCallback_OnOnlineStateChanged_slot_name() const;
    QByteArray get_IServiceQZCallback_OnSubstituteNotify_signal_name() const;
    QByteArray get_IServiceQZCallback_OnSubstituteNotify_slot_name() const;

    // IServiceLoginCallback
    QByteArray get_IServiceLoginCallback_OnSVCStateChanged_signal_name() const;
    QByteArray get_IServiceLoginCallback_OnSVCStateChanged_slot_name() const;
    QByteArray get_IServiceLoginCallback_OnLoginStateChanged_signal_name() const;
    QByteArray get_IServiceLoginCallback_OnLoginStateChanged_slot_name() const;
    QByteArray get_IServiceLoginCallback_OnLoginPHPServerFailed_signal_name() const;
    QByteArray get_IServiceLoginCallback_OnLoginPHPServerFailed_slot_name() const;
    QByteArray get_IServiceLoginCallback_OnLoginPHPServerSuccess_signal_name() const;
    QByteArray get_IServiceLoginCallback_OnLoginPHPServerSuccess_slot_name() const;
    QByteArray get_IServiceLoginCallback_OnSendHttpTime_signal_name() const;
    QByteArray get_IServiceLoginCallback_OnSendHttpTime_slot_name() const;
    QByteArray get_IServiceLoginCallback_OnRunUpdate_signal_name() const;
    QByteArray get_IServiceLoginCallback_OnRunUpdate_slot_name() const;
    QByteArray get_IServiceLoginCallback_OnShowUpdataUserinfo_signal_name() const;
    QByteArray get_IServiceLoginCallback_OnShowUpdataUserinfo_slot_name() const;

    // IServiceQZRoomUserCallback2
    QByteArray get_IServiceQZRoomUserCallback2_OnTeacherEnterRoom_signal_name() const;
    QByteArray get_IServiceQZRoomUserCallback2_OnTeacherEnterRoom_slot_name() const;
    QByteArray get_IServiceQZRoomUserCallback2_OnTeacherLeaveRoom_signal_name() const;
    QByteArray get_IServiceQZRoomUserCallback2_OnTeacherLeaveRoom_slot_name() const;
    QByteArray get_IServiceQZRoomUserCallback2_OnUserEnterRoom_signal_name() const;
    QByteArray get_IServiceQZRoomUserCallback2_OnUserEnterRoom_slot_name() const;
    QByteArray get_IServiceQZRoomUserCallback2_OnUserLeaveRoom_signal_name() const;
    QByteArray get_IServiceQZRoomUserCallback2_OnUserLeaveRoom_slot_name() const;
    QByteArray get_IServiceQZRoomUserCallback2_OnUserRightChanged_signal_name() const;
    QByteArray get_IServiceQZRoomUserCallback2_OnUserRightChanged_slot_name() const;
    QByteArray get_IServiceQZRoomUserCallback2_OnRoomRightChanged_signal_name() const;
    QByteArray get_IServiceQZRoomUserCallback2_OnRoomRightChanged_slot_name() const;

    // IServiceQZRoomCallback
    QByteArray get_IServiceQZRoomCallback_OnEnterQZRoom_signal_name() const;
    QByteArray get_IServiceQZRoomCallback_OnEnterQZRoom_slot_name() const;
    QByteArray get_IServiceQZRoomCallback_OnEnterRoomTimeout_signal_name() const;
    QByteArray get_IServiceQZRoomCallback_OnEnterRoomTimeout_slot_name() const;
    QByteArray get_IServiceQZRoomCallback_OnSvcEnterClassTimeout_signal_name() const;
    QByteArray get_IServiceQZRoomCallback_OnSvcEnterClassTimeout_slot_name() const;
    QByteArray get_IServiceQZRoomCallback_OnLeaveQZRoom_signal_name() const;
    QByteArray get_IServiceQZRoomCallback_OnLeaveQZRoom_slot_name() const;
    QByteArray get_IServiceQZRoomCallback_OnAVSDKSwitching_signal_name() const;
    QByteArray get_IServiceQZRoomCallback_OnAVSDKSwitching_slot_name() const;
    QByteArray get_IServiceQZRoomCallback_OnAVSDKSwitched_signal_name() const;
    QByteArray get_IServiceQZRoomCallback_OnAVSDKSwitched_slot_name() const;
    QByteArray get_IServiceQZRoomCallback_OnAVSDKValidList_signal_name() const;
    QByteArray get_IServiceQZRoomCallback_OnAVSDKValidList_slot_name() const;
    QByteArray get_IServiceQZRoomCallback_OnSwitchRequest_signal_name() const;
    QByteArray get_IServiceQZRoomCallback_OnSwitchRequest_slot_name() const;
    QByteArray get_IServiceQZRoomCallback_OnSwitchResponse_signal_name() const;
    QByteArray get_IServiceQZRoomCallback_OnSwitchResponse_slot_name() const;
    QByteArray get_IServiceQZRoomCallback_OnKicked_signal_name() const;
    QByteArray get_IServiceQZRoomCallback_OnKicked_slot_name() const;
    QByteArray get_IServiceQZRoomCallback_OnAvSdkAutoIntelliSense_signal_name() const;
    QByteArray get_IServiceQZRoomCallback_OnAvSdkAutoIntelliSense_slot_name() const;
    QByteArray get_IServiceQZRoomCallback_OnLocalNoSDKNotify_signal_name() const;
    QByteArray get_IServiceQZRoomCallback_OnLocalNoSDKNotify_slot_name() const;
    QByteArray get_IServiceQZRoomCallback_OnRoomModeChanged_signal_name() const;
    QByteArray get_IServiceQZRoomCallback_OnRoomModeChanged_slot_name() const;
    QByteArray get_IServiceQZRoomCallback_OnSessionMessage_signal_name() const;
    QByteArray get_IServiceQZRoomCallback_OnSessionMessage_slot_name() const;
    QByteArray get_IServiceQZRoomCallback_OnSpeedMonitor_signal_name() const;
    QByteArray get_IServiceQZRoomCallback_OnSpeedMonitor_slot_name() const;
    QByteArray get_IServiceQZRoomCallback_OnDeviceChanged_signal_name() const;
    QByteArray get_IServiceQZRoomCallback_OnDeviceChanged_slot_name() const;
    QByteArray get_IServiceQZRoomCallback_OnEndpointEnterRoom_signal_name() const;
    QByteArray get_IServiceQZRoomCallback_OnEndpointEnterRoom_slot_name() const;
    QByteArray get_IServiceQZRoomCallback_OnEndpointLeaveRoom_signal_name() const;
    QByteArray get_IServiceQZRoomCallback_OnEndpointLeaveRoom_slot_name() const;
    QByteArray get_IServiceQZRoomCallback_OnLocalEnterRoom_signal_name() const;
    QByteArray get_IServiceQZRoomCallback_OnLocalEnterRoom_slot_name() const;
    QByteArray get_IServiceQZRoomCallback_OnLocalLeaveRoom_signal_name() const;
    QByteArray get_IServiceQZRoomCallback_OnLocalLeaveRoom_slot_name() const;
    QByteArray get_IServiceQZRoomCallback_OnRoomIDChanged_signal_name() const;
    QByteArray get_IServiceQZRoomCallback_OnRoomIDChanged_slot_name() const;
    QByteArray get_IServiceQZRoomCallback_OnDeviceOpenStatus_signal_name() const;
    QByteArray get_IServiceQZRoomCallback_OnDeviceOpenStatus_slot_name() const;
    QByteArray get_IServiceQZRoomCallback_OnDeviceCloseStatus_signal_name() const;
    QByteArray get_IServiceQZRoomCallback_OnDeviceCloseStatus_slot_name() const;
    QByteArray get_IServiceQZRoomCallback_OnSdkErrorCode_signal_name() const;
    QByteArray get_IServiceQZRoomCallback_OnSdkErrorCode_slot_name() const;
    QByteArray get_IServiceQZRoomCallback_OnStreamStart_signal_name() const;
    QByteArray get_IServiceQZRoomCallback_OnStreamStart_slot_name() const;
    QByteArray get_IServiceQZRoomCallback_OnStreamStop_signal_name() const;
    QByteArray get_IServiceQZRoomCallback_OnStreamStop_slot_name() const;
    QByteArray get_IServiceQZRoomCallback_OnStreamPublished_signal_name() const;
    QByteArray get_IServiceQZRoomCallback_OnStreamPublished_slot_name() const;
    QByteArray get_IServiceQZRoomCallback_OnStreamSubscribed_signal_name() const;
    QByteArray get_IServiceQZRoomCallback_OnStreamSubscribed_slot_name() const;
    QByteArray get_IServiceQZRoomCallback_OnAutoDecorateItemUp_signal_name() const;
    QByteArray get_IServiceQZRoomCallback_OnAutoDecorateItemUp_slot_name() const;
    QByteArray get_IServiceQZRoomCallback_OnCurDefaultDevice_signal_name() const;
    QByteArray get_IServiceQZRoomCallback_OnCurDefaultDevice_slot_name() const;

    // IServiceQZRoomTextCallback
    QByteArray get_IServiceQZRoomTextCallback_OnSendBinaryMessage_signal_name() const;
    QByteArray get_IServiceQZRoomTextCallback_OnSendBinaryMessage_slot_name() const;
    QByteArray get_IServiceQZRoomTextCallback_OnRecvTextMessage_signal_name() const;
    QByteArray get_IServiceQZRoomTextCallback_OnRecvTextMessage_slot_name() const;
    QByteArray get_IServiceQZRoomTextCallback_OnRecvBinaryMessage_signal_name() const;
    QByteArray get_IServiceQZRoomTextCallback_OnRecvBinaryMessage_slot_name() const;

    // IServiceQZRoomAICMDListen
    QByteArray get_IServiceQZRoomAICMDListen_OnListenClickBtn_signal_name() const;
    QByteArray get_IServiceQZRoomAICMDListen_OnListenClickBtn_slot_name() const;

    // IServiceQZRoomWBCallback
    QByteArray get_IServiceQZRoomWBCallback_OnWBChangePage_signal_name() const;
    QByteArray get_IServiceQZRoomWBCallback_OnWBChangePage_slot_name() const;
    QByteArray get_IServiceQZRoomWBCallback_OnWBScrollPos_signal_name() const;
    QByteArray get_IServiceQZRoomWBCallback_OnWBScrollPos_slot_name() const;
    QByteArray get_IServiceQZRoomWBCallback_OnWBSyncMediaData_signal_name() const;
    QByteArray get_IServiceQZRoomWBCallback_OnWBSyncMediaData_slot_name() const;

    // IServiceQZRoomUserCallback
    QByteArray get_IServiceQZRoomUserCallback_OnHandStateChanged_signal_name() const;
    QByteArray get_IServiceQZRoomUserCallback_OnHandStateChanged_slot_name() const;
    QByteArray get_IServiceQZRoomUserCallback_OnHandupResNotify_signal_name() const;
    QByteArray get_IServiceQZRoomUserCallback_OnHandupResNotify_slot_name() const;

    // IServiceVRNCallback
    QByteArray get_IServiceVRNCallback_OnSwitchValueChanged_signal_name() const;
    QByteArray get_IServiceVRNCallback_OnSwitchValueChanged_slot_name() const;

    // IServiceQZRoomISCallback
    QByteArray get_IServiceQZRoomISCallback_OnISAudioStates_signal_name() const;
    QByteArray get_IServiceQZRoomISCallback_OnISAudioStates_slot_name() const;
    QByteArray get_IServiceQZRoomISCallback_OnISMicStateCallback_signal_name() const;
    QByteArray get_IServiceQZRoomISCallback_OnISMicStateCallback_slot_name() const;
    QByteArray get_IServiceQZRoomISCallback_OnISCameraStateCallback_signal_name() const;
    QByteArray get_IServiceQZRoomISCallback_OnISCameraStateCallback_slot_name() const;
    QByteArray get_IServiceQZRoomISCallback_OnISVideoStates_signal_name() const;
    QByteArray get_IServiceQZRoomISCallback_OnISVideoStates_slot_name() const;

    // IServiceQZRoomInputAVDataCallback
    QByteArray get_IServiceQZRoomInputAVDataCallback_OnFaceDetectTip_signal_name() const;
    QByteArray get_IServiceQZRoomInputAVDataCallback_OnFaceDetectTip_slot_name() const;
    QByteArray get_IServiceQZRoomInputAVDataCallback_OnFaceDetectReport_signal_name() const;
    QByteArray get_IServiceQZRoomInputAVDataCallback_OnFaceDetectReport_slot_name() const;

    // IServiceQZRoomSpeechGradingCallback
    QByteArray get_IServiceQZRoomSpeechGradingCallback_OnSpeechGradingResult_signal_name() const;
    QByteArray get_IServiceQZRoomSpeechGradingCallback_OnSpeechGradingResult_slot_name() const;
    QByteArray get_IServiceQZRoomSpeechGradingCallback_OnPlayAudioFileResult_signal_name() const;
    QByteArray get_IServiceQZRoomSpeechGradingCallback_OnPlayAudioFileResult_slot_name() const;

    // IServiceQZWhiteBoardCallBack
    QByteArray get_IServiceQZWhiteBoardCallBack_OnShowQuizBtn_signal_name() const;
    QByteArray get_IServiceQZWhiteBoardCallBack_OnShowQuizBtn_slot_name() const;
    QByteArray get_IServiceQZWhiteBoardCallBack_OnUpdatePageNum_signal_name() const;
    QByteArray get_IServiceQZWhiteBoardCallBack_OnUpdatePageNum_slot_name() const;
    QByteArray get_IServiceQZWhiteBoardCallBack_OnShowMagicImage_signal_name() const;
    QByteArray get_IServiceQZWhiteBoardCallBack_OnShowMagicImage_slot_name() const;
    QByteArray get_IServiceQZWhiteBoardCallBack_OnJudgeB2SPageUsed_signal_name() const;
    QByteArray get_IServiceQZWhiteBoardCallBack_OnJudgeB2SPageUsed_slot_name() const;
    QByteArray get_IServiceQZWhiteBoardCallBack_OnH5LoadedNotify_signal_name() const;
    QByteArray get_IServiceQZWhiteBoardCallBack_OnH5LoadedNotify_slot_name() const;
    QByteArray get_IServiceQZWhiteBoardCallBack_OnChangeH5DownloadUrl_signal_name() const;
    QByteArray get_IServiceQZWhiteBoardCallBack_OnChangeH5DownloadUrl_slot_name() const;
    QByteArray get_IServiceQZWhiteBoardCallBack_OnCourseAreaNotify_signal_name() const;
    QByteArray get_IServiceQZWhiteBoardCallBack_OnCourseAreaNotify_slot_name() const;
    QByteArray get_IServiceQZWhiteBoardCallBack_OnWBCallBackNotify_signal_name() const;
    QByteArray get_IServiceQZWhiteBoardCallBack_OnWBCallBackNotify_slot_name() const;
    QByteArray get_IServiceQZWhiteBoardCallBack_OnStarData_signal_name() const;
    QByteArray get_IServiceQZWhiteBoardCallBack_OnStarData_slot_name() const;

    // IWBWindowCallback
    QByteArray get_IWBWindowCallback_OnReportChangeBook_signal_name() const;
    QByteArray get_IWBWindowCallback_OnReportChangeBook_slot_name() const;
    QByteArray get_IWBWindowCallback_OnWBSwitchCdn_signal_name() const;
    QByteArray get_IWBWindowCallback_OnWBSwitchCdn_slot_name() const;

    // IServiceQZRoomVideoCallback
    QByteArray get_IServiceQZRoomVideoCallback_OnVideoDeviceChanged_signal_name() const;
    QByteArray get_IServiceQZRoomVideoCallback_OnVideoDeviceChanged_slot_name() const;
    QByteArray get_IServiceQZRoomVideoCallback_OnVideoDeviceList_signal_name() const;
    QByteArray get_IServiceQZRoomVideoCallback_OnVideoDeviceList_slot_name() const;

    // IServiceQZRoomAudioCallback
    QByteArray get_IServiceQZRoomAudioCallback_OnAudioDeviceChanged_signal_name() const;
    QByteArray get_IServiceQZRoomAudioCallback_OnAudioDeviceChanged_slot_name() const;
    QByteArray get_IServiceQZRoomAudioCallback_OnAudioData_signal_name() const;
    QByteArray get_IServiceQZRoomAudioCallback_OnAudioData_slot_name() const;
    QByteArray get_IServiceQZRoomAudioCallback_OnAudioDeviceList_signal_name() const;
    QByteArray get_IServiceQZRoomAudioCallback_OnAudioDeviceList_slot_name() const;
    QByteArray get_IServiceQZRoomAudioCallback_OnAudioDeviceVolumeChanged_signal_name() const;
    QByteArray get_IServiceQZRoomAudioCallback_OnAudioDeviceVolumeChanged_slot_name() const;
    QByteArray get_IServiceQZRoomAudioCallback_OnAudioDetectCallback_signal_name() const;
    QByteArray get_IServiceQZRoomAudioCallback_OnAudioDetectCallback_slot_name() const;

    // IServiceQZRoomNetworkCallback
    QByteArray get_IServiceQZRoomNetworkCallback_OnAudioRTT_signal_name() const;
    QByteArray get_IServiceQZRoomNetworkCallback_OnAudioRTT_slot_name() const;
    QByteArray get_IServiceQZRoomNetworkCallback_OnReconnecting_signal_name() const;
    QByteArray get_IServiceQZRoomNetworkCallback_OnReconnecting_slot_name() const;
    QByteArray get_IServiceQZRoomNetworkCallback_OnLossRate_signal_name() const;
    QByteArray get_IServiceQZRoomNetworkCallback_OnLossRate_slot_name() const;

    // IServiceQZSubClassRoomTextCallback
    QByteArray get_IServiceQZSubClassRoomTextCallback_OnUserForbidTextChanged_signal_name() const;
    QByteArray get_IServiceQZSubClassRoomTextCallback_OnUserForbidTextChanged_slot_name() const;
    QByteArray get_IServiceQZSubClassRoomTextCallback_OnAllForbidTextChanged_signal_name() const;
    QByteArray get_IServiceQZSubClassRoomTextCallback_OnAllForbidTextChanged_slot_name() const;
    QByteArray get_IServiceQZSubClassRoomTextCallback_OnRecvSubClassTextMessage_signal_name() const;
    QByteArray get_IServiceQZSubClassRoomTextCallback_OnRecvSubClassTextMessage_slot_name() const;

    // IServicePushMsgCallback
    QByteArray get_IServicePushMsgCallback_OnCoursePushMessage_signal_name() const;
    QByteArray get_IServicePushMsgCallback_OnCoursePushMessage_slot_name() const;
    QByteArray get_IServicePushMsgCallback_OnNormalPushMessage_signal_name() const;
    QByteArray get_IServicePushMsgCallback_OnNormalPushMessage_slot_name() const;
    QByteArray get_IServicePushMsgCallback_OnOncePushMessage_signal_name() const;
    QByteArray get_IServicePushMsgCallback_OnOncePushMessage_slot_name() const;
    QByteArray get_IServicePushMsgCallback_OnNoticePushMessage_signal_name() const;
    QByteArray get_IServicePushMsgCallback_OnNoticePushMessage_slot_name() const;

    // ISystemConfiguationSettingsCallback
    QByteArray get_ISystemConfiguationSettingsCallback_OnRealTimeStatusFlag_signal_name() const;
    QByteArray get_ISystemConfiguationSettingsCallback_OnRealTimeStatusFlag_slot_name() const;

    // IServiceQZSubClassRoomCallback
    QByteArray get_IServiceQZSubClassRoomCallback_OnEnterQZSubRoom_signal_name() const;
    QByteArray get_IServiceQZSubClassRoomCallback_OnEnterQZSubRoom_slot_name() const;
    QByteArray get_IServiceQZSubClassRoomCallback_OnLeaveQZSubRoom_signal_name() const;
    QByteArray get_IServiceQZSubClassRoomCallback_OnLeaveQZSubRoom_slot_name() const;

    // IServiceQZClassSinkCallback
    QByteArray get_IServiceQZClassSinkCallback_OnGetPenColorNotify_signal_name() const;
    QByteArray get_IServiceQZClassSinkCallback_OnGetPenColorNotify_slot_name() const;

    // IServiceQZScreenSharing
    QByteArray get_IServiceQZScreenSharing_StartScreenSharing_signal_name() const;
    QByteArray get_IServiceQZScreenSharing_StartScreenSharing_slot_name() const;
    QByteArray get_IServiceQZScreenSharing_StopScreenSharing_signal_name() const;
    QByteArray get_IServiceQZScreenSharing_StopScreenSharing_slot_name() const;
    QByteArray get_IServiceQZScreenSharing_SwitchScreenSharing_signal_name() const;
    QByteArray get_IServiceQZScreenSharing_SwitchScreenSharing_slot_name() const;

signals:
    // IControllerCallback
    void signal_IControllerCallback_OnFinishedQZRoom();

    // IServiceQZCallback
    void signal_IServiceQZCallback_OnPingTest(bool);
    void signal_IServiceQZCallback_OnOnlineStateChanged(EOnlineState);
    void signal_IServiceQZCallback_OnSubstituteNotify(unsigned int, QString);

    // IServiceLoginCallback
    void signal_IServiceLoginCallback_OnSVCStateChanged(QZSVCState, unsigned long, QString);
    void signal_IServiceLoginCallback_OnLoginStateChanged(QZLoginState, QString);
    void signal_IServiceLoginCallback_OnLoginPHPServerFailed(unsigned long, unsigned long, QString);
    void signal_IServiceLoginCallback_OnLoginPHPServerSuccess(QString, long long);
    void signal_IServiceLoginCallback_OnSendHttpTime(QString, unsigned long, unsigned long);
    void signal_IServiceLoginCallback_OnRunUpdate();
    void signal_IServiceLoginCallback_OnShowUpdataUserinfo();

    // IServiceQZRoomUserCallback2
    void signal_IServiceQZRoomUserCallback2_OnTeacherEnterRoom(QSharedPointer<IQZRemoteUser>);
    void signal_IServiceQZRoomUserCallback2_OnTeacherLeaveRoom(QSharedPointer<IQZRemoteUser>);
    void signal_IServiceQZRoomUserCallback2_OnUserEnterRoom(QSharedPointer<IQZRemoteUser>);
    void signal_IServiceQZRoomUserCallback2_OnUserLeaveRoom(QSharedPointer<IQZRemoteUser>);
    void signal_IServiceQZRoomUserCallback2_OnUserRightChanged(QSharedPointer<IQZRemoteUser>, unsigned long);
    void signal_IServiceQZRoomUserCallback2_OnRoomRightChanged(unsigned long, unsigned long);

    // IServiceQZRoomCallback
    void signal_IServiceQZRoomCallback_OnEnterQZRoom(unsigned long);
    void signal_IServiceQZRoomCallback_OnEnterRoomTimeout(unsigned long);
    void signal_IServiceQZRoomCallback_OnSvcEnterClassTimeout(unsigned long);
    void signal_IServiceQZRoomCallback_OnLeaveQZRoom(unsigned long);
    void signal_IServiceQZRoomCallback_OnAVSDKSwitching(ESDKSwitchMode, EAVSDKType, unsigned long);
    void signal_IServiceQZRoomCallback_OnAVSDKSwitched(ESDKSwitchMode, EAVSDKType, unsigned long);
    void signal_IServiceQZRoomCallback_OnAVSDKValidList(QVector<EAVSDKType>);
    void signal_IServiceQZRoomCallback_OnSwitchRequest(EAVSDKType);
    void signal_IServiceQZRoomCallback_OnSwitchResponse(EAVSDKType);
    void signal_IServiceQZRoomCallback_OnKicked(ERoomKickedType, unsigned long, QString);
    void signal_IServiceQZRoomCallback_OnAvSdkAutoIntelliSense(ESDKIntelliSenseType, ESDKAutoResType);
    void signal_IServiceQZRoomCallback_OnLocalNoSDKNotify(EAVSDKType);
    void signal_IServiceQZRoomCallback_OnRoomModeChanged(ERoomType);
    void signal_IServiceQZRoomCallback_OnSessionMessage(int, QString, QString);
    void signal_IServiceQZRoomCallback_OnSpeedMonitor(SpeedMonitorEventArgsRoom);
    void signal_IServiceQZRoomCallback_OnDeviceChanged(EDeviceType, EDeviceDirect, ULONGLONG);
    void signal_IServiceQZRoomCallback_OnEndpointEnterRoom(USERID);
    void signal_IServiceQZRoomCallback_OnEndpointLeaveRoom(USERID);
    void signal_IServiceQZRoomCallback_OnLocalEnterRoom(USERID);
    void signal_IServiceQZRoomCallback_OnLocalLeaveRoom(USERID);
    void signal_IServiceQZRoomCallback_OnRoomIDChanged(QString);
    void signal_IServiceQZRoomCallback_OnDeviceOpenStatus(int, bool);
    void signal_IServiceQZRoomCallback_OnDeviceCloseStatus(int, bool);
    void signal_IServiceQZRoomCallback_OnSdkErrorCode(unsigned long, unsigned long);
    void signal_IServiceQZRoomCallback_OnStreamStart(EndpointID, AVRT::EAVStreamType);
    void signal_IServiceQZRoomCallback_OnStreamStop(EndpointID, AVRT::EAVStreamType);
    void signal_IServiceQZRoomCallback_OnStreamPublished(EndpointID, bool);
    void signal_IServiceQZRoomCallback_OnStreamSubscribed(EndpointID, bool);
    void signal_IServiceQZRoomCallback_OnAutoDecorateItemUp(QPoint, USERID, qint64);
    void signal_IServiceQZRoomCallback_OnCurDefaultDevice(QString, QString);

    // IServiceQZRoomTextCallback
    void signal_IServiceQZRoomTextCallback_OnSendBinaryMessage(QString, QString, unsigned long);
    void signal_IServiceQZRoomTextCallback_OnRecvTextMessage(USERID, QString, int, unsigned long long,
                                                             QString, QString, bool);
    void signal_IServiceQZRoomTextCallback_OnRecvBinaryMessage(QString, QString, QString, COURSEID, bool);

    // IServiceQZRoomAICMDListen
    void signal_IServiceQZRoomAICMDListen_OnListenClickBtn(int);

    // IServiceQZRoomWBCallback
    void signal_IServiceQZRoomWBCallback_OnWBChangePage(unsigned long, unsigned long);
    void signal_IServiceQZRoomWBCallback_OnWBScrollPos(EWBScrollType, unsigned long, unsigned long,
                                                       unsigned long, unsigned long);
    void signal_IServiceQZRoomWBCallback_OnWBSyncMediaData(unsigned long long, unsigned short, QString);

    // IServiceQZRoomUserCallback
    void signal_IServiceQZRoomUserCallback_OnHandStateChanged(QSharedPointer<IQZRemoteUserList>,
                                                              QSharedPointer<IQZRemoteUserList>);
    void signal_IServiceQZRoomUserCallback_OnHandupResNotify(unsigned int);

    // IServiceVRNCallback
    void signal_IServiceVRNCallback_OnSwitchValueChanged(QString);

    // IServiceQZRoomISCallback
    void signal_IServiceQZRoomISCallback_OnISAudioStates(EISSUBSTATE, EISSTATE);
    void signal_IServiceQZRoomISCallback_OnISMicStateCallback(EISLocationState, EISSTATE);
    void signal_IServiceQZRoomISCallback_OnISCameraStateCallback(EISLocationState, EISSTATE);
    void signal_IServiceQZRoomISCallback_OnISVideoStates(EISSUBSTATE, EISSTATE);

    // IServiceQZRoomInputAVDataCallback
    void signal_IServiceQZRoomInputAVDataCallback_OnFaceDetectTip(EFACEDETECTTYPE);
    void signal_IServiceQZRoomInputAVDataCallback_OnFaceDetectReport(EFACEDETECTREPORT, int);

    // IServiceQZRoomSpeechGradingCallback
    void signal_IServiceQZRoomSpeechGradingCallback_OnSpeechGradingResult(int, QString);
    void signal_IServiceQZRoomSpeechGradingCallback_OnPlayAudioFileResult(int, QString);

    // IServiceQZWhiteBoardCallBack
    void signal_IServiceQZWhiteBoardCallBack_OnShowQuizBtn();
    void signal_IServiceQZWhiteBoardCallBack_OnUpdatePageNum(quint64, quint64);
    void signal_IServiceQZWhiteBoardCallBack_OnShowMagicImage(QString);
    void signal_IServiceQZWhiteBoardCallBack_OnJudgeB2SPageUsed(quint64, QString);
    void signal_IServiceQZWhiteBoardCallBack_OnH5LoadedNotify(bool, QString);
    void signal_IServiceQZWhiteBoardCallBack_OnChangeH5DownloadUrl(QString);
    void signal_IServiceQZWhiteBoardCallBack_OnCourseAreaNotify(quint32, quint32, quint32, quint32);
    void signal_IServiceQZWhiteBoardCallBack_OnWBCallBackNotify(WBCallbackType, QString);
    void signal_IServiceQZWhiteBoardCallBack_OnStarData(QString);

    // IWBWindowCallback
    void signal_IWBWindowCallback_OnReportChangeBook(QString);
    void signal_IWBWindowCallback_OnWBSwitchCdn();

    // IServiceQZRoomVideoCallback
    void signal_IServiceQZRoomVideoCallback_OnVideoDeviceChanged(DEVICEID);
    void signal_IServiceQZRoomVideoCallback_OnVideoDeviceList(QList<QSharedPointer<IQZDevice>>);

    // IServiceQZRoomAudioCallback
    void signal_IServiceQZRoomAudioCallback_OnAudioDeviceChanged(EDeviceDirect, DEVICEID);
    void signal_IServiceQZRoomAudioCallback_OnAudioData(USERID, int, int);
    void signal_IServiceQZRoomAudioCallback_OnAudioDeviceList(EDeviceDirect,
                                                              QList<QSharedPointer<IQZDevice>>);
    void signal_IServiceQZRoomAudioCallback_OnAudioDeviceVolumeChanged(EDeviceDirect, DWORD);
    void signal_IServiceQZRoomAudioCallback_OnAudioDetectCallback(float, int, int, int);

    // IServiceQZRoomNetworkCallback
    void signal_IServiceQZRoomNetworkCallback_OnAudioRTT(int, int, double, double, double);
    void signal_IServiceQZRoomNetworkCallback_OnReconnecting(ESDKReconnectState);
    void signal_IServiceQZRoomNetworkCallback_OnLossRate(double, double);

    // IServiceQZSubClassRoomTextCallback
    void signal_IServiceQZSubClassRoomTextCallback_OnUserForbidTextChanged(USERID, bool);
    void signal_IServiceQZSubClassRoomTextCallback_OnAllForbidTextChanged(bool);
    void signal_IServiceQZSubClassRoomTextCallback_OnRecvSubClassTextMessage(USERID, QString, int,
                                                                             unsigned long long, QString,
                                                                             QString, bool);

    // IServicePushMsgCallback
    void signal_IServicePushMsgCallback_OnCoursePushMessage(unsigned long, QString,
                                                            QSharedPointer<PushNotifyInfo>);
    void signal_IServicePushMsgCallback_OnNormalPushMessage(unsigned long, QString, QString, QString);
    void signal_IServicePushMsgCallback_OnOncePushMessage(unsigned long, QString, QString, QString);
    void signal_IServicePushMsgCallback_OnNoticePushMessage(unsigned long, QString);

    // ISystemConfiguationSettingsCallback
    void signal_ISystemConfiguationSettingsCallback_OnRealTimeStatusFlag(bool);

    // IServiceQZSubClassRoomCallback
    void signal_IServiceQZSubClassRoomCallback_OnEnterQZSubRoom(unsigned long);
    void signal_IServiceQZSubClassRoomCallback_OnLeaveQZSubRoom(unsigned long);

    // IServiceQZClassSinkCallback
    void signal_IServiceQZClassSinkCallback_OnGetPenColorNotify(GetPenColor_S2C);

    // IServiceQZScreenSharing
    void signal_IServiceQZScreenSharing_StartScreenSharing();
    void signal_IServiceQZScreenSharing_StopScreenSharing();
    void signal_IServiceQZScreenSharing_SwitchScreenSharing(EAVSDKType);

private:
    explicit BroadcastSignalManager(QObject* parent = nullptr);
    static void RegisterMetaTypes();
};
