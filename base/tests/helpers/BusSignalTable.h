#pragma once

#include "bus/BroadcastSignalManager.h"

#include <QByteArray>
#include <vector>

// Every bus signal with its argument list as the callbacks spell it, and
// the two name getters the bus offers for it.
namespace bustest {

using Getter = QByteArray (BroadcastSignalManager::*)() const;

struct BusSignal
{
    const char* interface;
    const char* method;
    const char* args;
    Getter signalName;
    Getter slotName;
};

inline const std::vector<BusSignal>& AllBusSignals()
{
    // clang-format off
    static const std::vector<BusSignal> table = {
        {"IControllerCallback", "OnFinishedQZRoom", "", &BroadcastSignalManager::get_IControllerCallback_OnFinishedQZRoom_signal_name, &BroadcastSignalManager::get_IControllerCallback_OnFinishedQZRoom_slot_name},
        {"IServiceQZCallback", "OnPingTest", "bool", &BroadcastSignalManager::get_IServiceQZCallback_OnPingTest_signal_name, &BroadcastSignalManager::get_IServiceQZCallback_OnPingTest_slot_name},
        {"IServiceQZCallback", "OnOnlineStateChanged", "EOnlineState", &BroadcastSignalManager::get_IServiceQZCallback_OnOnlineStateChanged_signal_name, &BroadcastSignalManager::get_IServiceQZCallback_OnOnlineStateChanged_slot_name},
        {"IServiceQZCallback", "OnSubstituteNotify", "unsigned int, QString", &BroadcastSignalManager::get_IServiceQZCallback_OnSubstituteNotify_signal_name, &BroadcastSignalManager::get_IServiceQZCallback_OnSubstituteNotify_slot_name},
        {"IServiceLoginCallback", "OnSVCStateChanged", "QZSVCState, unsigned long, QString", &BroadcastSignalManager::get_IServiceLoginCallback_OnSVCStateChanged_signal_name, &BroadcastSignalManager::get_IServiceLoginCallback_OnSVCStateChanged_slot_name},
        {"IServiceLoginCallback", "OnLoginStateChanged", "QZLoginState, QString", &BroadcastSignalManager::get_IServiceLoginCallback_OnLoginStateChanged_signal_name, &BroadcastSignalManager::get_IServiceLoginCallback_OnLoginStateChanged_slot_name},
        {"IServiceLoginCallback", "OnLoginPHPServerFailed", "unsigned long, unsigned long, QString", &BroadcastSignalManager::get_IServiceLoginCallback_OnLoginPHPServerFailed_signal_name, &BroadcastSignalManager::get_IServiceLoginCallback_OnLoginPHPServerFailed_slot_name},
        {"IServiceLoginCallback", "OnLoginPHPServerSuccess", "QString, long long", &BroadcastSignalManager::get_IServiceLoginCallback_OnLoginPHPServerSuccess_signal_name, &BroadcastSignalManager::get_IServiceLoginCallback_OnLoginPHPServerSuccess_slot_name},
        {"IServiceLoginCallback", "OnSendHttpTime", "QString, unsigned long, unsigned long", &BroadcastSignalManager::get_IServiceLoginCallback_OnSendHttpTime_signal_name, &BroadcastSignalManager::get_IServiceLoginCallback_OnSendHttpTime_slot_name},
        {"IServiceLoginCallback", "OnRunUpdate", "", &BroadcastSignalManager::get_IServiceLoginCallback_OnRunUpdate_signal_name, &BroadcastSignalManager::get_IServiceLoginCallback_OnRunUpdate_slot_name},
        {"IServiceLoginCallback", "OnShowUpdataUserinfo", "", &BroadcastSignalManager::get_IServiceLoginCallback_OnShowUpdataUserinfo_signal_name, &BroadcastSignalManager::get_IServiceLoginCallback_OnShowUpdataUserinfo_slot_name},
        {"IServiceQZRoomUserCallback2", "OnTeacherEnterRoom", "QSharedPointer<IQZRemoteUser>", &BroadcastSignalManager::get_IServiceQZRoomUserCallback2_OnTeacherEnterRoom_signal_name, &BroadcastSignalManager::get_IServiceQZRoomUserCallback2_OnTeacherEnterRoom_slot_name},
        {"IServiceQZRoomUserCallback2", "OnTeacherLeaveRoom", "QSharedPointer<IQZRemoteUser>", &BroadcastSignalManager::get_IServiceQZRoomUserCallback2_OnTeacherLeaveRoom_signal_name, &BroadcastSignalManager::get_IServiceQZRoomUserCallback2_OnTeacherLeaveRoom_slot_name},
        {"IServiceQZRoomUserCallback2", "OnUserEnterRoom", "QSharedPointer<IQZRemoteUser>", &BroadcastSignalManager::get_IServiceQZRoomUserCallback2_OnUserEnterRoom_signal_name, &BroadcastSignalManager::get_IServiceQZRoomUserCallback2_OnUserEnterRoom_slot_name},
        {"IServiceQZRoomUserCallback2", "OnUserLeaveRoom", "QSharedPointer<IQZRemoteUser>", &BroadcastSignalManager::get_IServiceQZRoomUserCallback2_OnUserLeaveRoom_signal_name, &BroadcastSignalManager::get_IServiceQZRoomUserCallback2_OnUserLeaveRoom_slot_name},
        {"IServiceQZRoomUserCallback2", "OnUserRightChanged", "QSharedPointer<IQZRemoteUser>, unsigned long", &BroadcastSignalManager::get_IServiceQZRoomUserCallback2_OnUserRightChanged_signal_name, &BroadcastSignalManager::get_IServiceQZRoomUserCallback2_OnUserRightChanged_slot_name},
        {"IServiceQZRoomUserCallback2", "OnRoomRightChanged", "unsigned long, unsigned long", &BroadcastSignalManager::get_IServiceQZRoomUserCallback2_OnRoomRightChanged_signal_name, &BroadcastSignalManager::get_IServiceQZRoomUserCallback2_OnRoomRightChanged_slot_name},
        {"IServiceQZRoomCallback", "OnEnterQZRoom", "unsigned long", &BroadcastSignalManager::get_IServiceQZRoomCallback_OnEnterQZRoom_signal_name, &BroadcastSignalManager::get_IServiceQZRoomCallback_OnEnterQZRoom_slot_name},
        {"IServiceQZRoomCallback", "OnEnterRoomTimeout", "unsigned long", &BroadcastSignalManager::get_IServiceQZRoomCallback_OnEnterRoomTimeout_signal_name, &BroadcastSignalManager::get_IServiceQZRoomCallback_OnEnterRoomTimeout_slot_name},
        {"IServiceQZRoomCallback", "OnSvcEnterClassTimeout", "unsigned long", &BroadcastSignalManager::get_IServiceQZRoomCallback_OnSvcEnterClassTimeout_signal_name, &BroadcastSignalManager::get_IServiceQZRoomCallback_OnSvcEnterClassTimeout_slot_name},
        {"IServiceQZRoomCallback", "OnLeaveQZRoom", "unsigned long", &BroadcastSignalManager::get_IServiceQZRoomCallback_OnLeaveQZRoom_signal_name, &BroadcastSignalManager::get_IServiceQZRoomCallback_OnLeaveQZRoom_slot_name},
        {"IServiceQZRoomCallback", "OnAVSDKSwitching", "ESDKSwitchMode, EAVSDKType, unsigned long", &BroadcastSignalManager::get_IServiceQZRoomCallback_OnAVSDKSwitching_signal_name, &BroadcastSignalManager::get_IServiceQZRoomCallback_OnAVSDKSwitching_slot_name},
        {"IServiceQZRoomCallback", "OnAVSDKSwitched", "ESDKSwitchMode, EAVSDKType, unsigned long", &BroadcastSignalManager::get_IServiceQZRoomCallback_OnAVSDKSwitched_signal_name, &BroadcastSignalManager::get_IServiceQZRoomCallback_OnAVSDKSwitched_slot_name},
        {"IServiceQZRoomCallback", "OnAVSDKValidList", "QVector<EAVSDKType>", &BroadcastSignalManager::get_IServiceQZRoomCallback_OnAVSDKValidList_signal_name, &BroadcastSignalManager::get_IServiceQZRoomCallback_OnAVSDKValidList_slot_name},
        {"IServiceQZRoomCallback", "OnSwitchRequest", "EAVSDKType", &BroadcastSignalManager::get_IServiceQZRoomCallback_OnSwitchRequest_signal_name, &BroadcastSignalManager::get_IServiceQZRoomCallback_OnSwitchRequest_slot_name},
        {"IServiceQZRoomCallback", "OnSwitchResponse", "EAVSDKType", &BroadcastSignalManager::get_IServiceQZRoomCallback_OnSwitchResponse_signal_name, &BroadcastSignalManager::get_IServiceQZRoomCallback_OnSwitchResponse_slot_name},
        {"IServiceQZRoomCallback", "OnKicked", "ERoomKickedType, unsigned long, QString", &BroadcastSignalManager::get_IServiceQZRoomCallback_OnKicked_signal_name, &BroadcastSignalManager::get_IServiceQZRoomCallback_OnKicked_slot_name},
        {"IServiceQZRoomCallback", "OnAvSdkAutoIntelliSense", "ESDKIntelliSenseType, ESDKAutoResType", &BroadcastSignalManager::get_IServiceQZRoomCallback_OnAvSdkAutoIntelliSense_signal_name, &BroadcastSignalManager::get_IServiceQZRoomCallback_OnAvSdkAutoIntelliSense_slot_name},
        {"IServiceQZRoomCallback", "OnLocalNoSDKNotify", "EAVSDKType", &BroadcastSignalManager::get_IServiceQZRoomCallback_OnLocalNoSDKNotify_signal_name, &BroadcastSignalManager::get_IServiceQZRoomCallback_OnLocalNoSDKNotify_slot_name},
        {"IServiceQZRoomCallback", "OnRoomModeChanged", "ERoomType", &BroadcastSignalManager::get_IServiceQZRoomCallback_OnRoomModeChanged_signal_name, &BroadcastSignalManager::get_IServiceQZRoomCallback_OnRoomModeChanged_slot_name},
        {"IServiceQZRoomCallback", "OnSessionMessage", "int, QString, QString", &BroadcastSignalManager::get_IServiceQZRoomCallback_OnSessionMessage_signal_name, &BroadcastSignalManager::get_IServiceQZRoomCallback_OnSessionMessage_slot_name},
        {"IServiceQZRoomCallback", "OnSpeedMonitor", "SpeedMonitorEventArgsRoom", &BroadcastSignalManager::get_IServiceQZRoomCallback_OnSpeedMonitor_signal_name, &BroadcastSignalManager::get_IServiceQZRoomCallback_OnSpeedMonitor_slot_name},
        {"IServiceQZRoomCallback", "OnDeviceChanged", "EDeviceType, EDeviceDirect, ULONGLONG", &BroadcastSignalManager::get_IServiceQZRoomCallback_OnDeviceChanged_signal_name, &BroadcastSignalManager::get_IServiceQZRoomCallback_OnDeviceChanged_slot_name},
        {"IServiceQZRoomCallback", "OnEndpointEnterRoom", "USERID", &BroadcastSignalManager::get_IServiceQZRoomCallback_OnEndpointEnterRoom_signal_name, &BroadcastSignalManager::get_IServiceQZRoomCallback_OnEndpointEnterRoom_slot_name},
        {"IServiceQZRoomCallback", "OnEndpointLeaveRoom", "USERID", &BroadcastSignalManager::get_IServiceQZRoomCallback_OnEndpointLeaveRoom_signal_name, &BroadcastSignalManager::get_IServiceQZRoomCallback_OnEndpointLeaveRoom_slot_name},
        {"IServiceQZRoomCallback", "OnLocalEnterRoom", "USERID", &BroadcastSignalManager::get_IServiceQZRoomCallback_OnLocalEnterRoom_signal_name, &BroadcastSignalManager::get_IServiceQZRoomCallback_OnLocalEnterRoom_slot_name},
        {"IServiceQZRoomCallback", "OnLocalLeaveRoom", "USERID", &BroadcastSignalManager::get_IServiceQZRoomCallback_OnLocalLeaveRoom_signal_name, &BroadcastSignalManager::get_IServiceQZRoomCallback_OnLocalLeaveRoom_slot_name},
        {"IServiceQZRoomCallback", "OnRoomIDChanged", "QString", &BroadcastSignalManager::get_IServiceQZRoomCallback_OnRoomIDChanged_signal_name, &BroadcastSignalManager::get_IServiceQZRoomCallback_OnRoomIDChanged_slot_name},
        {"IServiceQZRoomCallback", "OnDeviceOpenStatus", "int, bool", &BroadcastSignalManager::get_IServiceQZRoomCallback_OnDeviceOpenStatus_signal_name, &BroadcastSignalManager::get_IServiceQZRoomCallback_OnDeviceOpenStatus_slot_name},
        {"IServiceQZRoomCallback", "OnDeviceCloseStatus", "int, bool", &BroadcastSignalManager::get_IServiceQZRoomCallback_OnDeviceCloseStatus_signal_name, &BroadcastSignalManager::get_IServiceQZRoomCallback_OnDeviceCloseStatus_slot_name},
        {"IServiceQZRoomCallback", "OnSdkErrorCode", "unsigned long, unsigned long", &BroadcastSignalManager::get_IServiceQZRoomCallback_OnSdkErrorCode_signal_name, &BroadcastSignalManager::get_IServiceQZRoomCallback_OnSdkErrorCode_slot_name},
        {"IServiceQZRoomCallback", "OnStreamStart", "EndpointID, AVRT::EAVStreamType", &BroadcastSignalManager::get_IServiceQZRoomCallback_OnStreamStart_signal_name, &BroadcastSignalManager::get_IServiceQZRoomCallback_OnStreamStart_slot_name},
        {"IServiceQZRoomCallback", "OnStreamStop", "EndpointID, AVRT::EAVStreamType", &BroadcastSignalManager::get_IServiceQZRoomCallback_OnStreamStop_signal_name, &BroadcastSignalManager::get_IServiceQZRoomCallback_OnStreamStop_slot_name},
        {"IServiceQZRoomCallback", "OnStreamPublished", "EndpointID, bool", &BroadcastSignalManager::get_IServiceQZRoomCallback_OnStreamPublished_signal_name, &BroadcastSignalManager::get_IServiceQZRoomCallback_OnStreamPublished_slot_name},
        {"IServiceQZRoomCallback", "OnStreamSubscribed", "EndpointID, bool", &BroadcastSignalManager::get_IServiceQZRoomCallback_OnStreamSubscribed_signal_name, &BroadcastSignalManager::get_IServiceQZRoomCallback_OnStreamSubscribed_slot_name},
        {"IServiceQZRoomCallback", "OnAutoDecorateItemUp", "QPoint, USERID, qint64", &BroadcastSignalManager::get_IServiceQZRoomCallback_OnAutoDecorateItemUp_signal_name, &BroadcastSignalManager::get_IServiceQZRoomCallback_OnAutoDecorateItemUp_slot_name},
        {"IServiceQZRoomCallback", "OnCurDefaultDevice", "QString , QString", &BroadcastSignalManager::get_IServiceQZRoomCallback_OnCurDefaultDevice_signal_name, &BroadcastSignalManager::get_IServiceQZRoomCallback_OnCurDefaultDevice_slot_name},
        {"IServiceQZRoomTextCallback", "OnSendBinaryMessage", "QString, QString, unsigned long", &BroadcastSignalManager::get_IServiceQZRoomTextCallback_OnSendBinaryMessage_signal_name, &BroadcastSignalManager::get_IServiceQZRoomTextCallback_OnSendBinaryMessage_slot_name},
        {"IServiceQZRoomTextCallback", "OnRecvTextMessage", "USERID, QString, int, unsigned long long, QString, QString, bool", &BroadcastSignalManager::get_IServiceQZRoomTextCallback_OnRecvTextMessage_signal_name, &BroadcastSignalManager::get_IServiceQZRoomTextCallback_OnRecvTextMessage_slot_name},
        {"IServiceQZRoomTextCallback", "OnRecvBinaryMessage", "QString, QString, QString, COURSEID, bool", &BroadcastSignalManager::get_IServiceQZRoomTextCallback_OnRecvBinaryMessage_signal_name, &BroadcastSignalManager::get_IServiceQZRoomTextCallback_OnRecvBinaryMessage_slot_name},
        {"IServiceQZRoomAICMDListen", "OnListenClickBtn", "int", &BroadcastSignalManager::get_IServiceQZRoomAICMDListen_OnListenClickBtn_signal_name, &BroadcastSignalManager::get_IServiceQZRoomAICMDListen_OnListenClickBtn_slot_name},
        {"IServiceQZRoomWBCallback", "OnWBChangePage", "unsigned long, unsigned long", &BroadcastSignalManager::get_IServiceQZRoomWBCallback_OnWBChangePage_signal_name, &BroadcastSignalManager::get_IServiceQZRoomWBCallback_OnWBChangePage_slot_name},
        {"IServiceQZRoomWBCallback", "OnWBScrollPos", "EWBScrollType, unsigned long, unsigned long, unsigned long, unsigned long", &BroadcastSignalManager::get_IServiceQZRoomWBCallback_OnWBScrollPos_signal_name, &BroadcastSignalManager::get_IServiceQZRoomWBCallback_OnWBScrollPos_slot_name},
        {"IServiceQZRoomWBCallback", "OnWBSyncMediaData", "unsigned long long, unsigned short, QString", &BroadcastSignalManager::get_IServiceQZRoomWBCallback_OnWBSyncMediaData_signal_name, &BroadcastSignalManager::get_IServiceQZRoomWBCallback_OnWBSyncMediaData_slot_name},
        {"IServiceQZRoomUserCallback", "OnHandStateChanged", "QSharedPointer<IQZRemoteUserList>, QSharedPointer<IQZRemoteUserList>", &BroadcastSignalManager::get_IServiceQZRoomUserCallback_OnHandStateChanged_signal_name, &BroadcastSignalManager::get_IServiceQZRoomUserCallback_OnHandStateChanged_slot_name},
        {"IServiceQZRoomUserCallback", "OnHandupResNotify", "unsigned int", &BroadcastSignalManager::get_IServiceQZRoomUserCallback_OnHandupResNotify_signal_name, &BroadcastSignalManager::get_IServiceQZRoomUserCallback_OnHandupResNotify_slot_name},
        {"IServiceVRNCallback", "OnSwitchValueChanged", "QString", &BroadcastSignalManager::get_IServiceVRNCallback_OnSwitchValueChanged_signal_name, &BroadcastSignalManager::get_IServiceVRNCallback_OnSwitchValueChanged_slot_name},
        {"IServiceQZRoomISCallback", "OnISAudioStates", "EISSUBSTATE, EISSTATE", &BroadcastSignalManager::get_IServiceQZRoomISCallback_OnISAudioStates_signal_name, &BroadcastSignalManager::get_IServiceQZRoomISCallback_OnISAudioStates_slot_name},
        {"IServiceQZRoomISCallback", "OnISMicStateCallback", "EISLocationState, EISSTATE", &BroadcastSignalManager::get_IServiceQZRoomISCallback_OnISMicStateCallback_signal_name, &BroadcastSignalManager::get_IServiceQZRoomISCallback_OnISMicStateCallback_slot_name},
        {"IServiceQZRoomISCallback", "OnISCameraStateCallback", "EISLocationState, EISSTATE", &BroadcastSignalManager::get_IServiceQZRoomISCallback_OnISCameraStateCallback_signal_name, &BroadcastSignalManager::get_IServiceQZRoomISCallback_OnISCameraStateCallback_slot_name},
        {"IServiceQZRoomISCallback", "OnISVideoStates", "EISSUBSTATE, EISSTATE", &BroadcastSignalManager::get_IServiceQZRoomISCallback_OnISVideoStates_signal_name, &BroadcastSignalManager::get_IServiceQZRoomISCallback_OnISVideoStates_slot_name},
        {"IServiceQZRoomInputAVDataCallback", "OnFaceDetectTip", "EFACEDETECTTYPE", &BroadcastSignalManager::get_IServiceQZRoomInputAVDataCallback_OnFaceDetectTip_signal_name, &BroadcastSignalManager::get_IServiceQZRoomInputAVDataCallback_OnFaceDetectTip_slot_name},
        {"IServiceQZRoomInputAVDataCallback", "OnFaceDetectReport", "EFACEDETECTREPORT, int", &BroadcastSignalManager::get_IServiceQZRoomInputAVDataCallback_OnFaceDetectReport_signal_name, &BroadcastSignalManager::get_IServiceQZRoomInputAVDataCallback_OnFaceDetectReport_slot_name},
        {"IServiceQZRoomSpeechGradingCallback", "OnSpeechGradingResult", "int, QString", &BroadcastSignalManager::get_IServiceQZRoomSpeechGradingCallback_OnSpeechGradingResult_signal_name, &BroadcastSignalManager::get_IServiceQZRoomSpeechGradingCallback_OnSpeechGradingResult_slot_name},
        {"IServiceQZRoomSpeechGradingCallback", "OnPlayAudioFileResult", "int, QString", &BroadcastSignalManager::get_IServiceQZRoomSpeechGradingCallback_OnPlayAudioFileResult_signal_name, &BroadcastSignalManager::get_IServiceQZRoomSpeechGradingCallback_OnPlayAudioFileResult_slot_name},
        {"IServiceQZWhiteBoardCallBack", "OnShowQuizBtn", "", &BroadcastSignalManager::get_IServiceQZWhiteBoardCallBack_OnShowQuizBtn_signal_name, &BroadcastSignalManager::get_IServiceQZWhiteBoardCallBack_OnShowQuizBtn_slot_name},
        {"IServiceQZWhiteBoardCallBack", "OnUpdatePageNum", "quint64, quint64", &BroadcastSignalManager::get_IServiceQZWhiteBoardCallBack_OnUpdatePageNum_signal_name, &BroadcastSignalManager::get_IServiceQZWhiteBoardCallBack_OnUpdatePageNum_slot_name},
        {"IServiceQZWhiteBoardCallBack", "OnShowMagicImage", "QString", &BroadcastSignalManager::get_IServiceQZWhiteBoardCallBack_OnShowMagicImage_signal_name, &BroadcastSignalManager::get_IServiceQZWhiteBoardCallBack_OnShowMagicImage_slot_name},
        {"IServiceQZWhiteBoardCallBack", "OnJudgeB2SPageUsed", "quint64, QString", &BroadcastSignalManager::get_IServiceQZWhiteBoardCallBack_OnJudgeB2SPageUsed_signal_name, &BroadcastSignalManager::get_IServiceQZWhiteBoardCallBack_OnJudgeB2SPageUsed_slot_name},
        {"IServiceQZWhiteBoardCallBack", "OnH5LoadedNotify", "bool, QString", &BroadcastSignalManager::get_IServiceQZWhiteBoardCallBack_OnH5LoadedNotify_signal_name, &BroadcastSignalManager::get_IServiceQZWhiteBoardCallBack_OnH5LoadedNotify_slot_name},
        {"IServiceQZWhiteBoardCallBack", "OnChangeH5DownloadUrl", "QString", &BroadcastSignalManager::get_IServiceQZWhiteBoardCallBack_OnChangeH5DownloadUrl_signal_name, &BroadcastSignalManager::get_IServiceQZWhiteBoardCallBack_OnChangeH5DownloadUrl_slot_name},
        {"IServiceQZWhiteBoardCallBack", "OnCourseAreaNotify", "quint32, quint32, quint32, quint32", &BroadcastSignalManager::get_IServiceQZWhiteBoardCallBack_OnCourseAreaNotify_signal_name, &BroadcastSignalManager::get_IServiceQZWhiteBoardCallBack_OnCourseAreaNotify_slot_name},
        {"IServiceQZWhiteBoardCallBack", "OnWBCallBackNotify", "WBCallbackType, QString", &BroadcastSignalManager::get_IServiceQZWhiteBoardCallBack_OnWBCallBackNotify_signal_name, &BroadcastSignalManager::get_IServiceQZWhiteBoardCallBack_OnWBCallBackNotify_slot_name},
        {"IServiceQZWhiteBoardCallBack", "OnStarData", "QString", &BroadcastSignalManager::get_IServiceQZWhiteBoardCallBack_OnStarData_signal_name, &BroadcastSignalManager::get_IServiceQZWhiteBoardCallBack_OnStarData_slot_name},
        {"IWBWindowCallback", "OnReportChangeBook", "QString", &BroadcastSignalManager::get_IWBWindowCallback_OnReportChangeBook_signal_name, &BroadcastSignalManager::get_IWBWindowCallback_OnReportChangeBook_slot_name},
        {"IWBWindowCallback", "OnWBSwitchCdn", "", &BroadcastSignalManager::get_IWBWindowCallback_OnWBSwitchCdn_signal_name, &BroadcastSignalManager::get_IWBWindowCallback_OnWBSwitchCdn_slot_name},
        {"IServiceQZRoomVideoCallback", "OnVideoDeviceChanged", "DEVICEID", &BroadcastSignalManager::get_IServiceQZRoomVideoCallback_OnVideoDeviceChanged_signal_name, &BroadcastSignalManager::get_IServiceQZRoomVideoCallback_OnVideoDeviceChanged_slot_name},
        {"IServiceQZRoomVideoCallback", "OnVideoDeviceList", "QList<QSharedPointer<IQZDevice>>", &BroadcastSignalManager::get_IServiceQZRoomVideoCallback_OnVideoDeviceList_signal_name, &BroadcastSignalManager::get_IServiceQZRoomVideoCallback_OnVideoDeviceList_slot_name},
        {"IServiceQZRoomAudioCallback", "OnAudioDeviceChanged", "EDeviceDirect, DEVICEID", &BroadcastSignalManager::get_IServiceQZRoomAudioCallback_OnAudioDeviceChanged_signal_name, &BroadcastSignalManager::get_IServiceQZRoomAudioCallback_OnAudioDeviceChanged_slot_name},
        {"IServiceQZRoomAudioCallback", "OnAudioData", "USERID, int, int", &BroadcastSignalManager::get_IServiceQZRoomAudioCallback_OnAudioData_signal_name, &BroadcastSignalManager::get_IServiceQZRoomAudioCallback_OnAudioData_slot_name},
        {"IServiceQZRoomAudioCallback", "OnAudioDeviceList", "EDeviceDirect, QList<QSharedPointer<IQZDevice>>", &BroadcastSignalManager::get_IServiceQZRoomAudioCallback_OnAudioDeviceList_signal_name, &BroadcastSignalManager::get_IServiceQZRoomAudioCallback_OnAudioDeviceList_slot_name},
        {"IServiceQZRoomAudioCallback", "OnAudioDeviceVolumeChanged", "EDeviceDirect, DWORD", &BroadcastSignalManager::get_IServiceQZRoomAudioCallback_OnAudioDeviceVolumeChanged_signal_name, &BroadcastSignalManager::get_IServiceQZRoomAudioCallback_OnAudioDeviceVolumeChanged_slot_name},
        {"IServiceQZRoomAudioCallback", "OnAudioDetectCallback", "float, int, int, int", &BroadcastSignalManager::get_IServiceQZRoomAudioCallback_OnAudioDetectCallback_signal_name, &BroadcastSignalManager::get_IServiceQZRoomAudioCallback_OnAudioDetectCallback_slot_name},
        {"IServiceQZRoomNetworkCallback", "OnAudioRTT", "int, int, double, double, double", &BroadcastSignalManager::get_IServiceQZRoomNetworkCallback_OnAudioRTT_signal_name, &BroadcastSignalManager::get_IServiceQZRoomNetworkCallback_OnAudioRTT_slot_name},
        {"IServiceQZRoomNetworkCallback", "OnReconnecting", "ESDKReconnectState", &BroadcastSignalManager::get_IServiceQZRoomNetworkCallback_OnReconnecting_signal_name, &BroadcastSignalManager::get_IServiceQZRoomNetworkCallback_OnReconnecting_slot_name},
        {"IServiceQZRoomNetworkCallback", "OnLossRate", "double, double", &BroadcastSignalManager::get_IServiceQZRoomNetworkCallback_OnLossRate_signal_name, &BroadcastSignalManager::get_IServiceQZRoomNetworkCallback_OnLossRate_slot_name},
        {"IServiceQZSubClassRoomTextCallback", "OnUserForbidTextChanged", "USERID, bool", &BroadcastSignalManager::get_IServiceQZSubClassRoomTextCallback_OnUserForbidTextChanged_signal_name, &BroadcastSignalManager::get_IServiceQZSubClassRoomTextCallback_OnUserForbidTextChanged_slot_name},
        {"IServiceQZSubClassRoomTextCallback", "OnAllForbidTextChanged", "bool", &BroadcastSignalManager::get_IServiceQZSubClassRoomTextCallback_OnAllForbidTextChanged_signal_name, &BroadcastSignalManager::get_IServiceQZSubClassRoomTextCallback_OnAllForbidTextChanged_slot_name},
        {"IServiceQZSubClassRoomTextCallback", "OnRecvSubClassTextMessage", "USERID, QString, int, unsigned long long, QString, QString, bool", &BroadcastSignalManager::get_IServiceQZSubClassRoomTextCallback_OnRecvSubClassTextMessage_signal_name, &BroadcastSignalManager::get_IServiceQZSubClassRoomTextCallback_OnRecvSubClassTextMessage_slot_name},
        {"IServicePushMsgCallback", "OnCoursePushMessage", "unsigned long, QString, QSharedPointer< PushNotifyInfo>", &BroadcastSignalManager::get_IServicePushMsgCallback_OnCoursePushMessage_signal_name, &BroadcastSignalManager::get_IServicePushMsgCallback_OnCoursePushMessage_slot_name},
        {"IServicePushMsgCallback", "OnNormalPushMessage", "unsigned long, QString, QString, QString", &BroadcastSignalManager::get_IServicePushMsgCallback_OnNormalPushMessage_signal_name, &BroadcastSignalManager::get_IServicePushMsgCallback_OnNormalPushMessage_slot_name},
        {"IServicePushMsgCallback", "OnOncePushMessage", "unsigned long, QString, QString, QString", &BroadcastSignalManager::get_IServicePushMsgCallback_OnOncePushMessage_signal_name, &BroadcastSignalManager::get_IServicePushMsgCallback_OnOncePushMessage_slot_name},
        {"IServicePushMsgCallback", "OnNoticePushMessage", "unsigned long, QString", &BroadcastSignalManager::get_IServicePushMsgCallback_OnNoticePushMessage_signal_name, &BroadcastSignalManager::get_IServicePushMsgCallback_OnNoticePushMessage_slot_name},
        {"ISystemConfiguationSettingsCallback", "OnRealTimeStatusFlag", "bool", &BroadcastSignalManager::get_ISystemConfiguationSettingsCallback_OnRealTimeStatusFlag_signal_name, &BroadcastSignalManager::get_ISystemConfiguationSettingsCallback_OnRealTimeStatusFlag_slot_name},
        {"IServiceQZSubClassRoomCallback", "OnEnterQZSubRoom", "unsigned long", &BroadcastSignalManager::get_IServiceQZSubClassRoomCallback_OnEnterQZSubRoom_signal_name, &BroadcastSignalManager::get_IServiceQZSubClassRoomCallback_OnEnterQZSubRoom_slot_name},
        {"IServiceQZSubClassRoomCallback", "OnLeaveQZSubRoom", "unsigned long", &BroadcastSignalManager::get_IServiceQZSubClassRoomCallback_OnLeaveQZSubRoom_signal_name, &BroadcastSignalManager::get_IServiceQZSubClassRoomCallback_OnLeaveQZSubRoom_slot_name},
        {"IServiceQZClassSinkCallback", "OnGetPenColorNotify", "GetPenColor_S2C", &BroadcastSignalManager::get_IServiceQZClassSinkCallback_OnGetPenColorNotify_signal_name, &BroadcastSignalManager::get_IServiceQZClassSinkCallback_OnGetPenColorNotify_slot_name},
        {"IServiceQZScreenSharing", "StartScreenSharing", "", &BroadcastSignalManager::get_IServiceQZScreenSharing_StartScreenSharing_signal_name, &BroadcastSignalManager::get_IServiceQZScreenSharing_StartScreenSharing_slot_name},
        {"IServiceQZScreenSharing", "StopScreenSharing", "", &BroadcastSignalManager::get_IServiceQZScreenSharing_StopScreenSharing_signal_name, &BroadcastSignalManager::get_IServiceQZScreenSharing_StopScreenSharing_slot_name},
        {"IServiceQZScreenSharing", "SwitchScreenSharing", "EAVSDKType", &BroadcastSignalManager::get_IServiceQZScreenSharing_SwitchScreenSharing_signal_name, &BroadcastSignalManager::get_IServiceQZScreenSharing_SwitchScreenSharing_slot_name},
    };
    // clang-format on
    return table;
}

} // namespace bustest
