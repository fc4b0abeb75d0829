// The sign-in state machine against a scripted transport and a hand-driven
// clock: LBS order, access order, silence, exhaustion, refusals, replies
// that do not decode, forced logout, and replies racing time-outs.
#include "../managers/ConnectFlow.h"
#include "codec/BodyCodec.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using imora::ConnectFlow;
using imora::ConnectSettings;

constexpr uint32_t kLbsReq = 0x100011;
constexpr uint32_t kConnectReq = 0x110011;
constexpr uint32_t kLoginReq = 0x110012;
constexpr uint32_t kLoginComplete = 0x110015;
constexpr uint32_t kOnlineReq = 0x110016;

uint32_t Ip(const char* dotted)
{
    uint32_t a = 0;
    EXPECT_TRUE(ConnectFlow::ParseDotted(dotted, a)) << dotted;
    return a;
}

// The transport, clock and surroundings of the flow, all scripted.
class FakePort : public imora::IConnectPort
{
public:
    ConnectFlow* flow = nullptr;

    // Connections.
    std::set<uint32_t> refusing;    // addresses whose connect fails at once
    std::vector<std::string> opens; // "a.b.c.d:port"
    int closesQuiet = 0;
    int closesNotifying = 0;
    bool open = false;

    // Lookups answered by pump().
    std::map<std::string, uint32_t> names;
    std::vector<std::pair<std::string, uint64_t>> lookups;

    // Clock.
    int64_t nowMs = 0;
    bool timerArmed = false;
    int64_t deadlineMs = 0;
    uint64_t timerTicket = 0;

    // What went out and what the sinks would see.
    std::vector<std::pair<uint32_t, std::string>> sent; // cmd id, body bytes
    std::vector<std::string> posts;
    std::vector<std::string> observed;
    std::vector<int> hooks;
    uint64_t userId = 12345;
    std::vector<std::string> proxies;
    std::vector<ClassGetLbsIpList_S2C> lbsLists;
    std::vector<ClientUpgradeInfo_C2S> upgrades;
    int32_t forcedReason = -1;

    int OpenConnection(uint32_t address, uint16_t port) override
    {
        opens.push_back(ConnectFlow::Dotted(address) + ":" + std::to_string(port));
        if (refusing.count(address) != 0) {
            flow->OnSocketEvent(1);
            return -1;
        }
        open = true;
        return 0;
    }
    void CloseConnection(bool notify) override
    {
        (notify ? closesNotifying : closesQuiet)++;
        const bool wasOpen = open;
        open = false;
        if (notify && wasOpen) {
            flow->OnSocketEvent(4);
        }
    }
    void SetProxy(const std::string& user, const std::string& password, uint32_t address,
                  uint16_t port) override
    {
        proxies.push_back(user + "/" + password + "@" + ConnectFlow::Dotted(address) + ":" +
                          std::to_string(port));
    }
    void Send(SPacketBodyBase& body) override
    {
        std::string bytes;
        EXPECT_TRUE(imora::PackToBytes(body.layout(), body.get_body(), bytes));
        sent.emplace_back(body.get_cmd_id(), bytes);
    }
    void Resolve(const std::string& host, uint64_t ticket) override { lookups.emplace_back(host, ticket); }
    void StartTimer(int ms, uint64_t ticket) override
    {
        timerArmed = true;
        deadlineMs = nowMs + ms;
        timerTicket = ticket;
    }
    void StopTimer() override { timerArmed = false; }
    void SetUserId(uint64_t id) override { userId = id; }
    void PostLogin() override
    {
        posts.push_back("login " + std::to_string(flow->onlineState()) + "/" + std::to_string(flow->state()));
    }
    void PostOnlineState() override { posts.push_back("online " + std::to_string(flow->onlineState())); }
    void PostForceLogout(std::unique_ptr<ForceLogout_S2C> record) override
    {
        forcedReason = record->reason;
        posts.push_back("force " + std::to_string(record->reason));
    }
    void CallRoutineHook(int hook, uint32_t) override { hooks.push_back(hook); }
    void ReportLbsIpList(const ClassGetLbsIpList_S2C& list) override { lbsLists.push_back(list); }
    void ReportUpgradeInfo(const ClientUpgradeInfo_C2S& info) override { upgrades.push_back(info); }
    void NotifyLbsConnecting(const std::string& host, uint16_t port) override
    {
        observed.push_back("lbs " + host + ":" + std::to_string(port));
    }
    void NotifyLbsResult(int32_t code, const std::string& text) override
    {
        observed.push_back("lbs-result " + std::to_string(code) + " " + text.substr(0, text.find(' ')));
    }
    void NotifyAccConnecting(const std::string& dotted, uint16_t port) override
    {
        observed.push_back("acc " + dotted + ":" + std::to_string(port));
    }
    void NotifyAccResult(int32_t code, const std::string& text) override
    {
        observed.push_back("acc-result " + std::to_string(code) + " " + text);
    }
    std::string HardwareAddress() override { return "00-1A-2B-3C-4D-5E"; }

