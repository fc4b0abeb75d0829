// The request slots and received replies of the session services and of the
// configuration, contacts, file-transfer, push and statistics managers,
// over a real connection: which command goes out with which context, and
// which context a reply reaches its sink with.
#include "helpers/Bytes.h"
#include "helpers/ManagerFixture.h"
#include "imora/ConfMgr.h"
#include "imora/ConnectMgr.h"
#include "imora/ContactsMgr.h"
#include "imora/FTransMgr.h"
#include "imora/PushMgr.h"
#include "imora/StatisMgr.h"

#include <QDir>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using svctest::ManagerFixture;
using svctest::ServerPacket;

// What one sink call saw.
struct Seen
{
    std::string what;
    uint32_t context;
    std::wstring text;
};

struct Sinks : IConnectSink, IConfSink, IContactsSink, IFTransSink, IPushSink, IStatisSink
{
    std::vector<Seen> seen;
    std::vector<uint8_t> voice;
    std::vector<int64_t> contacts;
    std::vector<std::string> testIps;
    void add(const char* what, const CSvcDataBase* r, std::wstring text = std::wstring())
    {
        seen.push_back(Seen{what, r->context, std::move(text)});
    }
    void OnReqPingTest(const ReqPingTest_S2C* r) override { add("ReqPingTest", r); }
    void OnPingTest(const PingTest_S2C* r) override { add("PingTest", r); }
    void OnAppQANotify(const AppQANotify* r) override { add("AppQANotify", r, r->text); }
    void OnGetOnlineUserNum(const GetOnlineUserNum_S2C* r) override { add("GetOnlineUserNum", r); }
    void OnGetTrailUserID(const GetTrailUserID_S2C* r) override { add("GetTrailUserID", r); }
    void OnGetNetTestCfg(const GetNetTestCfg_S2C* r) override
    {
        add("GetNetTestCfg", r);
        testIps = r->VecTestIP;
    }
    void OnUploadLogNow(const UpLoadLogNow_S2C* r) override { add("UploadLogNow", r, r->text); }
    void OnGetSDKToken(const GetSDKToken_S2C* r) override { add("GetSDKToken", r); }
    void OnGetDateTime(const GetDateTime_S2C* r) override { add("GetDateTime", r); }
    void OnRequestWebLogsNotify(const RequestWebLogs_Notify_S2C* r) override
    {
        add("RequestWebLogsNotify", r, std::wstring(r->text.begin(), r->text.end()));
    }
    void OnSendUploadLogCmd(const SendUploadLogCmdRsp* r) override { add("SendUploadLogCmd", r); }
    void OnSetClientUpgradeInfo(const SetClientUpgradeInfo_S2C* r) override
    {
        add("SetClientUpgradeInfo", r);
    }
    void OnSetAllowClientType(const SetAllowClientType_S2C* r) override { add("SetAllowClientType", r); }
    void OnLogMsgTaskMsgCount(const LogMsgTaskMsgCount_S2C* r) override { add("LogMsgTaskMsgCount", r); }
    void OnGetContactsOnlineState(const ContactsStateInfoList* r) override
    {
        add("Contacts", r);
        for (const auto& item : r->items) {
            contacts.push_back(item.userId);
        }
    }
    void OnFtransPingTest(const ::FtransPingTest* r) override { add("FtransPingTest", r); }
    void OnRealTimeVoice1V1(const ::RealTimeVoice1V1* r) override
    {
        add("Voice", r);
        voice.assign(r->data.begin(), r->data.end());
    }
    void OnPushCommonUserMsgNotify(const PushCommonUserMsgNotify_S2C* r) override { add("Push", r, r->text); }
    void OnGetComplaintOption(const GetComplaintOption_S2C* r) override
    {
        add("ComplaintOption", r, r->options.empty() ? L"" : r->options.back());
    }
    void OnUserPingTestNotify(const UserPingTestNotify_S2C* r) override { add("UserPingTestNotify", r); }
    void OnRequestUserPingTest(const RequestUserPingTest_S2C* r) override { add("RequestUserPingTest", r); }
    void OnUserTextLog(const UserTextLog_S2C* r) override { add("UserTextLog", r); }
};

