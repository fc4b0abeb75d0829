// The sign-in state machine of the façade's sink object against a scripted
// connection manager: outcomes on the bus, the time-out with a late reply,
// the retry while the library's network side is down, and the states that
// end a session.
#include "bus/BroadcastSignalManager.h"
#include "imora/ClassEntryRecords.h"
#include "records/IQZUser.h"
#include "svc/SVCServer.h"
#include "testsupport/TestEnv.h"

#include <QJsonObject>
#include <QString>
#include <QTimer>
#include <algorithm>
#include <deque>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Plays the library's connection manager: Login answers from a script,
// Logout calls every sink's OnLogout before it returns, as the library does.
class ScriptedConnectMgr : public IConnectMgr
{
public:
    // Sinks are kept as plain pointers in the order they were added, and the list does not own
    // them. There is no check for duplicates, so a sink added twice would be called twice by
    // Logout.
    int AddSink(IConnectSink* sink) override
    {
        sinks.push_back(sink);
        return 0;
    }
    int RemoveSink(IConnectSink* sink) override
    {
        // Takes out every entry equal to the sink and does nothing to the list when there is none.
        // The counter below goes up in both cases, so it counts calls and not sinks found.
        sinks.erase(std::remove(sinks.begin(), sinks.end(), sink), sinks.end());
        ++removed;
        return 0;
    }
    int SetLbsHostName(const uint8_t*, const wchar_t*) override { return 0; }
    int SetDefultHost(const char*, const char*, uint32_t, uint32_t) override { return 0; }
    int SetClientVersion(const wchar_t*) override { return 0; }
    int SetLbsSettings(const char*, const char*) override { return 0; }
    // The account and token are noted before the script is consulted, so attempts answered with an
    // error are counted too. Each call uses up one scripted result. With two results in the queue,
    // a third call finds it empty and is answered 0.
    int Login(CLoginInfo* info) override
    {
        accounts.push_back(info->account);
        tokens.push_back(info->text1);
        if (loginResults.empty()) {
            return 0;
        }
        const int result = loginResults.front();
        loginResults.pop_front();
        return result;
    }
    int Logout() override
    {
        ++logouts;
        // The loop runs over a copy because a sink may call RemoveSink from inside OnLogout, which
        // would invalidate the iterators of the member list.
        const std::vector<IConnectSink*> copy = sinks;
        for (IConnectSink* sink : copy) {
            sink->OnLogout();
        }
        return 0;
    }
    int GetOnlineState() override { return 255; }
    int ChangeOnlineState(uint32_t) override { return 0; }
    int SendUserDotData(const UserDotData_C2S*) override { return 0; }
    int ReqPingTest(const ReqPingTest_C2S*) override { return 0; }
    int SendUserDotData2(const UserDotData2_C2S*) override { return 0; }
    int SetAppQARecipient(const SetAppQARecipient_C2S*) override { return 0; }
    int ResetAppQARecipient(const ResetAppQARecipient_C2S*) override { return 0; }
    int GetOnlineUserNum(const GetOnlineUserNum_C2S*) override { return 0; }
    int GetUserDotDataSwitch(const GetUserDotDataSwitch_C2S*) override { return 0; }
    int SetUserDotDataSwitch(const SetUserDotDataSwitch_C2S*) override { return 0; }
    int GetTrailUserID(const CSvcDataBase*) override { return 0; }
    int ForceUserLogout(const ForceUserLogout_C2S*) override { return 0; }
    int GetSDKToken(const GetSDKToken_C2S*) override { return 0; }
    int ForceUserLeaveRoom(const ClassKickOff_C2S*) override { return 0; }
    int GetDateTimeInterval() override
    {
        // The three time queries share one list, so a test can check their order as well as their
        // presence.
        requests.push_back("interval");
        return 0;
    }
    int GetDateTime() override
    {
        requests.push_back("datetime");
        return 0;
    }
    int GetExpireTime() override
    {
        requests.push_back("expire");
        return 0;
    }
    int QueryYYSDKIDByUIDReq(const QueryYYSDKIDByUIDReq_C2S*) override { return 0; }
    int QueryUIDByYYSDKIDReq(const QueryUIDByYYSDKIDReq_C2S*) override { return 0; }
    int SetUIDYYSDKIDMap(const SetUIDYYSDKIDMap_C2S*) override { return 0; }
    int RequestWebLogs(const RequestWebLogs_C2S*) override { return 0; }
    int ResponseWebLogs(const ResponseWebLogs_C2S*) override { return 0; }
    int SendUploadLogCmd(const SendUploadLogCmd_C2S*) override { return 0; }
    uint32_t GetExternIp() override { return 0; }
    IConnDetailMgr* GetConnDetailMgr() override { return nullptr; }