    // Answers the look-ups asked so far.
    void pump()
    {
        auto pending = lookups;
        lookups.clear();
        for (const auto& l : pending) {
            auto it = names.find(l.first);
            flow->OnResolved(l.second, it != names.end(), it != names.end() ? it->second : 0);
        }
    }
    void advance(int64_t ms)
    {
        nowMs += ms;
        if (timerArmed && deadlineMs <= nowMs) {
            timerArmed = false;
            flow->OnTimer(timerTicket);
        }
    }
    std::vector<uint32_t> sentIds() const
    {
        std::vector<uint32_t> ids;
        for (const auto& s : sent) {
            ids.push_back(s.first);
        }
        return ids;
    }
};

ConnectSettings TestSettings()
{
    ConnectSettings s;
    s.lbsHostFirst = "10.1.0.1";
    s.lbsHostSecond = "10.1.0.2";
    s.fallbackLbsHosts = {"10.2.0.1", "10.2.0.2", "10.2.0.3", "fallback.lbs"};
    s.lbsPorts = {6000, 80};
    s.loginPacketTimeoutMs = 10000;
    return s;
}

CLbsConnect_S2C_V2 LbsReply(std::vector<std::pair<const char*, std::vector<uint16_t>>> servers)
{
    CLbsConnect_S2C_V2 reply;
    for (auto& s : servers) {
        ServerAddr a;
        a.address = Ip(s.first);
        a.ports = s.second;
        reply.servers.push_back(a);
    }
    reply.serverCount = static_cast<int32_t>(reply.servers.size());
    HttpServerAddr http;
    http.scheme = 1;
    http.address = Ip("10.9.0.1");
    http.ports = {443, 8443};
    http.portCount = 2;
    reply.httpServers.push_back(http);
    reply.httpCount = 1;
    return reply;
}

Login_S2C LoginReply(int32_t result, uint8_t online, int64_t uid)
{
    Login_S2C reply;
    reply.result = result;
    reply.onlineState = online;
    reply.userId = uid;
    reply.text = L"ok";
    return reply;
}

class ConnectFlowTest : public ::testing::Test
{
protected:
    explicit ConnectFlowTest(ConnectSettings settings = TestSettings()) : flow(port, settings)
    {
        port.flow = &flow;
        flow.SetLbsHostName(true, nullptr);
        info.account = L"20001";
        info.text1 = L"member-token";
        info.onlineState = 255;
    }

    // Runs a login through the LBS and the connect reply up to the login
    // request; the access server is 10.5.0.1:7000.
    void signInUntilLoginRequest()
    {
        flow.Login(info);
        flow.OnSocketEvent(2);
        CLbsConnect_S2C_V2 reply = LbsReply({{"10.5.0.1", {7000}}});
        flow.OnLbsReply(&reply);
        flow.OnSocketEvent(2);
        CConnect_S2C connect;
        connect.externalIp = Ip("198.18.0.7");
        flow.OnConnectReply(&connect);
        ASSERT_EQ(flow.state(), imora::kConnLoginWaiting);
    }
    void signIn()
    {
        signInUntilLoginRequest();
        Login_S2C reply = LoginReply(0, 3, 20001);
        flow.OnLoginReply(&reply);
        ASSERT_EQ(flow.state(), imora::kConnLoggedIn);
    }

    FakePort port;
    ConnectFlow flow;
    CLoginInfo info;
};

