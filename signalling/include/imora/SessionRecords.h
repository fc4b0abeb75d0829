#pragma once

// Records of the session's service requests and notices (the connection
// manager's slots 10 to 30). Narrow strings carry UTF-8 unchanged; wide ones
// are converted. Where a request's context travels, its declaration binds
// context to the header (Out); where a reply's context comes from the header,
// the reply binds it (In). The others send and keep 0.

#include "imora/CommandIds.h"
#include "imora/ContextBinding.h"
#include "imora/ImoraExport.h"

#include <cstdint>
#include <string>
#include <vector>

// ---------------------------------------------------------------- requests

struct IMORA_API UserDotData_C2S : CSvcDataBase
{
    uint8_t kind = 0;
    int32_t value1 = 0;
    int32_t value2 = 0;
    int32_t value3 = 0;
    int32_t value4 = 0;
    std::vector<uint8_t> data;
};
IMORA_RECORD(UserDotData_C2S, "CUserDotData_C2S", imora::kCmdUserDotData, &UserDotData_C2S::kind,
             &UserDotData_C2S::value1, &UserDotData_C2S::value2, &UserDotData_C2S::value3,
             &UserDotData_C2S::value4, imora::Count<int32_t>(), imora::As<int8_t>(&UserDotData_C2S::data),
             IMORA_CONTEXT_OUT(UserDotData_C2S));

struct IMORA_API ReqPingTest_C2S : CSvcDataBase
{
    uint8_t kind = 0;
    int32_t value1 = 0;
    int32_t value2 = 0;
    std::vector<int64_t> ids;
};
IMORA_RECORD(ReqPingTest_C2S, "CReqPingTest_C2S", imora::kCmdReqPingTest, &ReqPingTest_C2S::kind,
             &ReqPingTest_C2S::value1, &ReqPingTest_C2S::value2, imora::Count<int32_t>(),
             &ReqPingTest_C2S::ids, IMORA_CONTEXT_OUT(ReqPingTest_C2S));

struct IMORA_API UserDotData2_C2S : CSvcDataBase
{
    uint8_t kind = 0;
    int64_t id = 0;
    int32_t value1 = 0;
    int32_t value2 = 0;
    int32_t value3 = 0;
    int32_t value4 = 0;
    int32_t value5 = 0;
};
IMORA_RECORD(UserDotData2_C2S, "CUserDotData2_C2S", imora::kCmdUserDotData2, &UserDotData2_C2S::kind,
             &UserDotData2_C2S::id, &UserDotData2_C2S::value1, &UserDotData2_C2S::value2,
             &UserDotData2_C2S::value3, &UserDotData2_C2S::value4, &UserDotData2_C2S::value5,
             IMORA_CONTEXT_OUT(UserDotData2_C2S));

struct IMORA_API SetAppQARecipient_C2S : CSvcDataBase
{
    int32_t value = 0;
    std::vector<int64_t> recipients;
};
IMORA_RECORD(SetAppQARecipient_C2S, "CSetAppQARecipient_C2S", imora::kCmdSetAppQARecipient,
             &SetAppQARecipient_C2S::value, imora::Count<uint32_t>(), &SetAppQARecipient_C2S::recipients,
             IMORA_CONTEXT_OUT(SetAppQARecipient_C2S));

struct IMORA_API ResetAppQARecipient_C2S : CSvcDataBase
{
    int32_t value = 0;
};
IMORA_RECORD(ResetAppQARecipient_C2S, "CResetAppQARecipient_C2S", imora::kCmdResetAppQARecipient,
             &ResetAppQARecipient_C2S::value, IMORA_CONTEXT_OUT(ResetAppQARecipient_C2S));

struct IMORA_API GetOnlineUserNum_C2S : CSvcDataBase
{
    int32_t value = 0;
};
IMORA_RECORD(GetOnlineUserNum_C2S, "CGetOnlineUserNum_C2S", imora::kCmdGetOnlineUserNum,
             &GetOnlineUserNum_C2S::value, IMORA_CONTEXT_OUT(GetOnlineUserNum_C2S));

struct IMORA_API GetUserDotDataSwitch_C2S : CSvcDataBase
{
    int32_t value = 0;
};
IMORA_RECORD(GetUserDotDataSwitch_C2S, "CGetUserDotDataSwitch_C2S", imora::kCmdGetUserDotDataSwitch,
             &GetUserDotDataSwitch_C2S::value, IMORA_CONTEXT_OUT(GetUserDotDataSwitch_C2S));