    std::vector<IConnectSink*> sinks;
    std::deque<int> loginResults;
    std::vector<std::wstring> accounts;
    std::vector<std::wstring> tokens; // each login's proof
    std::vector<std::string> requests;
    int logouts = 0;
    int removed = 0;
};

// Counts registrations only. It never calls a sink back, so these tests see no push traffic.
class ScriptedPushMgr : public IPushMsgMgr
{
public:
    int AddSink(IPushSink*) override
    {
        ++added;
        return 0;
    }
    int RemoveSink(IPushSink*) override
    {
        ++removed;
        return 0;
    }
    int ResPushCommUserMsg(const PushCommonUserMsgAck_C2S*) override { return 0; }
    int ReqPushCommUserMsg() override { return 0; }
    int added = 0;
    int removed = 0;
};

// Everything the sink raises on the bus, in order, as "login 7 <text>",
// "svc 0 10014 <text>" or "online 1".
class BusLog : public QObject
{
public:
    // The bus is a singleton shared by all the tests in the process. Passing this as the context
    // object makes Qt drop the connections when the log is destroyed, so a later test does not
    // write into a dead fixture.
    BusLog()
    {
        BroadcastSignalManager* bus = BroadcastSignalManager::GetInstance();
        connect(bus, &BroadcastSignalManager::signal_IServiceLoginCallback_OnLoginStateChanged, this,
                [this](QZLoginState state, const QString& text) {
                    // An empty text would leave a space at the end, which trimmed() removes: state
                    // 7 without text becomes "login 7". The text is filled in last, so a percent
                    // sign inside it is not taken for a placeholder.
                    events.push_back(QStringLiteral("login %1 %2").arg(state).arg(text).trimmed());
                });
        connect(bus, &BroadcastSignalManager::signal_IServiceLoginCallback_OnSVCStateChanged, this,
                [this](QZSVCState state, unsigned long error, const QString& text) {
                    events.push_back(
                        QStringLiteral("svc %1 %2 %3").arg(state).arg(error).arg(text).trimmed());
                });
        connect(bus, &BroadcastSignalManager::signal_IServiceQZCallback_OnOnlineStateChanged, this,
                [this](EOnlineState state) { events.push_back(QStringLiteral("online %1").arg(state)); });
    }
    std::vector<QString> events;
};

// The events are compared as whole strings, so both texts must match what the sink raises letter
// for letter. They are also what tells a refusal from a time-out, since the state and error
// numbers are the same for both.
const QString kFailedText = QStringLiteral("Connecting server failed, please try again");
const QString kTimeoutText = QStringLiteral("Connecting server timeout, please try again");

// The outcome lies in onlineState alone: 0 is an accepted sign-in and 255 a refused one. The other
// fields keep their defaults.
CLoginInfoEx Reply(bool accepted)
{
    CLoginInfoEx reply;
    reply.onlineState = accepted ? 0 : 255;
    return reply;
}

class LoginStateTest : public ::testing::Test
{
protected:
    // Builds a new server for each test, so no session, pending attempt or class is carried over
    // from the one before. The callbacks capture the fixture, which outlives the server it owns.
    void SetUp() override
    {
        SVCServer::Deps deps;
        deps.connect = &connectMgr;
        deps.push = &pushMgr;
        deps.finishedLogin = [this](const QString& reason) { finished.push_back(reason); };
        deps.finishedLogout = [this]() { ++finishedLogouts; };
        server = std::make_unique<SVCServer>(deps);
        // A retry after 5 ms keeps the tests quick. The test that needs a reply to arrive before
        // the retry sets a longer delay itself.
        server->SetRetryDelayMs(5);
    }