TEST_F(ConnectFlowTest, LbsHostsInOrderThenLoginFailsWithExhaustedState)
{
    for (const char* a : {"10.1.0.1", "10.2.0.1", "10.2.0.2", "10.2.0.3", "10.7.0.9"}) {
        port.refusing.insert(Ip(a));
    }
    port.names["fallback.lbs"] = Ip("10.7.0.9");
    EXPECT_EQ(flow.Login(info), -1); // the first attempt's own result: refused
    // Each name is looked up before its attempt; answer them as they come.
    while (!port.lookups.empty()) {
        port.pump();
    }
    const std::vector<std::string> expected = {
        "10.1.0.1:6000", "10.2.0.1:6000", "10.2.0.2:6000", "10.2.0.3:6000", "10.7.0.9:6000",
        "10.1.0.1:80",   "10.2.0.1:80",   "10.2.0.2:80",   "10.2.0.3:80",   "10.7.0.9:80",
    };
    EXPECT_EQ(port.opens, expected);
    EXPECT_EQ(flow.state(), imora::kConnLbsExhausted);
    EXPECT_EQ(flow.onlineState(), imora::kOffline);
    ASSERT_FALSE(port.posts.empty());
    EXPECT_EQ(port.posts.back(), "login 255/3");
    EXPECT_EQ(port.observed.front(), "lbs 10.1.0.1:6000");
    EXPECT_EQ(port.observed[1], "lbs-result 1 connectlbsfail");
}

TEST_F(ConnectFlowTest, DefaultLbsHostGoesFirstUnlessItIsTheHostNameInOtherCase)
{
    struct Case
    {
        const char* defaultHost;
        uint32_t port;
        size_t entries;
        std::string first;
    };
    const Case cases[] = {
        {"", 0, 10, "10.1.0.1:6000"},
        {"lbs.example", 0, 10, "10.1.0.1:6000"}, // no port: not added
        {"10.3.0.1", 7100, 11, "10.3.0.1:7100"},
        {"LBS.Example", 7100, 10, "lbs.example:6000"}, // the host name itself
    };
    for (const Case& c : cases) {
        FakePort p;
        ConnectFlow f(p, TestSettings());
        p.flow = &f;
        const std::wstring name = L"lbs.example";
        f.SetLbsHostName(false, c.first.rfind("lbs.example", 0) == 0 ? &name : nullptr);
        f.SetDefaultHost(c.defaultHost, "", c.port, 0);
        p.open = false;
        CLoginInfo i;
        f.Login(i);
        // The first attempt is running; the rest waits in the list.
        EXPECT_EQ(f.lbsHosts().size() + 1, c.entries) << c.defaultHost;
        const std::string firstSeen = p.observed.empty() ? "" : p.observed.front().substr(4);
        EXPECT_EQ(firstSeen, c.first) << c.defaultHost;
    }
}

// The caller's configuration gives the LBS ports and fallbacks; an item the
// environment set stays, and a port list that does not parse changes nothing.
TEST_F(ConnectFlowTest, ConfiguredPortsAndFallbacksBuildTheLbsList)
{
    struct Case
    {
        const char* ports;
        const char* fallbacks;
        bool envPorts;
        bool envFallbacks;
        std::vector<std::string> order;
    };
    const Case cases[] = {
        {"7001, 7002", "", false, false, {"10.1.0.1:7001", "10.1.0.1:7002"}},
        {"7001",
         " 10.2.0.9 ,,fallback.lbs ",
         false,
         false,
         {"10.1.0.1:7001", "10.2.0.9:7001", "fallback.lbs:7001"}},
        {"7001,x80", "", false, false, {"10.1.0.1:6000", "10.1.0.1:80"}}, // refused list
        {"", "", false, false, {"10.1.0.1:6000", "10.1.0.1:80"}},
        {nullptr, nullptr, false, false, {"10.1.0.1:6000", "10.2.0.1:6000", "10.1.0.1:80", "10.2.0.1:80"}},
        {"7001", "", true, true, {"10.1.0.1:6000", "10.2.0.1:6000", "10.1.0.1:80", "10.2.0.1:80"}},
        {"7001", "", true, false, {"10.1.0.1:6000", "10.1.0.1:80"}},
    };
    for (const Case& c : cases) {
        ConnectSettings settings = TestSettings();
        settings.fallbackLbsHosts = {"10.2.0.1"};
        settings.portsFixed = c.envPorts;
        settings.fallbacksFixed = c.envFallbacks;
        FakePort p;
        ConnectFlow f(p, settings);
        p.flow = &f;
        f.SetLbsHostName(true, nullptr);
        f.SetLbsSettings(c.ports, c.fallbacks);
        p.open = false;
        CLoginInfo i;
        f.Login(i);
        std::vector<std::string> order;
        for (const std::string& seen : p.observed) {
            order.push_back(seen.substr(4));
        }
        for (const imora::Endpoint& e : f.lbsHosts()) {
            order.push_back(e.host + ":" + std::to_string(e.port));
        }
        EXPECT_EQ(order, c.order) << (c.ports ? c.ports : "null") << " / "
                                  << (c.fallbacks ? c.fallbacks : "null");
    }
}

