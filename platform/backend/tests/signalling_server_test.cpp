// The stand-in's signalling server in process, spoken to with the client's
// own codec: LBS answer, sign-in and its refusals (a login before the
// connect request ends the session), a second sign-in of the same user,
// relays, heartbeat figures, dropping silent clients and keeping quiet ones
// alive, a member held out and let go, and malformed input that ends only
// the session that sent it.
#include "../../../signalling/tests/helpers/RawSignallingClient.h"
#include "SeedData.h"
#include "SignallingServer.h"
#include "imora/ChatRecords.h"
#include "imora/HeartbeatRecords.h"
#include "imora/SessionRecords.h"
#include "testsupport/TestEnv.h"

#include <gtest/gtest.h>

namespace {

using svctest::RawSignallingClient;

// The sign-in token the seed drew for the account of uid.
std::string SeedToken(const backend::SeedData& seed, uint64_t uid)
{
    const backend::Account* account = seed.FindByUid(uid);
    return account != nullptr ? account->token : std::string();
}

class SignallingServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        seed = backend::SeedData::Default();
        backend::SignallingOptions options;
        options.keysFile = (testsupport::SourceDir() + "/signalling/keys/default_keys.txt").toStdString();
        options.heartbeatSendSec = 5;
        options.heartbeatCheckSec = 6;
        options.heartbeatDeadSec = 20;
        server = std::make_unique<backend::SignallingServer>(seed, options);
        server->SetHttpPort(4321);
        std::string error;
        ASSERT_TRUE(server->Start(&error)) << error;
    }
    void TearDown() override { server->Stop(); }

    std::string Token(uint64_t uid) const { return SeedToken(seed, uid); }

    backend::SeedData seed;
    std::unique_ptr<backend::SignallingServer> server;
};

TEST_F(SignallingServerTest, LbsAnswerNamesItsOwnAddress)
{
    for (uint32_t cmd : {0x100011u, 0x100010u}) {
        RawSignallingClient client(server->Port());
        std::vector<uint8_t> request = svctest::EncodePacket(CLbsConnect_C2S_V2(), 4);
        request[14] = static_cast<uint8_t>(cmd & 0xFF); // the older command id
        ASSERT_TRUE(client.sendBytes(request));
        CLbsConnect_S2C_V2 reply;
        SPacketHead head{};
        ASSERT_TRUE(client.expect(0x100011, reply, &head));
        EXPECT_EQ(head.context, 4u);
        ASSERT_EQ(reply.servers.size(), 1u);
        EXPECT_EQ(reply.servers[0].address, 0x7F000001u);
        EXPECT_EQ(reply.servers[0].ports, std::vector<uint16_t>{server->Port()});
        ASSERT_EQ(reply.httpServers.size(), 1u);
        EXPECT_EQ(reply.httpServers[0].ports, std::vector<uint16_t>{4321});
    }
}

TEST_F(SignallingServerTest, SignInRefusalsAndASecondSignInOfTheSameUser)
{
    struct Case
    {
        const wchar_t* account;
        bool accepted;
    };
    const Case cases[] = {{L"20001", true}, {L"99999", false},  {L"2000x", false},
                          {L"", false},     {L"-20001", false}, {L"99999999999999999999999", false}};
    for (const Case& c : cases) {
        RawSignallingClient client(server->Port());
        CConnect_S2C connected;
        ASSERT_TRUE(client.send(CConnect_C2S()));
        ASSERT_TRUE(client.expect(0x110011, connected));
        CLogin_C2S login;
        login.account = c.account;
        login.onlineState = 2;
        login.text = Token(20001);
        ASSERT_TRUE(client.send(login, 11));
        Login_S2C reply;
        SPacketHead head{};
        ASSERT_TRUE(client.expect(0x110012, reply, &head));
        EXPECT_EQ(reply.result == 0, c.accepted);
        EXPECT_EQ(head.context, 11u);
        if (c.accepted) {
            EXPECT_EQ(reply.userId, 20001);
            EXPECT_EQ(reply.onlineState, 2);
            EXPECT_EQ(reply.text, L"student1");
        } else {
            EXPECT_EQ(reply.userId, 0);
        }
    }

    RawSignallingClient first(server->Port());
    ASSERT_EQ(first.signIn(20002, Token(20002)), 0);
    RawSignallingClient second(server->Port());
    ASSERT_EQ(second.signIn(20002, Token(20002)), 0);
    ForceLogout_S2C notice;
    ASSERT_TRUE(first.expect(0x110014, notice));
    EXPECT_EQ(notice.reason, backend::SignallingServer::kForceLogoutSignedInElsewhere);
    EXPECT_EQ(server->SessionsOf(20002).size(), 1u);
    // The older session is signed out: its services are refused, the
    // newer one's answered.
    GetOnlineUserNum_C2S num;
    ASSERT_TRUE(first.send(num));
    ASSERT_TRUE(first.send(CHBGetConfig_C2S()));
    CHBGetConfig_S2C config;
    ASSERT_TRUE(first.expect(0x11000C, config));
    EXPECT_EQ(first.skipped(), 0u);
    GetOnlineUserNum_S2C count;
    ASSERT_TRUE(second.send(num));
    ASSERT_TRUE(second.expect(0x110030, count));
    EXPECT_EQ(count.count, 1);
}

