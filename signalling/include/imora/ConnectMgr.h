#pragma once

// The connection manager's faces: IConnectMgr (sign-in, online state and the
// session's service requests), IConnectSink (its callbacks), IConnDetailMgr
// and IConnectDetail (observers of every connection attempt).
//
// Threads: every IConnectSink callback runs on the thread that initialised
// the library (its hidden window's thread), except OnLogout, which runs on
// the thread that calls Logout. The sign-in itself runs on that window
// thread too; requests may be made from any thread.

#include "imora/ConnectRecords.h"
#include "imora/ImoraExport.h"
#include "imora/SessionRecords.h"

#include <cstdint>

class IMORA_API IConnectSink
{
public:
    virtual ~IConnectSink() = default;
    virtual void OnClientUpgradeInfo(const ClientUpgradeInfo_C2S*) {}
    virtual void OnLogin(const CLoginInfoEx*) {}
    virtual void OnLogout() {}
    virtual void OnForceLogout(const ForceLogout_S2C*) {}
    virtual void OnlineStateChanged(uint32_t /*onlineState*/) {}
    virtual void OnReqPingTest(const ReqPingTest_S2C*) {}
    virtual void OnPingTest(const PingTest_S2C*) {}
    virtual void OnAppQANotify(const AppQANotify*) {}
    virtual void OnSetAppQARecipient(const SetAppQARecipient_S2C*) {}
    virtual void OnResetAppQARecipient(const ResetAppQARecipient_S2C*) {}
    virtual void OnGetOnlineUserNum(const GetOnlineUserNum_S2C*) {}
    virtual void OnGetUserDotDataSwitch(const GetUserDotDataSwitch_S2C*) {}
    virtual void OnSetUserDotDataSwitch(const SetUserDotDataSwitch_S2C*) {}
    virtual void OnGetTrailUserID(const GetTrailUserID_S2C*) {}
    virtual void OnGetNetTestCfg(const GetNetTestCfg_S2C*) {}
    virtual void OnUploadLogNow(const UpLoadLogNow_S2C*) {}
    virtual void OnGetSDKToken(const GetSDKToken_S2C*) {}
    virtual void OnGetDateTimeInterval(const GetDateTimeInterval_S2C*) {}
    virtual void OnGetDateTime(const GetDateTime_S2C*) {}
    virtual void OnGetExpireTime(const GetExpireTime_S2C*) {}
    virtual void OnQueryYYSDKIDByUIDRsp(const QueryYYSDKIDByUIDRsp_S2C*) {}
    virtual void OnQueryUIDByYYSDKIDRsp(const QueryUIDByYYSDKIDRsp_S2C*) {}
    virtual void OnGetLbsIpList(const ClassGetLbsIpList_S2C*) {}
    virtual void OnRequestWebLogs(const RequestWebLogs_S2C*) {}
    virtual void OnRequestWebLogsNotify(const RequestWebLogs_Notify_S2C*) {}
    virtual void OnResponseWebLogs(const ResponseWebLogs_S2C*) {}
    virtual void OnResponseWebLogsNotify(const ResponseWebLogs_Notify_S2C*) {}
    virtual void OnSendUploadLogCmd(const SendUploadLogCmdRsp*) {}
};

// Observer of the connection attempts. Called with the observer lock held:
// an observer must not add or remove observers from inside a call. The
// texts live only for the call.
class IMORA_API IConnectDetail
{
public:
    virtual ~IConnectDetail() = default;
    virtual void OnLbsConnecting(const char* /*host*/, uint16_t /*port*/) {}
    // 0 with the received server list, 1 "connectlbsfail", 3 "connectlbsbreak".
    virtual void OnLbsResult(int32_t /*code*/, const char* /*text*/) {}
    virtual void OnAccConnecting(const char* /*dottedAddress*/, uint16_t /*port*/) {}
    // 0 "success", 1 "connectaccfail", 3 "connectaccbreak".
    virtual void OnAccResult(int32_t /*code*/, const char* /*text*/) {}
};