struct IMORA_API SetUserDotDataSwitch_C2S : CSvcDataBase
{
    uint32_t switches = 0;
    int32_t value = 0;
};
IMORA_RECORD(SetUserDotDataSwitch_C2S, "CSetUserDotDataSwitch_C2S", imora::kCmdSetUserDotDataSwitch,
             imora::As<int32_t>(&SetUserDotDataSwitch_C2S::switches), &SetUserDotDataSwitch_C2S::value,
             IMORA_CONTEXT_OUT(SetUserDotDataSwitch_C2S));

// GetTrailUserID takes any record and sends only its context.
struct IMORA_API CGetTrailUserID_C2S
{
    uint32_t context = 0;
};
IMORA_RECORD(CGetTrailUserID_C2S, "CGetTrailUserID_C2S", imora::kCmdGetTrailUserID,
             IMORA_CONTEXT_OUT(CGetTrailUserID_C2S));

struct IMORA_API ForceUserLogout_C2S : CSvcDataBase
{
    int64_t userId = 0; // the user to log out
    int32_t value = 0;
};
IMORA_RECORD(ForceUserLogout_C2S, "CForceUserLogout_C2S", imora::kCmdForceUserLogout,
             &ForceUserLogout_C2S::userId, &ForceUserLogout_C2S::value);

struct IMORA_API GetSDKToken_C2S : CSvcDataBase
{
    uint8_t kind = 0;
    std::string text1;
    std::string text2;
};
IMORA_RECORD(GetSDKToken_C2S, "CGetSDKToken_C2S", imora::kCmdGetSDKToken, &GetSDKToken_C2S::kind,
             &GetSDKToken_C2S::text1, &GetSDKToken_C2S::text2);

// Sent by the connection manager, answered in the class band.
struct IMORA_API ClassKickOff_C2S : CSvcDataBase
{
    int64_t userId = 0; // the user to remove
    int64_t id = 0;
    int32_t value = 0;
};
IMORA_RECORD(ClassKickOff_C2S, "CClassKickOff_C2S", imora::kCmdClassKickOff, &ClassKickOff_C2S::userId,
             &ClassKickOff_C2S::id, &ClassKickOff_C2S::value);

struct IMORA_API CGetDateTimeInterval_C2S
{
};
IMORA_RECORD(CGetDateTimeInterval_C2S, "CGetDateTimeInterval_C2S", imora::kCmdGetDateTimeInterval);

struct IMORA_API CGetDateTime_C2S
{
};
IMORA_RECORD(CGetDateTime_C2S, "CGetDateTime_C2S", imora::kCmdGetDateTime);

struct IMORA_API CGetExpireTime_C2S
{
};
IMORA_RECORD(CGetExpireTime_C2S, "CGetExpireTime_C2S", imora::kCmdGetExpireTime);

struct IMORA_API QueryYYSDKIDByUIDReq_C2S : CSvcDataBase
{
    std::string uid;
    uint32_t value = 0;
};
IMORA_RECORD(QueryYYSDKIDByUIDReq_C2S, "CQueryYYSDKIDByUIDReq", imora::kCmdQueryYYSDKIDByUID,
             &QueryYYSDKIDByUIDReq_C2S::uid, imora::As<int32_t>(&QueryYYSDKIDByUIDReq_C2S::value));

struct IMORA_API QueryUIDByYYSDKIDReq_C2S : CSvcDataBase
{
    int64_t sdkId = 0;
    uint32_t value = 0;
};
IMORA_RECORD(QueryUIDByYYSDKIDReq_C2S, "CQueryUIDByYYSDKIDReq", imora::kCmdQueryUIDByYYSDKID,
             &QueryUIDByYYSDKIDReq_C2S::sdkId, imora::As<int32_t>(&QueryUIDByYYSDKIDReq_C2S::value));

struct IMORA_API SetUIDYYSDKIDMap_C2S : CSvcDataBase
{
    std::string uid;
    int64_t sdkId = 0;
    uint32_t value = 0;
};
IMORA_RECORD(SetUIDYYSDKIDMap_C2S, "CSetUIDYYSDKIDMap", imora::kCmdSetUIDYYSDKIDMap,
             &SetUIDYYSDKIDMap_C2S::uid, &SetUIDYYSDKIDMap_C2S::sdkId,
             imora::As<int32_t>(&SetUIDYYSDKIDMap_C2S::value));