// A login that names a signed-in member without that member's own token
// (none, another member's, one never drawn; for a client or the relay
// service) is refused with a result of its own and forces no one out: the
// member stays signed in and is still reached.
TEST_F(SignallingServerTest, ALoginWithoutTheMembersProofForcesNoOneOut)
{
    RawSignallingClient member(server->Port());
    ASSERT_EQ(member.signIn(20002, Token(20002)), 0);
    RawSignallingClient service(server->Port());
    ASSERT_EQ(service.signIn(20002, Token(20002), backend::SignallingServer::kServiceOnlineState), 0);
    ASSERT_FALSE(Token(20001).empty());
    struct Case
    {
        const char* what;
        std::string token;
        uint8_t onlineState;
    };
    const Case cases[] = {
        {"no token", "", 0},
        {"another member's", Token(20001), 0},
        {"one never drawn", std::string(32, 'a'), 0},
        {"the member's with one letter more", Token(20002) + "0", 0},
        {"the relay service's, with none", "", backend::SignallingServer::kServiceOnlineState},
        {"the relay service's, with another member's", Token(20001),
         backend::SignallingServer::kServiceOnlineState},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RawSignallingClient intruder(server->Port());
        EXPECT_EQ(intruder.signIn(20002, c.token, c.onlineState), 3);
        // Signed in as no one: its services are refused.
        ASSERT_TRUE(intruder.send(GetOnlineUserNum_C2S()));
        ASSERT_TRUE(intruder.send(CHBGetConfig_C2S()));
        CHBGetConfig_S2C config;
        ASSERT_TRUE(intruder.expect(0x11000C, config));
        EXPECT_EQ(intruder.skipped(), 0u);
    }
    EXPECT_EQ(server->SessionsOf(20002).size(), 2u);

    // No forced logout came before the next chat: both sessions get it.
    RawSignallingClient sender(server->Port());
    ASSERT_EQ(sender.signIn(20001, Token(20001)), 0);
    CChatMsg msg;
    msg.text1 = "still here";
    ASSERT_TRUE(sender.send(msg, 9, 20002));
    for (RawSignallingClient* reached : {&member, &service}) {
        CChatMsg relayed;
        ASSERT_TRUE(reached->expect(0x120010, relayed));
        EXPECT_EQ(reached->skipped(), 0u);
        EXPECT_EQ(relayed.text1, "still here");
    }
}

// The context is the server's: a receiver reads -1 there as replayed
// history, so the sender's own never travels on.
TEST_F(SignallingServerTest, RelaysCarryTheSendersUidAndTheServersContext)
{
    RawSignallingClient a(server->Port());
    RawSignallingClient b(server->Port());
    ASSERT_EQ(a.signIn(20001, Token(20001)), 0);
    ASSERT_EQ(b.signIn(20002, Token(20002)), 0);
    CChatMsg msg;
    msg.msgId = 0;
    msg.text1 = "hello";
    ASSERT_TRUE(a.send(msg, 9, 20002));
    CChatMsg relayed;
    SPacketHead head{};
    ASSERT_TRUE(b.expect(0x120010, relayed, &head));
    EXPECT_EQ(head.src_id, 20001u);
    EXPECT_EQ(head.dst_id, 20002u);
    EXPECT_EQ(head.context, backend::kLiveContext);
    EXPECT_NE(relayed.msgId, 0);
    EXPECT_EQ(relayed.text1, "hello");
}