class RequestsTest : public ManagerFixture
{
protected:
    void SetUp() override
    {
        ManagerFixture::SetUp();
        connect = CTransactSvc::GetConnectMgr();
        conf = CTransactSvc::GetConfMgr();
        contacts = CTransactSvc::GetContactsMgr();
        ftrans = CTransactSvc::GetFTransMgr();
        push = CTransactSvc::GetPushService();
        statis = CTransactSvc::GetStatisMgr();
        ASSERT_TRUE(connect && conf && contacts && ftrans && push && statis);
        connect->AddSink(&sinks);
        conf->AddSink(&sinks);
        contacts->AddSink(&sinks);
        ftrans->AddSink(&sinks);
        push->AddSink(&sinks);
        statis->AddSink(&sinks);
    }

    IConnectMgr* connect = nullptr;
    IConfMgr* conf = nullptr;
    IContactsMgr* contacts = nullptr;
    IFTransMgr* ftrans = nullptr;
    IPushMsgMgr* push = nullptr;
    IStatisMgr* statis = nullptr;
    Sinks sinks;
};

// The address of a temporary, for the length of the call it is passed to.
template <class T> const T* ptr(const T& record)
{
    return &record;
}

template <class T> T WithContext(uint32_t context)
{
    T r;
    r.context = context;
    return r;
}