class IMORA_API IConnDetailMgr
{
public:
    virtual ~IConnDetailMgr() = default;
    virtual bool AddObserver(IConnectDetail* observer) = 0;
    // True when the observer was registered.
    virtual bool RemoveObserver(IConnectDetail* observer) = 0;
};

class IMORA_API IConnectMgr
{
public:
    // Owned by the library; callers never delete it.
    virtual ~IConnectMgr() = default;
    virtual int AddSink(IConnectSink* sink) = 0;
    virtual int RemoveSink(IConnectSink* sink) = 0;
    // abroad != 0 picks the first built-in LBS host when the name is empty.
    virtual int SetLbsHostName(const uint8_t* abroad, const wchar_t* hostName) = 0;
    virtual int SetDefultHost(const char* lbsHost, const char* accessHost, uint32_t lbsPort,
                              uint32_t accessPort) = 0;
    virtual int SetClientVersion(const wchar_t* version) = 0;
    // Starts the sign-in and returns 0 (-1001 while the network threads are
    // not running); the outcome arrives as OnLogin.
    virtual int Login(CLoginInfo* info) = 0;
    virtual int Logout() = 0;
    // The online state while signed in, else 255.
    virtual int GetOnlineState() = 0;
    virtual int ChangeOnlineState(uint32_t state) = 0;
    virtual int SendUserDotData(const UserDotData_C2S* request) = 0;
    virtual int ReqPingTest(const ReqPingTest_C2S* request) = 0;
    virtual int SendUserDotData2(const UserDotData2_C2S* request) = 0;
    virtual int SetAppQARecipient(const SetAppQARecipient_C2S* request) = 0;
    virtual int ResetAppQARecipient(const ResetAppQARecipient_C2S* request) = 0;
    virtual int GetOnlineUserNum(const GetOnlineUserNum_C2S* request) = 0;
    virtual int GetUserDotDataSwitch(const GetUserDotDataSwitch_C2S* request) = 0;
    virtual int SetUserDotDataSwitch(const SetUserDotDataSwitch_C2S* request) = 0;
    virtual int GetTrailUserID(const CSvcDataBase* request) = 0;
    virtual int ForceUserLogout(const ForceUserLogout_C2S* request) = 0;
    virtual int GetSDKToken(const GetSDKToken_C2S* request) = 0;
    virtual int ForceUserLeaveRoom(const ClassKickOff_C2S* request) = 0;
    virtual int GetDateTimeInterval() = 0;
    virtual int GetDateTime() = 0;
    virtual int GetExpireTime() = 0;
    virtual int QueryYYSDKIDByUIDReq(const QueryYYSDKIDByUIDReq_C2S* request) = 0;
    virtual int QueryUIDByYYSDKIDReq(const QueryUIDByYYSDKIDReq_C2S* request) = 0;
    virtual int SetUIDYYSDKIDMap(const SetUIDYYSDKIDMap_C2S* request) = 0;
    virtual int RequestWebLogs(const RequestWebLogs_C2S* request) = 0;
    virtual int ResponseWebLogs(const ResponseWebLogs_C2S* request) = 0;
    virtual int SendUploadLogCmd(const SendUploadLogCmd_C2S* request) = 0;
    // The client's address from the last connect reply; 0 before any.
    virtual uint32_t GetExternIp() = 0;
    virtual IConnDetailMgr* GetConnDetailMgr() = 0;
    // Deployment settings, used from the next Login on: the ports every LBS
    // host is tried on and the fallback LBS hosts, as comma lists (null
    // keeps the current value; an empty fallback list means none; a port
    // list that does not parse is refused and logged). Each item set by the
    // environment (a test's override) stays. Returns 0.
    virtual int SetLbsSettings(const char* lbsPorts, const char* fallbackHosts) = 0;
};