struct IMORA_API RequestWebLogs_C2S : CSvcDataBase
{
    uint8_t kind = 0;
    std::vector<int64_t> userIds;
    std::string text;
    int32_t value = 0;
};
IMORA_RECORD(RequestWebLogs_C2S, "CRequestWebLogsReq", imora::kCmdRequestWebLogs, &RequestWebLogs_C2S::kind,
             imora::Count<uint32_t>(), &RequestWebLogs_C2S::userIds, &RequestWebLogs_C2S::text,
             &RequestWebLogs_C2S::value);

struct IMORA_API ResponseWebLogs_C2S : CSvcDataBase
{
    uint8_t kind = 0;
    int64_t userId = 0;
    std::string text;
    int32_t value = 0;
};
IMORA_RECORD(ResponseWebLogs_C2S, "CResponseWebLogsReq", imora::kCmdResponseWebLogs,
             &ResponseWebLogs_C2S::kind, &ResponseWebLogs_C2S::userId, &ResponseWebLogs_C2S::text,
             &ResponseWebLogs_C2S::value);

struct IMORA_API SendUploadLogCmd_C2S : CSvcDataBase
{
    uint8_t kind = 0;
    std::vector<int64_t> userIds;
    std::string text;
};
IMORA_RECORD(SendUploadLogCmd_C2S, "CSendUploadLogCmd_C2S", imora::kCmdSendUploadLogCmd,
             &SendUploadLogCmd_C2S::kind, imora::Count<uint32_t>(), &SendUploadLogCmd_C2S::userIds,
             &SendUploadLogCmd_C2S::text);

// ------------------------------------------------------ replies and notices

struct IMORA_API ReqPingTest_S2C : CSvcDataBase
{
    int32_t result = 0;
    uint8_t kind = 0;
    int32_t value1 = 0;
    int32_t value2 = 0;
};
IMORA_RECORD(ReqPingTest_S2C, "CReqPingTest_S2C", imora::kCmdReqPingTest, &ReqPingTest_S2C::result,
             &ReqPingTest_S2C::kind, &ReqPingTest_S2C::value1, &ReqPingTest_S2C::value2,
             IMORA_CONTEXT_IN(ReqPingTest_S2C));

struct IMORA_API PingTest_S2C : CSvcDataBase
{
    uint8_t flag = 0;
    int32_t value1 = 0;
    int32_t value2 = 0;
};
IMORA_RECORD(PingTest_S2C, "CPingTest_S2C", imora::kCmdPingTest, &PingTest_S2C::flag, &PingTest_S2C::value1,
             &PingTest_S2C::value2, IMORA_CONTEXT_IN(PingTest_S2C));

struct IMORA_API AppQANotify : CSvcDataBase
{
    int32_t value1 = 0;
    int32_t value2 = 0;
    std::wstring text;
};
IMORA_RECORD(AppQANotify, "CAppQANotify", imora::kCmdAppQANotify, &AppQANotify::value1, &AppQANotify::value2,
             &AppQANotify::text, IMORA_CONTEXT_IN(AppQANotify));

struct IMORA_API SetAppQARecipient_S2C : CSvcDataBase
{
    int32_t result = 0;
    int32_t value = 0;
};
IMORA_RECORD(SetAppQARecipient_S2C, "CSetAppQARecipient_S2C", imora::kCmdSetAppQARecipient,
             &SetAppQARecipient_S2C::result, &SetAppQARecipient_S2C::value,
             IMORA_CONTEXT_IN(SetAppQARecipient_S2C));

struct IMORA_API ResetAppQARecipient_S2C : CSvcDataBase
{
    int32_t result = 0;
    int32_t value = 0;
};
IMORA_RECORD(ResetAppQARecipient_S2C, "CResetAppQARecipient_S2C", imora::kCmdResetAppQARecipient,
             &ResetAppQARecipient_S2C::result, &ResetAppQARecipient_S2C::value,
             IMORA_CONTEXT_IN(ResetAppQARecipient_S2C));

struct IMORA_API GetOnlineUserNum_S2C : CSvcDataBase
{
    int32_t result = 0;
    int32_t count = 0;
};
IMORA_RECORD(GetOnlineUserNum_S2C, "CGetOnlineUserNum_S2C", imora::kCmdGetOnlineUserNum,
             &GetOnlineUserNum_S2C::result, &GetOnlineUserNum_S2C::count,
             IMORA_CONTEXT_IN(GetOnlineUserNum_S2C));