    // relId is the number that later shows up as the account and as the current user's UID. It is
    // cast because QJsonValue has no constructor for unsigned 64-bit numbers. A failed ASSERT here
    // leaves only this helper, not the test that called it.
    void FillUser(quint64 relId)
    {
        const QJsonObject json{{"nickName", "student1"}, {"userImg", ""},          {"type", "stu"},
                               {"chatToken", "chat"},    {"relId", qint64(relId)}, {"roleStyle", 0}};
        ASSERT_TRUE(server->GetEditableQZUser()->ParseUserInfo(json));
    }

    // Goes through a full accepted sign-in and then empties the event log, so what a test reads
    // afterwards comes only from its own steps. The finished list is not emptied.
    void SignIn()
    {
        FillUser(20001);
        ASSERT_TRUE(server->Login(false));
        const CLoginInfoEx reply = Reply(true);
        server->OnLogin(&reply);
        ASSERT_TRUE(server->IsLogin());
        bus.events.clear();
    }

    // The order of these members matters. They are destroyed from the bottom up, so the server
    // goes first and can still unregister itself from the two managers, which must be alive at
    // that moment.
    ScriptedConnectMgr connectMgr;
    ScriptedPushMgr pushMgr;
    std::vector<QString> finished;
    int finishedLogouts = 0;
    BusLog bus;
    std::unique_ptr<SVCServer> server;
};

TEST_F(LoginStateTest, ReplyOutcomesInBothReportingModes)
{
    struct Case
    {
        bool svcMode;
        bool accepted;
        QString event;
    };
    // The first flag picks the signal and the second the result. An accepted reply gives "login 7"
    // in one mode and "svc 1 0" in the other. A refused one gives state 6, or state 0 with error
    // 10014.
    const std::vector<Case> cases = {
        {false, true, "login 7"},
        {true, true, "svc 1 0"},
        {false, false, "login 6 " + kFailedText},
        {true, false, "svc 0 10014 " + kFailedText},
    };
    // Filled once for all four cases. The last case still signs in as 20001 after the refusal
    // before it, so a refused reply must leave the user record alone.
    FillUser(20001);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event.toStdString());
        bus.events.clear();
        finished.clear();
        connectMgr.requests.clear();
        // This counter runs on through the cases, unlike the lists cleared above, so each case
        // compares it with its value at the start.
        const int logoutsBefore = finishedLogouts;

        ASSERT_TRUE(server->Login(c.svcMode));
        EXPECT_EQ(connectMgr.accounts.back(), L"20001");
        EXPECT_EQ(connectMgr.tokens.back(), L"chat"); // the user's own sign-in token
        const CLoginInfoEx reply = Reply(c.accepted);
        server->OnLogin(&reply);

        EXPECT_EQ(bus.events, std::vector<QString>{c.event});
        EXPECT_EQ(server->IsLogin(), c.accepted);
        if (c.accepted) {
            // Only an accepted reply reports a finished login and asks for the three times, in
            // exactly this order. A refused one does neither and calls finishedLogout once
            // instead.
            EXPECT_EQ(finished, std::vector<QString>{"normal"});
            EXPECT_EQ(connectMgr.requests, (std::vector<std::string>{"datetime", "interval", "expire"}));
        } else {
            EXPECT_TRUE(finished.empty());
            EXPECT_TRUE(connectMgr.requests.empty());
            EXPECT_EQ(finishedLogouts, logoutsBefore + 1);
        }
    }
}

TEST_F(LoginStateTest, LateReplyAfterTimeOutIsIgnoredAndItsSessionEnded)
{
    FillUser(20001);
    // WaitFor has to run the event loop for this timer to fire. The script is empty, so the
    // request itself is answered 0 and only the missing reply can end the attempt.
    server->SetLoginTimeoutMs(20);
    ASSERT_TRUE(server->Login(false));
    ASSERT_TRUE(testsupport::WaitFor([&] { return !bus.events.empty(); }));
    EXPECT_EQ(bus.events, std::vector<QString>{"login 6 " + kTimeoutText});

    // The service accepts after the client gave up: nothing is raised, no
    // session stays up behind the reported failure, and the user record
    // stays for the next attempt.
    const CLoginInfoEx reply = Reply(true);
    server->OnLogin(&reply);
    EXPECT_EQ(bus.events.size(), 1u);
    EXPECT_FALSE(server->IsLogin());
    EXPECT_TRUE(finished.empty());
    // The server answers the late acceptance with a Logout, and the scripted manager calls
    // OnLogout on the server before that returns. Even so, no event is added and the UID stays
    // 20001, unlike in a sign-out asked for by the user.
    EXPECT_EQ(connectMgr.logouts, 1);
    EXPECT_EQ(server->GetCurrentUserUID(), 20001u);

    // A late refusal ends nothing more.
    const CLoginInfoEx refusal = Reply(false);
    server->OnLogin(&refusal);
    EXPECT_EQ(connectMgr.logouts, 1);
    EXPECT_EQ(bus.events.size(), 1u);

    // The next sign-in starts afresh.
    server->SetLoginTimeoutMs(SVCServer::kLoginTimeoutMs);
    ASSERT_TRUE(server->Login(false));
    // This is the same reply object that was ignored above. It counts now because an attempt is
    // pending again, so the server's own state decides and not the content of the reply.
    server->OnLogin(&reply);
    EXPECT_EQ(bus.events.back(), "login 7");
    EXPECT_EQ(finished, std::vector<QString>{"normal"});
}