// The login must follow the connect request on the same connection.
TEST_F(SignallingServerTest, LoginBeforeConnectEndsTheSession)
{
    RawSignallingClient early(server->Port());
    CLogin_C2S login;
    login.account = L"20001";
    ASSERT_TRUE(early.send(login, 3));
    EXPECT_TRUE(early.waitClosed());
    EXPECT_EQ(early.skipped(), 0u);
    EXPECT_TRUE(server->SessionsOf(20001).empty());

    RawSignallingClient inOrder(server->Port());
    EXPECT_EQ(inOrder.signIn(20001, Token(20001)), 0);
    EXPECT_EQ(server->SessionsOf(20001).size(), 1u);
}

// A held-out member's client sessions end at once and each sign-in of it
// ends its connection, its relay service's session stays; let go, it signs
// in again.
TEST_F(SignallingServerTest, AHeldOutMemberIsCutOffUntilLetGo)
{
    RawSignallingClient client(server->Port());
    ASSERT_EQ(client.signIn(20001, Token(20001)), 0);
    RawSignallingClient service(server->Port());
    ASSERT_EQ(service.signIn(20001, Token(20001), backend::SignallingServer::kServiceOnlineState), 0);
    // Named with a role byte, as a class names its members.
    server->HoldOut((uint64_t(1) << 56) | 20001, true);
    EXPECT_TRUE(client.waitClosed());
    RawSignallingClient again(server->Port());
    EXPECT_NE(again.signIn(20001, Token(20001)), 0);
    EXPECT_TRUE(again.waitClosed());
    ASSERT_EQ(server->SessionsOf(20001).size(), 1u);
    EXPECT_EQ(server->SessionsOf(20001).front()->OnlineState(),
              backend::SignallingServer::kServiceOnlineState);

    server->HoldOut(20001, false);
    RawSignallingClient back(server->Port());
    EXPECT_EQ(back.signIn(20001, Token(20001)), 0);
    EXPECT_EQ(server->SessionsOf(20001).size(), 2u);
}

// Heartbeats are not answered: the next packet after one is the reply to
// the request behind it.
TEST_F(SignallingServerTest, HeartbeatFiguresAndNoEcho)
{
    RawSignallingClient client(server->Port());
    ASSERT_TRUE(client.send(CHBGetConfig_C2S()));
    CHBGetConfig_S2C config;
    ASSERT_TRUE(client.expect(0x11000C, config));
    EXPECT_EQ(config.sendIntervalSec, 5);
    EXPECT_EQ(config.checkIntervalSec, 6);
    EXPECT_EQ(config.deadTimeSec, 20);
    CHeartBeatV2 beat;
    beat.context = 77;
    ASSERT_TRUE(client.send(beat));
    ASSERT_TRUE(client.send(CHBGetConfig_C2S()));
    ASSERT_TRUE(client.expect(0x11000C, config));
    EXPECT_EQ(client.skipped(), 0u);

    struct Case
    {
        const char* text;
        bool ok;
    };
    for (const Case& c :
         {Case{"5,5,15", true}, Case{"5,5", false}, Case{"0,5,5", false}, Case{"a,b,c", false},
          Case{"5,5,15,1", false}, Case{"5,,15", false}, Case{"3601,5,5", false}}) {
        backend::SignallingOptions o;
        std::string error;
        EXPECT_EQ(backend::ParseHeartbeatFigures(c.text, &o, &error), c.ok) << c.text;
    }
}

// Bad input ends at most the session that sent it; the others go on.
TEST_F(SignallingServerTest, MalformedInputEndsOnlyItsOwnSession)
{
    RawSignallingClient good(server->Port());
    ASSERT_EQ(good.signIn(20001, Token(20001)), 0);

    // Broken framing: that connection is closed.
    RawSignallingClient garbage(server->Port());
    ASSERT_TRUE(garbage.sendBytes(std::vector<uint8_t>(64, 0x41)));
    EXPECT_TRUE(garbage.waitClosed());
    RawSignallingClient huge(server->Port());
    std::vector<uint8_t> header = svctest::EncodePacket(CLoginComplete_C2S(), 0);
    header[2] = 0x7F; // a length far beyond the limit
    ASSERT_TRUE(huge.sendBytes(header));
    EXPECT_TRUE(huge.waitClosed());

    // A body that does not decode, an unknown command and a service before
    // sign-in are refused; the session stays and can still sign in.
    RawSignallingClient odd(server->Port());
    CConnect_S2C connected;
    ASSERT_TRUE(odd.send(CConnect_C2S()));
    ASSERT_TRUE(odd.expect(0x110011, connected));
    std::vector<uint8_t> shortLogin = svctest::EncodePacket(COnlineState_C2S(), 0);
    shortLogin[14] = 0x12; // 0x110016 -> 0x110012 with a one-byte body
    ASSERT_TRUE(odd.sendBytes(shortLogin));
    std::vector<uint8_t> unknown = svctest::EncodePacket(COnlineState_C2S(), 0);
    unknown[12] = 0x77;
    ASSERT_TRUE(odd.sendBytes(unknown));
    ASSERT_TRUE(odd.send(GetOnlineUserNum_C2S(), 1));
    EXPECT_EQ(odd.signIn(20002, Token(20002)), 0);
    EXPECT_EQ(odd.skipped(), 0u); // nothing answered the refused ones

    GetOnlineUserNum_S2C count;
    SPacketHead head{};
    GetOnlineUserNum_C2S num;
    num.context = 5;
    ASSERT_TRUE(good.send(num));
    ASSERT_TRUE(good.expect(0x110030, count, &head));
    EXPECT_EQ(head.context, 5u);
    EXPECT_EQ(count.count, 2);
}