struct IMORA_API GetUserDotDataSwitch_S2C : CSvcDataBase
{
    uint32_t switches = 0;
    int32_t value = 0;
};
IMORA_RECORD(GetUserDotDataSwitch_S2C, "CGetUserDotDataSwitch_S2C", imora::kCmdGetUserDotDataSwitch,
             imora::As<int32_t>(&GetUserDotDataSwitch_S2C::switches), &GetUserDotDataSwitch_S2C::value,
             IMORA_CONTEXT_IN(GetUserDotDataSwitch_S2C));

struct IMORA_API SetUserDotDataSwitch_S2C : CSvcDataBase
{
    int32_t result = 0;
    uint32_t switches = 0;
    int32_t value = 0;
};
IMORA_RECORD(SetUserDotDataSwitch_S2C, "CSetUserDotDataSwitch_S2C", imora::kCmdSetUserDotDataSwitch,
             &SetUserDotDataSwitch_S2C::result, imora::As<int32_t>(&SetUserDotDataSwitch_S2C::switches),
             &SetUserDotDataSwitch_S2C::value, IMORA_CONTEXT_IN(SetUserDotDataSwitch_S2C));

struct IMORA_API GetTrailUserID_S2C : CSvcDataBase
{
    int64_t userId = 0;
    int32_t value = 0;
};
IMORA_RECORD(GetTrailUserID_S2C, "CGetTrailUserID_S2C", imora::kCmdGetTrailUserID,
             &GetTrailUserID_S2C::userId, &GetTrailUserID_S2C::value, IMORA_CONTEXT_IN(GetTrailUserID_S2C));

struct IMORA_API GetNetTestCfg_S2C : CSvcDataBase
{
    int32_t TestIPNum = 0; // kept count of VecTestIP
    std::vector<std::string> VecTestIP;
    int16_t Port = 0;
    int8_t TestType = 0;
    int16_t RunTime = 0;
    int32_t SendBandwidth = 0;
    int16_t SendSize = 0;
    int32_t ReceiveBandwidth = 0;
    int16_t ReceiveSize = 0;
    int8_t WorkingMode = 0;
    int32_t Reserved = 0;
};
IMORA_RECORD(GetNetTestCfg_S2C, "CGetNetTestCfg_S2C", imora::kCmdGetNetTestCfg, &GetNetTestCfg_S2C::TestIPNum,
             &GetNetTestCfg_S2C::VecTestIP, &GetNetTestCfg_S2C::Port, &GetNetTestCfg_S2C::TestType,
             &GetNetTestCfg_S2C::RunTime, &GetNetTestCfg_S2C::SendBandwidth, &GetNetTestCfg_S2C::SendSize,
             &GetNetTestCfg_S2C::ReceiveBandwidth, &GetNetTestCfg_S2C::ReceiveSize,
             &GetNetTestCfg_S2C::WorkingMode, &GetNetTestCfg_S2C::Reserved,
             IMORA_CONTEXT_IN(GetNetTestCfg_S2C));

struct IMORA_API UpLoadLogNow_S2C : CSvcDataBase
{
    uint8_t kind = 0;
    std::wstring text;
};
IMORA_RECORD(UpLoadLogNow_S2C, "CUploadLogNow_S2C", imora::kCmdUploadLogNow, &UpLoadLogNow_S2C::kind,
             &UpLoadLogNow_S2C::text);

struct IMORA_API GetSDKToken_S2C : CSvcDataBase
{
    int32_t result = 0;
    uint8_t kind = 0; // matches the pending request
    std::string text;
    int16_t byteCount = 0; // as sent
    std::vector<uint8_t> token;
};
IMORA_RECORD(GetSDKToken_S2C, "CGetSDKToken_S2C", imora::kCmdGetSDKToken, &GetSDKToken_S2C::result,
             &GetSDKToken_S2C::kind, &GetSDKToken_S2C::text, &GetSDKToken_S2C::byteCount,
             &GetSDKToken_S2C::token);

struct IMORA_API GetDateTimeInterval_S2C : CSvcDataBase
{
    uint32_t nTimeCheckInterval = 0; // minutes
    uint32_t nReserved = 0;
};
IMORA_RECORD(GetDateTimeInterval_S2C, "CGetDateTimeInterval_S2C", imora::kCmdGetDateTimeInterval,
             imora::As<int32_t>(&GetDateTimeInterval_S2C::nTimeCheckInterval),
             imora::As<int32_t>(&GetDateTimeInterval_S2C::nReserved));

