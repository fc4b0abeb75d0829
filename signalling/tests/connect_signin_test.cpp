// Signing in through the connection manager against the real back-end
// stand-in on loopback: LBS, connect, login, heartbeat, session services,
// refusal of an unknown account, a second sign-in of the same user, a push
// on command, and silent servers left after the login-packet time-out.
#include "dispatch/TransactMgr.h"
#include "helpers/LoopbackServer.h"
#include "helpers/RawSignallingClient.h"
#include "imora/BusinessManagers.h"
#include "imora/ConnectMgr.h"
#include "imora/PushMgr.h"
#include "task/MainApp.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"
#include "transport/CImoraSvc.h"
#include "transport/PeerSvc.h"

#include <QElapsedTimer>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <mutex>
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
        info.text1 = QString::fromUtf8(backend.MemberToken(uid)).toStdWString();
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
    EXPECT_EQ(second.signIn(20002, backend.MemberToken(20002).toStdString()), 0);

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

// Every connection attempt with the time it was reported.
struct Attempts : IConnectDetail
{
    void OnLbsConnecting(const char* host, uint16_t port) override
    {
        add(std::string("lbs ") + host + ":" + std::to_string(port));
    }
    void OnLbsResult(int32_t code, const char* text) override
    {
        const std::string t(text);
        add("lbs-result " + std::to_string(code) + " " + t.substr(0, t.find(' ')));
    }
    void OnAccConnecting(const char* address, uint16_t port) override
    {
        add(std::string("acc ") + address + ":" + std::to_string(port));
    }
    void OnAccResult(int32_t code, const char* text) override
    {
        add("acc-result " + std::to_string(code) + " " + text);
    }
    void add(const std::string& what)
    {
        std::lock_guard<std::mutex> guard(lock);
        seen.push_back(what);
        atMs.push_back(clock.elapsed());
    }

    QElapsedTimer clock;
    std::mutex lock;
    std::vector<std::string> seen;
    std::vector<qint64> atMs;
};

class SilentServerTest : public SignInTest
{
protected:
    static constexpr int kTimeoutMs = 300;
    void SetUp() override
    {
        // Read when the connection manager is made.
        setenv("TAVLO_SVC_LOGIN_TIMEOUT_MS", std::to_string(kTimeoutMs).c_str(), 1);
        SignInTest::SetUp();
    }
    void TearDown() override
    {
        SignInTest::TearDown();
        unsetenv("TAVLO_SVC_LOGIN_TIMEOUT_MS");
    }
};

// An LBS host and an access server that accept and never answer are each
// left after the login-packet time-out for the next one; the LBS host that
// does answer is a name, looked up off the window thread.
TEST_F(SilentServerTest, SilentLbsAndAccessServersAreLeftAfterTheTimeout)
{
    svctest::LoopbackServer silentLbs;
    svctest::LoopbackServer silentAccess;
    connect->SetLbsHostName(nullptr, L"localhost");
    connect->SetDefultHost("127.0.0.1", "127.0.0.1", silentLbs.port(), silentAccess.port());
    Attempts attempts;
    attempts.clock.start();
    connect->GetConnDetailMgr()->AddObserver(&attempts);

    ASSERT_TRUE(login(20001));
    EXPECT_TRUE(connect->GetConnDetailMgr()->RemoveObserver(&attempts));
    EXPECT_EQ(sink.logins.back().onlineState, 0u);
    EXPECT_EQ(sink.logins.back().loginReply.userId, 20001);

    const std::string standIn = std::to_string(backend.SignallingPort());
    const std::vector<std::string> expected = {
        "lbs 127.0.0.1:" + std::to_string(silentLbs.port()),
        "lbs-result 1 connectlbsfail",
        "lbs localhost:" + standIn,
        "lbs-result 0 acc",
        "acc 127.0.0.1:" + std::to_string(silentAccess.port()),
        "acc-result 1 connectaccfail",
        "acc 127.0.0.1:" + standIn,
        "acc-result 0 success",
    };
    ASSERT_EQ(attempts.seen, expected);
    // Each silent server had its request and was given the whole period.
    EXPECT_GE(attempts.atMs[1] - attempts.atMs[0], kTimeoutMs);
    EXPECT_GE(attempts.atMs[5] - attempts.atMs[4], kTimeoutMs);
    EXPECT_TRUE(silentLbs.waitForPackets(0x100011, 1));
    EXPECT_TRUE(silentAccess.waitForPackets(0x110011, 1));
    EXPECT_EQ(silentLbs.count(0x100011), 1u);
    EXPECT_EQ(silentAccess.count(0x110011), 1u);
    EXPECT_EQ(silentAccess.count(0x110012), 0u);
    EXPECT_TRUE(silentLbs.waitForClientClosed());
    EXPECT_TRUE(silentAccess.waitForClientClosed());
}

} // namespace