// A server of its own with the given figures; null when it cannot start.
std::unique_ptr<backend::SignallingServer> StartServer(const backend::SeedData& seed, uint16_t deadSec,
                                                       uint32_t clientDeadMs)
{
    backend::SignallingOptions options;
    options.keysFile = (testsupport::SourceDir() + "/signalling/keys/default_keys.txt").toStdString();
    options.heartbeatDeadSec = deadSec;
    options.clientDeadMs = clientDeadMs;
    auto server = std::make_unique<backend::SignallingServer>(seed, options);
    std::string error;
    return server->Start(&error) ? std::move(server) : nullptr;
}

// A client silent for longer than the dead time is dropped and signed out;
// one that keeps sending heartbeats stays.
TEST(SignallingServerLiveness, SilentClientsAreDroppedHeartbeatingOnesStay)
{
    const backend::SeedData seed = backend::SeedData::Default();
    auto server = StartServer(seed, 20, 300);
    ASSERT_NE(server, nullptr);
    RawSignallingClient silent(server->Port());
    RawSignallingClient beating(server->Port());
    ASSERT_EQ(silent.signIn(20001, SeedToken(seed, 20001)), 0);
    ASSERT_EQ(beating.signIn(20002, SeedToken(seed, 20002)), 0);
    svctest::RawPacket packet;
    // The beating client's reads pace its heartbeats while the silent one
    // waits to be dropped.
    for (int i = 0; i < 100 && !silent.closed(); ++i) {
        ASSERT_TRUE(beating.send(CHeartBeatV2()));
        beating.readWithin(packet, 50);
        silent.readWithin(packet, 50);
    }
    EXPECT_TRUE(silent.closed());
    EXPECT_TRUE(testsupport::WaitFor([&]() { return server->SessionsOf(20001).empty(); }, 5000));
    GetOnlineUserNum_S2C count;
    ASSERT_TRUE(beating.send(GetOnlineUserNum_C2S()));
    ASSERT_TRUE(beating.expect(0x110030, count));
    EXPECT_EQ(count.count, 1);
    server->Stop();
}

// Towards a quiet client the server sends a heartbeat of its own within
// half the dead time it announced, so the client's check never finds it
// silent; the client itself is not dropped before its first heartbeat is
// due, a minute after it got its figures.
TEST(SignallingServerLiveness, QuietSessionsGetTheServersHeartbeat)
{
    const backend::SeedData seed = backend::SeedData::Default();
    auto server = StartServer(seed, 1, 0);
    ASSERT_NE(server, nullptr);
    RawSignallingClient client(server->Port());
    ASSERT_EQ(client.signIn(20001, SeedToken(seed, 20001)), 0);
    ASSERT_TRUE(client.send(CHBGetConfig_C2S()));
    CHBGetConfig_S2C config;
    ASSERT_TRUE(client.expect(0x11000C, config));
    ASSERT_EQ(config.deadTimeSec, 1);
    for (int i = 0; i < 3; ++i) {
        CHeartBeatV2 beat;
        ASSERT_TRUE(client.expect(0x110001, beat, nullptr, 2000)) << "keep-alive " << i;
    }
    // Silent for longer than the dead time, and still served.
    GetOnlineUserNum_S2C count;
    ASSERT_TRUE(client.send(GetOnlineUserNum_C2S()));
    ASSERT_TRUE(client.expect(0x110030, count));
    EXPECT_EQ(count.count, 1);
    server->Stop();
}

} // namespace