TEST_F(ConnectFlowTest, AccessServersRoundRobinAfterTheDefaultAccessHost)
{
    EXPECT_EQ(ConnectFlow::RoundRobin({}).size(), 0u);
    struct Case
    {
        std::vector<std::pair<const char*, std::vector<uint16_t>>> servers;
        std::vector<std::string> order;
    };
    const Case cases[] = {
        {{{"10.5.0.1", {1, 2}}, {"10.5.0.2", {3}}}, {"10.5.0.1:1", "10.5.0.2:3", "10.5.0.1:2"}},
        {{{"10.5.0.1", {1}}, {"10.5.0.2", {2, 3}}, {"10.5.0.3", {4, 5}}},
         {"10.5.0.1:1", "10.5.0.2:2", "10.5.0.3:4", "10.5.0.2:3", "10.5.0.3:5"}},
        {{{"10.5.0.1", {}}, {"10.5.0.2", {9}}}, {"10.5.0.2:9"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> order;
        for (const auto& e : ConnectFlow::RoundRobin(LbsReply(c.servers).servers)) {
            order.push_back(ConnectFlow::Dotted(e.address) + ":" + std::to_string(e.port));
        }
        EXPECT_EQ(order, c.order);
    }

    // Through the flow: the default access host first, every refusal moves
    // on, and the exhausted list goes back to the next LBS host.
    flow.SetDefaultHost("", "10.4.0.1", 0, 7001);
    for (const char* a : {"10.4.0.1", "10.5.0.1", "10.5.0.2"}) {
        port.refusing.insert(Ip(a));
    }
    flow.Login(info);
    flow.OnSocketEvent(2);
    EXPECT_EQ(port.sentIds(), std::vector<uint32_t>{kLbsReq});
    CLbsConnect_S2C_V2 reply = LbsReply({{"10.5.0.1", {1, 2}}, {"10.5.0.2", {3}}});
    flow.OnLbsReply(&reply);
    const std::vector<std::string> expected = {"10.1.0.1:6000", "10.4.0.1:7001", "10.5.0.1:1",
                                               "10.5.0.2:3",    "10.5.0.1:2",    "10.2.0.1:6000"};
    EXPECT_EQ(port.opens, expected);
    EXPECT_EQ(flow.state(), imora::kConnLbsConnecting);
    ASSERT_EQ(port.lbsLists.size(), 1u);
    EXPECT_EQ(port.lbsLists[0].httpCount, 1);
    EXPECT_EQ(port.lbsLists[0].servers[0].ports, (std::vector<uint16_t>{443, 8443}));
}

TEST_F(ConnectFlowTest, TenSecondsOfSilenceMoveToTheNextHost)
{
    flow.Login(info);
    flow.OnSocketEvent(2);
    ASSERT_EQ(flow.state(), imora::kConnLbsWaiting);
    port.advance(9999);
    EXPECT_EQ(port.opens.size(), 1u);
    port.advance(1);
    // The silent LBS host is dropped quietly and the next one tried.
    ASSERT_EQ(port.opens.size(), 2u);
    EXPECT_EQ(port.opens[1], "10.2.0.1:6000");
    EXPECT_EQ(flow.state(), imora::kConnLbsConnecting);

    // A silent access server, before and after the connect reply.
    flow.OnSocketEvent(2);
    CLbsConnect_S2C_V2 reply = LbsReply({{"10.5.0.1", {7000, 7001, 7002}}});
    flow.OnLbsReply(&reply);
    flow.OnSocketEvent(2);
    ASSERT_EQ(flow.state(), imora::kConnConnectWaiting);
    port.advance(10000);
    EXPECT_EQ(port.opens.back(), "10.5.0.1:7001");
    flow.OnSocketEvent(2);
    CConnect_S2C connect;
    flow.OnConnectReply(&connect);
    ASSERT_EQ(flow.state(), imora::kConnLoginWaiting);
    port.advance(10000);
    EXPECT_EQ(port.opens.back(), "10.5.0.1:7002");
    EXPECT_EQ(flow.state(), imora::kConnAccConnecting);
}

TEST_F(ConnectFlowTest, SuccessfulLoginSendsTheRequestsAndSignsIn)
{
    signInUntilLoginRequest();
    EXPECT_EQ(port.sentIds(), (std::vector<uint32_t>{kLbsReq, kConnectReq, kLoginReq}));
    CConnect_C2S connect;
    ASSERT_TRUE(imora::UnpackFromBytes(port.sent[1].second.data(), port.sent[1].second.size(), connect));
    EXPECT_EQ(connect.version, 1);
    EXPECT_EQ(connect.hardwareAddress, "00-1A-2B-3C-4D-5E");
    EXPECT_EQ(connect.osFlag, 1);
    CLogin_C2S login;
    ASSERT_TRUE(imora::UnpackFromBytes(port.sent[2].second.data(), port.sent[2].second.size(), login));
    EXPECT_EQ(login.account, L"20001");
    EXPECT_EQ(login.onlineState, 0);       // 255 asked for becomes 0
    EXPECT_EQ(login.text, "member-token"); // the member's proof
    EXPECT_EQ(port.userId, 0u);
    EXPECT_EQ(flow.externalIp(), Ip("198.18.0.7"));
    EXPECT_EQ(port.hooks, std::vector<int>{1});

    Login_S2C reply = LoginReply(0, 3, 20001);
    flow.OnLoginReply(&reply);
    EXPECT_EQ(flow.state(), imora::kConnLoggedIn);
    EXPECT_EQ(flow.GetOnlineState(), 3);
    EXPECT_EQ(port.userId, 20001u);
    EXPECT_EQ(port.posts, (std::vector<std::string>{"login 0/14", "online 3"}));
    EXPECT_EQ(port.sentIds().back(), kLoginComplete);
    EXPECT_EQ(port.hooks, (std::vector<int>{1, 5, 2, 3}));
    EXPECT_FALSE(port.timerArmed);
    const CLoginInfoEx ex = flow.LoginInfoEx();
    EXPECT_EQ(ex.loginReply.userId, 20001);
    EXPECT_EQ(ex.loginReply.text, L"ok");
    EXPECT_EQ(ex.loginInfo.account, L"20001");
}

// A refused login is offline, whatever its state byte says, and the sender
// id stays 0.
TEST_F(ConnectFlowTest, RefusedLoginIsNeverSignedIn)
{
    signInUntilLoginRequest();
    const size_t sentBefore = port.sent.size();
    Login_S2C reply = LoginReply(1, 0, 0);
    flow.OnLoginReply(&reply);
    EXPECT_EQ(flow.state(), imora::kConnIdle);
    EXPECT_EQ(flow.onlineState(), imora::kOffline);
    EXPECT_EQ(flow.GetOnlineState(), 255);
    EXPECT_EQ(port.posts, (std::vector<std::string>{"login 255/0", "online 255"}));
    EXPECT_EQ(port.closesNotifying, 1);
    EXPECT_FALSE(port.open);
    EXPECT_EQ(port.userId, 0u);
    EXPECT_EQ(port.sent.size(), sentBefore); // no login-complete
    EXPECT_EQ(flow.LoginInfoEx().loginReply.result, 1);
}

// A reply that does not decode ends its attempt at once.
TEST_F(ConnectFlowTest, UndecodableRepliesMoveOnAtOnce)
{
    flow.Login(info);
    flow.OnSocketEvent(2);
    flow.OnLbsReply(nullptr);
    EXPECT_EQ(port.opens.back(), "10.2.0.1:6000");
    EXPECT_EQ(flow.state(), imora::kConnLbsConnecting);
    EXPECT_FALSE(port.timerArmed);

    flow.OnSocketEvent(2);
    CLbsConnect_S2C_V2 lbs = LbsReply({{"10.5.0.1", {7000, 7001, 7002}}});
    flow.OnLbsReply(&lbs);
    flow.OnSocketEvent(2);
    flow.OnConnectReply(nullptr);
    EXPECT_EQ(port.opens.back(), "10.5.0.1:7001");
    EXPECT_EQ(flow.state(), imora::kConnAccConnecting);

    flow.OnSocketEvent(2);
    CConnect_S2C connect;
    flow.OnConnectReply(&connect);
    flow.OnLoginReply(nullptr);
    EXPECT_EQ(port.opens.back(), "10.5.0.1:7002");
    EXPECT_EQ(flow.GetOnlineState(), 255);
    EXPECT_TRUE(port.posts.empty());
}

TEST_F(ConnectFlowTest, EmptyAccessListAndBrokenLbsConnectionGoToTheNextLbsHost)
{
    flow.Login(info);
    flow.OnSocketEvent(2);
    CLbsConnect_S2C_V2 empty = LbsReply({});
    flow.OnLbsReply(&empty);
    EXPECT_EQ(port.opens.back(), "10.2.0.1:6000");
    flow.OnSocketEvent(3);
    EXPECT_EQ(port.opens.back(), "10.2.0.2:6000");
    EXPECT_NE(std::find(port.observed.begin(), port.observed.end(), "lbs-result 3 connectlbsbreak"),
              port.observed.end());
}

// A time-out and a reply race: whichever the flow sees first wins, and the
// other changes nothing.
TEST_F(ConnectFlowTest, ReplyAfterItsTimeOutOpensNoSecondConnection)
{
    signInUntilLoginRequest();
    const uint64_t generation = flow.generation();
    port.advance(10000);
    EXPECT_NE(flow.generation(), generation); // what the old connection sends is stale now
    const size_t opens = port.opens.size();
    Login_S2C late = LoginReply(0, 0, 20001);
    flow.OnLoginReply(&late);
    EXPECT_EQ(port.opens.size(), opens);
    EXPECT_EQ(flow.state(), imora::kConnLbsConnecting);
    EXPECT_EQ(flow.GetOnlineState(), 255);

    // The other order: the reply stops the timer, so no time-out follows.
    FakePort p2;
    ConnectFlow f2(p2, TestSettings());
    p2.flow = &f2;
    f2.SetLbsHostName(true, nullptr);
    f2.Login(info);
    f2.OnSocketEvent(2);
    p2.advance(9000);
    CLbsConnect_S2C_V2 reply = LbsReply({{"10.5.0.1", {7000}}});
    f2.OnLbsReply(&reply);
    const size_t before = p2.opens.size();
    p2.advance(5000);
    EXPECT_EQ(p2.opens.size(), before);
    f2.OnTimer(p2.timerTicket); // a stale expiry
    EXPECT_EQ(p2.opens.size(), before);
}

TEST_F(ConnectFlowTest, ForcedLogoutReportsOfflineBeforeTheForcedLogout)
{
    signIn();
    port.posts.clear();
    ForceLogout_S2C notice;
    notice.reason = 1;
    notice.context = 9;
    flow.OnForceLogout(notice);
    EXPECT_EQ(port.posts, (std::vector<std::string>{"online 255", "force 1"}));
    EXPECT_EQ(flow.state(), imora::kConnIdle);
    EXPECT_EQ(flow.GetOnlineState(), 255);
}

TEST_F(ConnectFlowTest, LogoutAndBreaksOfASignedInSession)
{
    signIn();
    port.posts.clear();
    // A break keeps state 14 and reports offline; no reconnect.
    const size_t opens = port.opens.size();
    flow.OnSocketEvent(3);
    EXPECT_EQ(flow.state(), imora::kConnLoggedIn);
    EXPECT_EQ(flow.GetOnlineState(), 255);
    EXPECT_EQ(port.opens.size(), opens);
    EXPECT_EQ(port.posts, std::vector<std::string>{"online 255"});

    signIn();
    port.posts.clear();
    port.hooks.clear();
    flow.Logout();
    EXPECT_EQ(port.posts, std::vector<std::string>{"online 255"});
    EXPECT_EQ(port.hooks, (std::vector<int>{4, 5}));
    EXPECT_EQ(flow.state(), imora::kConnIdle);

    // Idle: nothing to report.
    port.posts.clear();
    flow.Logout();
    EXPECT_TRUE(port.posts.empty());
}

TEST_F(ConnectFlowTest, OnlineStateChangesAndNotices)
{
    signIn();
    port.posts.clear();
    flow.ChangeOnlineState(2);
    EXPECT_EQ(port.sentIds().back(), kOnlineReq);
    COnlineState_C2S sentState;
    ASSERT_TRUE(
        imora::UnpackFromBytes(port.sent.back().second.data(), port.sent.back().second.size(), sentState));
    EXPECT_EQ(sentState.state, 2);
    EXPECT_EQ(flow.GetOnlineState(), 2);
    EXPECT_EQ(flow.LoginInfoEx().loginInfo.onlineState, 2u);
    flow.OnOnlineStateNotice(6);
    EXPECT_EQ(flow.GetOnlineState(), 6);
    EXPECT_EQ(port.posts, std::vector<std::string>{"online 6"});
}

TEST_F(ConnectFlowTest, NamesAreLookedUpAndFailedLookupsMoveOn)
{
    const std::wstring name = L"lbs.example";
    flow.SetLbsHostName(false, &name);
    port.names["lbs.example"] = Ip("10.8.0.1");
    flow.Login(info);
    ASSERT_EQ(port.lookups.size(), 1u);
    EXPECT_TRUE(port.opens.empty());
    const uint64_t staleTicket = port.lookups[0].second;
    port.pump();
    EXPECT_EQ(port.opens, std::vector<std::string>{"10.8.0.1:6000"});
    flow.OnResolved(staleTicket, true, Ip("10.8.0.2")); // answered twice: ignored
    EXPECT_EQ(port.opens.size(), 1u);

    // The fallback name does not resolve: its attempt fails like a refusal
    // and the next host is tried.
    port.refusing = {Ip("10.2.0.1"), Ip("10.2.0.2"), Ip("10.2.0.3")};
    flow.OnSocketEvent(1);
    ASSERT_EQ(port.lookups.size(), 1u);
    EXPECT_EQ(port.lookups[0].first, "fallback.lbs");
    port.pump();
    port.pump();
    EXPECT_EQ(port.opens.back(), "10.8.0.1:80");
}

TEST_F(ConnectFlowTest, ProxyGoesToTheConnectionBeforeEveryAttempt)
{
    info.proxyAddress = L"10.6.0.1";
    info.proxyPort = 1080;
    info.proxyUser = L"user";
    info.proxyPassword = L"secret";
    port.refusing.insert(Ip("10.1.0.1"));
    flow.Login(info);
    ASSERT_GE(port.proxies.size(), 2u);
    EXPECT_EQ(port.proxies[0], "user/secret@10.6.0.1:1080");
    EXPECT_EQ(port.proxies[1], "user/secret@10.6.0.1:1080");

    CLoginInfo direct;
    flow.Login(direct);
    EXPECT_EQ(port.proxies.back(), "/@0.0.0.0:0");
}

TEST(ConnectFlowHelpers, UpgradeTextKeysAndHardwareAddress)
{
    struct Case
    {
        const wchar_t* text;
        uint32_t type;
        const wchar_t* cv;
        const wchar_t* av;
        const wchar_t* ua;
        const wchar_t* um;
    };
    const Case cases[] = {
        {L"uT=2|cV=1.0|aV=2.0|uA=x|uM=y|", 2, L"1.0", L"2.0", L"x", L"y"},
        {L"uT=2|cV=1.0|aV=2.0|uA=x|uM=y", 2, L"1.0", L"2.0", L"x", L""},
        {L"cV=3|", 0, L"3", L"", L"", L""},
        {L"uM=\u5347\u7ea7|uT=|", 0, L"", L"", L"", L"\u5347\u7ea7"},
    };
    for (const Case& c : cases) {
        const ClientUpgradeInfo_C2S info = ConnectFlow::ParseUpgradeText(c.text);
        EXPECT_EQ(info.upgradeType, c.type);
        EXPECT_EQ(info.clientVersion, c.cv);
        EXPECT_EQ(info.appVersion, c.av);
        EXPECT_EQ(info.upgradeAddress, c.ua);
        EXPECT_EQ(info.upgradeMessage, c.um);
    }
    const uint8_t mac[] = {0, 26, 43, 60, 77, 94};
    EXPECT_EQ(imora::FormatHardwareAddress(mac, 6), "00-1A-2B-3C-4D-5E");
    EXPECT_EQ(imora::FormatHardwareAddress(mac, 0), "");
}

} // namespace
