// Signing in through the connection manager against the real back-end
// stand-in on loopback: LBS, connect, login, heartbeat, session services,
// refusal of an unknown account, a second sign-in of the same user, and a
// push on command.
#include "helpers/RawSignallingClient.h"
#include "imora/BusinessManagers.h"
#include "imora/ConnectMgr.h"
#include "imora/ImoraSvc.h"
#include "imora/MainApp.h"
#include "imora/PeerSvc.h"
#include "imora/PushMgr.h"
#include "imora/TransactMgr.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Sink : IConnectSink, IPushSink
{
    void OnLogin(const CLoginInfoEx* info) override { logins.push_back(*info); }
    void OnLogout() override { ++logouts; }
    void OnlineStateChanged(uint32_t state) override { events.push_back("online " + std::to_string(state)); }
    void OnForceLogout(const ForceLogout_S2C* r) override
    {
        events.push_back("force " + std::to_string(r->reason));
    }
    void OnGetLbsIpList(const ClassGetLbsIpList_S2C* list) override { lbsLists.push_back(*list); }
    void OnGetDateTime(const GetDateTime_S2C* r) override { dateTimes.push_back(*r); }
    void OnGetOnlineUserNum(const GetOnlineUserNum_S2C* r) override { userNums.push_back(*r); }
    void OnPushCommonUserMsgNotify(const PushCommonUserMsgNotify_S2C* r) override { pushes.push_back(*r); }

    std::vector<CLoginInfoEx> logins;
    int logouts = 0;
    std::vector<std::string> events;
    std::vector<ClassGetLbsIpList_S2C> lbsLists;
    std::vector<GetDateTime_S2C> dateTimes;
    std::vector<GetOnlineUserNum_S2C> userNums;
    std::vector<PushCommonUserMsgNotify_S2C> pushes;
};

class SignInTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testsupport::BackendProcess::Options options;
        options.keysFile = QStringLiteral(IMORA_DEFAULT_KEYS);
        options.extraArgs << QStringLiteral("--heartbeat") << QStringLiteral("5,5,15");
        ASSERT_TRUE(backend.Start(options)) << backend.Error().toStdString();
        ASSERT_NE(backend.SignallingPort(), 0);

        // Only the stand-in: no built-in fallbacks, its port as the LBS port.
        setenv("TAVLO_SVC_LBS_FALLBACKS", "", 1);
        setenv("TAVLO_SVC_LBS_PORTS", std::to_string(backend.SignallingPort()).c_str(), 1);
        imora::RegisterBusinessManagers();
        connect = CTransactSvc::GetConnectMgr();
        push = CTransactSvc::GetPushService();
        ASSERT_NE(connect, nullptr);
        ASSERT_NE(push, nullptr);
        connect->AddSink(&sink);
        push->AddSink(&sink);
        connect->SetLbsHostName(nullptr, L"127.0.0.1");
        connect->SetClientVersion(L"1.0.0");
    }
    void TearDown() override
    {
        EXPECT_EQ(CTransactSvc::Uninit(), 0);
        unsetenv("TAVLO_SVC_LBS_FALLBACKS");
        unsetenv("TAVLO_SVC_LBS_PORTS");
        PeerTiming::SetMsPerSecond(1000);
    }

    // Login, retried while the network threads are still starting.
    bool login(uint64_t uid)
    {
        CLoginInfo info;
        info.account = std::to_wstring(uid);
        info.onlineState = 255;
        const size_t before = sink.logins.size();
        int result = -1;
        testsupport::WaitFor([&]() { return (result = connect->Login(&info)) != TReactorTask::kNoReactor; });
        EXPECT_EQ(info.onlineState, 0u); // 255 asked for becomes 0 in the caller's record
        return result == 0 && testsupport::WaitFor([&]() { return sink.logins.size() > before; }, 10000);
    }

    testsupport::BackendProcess backend;
    IConnectMgr* connect = nullptr;
    IPushMsgMgr* push = nullptr;
    Sink sink;
};