// Every request slot: its command and the context its header carries.
TEST_F(RequestsTest, RequestSlotsSendTheirCommandWithTheirContextRule)
{
    struct Case
    {
        const char* name;
        std::function<int()> call;
        uint32_t cmdId;
        uint32_t context;
    };
    const std::vector<Case> cases = {
        {"SendUserDotData", [&] { return connect->SendUserDotData(ptr(WithContext<UserDotData_C2S>(1))); },
         0x110017, 1},
        {"ReqPingTest", [&] { return connect->ReqPingTest(ptr(WithContext<ReqPingTest_C2S>(2))); }, 0x110018,
         2},
        {"SendUserDotData2", [&] { return connect->SendUserDotData2(ptr(WithContext<UserDotData2_C2S>(3))); },
         0x11001E, 3},
        {"SetAppQARecipient",
         [&] { return connect->SetAppQARecipient(ptr(WithContext<SetAppQARecipient_C2S>(4))); }, 0x11001C, 4},
        {"ResetAppQARecipient",
         [&] { return connect->ResetAppQARecipient(ptr(WithContext<ResetAppQARecipient_C2S>(5))); }, 0x11001D,
         5},
        {"GetOnlineUserNum",
         [&] { return connect->GetOnlineUserNum(ptr(WithContext<GetOnlineUserNum_C2S>(7))); }, 0x110030, 7},
        {"GetUserDotDataSwitch",
         [&] { return connect->GetUserDotDataSwitch(ptr(WithContext<GetUserDotDataSwitch_C2S>(8))); },
         0x110031, 8},
        {"SetUserDotDataSwitch",
         [&] { return connect->SetUserDotDataSwitch(ptr(WithContext<SetUserDotDataSwitch_C2S>(9))); },
         0x110032, 9},
        {"GetTrailUserID", [&] { return connect->GetTrailUserID(ptr(WithContext<CSvcDataBase>(10))); },
         0x110033, 10},
        {"ForceUserLogout",
         [&] { return connect->ForceUserLogout(ptr(WithContext<ForceUserLogout_C2S>(11))); }, 0x110040, 0},
        {"GetSDKToken", [&] { return connect->GetSDKToken(ptr(WithContext<GetSDKToken_C2S>(7))); }, 0x1F0010,
         0},
        {"ForceUserLeaveRoom",
         [&] { return connect->ForceUserLeaveRoom(ptr(WithContext<ClassKickOff_C2S>(12))); }, 0x13001A, 0},
        {"GetDateTimeInterval", [&] { return connect->GetDateTimeInterval(); }, 0x110102, 0},
        {"GetDateTime", [&] { return connect->GetDateTime(); }, 0x110103, 0},
        {"GetExpireTime", [&] { return connect->GetExpireTime(); }, 0x110105, 0},
        {"QueryYYSDKIDByUIDReq",
         [&] { return connect->QueryYYSDKIDByUIDReq(ptr(WithContext<QueryYYSDKIDByUIDReq_C2S>(13))); },
         0x110110, 0},
        {"QueryUIDByYYSDKIDReq",
         [&] { return connect->QueryUIDByYYSDKIDReq(ptr(WithContext<QueryUIDByYYSDKIDReq_C2S>(14))); },
         0x110112, 0},
        {"SetUIDYYSDKIDMap",
         [&] { return connect->SetUIDYYSDKIDMap(ptr(WithContext<SetUIDYYSDKIDMap_C2S>(15))); }, 0x110113, 0},
        {"RequestWebLogs", [&] { return connect->RequestWebLogs(ptr(WithContext<RequestWebLogs_C2S>(16))); },
         0x110130, 0},
        {"ResponseWebLogs",
         [&] { return connect->ResponseWebLogs(ptr(WithContext<ResponseWebLogs_C2S>(17))); }, 0x110133, 0},
        {"SendUploadLogCmd",
         [&] { return connect->SendUploadLogCmd(ptr(WithContext<SendUploadLogCmd_C2S>(18))); }, 0x110038, 0},
        {"SetClientUpgradeInfo",
         [&] { return conf->SetClientUpgradeInfo(ptr(WithContext<SetClientUpgradeInfo_C2S>(21))); }, 0x050010,
         21},
        {"SetAllowClientType",
         [&] { return conf->SetAllowClientType(ptr(WithContext<SetAllowClientType_C2S>(22))); }, 0x050011,
         22},
        {"LogMsgTaskMsgCount",
         [&] { return conf->LogMsgTaskMsgCount(ptr(WithContext<LogMsgTaskMsgCount_C2S>(23))); }, 0x050020,
         23},
        {"GetContactsOnlineState",
         [&] { return contacts->GetContactsOnlineState(ptr(WithContext<GetContactsOnlineState_C2S>(24))); },
         0x160010, 0},
        {"FtransPingTest", [&] { return ftrans->FtransPingTest(ptr(WithContext<::FtransPingTest>(25))); },
         0x20000A, 25},
        {"ResPushCommUserMsg",
         [&] { return push->ResPushCommUserMsg(ptr(WithContext<PushCommonUserMsgAck_C2S>(26))); }, 0x190057,
         0},
        {"ReqPushCommUserMsg", [&] { return push->ReqPushCommUserMsg(); }, 0x190058, 0},
        {"Satisfaction", [&] { return statis->Satisfaction(ptr(WithContext<Satisfaction_C2S>(31))); },
         0x140001, 31},
        {"GetComplaintOption",
         [&] { return statis->GetComplaintOption(ptr(WithContext<GetComplaintOption_C2S>(32))); }, 0x140005,
         32},
        {"Complaint", [&] { return statis->Complaint(ptr(WithContext<Complaint_C2S>(33))); }, 0x140006, 33},
        {"RequestUserTestPing",
         [&] { return statis->RequestUserTestPing(ptr(WithContext<RequestUserTestPing_C2S>(34))); }, 0x140010,
         34},
        {"UploadUserPingResult",
         [&] { return statis->UploadUserPingResult(ptr(WithContext<UploadUserPingResult_C2S>(35))); },
         0x140012, 35},
        {"UserCommonData", [&] { return statis->UserCommonData(ptr(WithContext<UserCommonData_C2S>(36))); },
         0x14001A, 36},
        {"UserTextLog", [&] { return statis->UserTextLog(ptr(WithContext<UserTextLog_C2S>(37))); }, 0x14001C,
         37},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(), 0) << c.name;
    }
    for (const Case& c : cases) {
        ASSERT_TRUE(server.waitForPackets(c.cmdId, 1)) << c.name;
        const ServerPacket p = server.packets(c.cmdId)[0];
        EXPECT_EQ(p.head.context, c.context) << c.name;
        EXPECT_EQ(p.head.dst_id, 0u) << c.name;
    }
    // The three requests without a body and the push request: header and
    // trailer only.
    for (uint32_t cmd : {0x110102u, 0x110103u, 0x110105u, 0x190058u, 0x110033u}) {
        EXPECT_EQ(server.packets(cmd)[0].bytes.size(), 41u) << std::hex << cmd;
    }
}