struct IMORA_API GetDateTime_S2C : CSvcDataBase
{
    uint64_t nServerTime = 0; // seconds since 1970, UTC
    uint32_t nUTCZone = 0;
    uint32_t nReserved = 0;
};
IMORA_RECORD(GetDateTime_S2C, "CGetDateTime_S2C", imora::kCmdGetDateTime,
             imora::As<int64_t>(&GetDateTime_S2C::nServerTime),
             imora::As<int32_t>(&GetDateTime_S2C::nUTCZone), imora::As<int32_t>(&GetDateTime_S2C::nReserved));

struct IMORA_API GetExpireTime_S2C : CSvcDataBase
{
    uint32_t nExpireTime = 0;
    uint32_t nReserved = 0;
};
IMORA_RECORD(GetExpireTime_S2C, "CGetExpireTime_S2C", imora::kCmdGetExpireTime,
             imora::As<int32_t>(&GetExpireTime_S2C::nExpireTime),
             imora::As<int32_t>(&GetExpireTime_S2C::nReserved));

struct IMORA_API QueryYYSDKIDByUIDRsp_S2C : CSvcDataBase
{
    int32_t result = 0;
    int64_t sdkId = 0;
    std::string uid;
    uint32_t value = 0;
};
IMORA_RECORD(QueryYYSDKIDByUIDRsp_S2C, "CQueryYYSDKIDByUIDRsp", imora::kCmdQueryYYSDKIDByUID,
             &QueryYYSDKIDByUIDRsp_S2C::result, &QueryYYSDKIDByUIDRsp_S2C::sdkId,
             &QueryYYSDKIDByUIDRsp_S2C::uid, imora::As<int32_t>(&QueryYYSDKIDByUIDRsp_S2C::value));

struct IMORA_API QueryUIDByYYSDKIDRsp_S2C : CSvcDataBase
{
    int32_t result = 0;
    int64_t sdkId = 0;
    std::string uid;
    uint32_t value = 0;
};
IMORA_RECORD(QueryUIDByYYSDKIDRsp_S2C, "CQueryUIDByYYSDKIDRsp", imora::kCmdQueryUIDByYYSDKID,
             &QueryUIDByYYSDKIDRsp_S2C::result, &QueryUIDByYYSDKIDRsp_S2C::sdkId,
             &QueryUIDByYYSDKIDRsp_S2C::uid, imora::As<int32_t>(&QueryUIDByYYSDKIDRsp_S2C::value));

struct IMORA_API RequestWebLogs_S2C : CSvcDataBase
{
    int32_t result = 0;
};
IMORA_RECORD(RequestWebLogs_S2C, "CRequestWebLogsRsp", imora::kCmdRequestWebLogs,
             &RequestWebLogs_S2C::result);

struct IMORA_API RequestWebLogs_Notify_S2C : CSvcDataBase
{
    uint8_t kind = 0;
    int64_t userId = 0;
    std::string text;
    int32_t value = 0;
};
IMORA_RECORD(RequestWebLogs_Notify_S2C, "CRequestWebLogsNotify", imora::kCmdRequestWebLogsNotify,
             &RequestWebLogs_Notify_S2C::kind, &RequestWebLogs_Notify_S2C::text,
             &RequestWebLogs_Notify_S2C::userId, &RequestWebLogs_Notify_S2C::value);

struct IMORA_API ResponseWebLogs_S2C : CSvcDataBase
{
    int32_t result = 0;
};
IMORA_RECORD(ResponseWebLogs_S2C, "CResponseWebLogsRsp", imora::kCmdResponseWebLogs,
             &ResponseWebLogs_S2C::result);

struct IMORA_API ResponseWebLogs_Notify_S2C : CSvcDataBase
{
    uint8_t kind = 0;
    int64_t userId = 0;
    std::string text;
    int32_t value = 0;
};
IMORA_RECORD(ResponseWebLogs_Notify_S2C, "CResponseWebLogsNotify", imora::kCmdResponseWebLogsNotify,
             &ResponseWebLogs_Notify_S2C::kind, &ResponseWebLogs_Notify_S2C::text,
             &ResponseWebLogs_Notify_S2C::userId, &ResponseWebLogs_Notify_S2C::value);

struct IMORA_API SendUploadLogCmdRsp : CSvcDataBase
{
    int32_t result = 0;
};
IMORA_RECORD(SendUploadLogCmdRsp, "CSendUploadLogCmdRsp", imora::kCmdSendUploadLogCmd,
             &SendUploadLogCmdRsp::result);