TEST_F(SignInTest, SignsInAndUsesTheSessionServices)
{
    ASSERT_TRUE(login(20001));
    const CLoginInfoEx& info = sink.logins.back();
    EXPECT_EQ(info.loginReply.result, 0);
    EXPECT_EQ(info.loginReply.userId, 20001);
    EXPECT_EQ(info.loginReply.text, L"student1");
    EXPECT_EQ(info.onlineState, 0u);
    EXPECT_EQ(info.loginState, 14u);
    EXPECT_EQ(connect->GetOnlineState(), 0);
    EXPECT_EQ(connect->GetExternIp(), 0x7F000001u);
    ASSERT_EQ(sink.lbsLists.size(), 1u);
    ASSERT_EQ(sink.lbsLists[0].servers.size(), 1u);
    EXPECT_EQ(sink.lbsLists[0].servers[0].ports, std::vector<uint16_t>{backend.HttpPort()});
    ASSERT_TRUE(testsupport::WaitFor([&]() { return !sink.events.empty(); }));
    EXPECT_EQ(sink.events[0], "online 0");
    // Every later packet carries the signed-in user as its sender.
    EXPECT_EQ(dynamic_cast<CTransactMgr*>(CTransactSvc::m_pTransactMgr)->ownUserId(), 20001u);

    // The heartbeat figures the stand-in was given reach the connection.
    auto* svc =
        dynamic_cast<CImoraSvc*>(dynamic_cast<CTransactMgr*>(CTransactSvc::m_pTransactMgr)->connection());
    ASSERT_NE(svc, nullptr);
    EXPECT_TRUE(testsupport::WaitFor([&]() {
        TPeerSvc* peer = svc->acquire_peer();
        const bool applied = peer != nullptr && peer->hb_send_interval() == 5 && peer->dead_time() == 15;
        if (peer != nullptr) {
            peer->release();
        }
        return applied;
    }));

    const uint64_t now = static_cast<uint64_t>(std::time(nullptr));
    connect->GetDateTime();
    GetOnlineUserNum_C2S num;
    num.context = 7;
    connect->GetOnlineUserNum(&num);
    ASSERT_TRUE(testsupport::WaitFor([&]() { return !sink.dateTimes.empty() && !sink.userNums.empty(); }));
    EXPECT_NEAR(static_cast<double>(sink.dateTimes[0].nServerTime), static_cast<double>(now), 60.0);
    EXPECT_EQ(sink.dateTimes[0].context, 0u);
    EXPECT_EQ(sink.userNums[0].context, 7u);
    EXPECT_EQ(sink.userNums[0].count, 1);

    // Logout: OnLogout at once, offline reported afterwards.
    EXPECT_EQ(connect->Logout(), 0);
    EXPECT_EQ(sink.logouts, 1);
    EXPECT_EQ(connect->GetOnlineState(), 255);
    EXPECT_TRUE(testsupport::WaitFor([&]() { return sink.events.back() == "online 255"; }));
}

TEST_F(SignInTest, UnknownAccountIsRefusedAndStaysOffline)
{
    ASSERT_TRUE(login(99999));
    const CLoginInfoEx& info = sink.logins.back();
    EXPECT_NE(info.loginReply.result, 0);
    EXPECT_EQ(info.onlineState, 255u);
    EXPECT_EQ(info.loginState, 0u);
    EXPECT_EQ(connect->GetOnlineState(), 255);
    EXPECT_EQ(dynamic_cast<CTransactMgr*>(CTransactSvc::m_pTransactMgr)->ownUserId(), 0u);
}

TEST_F(SignInTest, SecondSignInOfTheSameUserForcesTheFirstOut)
{
    ASSERT_TRUE(login(20002));
    ASSERT_EQ(connect->GetOnlineState(), 0);
    ASSERT_TRUE(testsupport::WaitFor([&]() { return !sink.events.empty(); }));
    sink.events.clear();

    svctest::RawSignallingClient second(backend.SignallingPort());
    ASSERT_TRUE(second.connected());
    EXPECT_EQ(second.signIn(20002), 0);

    ASSERT_TRUE(testsupport::WaitFor([&]() { return sink.events.size() >= 2; }));
    EXPECT_EQ(sink.events, (std::vector<std::string>{"online 255", "force 1"}));
    EXPECT_EQ(connect->GetOnlineState(), 255);
    // The newer session goes on.
    GetOnlineUserNum_C2S num;
    num.context = 3;
    GetOnlineUserNum_S2C count;
    second.send(num);
    SPacketHead head{};
    ASSERT_TRUE(second.expect(0x110030, count, &head));
    EXPECT_EQ(head.context, 3u);
    EXPECT_EQ(count.count, 1);
}

TEST_F(SignInTest, PushOnCommandReachesThePushSink)
{
    ASSERT_TRUE(login(10001));
    const int status = backend.Post(
        "/_backend/signalling/push",
        R"({"uid": 10001, "more": 1, "items": [{"id": 5, "type": 1, "content": "{\"k\": \"\u4e2d\"}"}]})");
    EXPECT_EQ(status, 200);
    ASSERT_TRUE(testsupport::WaitFor([&]() { return !sink.pushes.empty(); }));
    EXPECT_EQ(sink.pushes[0].moreMessages, 1);
    ASSERT_EQ(sink.pushes[0].items.size(), 1u);
    EXPECT_EQ(sink.pushes[0].items[0].msgId, 5);
    EXPECT_EQ(sink.pushes[0].items[0].content, L"{\"k\": \"\u4e2d\"}");

    // Asking for more gets an empty notice.
    push->ReqPushCommUserMsg();
    ASSERT_TRUE(testsupport::WaitFor([&]() { return sink.pushes.size() == 2; }));
    EXPECT_TRUE(sink.pushes[1].items.empty());
    EXPECT_EQ(backend.Post("/_backend/signalling/push", R"({"uid": 424242, "items": []})"), 404);
}

} // namespace