TEST_F(LoginStateTest, TimeOutInServiceModeAndAfterAReplyRaisesNothingMore)
{
    FillUser(20001);
    server->SetLoginTimeoutMs(20);
    ASSERT_TRUE(server->Login(true));
    ASSERT_TRUE(testsupport::WaitFor([&] { return !bus.events.empty(); }));
    EXPECT_EQ(bus.events, std::vector<QString>{"svc 0 10014 " + kTimeoutText});

    // A reply in time stops the timer for good.
    bus.events.clear();
    ASSERT_TRUE(server->Login(false));
    const CLoginInfoEx reply = Reply(true);
    server->OnLogin(&reply);
    bool fired = false;
    // The 20 ms time-out is still set, so 100 ms is five times what a timer left running would
    // need to add a second event.
    QTimer::singleShot(100, [&] { fired = true; });
    ASSERT_TRUE(testsupport::WaitFor([&] { return fired; }));
    EXPECT_EQ(bus.events, std::vector<QString>{"login 7"});
}

TEST_F(LoginStateTest, RetriesOnceWhileTheNetworkSideIsNotRunning)
{
    FillUser(20001);
    // Login returns true although the first request is turned down, because the attempt goes on
    // with the retry. The first account is noted at once and the second after the 5 ms delay.
    connectMgr.loginResults = {SVCServer::kNetworkNotRunning, SVCServer::kNetworkNotRunning};
    ASSERT_TRUE(server->Login(false));
    ASSERT_TRUE(testsupport::WaitFor([&] { return connectMgr.accounts.size() == 2; }));
    EXPECT_EQ(connectMgr.accounts, (std::vector<std::wstring>{L"20001", L"20001"}));

    // A second -1001 is only logged: no third request.
    bool settled = false;
    // Ten times the retry delay. The script is used up by now, so a third request would be
    // answered 0 and show up as a third account.
    QTimer::singleShot(50, [&] { settled = true; });
    ASSERT_TRUE(testsupport::WaitFor([&] { return settled; }));
    EXPECT_EQ(connectMgr.accounts.size(), 2u);

    const CLoginInfoEx reply = Reply(true);
    // The attempt is still open after two failed requests, so a reply is taken as usual. Only the
    // reason given to finishedLogin shows that it needed the retry.
    server->OnLogin(&reply);
    EXPECT_EQ(finished, std::vector<QString>{"second try login"});

    // The next plain sign-in reports itself as normal again.
    ASSERT_TRUE(server->Login(false));
    server->OnLogin(&reply);
    EXPECT_EQ(finished.back(), "normal");
}

TEST_F(LoginStateTest, RetryOfAnEarlierSignInIsDropped)
{
    FillUser(20001);
    // The reply is handed over directly, long before the 30 ms are up. Waiting 80 ms then passes
    // the moment at which the retry would have been sent. One account in the list proves that it
    // was not, and the reason stays "normal".
    server->SetRetryDelayMs(30);
    connectMgr.loginResults = {SVCServer::kNetworkNotRunning};
    ASSERT_TRUE(server->Login(false));
    const CLoginInfoEx reply = Reply(true);
    server->OnLogin(&reply);
    bool settled = false;
    QTimer::singleShot(80, [&] { settled = true; });
    ASSERT_TRUE(testsupport::WaitFor([&] { return settled; }));
    EXPECT_EQ(connectMgr.accounts.size(), 1u);
    EXPECT_EQ(finished, std::vector<QString>{"normal"});
}

