/*
 * Builds one read-only table that pairs the layout of each listed session record with the
 * direction it travels. The template E makes an entry from a record type, and SessionRecordTable
 * collects the entries on its first call and hands out the same vector from then on. The handler
 * registration in ManagerBase.h takes LayoutOf directly, so a line added here does not by itself
 * register a handler.
 */
#include "imora/SessionRecordTable.h"

#include "imora/ChatRecords.h"
#include "imora/ConfRecords.h"
#include "imora/ConnectRecords.h"
#include "imora/FTransRecords.h"
#include "imora/SessionRecords.h"
#include "imora/StatisRecords.h"

namespace imora {
namespace {

// The direction is passed by hand because the type name does not always tell it: AppQANotify and
// ContactsStateInfoList have no suffix, yet are listed as S2C.
template <class T> RecordEntry E(RecordDirection direction)
{
    // The entry stores a pointer to the layout, not a copy, so the object LayoutOf returns must
    // live as long as the table. E<CConnect_C2S>(C2S) gives the address of that record's layout
    // with ClientToServer.
    return RecordEntry{&LayoutOf<T>(), direction};
}

constexpr RecordDirection C2S = RecordDirection::ClientToServer;
constexpr RecordDirection S2C = RecordDirection::ServerToClient;
// Used for records that go either way, such as FtransPingTest, which CFTransMgr both sends and
// registers for receipt.
constexpr RecordDirection Both = RecordDirection::Both;
// Used for entries such as ServerAddr and ChatBatchItem, which are given neither client nor server
// as sender.
constexpr RecordDirection Item = RecordDirection::Item;

} // namespace

const std::vector<RecordEntry>& SessionRecordTable()
{
    // A function-local static is built once, even when several threads make the first call
    // together, and it is ready for callers that run during static initialisation.
    static const std::vector<RecordEntry> table = {
        // sign-in
        E<CLbsConnect_C2S_V2>(C2S),
        E<CLbsConnect_S2C_V2>(S2C),
        E<ServerAddr>(Item),
        E<HttpServerAddr>(Item),
        E<CConnect_C2S>(C2S),
        E<CConnect_S2C>(S2C),
        E<CLogin_C2S>(C2S),
        E<Login_S2C>(S2C),
        E<CLoginComplete_C2S>(C2S),
        E<ForceLogout_S2C>(S2C),
        E<COnlineState_C2S>(C2S),
        E<COnlineState_S2C>(S2C),
        // session services
        E<UserDotData_C2S>(C2S),
        E<UserDotData2_C2S>(C2S),
        E<ReqPingTest_C2S>(C2S),
        E<ReqPingTest_S2C>(S2C),
        E<PingTest_S2C>(S2C),
        E<AppQANotify>(S2C),
        E<SetAppQARecipient_C2S>(C2S),
        E<SetAppQARecipient_S2C>(S2C),
        E<ResetAppQARecipient_C2S>(C2S),
        E<ResetAppQARecipient_S2C>(S2C),
        E<GetOnlineUserNum_C2S>(C2S),
        E<GetOnlineUserNum_S2C>(S2C),
        E<GetUserDotDataSwitch_C2S>(C2S),
        E<GetUserDotDataSwitch_S2C>(S2C),
        E<SetUserDotDataSwitch_C2S>(C2S),
        E<SetUserDotDataSwitch_S2C>(S2C),
        E<CGetTrailUserID_C2S>(C2S),
        E<GetTrailUserID_S2C>(S2C),
        E<GetNetTestCfg_S2C>(S2C),
        E<UpLoadLogNow_S2C>(S2C),
        E<ForceUserLogout_C2S>(C2S),
        E<GetSDKToken_C2S>(C2S),
        E<GetSDKToken_S2C>(S2C),
        E<ClassKickOff_C2S>(C2S),
        E<CGetDateTimeInterval_C2S>(C2S),
        E<GetDateTimeInterval_S2C>(S2C),
        E<CGetDateTime_C2S>(C2S),
        E<GetDateTime_S2C>(S2C),
        E<CGetExpireTime_C2S>(C2S),
        E<GetExpireTime_S2C>(S2C),
        E<QueryYYSDKIDByUIDReq_C2S>(C2S),
        E<QueryYYSDKIDByUIDRsp_S2C>(S2C),
        E<QueryUIDByYYSDKIDReq_C2S>(C2S),
        E<QueryUIDByYYSDKIDRsp_S2C>(S2C),
        E<SetUIDYYSDKIDMap_C2S>(C2S),
        E<RequestWebLogs_C2S>(C2S),
        E<RequestWebLogs_S2C>(S2C),
        E<RequestWebLogs_Notify_S2C>(S2C),
        E<ResponseWebLogs_C2S>(C2S),
        E<ResponseWebLogs_S2C>(S2C),
        E<ResponseWebLogs_Notify_S2C>(S2C),
        E<SendUploadLogCmd_C2S>(C2S),
        E<SendUploadLogCmdRsp>(S2C),
        // chat
        E<CChatMsg>(Both),
        E<CChatMsgAck>(Both),
        E<TBatchChatMsg>(S2C),
        E<ChatBatchItem>(Item),
        E<TChatMsgMediaConfirm>(Both),
        E<QuickOpenCourse_C2S>(C2S),
        E<QuickOpenCourse_S2C>(S2C),
        // configuration and contacts
        E<CSetClientUpgradeInfo_C2S>(C2S),
        E<SetClientUpgradeInfo_S2C>(S2C),
        E<SetAllowClientType_C2S>(C2S),
        E<ClientTypeItem>(Item),
        E<SetAllowClientType_S2C>(S2C),
        E<LogMsgTaskMsgCount_C2S>(C2S),
        E<LogMsgTaskMsgCount_S2C>(S2C),
        E<GetContactsOnlineState_C2S>(C2S),
        E<ContactsStateInfoList>(S2C),
        E<ContactsStateItem>(Item),
        // file transfer and push
        E<FtransPingTest>(Both),
        E<RealTimeVoice1V1>(Both),
        E<PushCommonUserMsgNotify_S2C>(S2C),
        E<PushMsgItem>(Item),
        E<PushCommonUserMsgAck_C2S>(C2S),
        E<CReqCommUserPushMsg>(C2S),
        // statistics
        E<Satisfaction_C2S>(C2S),
        E<GetComplaintOption_C2S>(C2S),
        E<GetComplaintOption_S2C>(S2C),
        E<Complaint_C2S>(C2S),
        E<RequestUserTestPing_C2S>(C2S),
        E<RequestUserPingTest_S2C>(S2C),
        E<UserPingTestNotify_S2C>(S2C),
        E<UploadUserPingResult_C2S>(C2S),
        E<UserCommonData_C2S>(C2S),
        E<UserTextLog_C2S>(C2S),
        E<UserTextLog_S2C>(S2C),
    };
    // The vector is const and never grows, so references to its entries stay valid until the
    // static is destroyed at exit.
    return table;
}

} // namespace imora