// Lists go out with their element count, whatever else the record holds.
TEST_F(RequestsTest, ListsAndFieldOrderOnTheWire)
{
    PushCommonUserMsgAck_C2S ack;
    ack.idCount = 0;
    ack.msgIds = {11, 12, 13};
    push->ResPushCommUserMsg(&ack);
    PushCommonUserMsgAck_C2S ackWire;
    ASSERT_TRUE(Received(0x190057, ackWire));
    EXPECT_EQ(ackWire.msgIds, (std::vector<int64_t>{11, 12, 13}));

    // 256 ids do not fit the 8-bit count: nothing goes out.
    ack.msgIds.assign(256, 1);
    EXPECT_EQ(push->ResPushCommUserMsg(&ack), 0);
    ack.msgIds.clear();
    push->ResPushCommUserMsg(&ack);
    PushCommonUserMsgAck_C2S emptyWire;
    ASSERT_TRUE(Received(0x190057, emptyWire, nullptr, 1));
    EXPECT_TRUE(emptyWire.msgIds.empty());

    RequestWebLogs_C2S web;
    web.userIds = {1, 2, 3};
    web.text = "utf8 \xE4\xB8\xAD";
    connect->RequestWebLogs(&web);
    RequestWebLogs_C2S webWire;
    ASSERT_TRUE(Received(0x110130, webWire));
    EXPECT_EQ(webWire.userIds, web.userIds);
    EXPECT_EQ(webWire.text, web.text);

    RealTimeVoice1V1 voice;
    voice.context = 4;
    voice.targetUserId = 888;
    ftrans->RealTimeVoice1V1(&voice);
    RealTimeVoice1V1 voiceWire;
    SPacketHead head{};
    ASSERT_TRUE(Received(0x200010, voiceWire, &head));
    EXPECT_EQ(head.dst_id, 888u);
    EXPECT_EQ(head.context, 4u);
    EXPECT_TRUE(voiceWire.data.empty());

    SetClientUpgradeInfo_C2S upgrade;
    upgrade.value1 = 5;
    upgrade.text4 = L"last";
    conf->SetClientUpgradeInfo(&upgrade);
    CSetClientUpgradeInfo_C2S upgradeWire;
    upgradeWire.zero = 99;
    ASSERT_TRUE(Received(0x050010, upgradeWire));
    EXPECT_EQ(upgradeWire.zero, 0);
    EXPECT_TRUE(upgradeWire.bytes.empty());
    EXPECT_EQ(upgradeWire.value1, 5);
    EXPECT_EQ(upgradeWire.text4, L"last");
}