TEST_F(LoginStateTest, NoUidSendsNothingAndTheServiceUserTakesPrecedence)
{
    EXPECT_EQ(server->GetCurrentUserUID(), 0u);
    // Without a UID, Login returns false before it reaches the connection manager. The caller
    // learns of this from the return value only, as nothing is raised on the bus.
    EXPECT_FALSE(server->Login(false));
    EXPECT_TRUE(connectMgr.accounts.empty());
    EXPECT_TRUE(bus.events.empty());

    FillUser(20001);
    // Both users are set at this point, 20001 from the record and 55 from here. Account and token
    // must come from the same one, so both are checked.
    server->SetServiceLoginUser(55, QStringLiteral("service-token"));
    ASSERT_TRUE(server->Login(false));
    EXPECT_EQ(connectMgr.accounts, std::vector<std::wstring>{L"55"});
    EXPECT_EQ(connectMgr.tokens, std::vector<std::wstring>{L"service-token"});
}

TEST_F(LoginStateTest, SessionEndsRaiseTheirStateOnce)
{
    // Forced out by the service: 2 once, the user record stays.
    SignIn();
    ForceLogout_S2C force;
    force.reason = 1;
    // The first call ends the session and the second finds none to end, which is why only one
    // event is expected. The kick-off below is sent twice for the same reason.
    server->OnForceLogout(&force);
    server->OnForceLogout(&force);
    EXPECT_EQ(bus.events, std::vector<QString>{"login 2"});
    EXPECT_EQ(server->GetCurrentUserUID(), 20001u);

    // Removed from the class: only a kick-off from the class this client
    // is in counts.
    SignIn();
    ClassEnter_S2C entered;
    entered.classId = 900001;
    server->OnEnterClass(&entered);
    ASSERT_EQ(server->CurrentClassId(), 900001u);
    ClassKickOffNotify_S2C kick;
    kick.classId = 900002;
    kick.m_uReason = 3;
    server->OnKickOffNotify(&kick);
    EXPECT_TRUE(bus.events.empty());
    EXPECT_TRUE(server->IsLogin());
    kick.classId = 900001;
    server->OnKickOffNotify(&kick);
    server->OnKickOffNotify(&kick);
    EXPECT_EQ(bus.events, std::vector<QString>{"login 1"});

    // A refused entry and a left class are not the class this client is in.
    SignIn();
    // A result other than 0 means that the entry was refused. The current class is then 0, so
    // 900001 from the step before is forgotten as well.
    entered.result = 5;
    entered.classId = 900003;
    server->OnEnterClass(&entered);
    EXPECT_EQ(server->CurrentClassId(), 0u);
    entered.result = 0;
    server->OnEnterClass(&entered);
    ClassLeave_S2C left;
    left.classId = 900003;
    // After this there is no current class, so the kick-off for 900003 no longer matches, although
    // it would have ended the session a moment earlier.
    server->OnLeaveClassRsp(&left);
    kick.classId = 900003;
    server->OnKickOffNotify(&kick);
    EXPECT_TRUE(bus.events.empty());

    // Signed out: 3 once, the user record is cleared.
    server->Logout();
    EXPECT_EQ(bus.events, std::vector<QString>{"login 3"});
    EXPECT_EQ(server->GetCurrentUserUID(), 0u);
    server->Logout();
    EXPECT_EQ(bus.events.size(), 1u);
}

TEST_F(LoginStateTest, OnlineStatesOfTheLibraryMapToTheirOwn)
{
    // Five library states go in and three signals come out, so the sink does not pass on every
    // value it is given.
    for (uint32_t state : {0u, 255u, 5u, 4u, 1u}) {
        server->OnlineStateChanged(state);
    }
    EXPECT_EQ(bus.events, (std::vector<QString>{"online 1", "online 2", "online 3"}));
}

TEST_F(LoginStateTest, DestroyedSinkIsNoLongerRegistered)
{
    ASSERT_EQ(connectMgr.sinks.size(), 1u);
    ASSERT_EQ(pushMgr.added, 1);
    // The server is destroyed inside the test and not with the fixture, so that the managers can
    // still be looked at afterwards.
    server.reset();
    EXPECT_TRUE(connectMgr.sinks.empty());
    EXPECT_EQ(pushMgr.removed, 1);
}

} // namespace
