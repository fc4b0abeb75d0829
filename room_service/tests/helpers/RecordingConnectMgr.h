/*
 * Takes the place of the connection manager in tests: SendUserDotData2 and ForceUserLogout append
 * a copy of the record to a public vector, and the other methods ignore their arguments. The
 * vectors are read directly, so a test has to hold m_lock itself while another thread may still be
 * sending.
 */
#pragma once

#include "imora/ConnectMgr.h"
#include "imora/SessionRecords.h"

#include <mutex>
#include <vector>

// A connection manager that keeps the sign-out and quality records it is
// asked to send; everything else answers 0.
class RecordingConnectMgr final : public IConnectMgr
{
public:
    int AddSink(IConnectSink*) override { return 0; }
    int RemoveSink(IConnectSink*) override { return 0; }
    int SetLbsHostName(const uint8_t*, const wchar_t*) override { return 0; }
    int SetDefultHost(const char*, const char*, uint32_t, uint32_t) override { return 0; }
    int SetClientVersion(const wchar_t*) override { return 0; }
    int Login(CLoginInfo*) override { return 0; }
    int Logout() override { return 0; }
    int GetOnlineState() override { return 0; }
    int ChangeOnlineState(uint32_t) override { return 0; }
    // Keeps nothing, unlike SendUserDotData2, so a record sent this way does not show up in dots.
    int SendUserDotData(const UserDotData_C2S*) override { return 0; }
    int ReqPingTest(const ReqPingTest_C2S*) override { return 0; }
    // The request is dereferenced at once and must not be null. The vector gets its own element,
    // so the caller's object need not outlive the call.
    int SendUserDotData2(const UserDotData2_C2S* request) override
    {
        std::lock_guard<std::mutex> g(m_lock);
        dots.push_back(*request);
        return 0;
    }
    int SetAppQARecipient(const SetAppQARecipient_C2S*) override { return 0; }
    int ResetAppQARecipient(const ResetAppQARecipient_C2S*) override { return 0; }
    int GetOnlineUserNum(const GetOnlineUserNum_C2S*) override { return 0; }
    int GetUserDotDataSwitch(const GetUserDotDataSwitch_C2S*) override { return 0; }
    int SetUserDotDataSwitch(const SetUserDotDataSwitch_C2S*) override { return 0; }
    int GetTrailUserID(const CSvcDataBase*) override { return 0; }
    int ForceUserLogout(const ForceUserLogout_C2S* request) override
    {
        std::lock_guard<std::mutex> g(m_lock);
        logouts.push_back(*request);
        return 0;
    }
    int GetSDKToken(const GetSDKToken_C2S*) override { return 0; }
    int ForceUserLeaveRoom(const ClassKickOff_C2S*) override { return 0; }
    int GetDateTimeInterval() override { return 0; }
    int GetDateTime() override { return 0; }
    int GetExpireTime() override { return 0; }
    int QueryYYSDKIDByUIDReq(const QueryYYSDKIDByUIDReq_C2S*) override { return 0; }
    int QueryUIDByYYSDKIDReq(const QueryUIDByYYSDKIDReq_C2S*) override { return 0; }
    int SetUIDYYSDKIDMap(const SetUIDYYSDKIDMap_C2S*) override { return 0; }
    int RequestWebLogs(const RequestWebLogs_C2S*) override { return 0; }
    int ResponseWebLogs(const ResponseWebLogs_C2S*) override { return 0; }
    int SendUploadLogCmd(const SendUploadLogCmd_C2S*) override { return 0; }
    uint32_t GetExternIp() override { return 0; }
    // Null, so code under test gets no detail manager from this fake.
    IConnDetailMgr* GetConnDetailMgr() override { return nullptr; }
    int SetLbsSettings(const char*, const char*) override { return 0; }

    std::mutex m_lock;
    // Nothing here empties the vector, so its size counts the records over the whole life of the
    // object.
    std::vector<UserDotData2_C2S> dots;
    // Kept apart from dots, so the order between a sign-out and a quality record cannot be read
    // back.
    std::vector<ForceUserLogout_C2S> logouts;
};