// Every reply and notice: the sink it reaches and the context it keeps.
TEST_F(RequestsTest, RepliesReachTheirSinkWithTheirContextRule)
{
    GetNetTestCfg_S2C net;
    net.VecTestIP = {"10.0.0.1", "10.0.0.2"};
    UpLoadLogNow_S2C upload;
    upload.text = L"\u4e0a\u4f20";
    RequestWebLogs_Notify_S2C webNotify;
    webNotify.text = "raw";
    ContactsStateInfoList list;
    for (int64_t uid : {3, 1, 3}) {
        ContactsStateItem item;
        item.userId = uid;
        list.items.push_back(item);
    }
    RealTimeVoice1V1 voice;
    voice.context = 5; // both ways: the record's context is the header's
    voice.data = {1, -2, 3, 0, 127};
    ::FtransPingTest ping;
    ping.context = 5;
    PushCommonUserMsgNotify_S2C notice;
    notice.moreMessages = 1;
    notice.text = L"t";
    GetComplaintOption_S2C options;
    options.options = {L"a", L"\u4e2d\u6587"};
    AppQANotify qa;
    qa.text = L"qa";

    struct Case
    {
        std::function<bool()> send;
        const char* what;
        uint32_t context;
    };
    const std::vector<Case> cases = {
        {[&] { return Push(ReqPingTest_S2C(), 5); }, "ReqPingTest", 5},
        {[&] { return Push(PingTest_S2C(), 5); }, "PingTest", 5},
        {[&] { return Push(qa, 5); }, "AppQANotify", 5},
        {[&] { return Push(GetOnlineUserNum_S2C(), 5); }, "GetOnlineUserNum", 5},
        {[&] { return Push(GetTrailUserID_S2C(), 5); }, "GetTrailUserID", 5},
        {[&] { return Push(net, 5); }, "GetNetTestCfg", 5},
        {[&] { return Push(upload, 5); }, "UploadLogNow", 0},
        {[&] { return Push(GetSDKToken_S2C(), 5); }, "GetSDKToken", 0},
        {[&] { return Push(GetDateTime_S2C(), 5); }, "GetDateTime", 0},
        {[&] { return Push(webNotify, 5); }, "RequestWebLogsNotify", 0},
        {[&] { return Push(SendUploadLogCmdRsp(), 5); }, "SendUploadLogCmd", 0},
        {[&] { return Push(SetClientUpgradeInfo_S2C(), 5); }, "SetClientUpgradeInfo", 5},
        {[&] { return Push(SetAllowClientType_S2C(), 5); }, "SetAllowClientType", 5},
        {[&] { return Push(LogMsgTaskMsgCount_S2C(), 5); }, "LogMsgTaskMsgCount", 5},
        {[&] { return Push(list, 5); }, "Contacts", 5},
        {[&] { return Push(ping, 5); }, "FtransPingTest", 5},
        {[&] { return Push(voice, 5); }, "Voice", 5},
        {[&] { return Push(notice, 5); }, "Push", 5},
        {[&] { return Push(options, 5); }, "ComplaintOption", 5},
        {[&] { return Push(UserPingTestNotify_S2C(), 5); }, "UserPingTestNotify", 0},
        {[&] { return Push(RequestUserPingTest_S2C(), 5); }, "RequestUserPingTest", 0},
        {[&] { return Push(UserTextLog_S2C(), 5); }, "UserTextLog", 0},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.send()) << c.what;
    }
    ASSERT_TRUE(testsupport::WaitFor([&]() { return sinks.seen.size() >= cases.size(); }));
    ASSERT_EQ(sinks.seen.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(sinks.seen[i].what, cases[i].what);
        EXPECT_EQ(sinks.seen[i].context, cases[i].context) << cases[i].what;
    }
    EXPECT_EQ(sinks.testIps, net.VecTestIP);
    EXPECT_EQ(sinks.seen[2].text, L"qa");
    EXPECT_EQ(sinks.seen[6].text, L"\u4e0a\u4f20");
    EXPECT_EQ(sinks.seen[9].text, L"raw");
    EXPECT_EQ(sinks.contacts, (std::vector<int64_t>{3, 1, 3}));
    EXPECT_EQ(sinks.voice, (std::vector<uint8_t>{1, 0xFE, 3, 0, 127}));
    EXPECT_EQ(sinks.seen[17].text, L"t");
    EXPECT_EQ(sinks.seen[18].text, L"\u4e2d\u6587");
}

TEST_F(RequestsTest, SendFileGoesOverTheConnectionAndNotWithout)
{
    const QString path = QDir(testsupport::TempHome()).filePath("upload.bin");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("payload");
    file.close();
    SendFile_C2S request;
    request.path = path.toStdWString();
    EXPECT_EQ(ftrans->SendFile(&request), 0);
    EXPECT_TRUE(server.waitForPackets(0x200001, 1));

    mgr()->connection()->Close(0);
    EXPECT_EQ(ftrans->SendFile(&request), 0);
    EXPECT_EQ(ftrans->FtransPingTest(nullptr), 0);
}

} // namespace
