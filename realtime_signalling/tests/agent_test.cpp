// The user agent through the C interface against the real back-end
// stand-in (tavlo-backend as LBS and access server): the login's states and
// information, refusals, lost and taken-over registrations, reports and the
// keep-alive; and the interface's own edge cases.
#include "Await.h"
#include "LogCapture.h"
#include "StrellFrame.h"
#include "api/StrellSessionHandles.h"
#include "core/StrellCore.h"
#include "lbs.pb.h"
#include "sap.pb.h"
#include "session/StrellUserAgent.h"
#include "strell/strell_api.h"

#include <Poco/Delegate.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/ThreadPool.h>
#include <atomic>
#include <cstring>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <sstream>
#include <testsupport/BackendProcess.h>
#include <testsupport/TestEnv.h>
#include <thread>
#include <tuple>

namespace {

struct UserEvent
{
    uintptr_t user = 0;
    int type = 0;
    int code = 0;
    std::string detail;
    bool operator==(const UserEvent& other) const
    {
        return std::tie(user, type, code, detail) ==
               std::tie(other.user, other.type, other.code, other.detail);
    }
};

strelltest::Recorder<std::pair<uintptr_t, int>>* g_states = nullptr;
strelltest::Recorder<UserEvent>* g_events = nullptr;
// What a user state callback does besides recording.
std::function<void(strell_user*, int)> g_onState;

void OnState(strell_user* user, int state)
{
    g_states->add({user->user_data, state});
    if (state == 5 && !g_onState) {
        strell_user_login(user); // the second step, as the engine does it
    }
    if (g_onState) {
        g_onState(user, state);
    }
}

void OnEvent(strell_user* user, int type, int code, std::string detail)
{
    g_events->add(UserEvent{user->user_data, type, code, detail});
}

strelltest::Recorder<std::pair<uintptr_t, int>>* g_sessionStates = nullptr;

void OnSessionState(strell_session* session, int state)
{
    if (g_sessionStates) {
        g_sessionStates->add({session->user_data, state});
    }
}

int InitLibrary()
{
    return strell_core_init(nullptr, 6, &OnState, &OnEvent, &OnSessionState, nullptr, nullptr, nullptr,
                            nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

std::string DeadPort()
{
    Poco::Net::ServerSocket gone(Poco::Net::SocketAddress("127.0.0.1", 0));
    return std::to_string(gone.address().port());
}

class AgentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_states = &states;
        g_events = &events;
        g_onState = nullptr;
        ASSERT_TRUE(backend.Start()) << backend.Error().toStdString();
        ASSERT_NE(backend.RtsigPort(), 0);
        ASSERT_EQ(InitLibrary(), 0);
        strell_core_run();
    }
    void TearDown() override
    {
        strell_core_terminate();
        g_onState = nullptr;
        g_states = nullptr;
        g_events = nullptr;
    }

    std::string Lbs() const { return "127.0.0.1:" + std::to_string(backend.RtsigPort()); }

    strell_user* NewUser(uintptr_t id, const std::string& key, const std::string& password,
                         std::string lbs = "")
    {
        strell_user_config config{};
        config.key = key;
        config.password = password;
        config.lbs_addresses = lbs.empty() ? Lbs() : lbs;
        config.resolve_timeout_s = 5;
        return strell_user_new(&config, id);
    }

    bool WaitState(uintptr_t user, int state, int timeoutMs = 15000)
    {
        return states.waitForValue({user, state}, timeoutMs);
    }

    std::vector<int> StatesOf(uintptr_t user)
    {
        std::vector<int> out;
        for (const auto& entry : states.values()) {
            if (entry.first == user) {
                out.push_back(entry.second);
            }
        }
        return out;
    }

    bool WaitEvent(const UserEvent& event, int timeoutMs = 15000)
    {
        return events.waitForValue(event, timeoutMs);
    }

    std::string Users()
    {
        QByteArray body;
        EXPECT_EQ(backend.Get(QStringLiteral("/_backend/rtsig/users"), &body), 200);
        return body.toStdString();
    }

    bool WaitUsers(const std::function<bool(const std::string&)>& pred)
    {
        return testsupport::WaitFor([&]() { return pred(Users()); }, 10000);
    }

    testsupport::BackendProcess backend;
    strelltest::Recorder<std::pair<uintptr_t, int>> states;
    strelltest::Recorder<UserEvent> events;
};

TEST_F(AgentTest, LogsInReadsItsInformationAndLogsOut)
{
    strell_user* user = NewUser(1, "student1", backend.Password("student1").toStdString());
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(strell_user_setting(user, "platform", "linux"), 0);
    ASSERT_EQ(strell_user_login(user), 0);
    ASSERT_TRUE(WaitState(1, 2));
    EXPECT_EQ(StatesOf(1), (std::vector<int>{5, 1, 2}));
    EXPECT_EQ(strell_user_error(user), 0);
    EXPECT_EQ(strell_user_login(user), -2);

    char buffer[64];
    std::memset(buffer, '#', sizeof(buffer));
    EXPECT_EQ(strell_user_info(user, "ip", buffer, 9), -1); // "127.0.0.1" needs one byte more
    EXPECT_EQ(buffer[0], '#');
    ASSERT_EQ(strell_user_info(user, "ip", buffer, 10), 9);
    EXPECT_EQ(std::string(buffer, 9), "127.0.0.1");
    EXPECT_EQ(strell_user_info(user, "no.such.key", buffer, sizeof(buffer)), -1);
    EXPECT_EQ(strell_user_info(user, "sap", buffer, sizeof(buffer)), static_cast<int>(Lbs().size()));
    EXPECT_STREQ(strell_user_get_client_info(user, "ip", "none"), "127.0.0.1");
    EXPECT_STREQ(strell_user_get_client_info(user, "no.such.key", "none"), "none");
    // Unless a test names others, the probe address is the stand-in's media server.
    EXPECT_TRUE(
        WaitEvent(UserEvent{1, 3, 0,
                            "{\"probe_addresses\":[{\"ip\":\"127.0.0.1\",\"label\":\"probe\",\"port\":" +
                                std::to_string(backend.RtsigMediaPort()) + "}],\"sap\":\"" + Lbs() + "\"}"}));

    // A report reaches the stand-in under the user's key; a null one is
    // not sent.
    strell_user_report(user, nullptr);
    const strell_report report{3, "{\"fps\":25}"};
    strell_user_report(user, &report);
    QByteArray reports;
    testsupport::WaitFor([&]() {
        backend.Get(QStringLiteral("/_backend/rtsig/reports"), &reports);
        return reports.contains("fps");
    });
    EXPECT_TRUE(reports.contains("\"key\":\"student1\"")) << reports.toStdString();
    EXPECT_EQ(reports.count("fps"), 1);

    EXPECT_NE(Users().find("\"key\":\"student1\""), std::string::npos);
    strell_user_logout(user);
    EXPECT_TRUE(WaitUsers([](const std::string& users) { return users == "{\"users\":[]}"; })) << Users();
    strell_user_delete(user);
}

TEST_F(AgentTest, AWrongPasswordEndsAtOnceWithoutAskingAgain)
{
    strell_user* user = NewUser(1, "student1", "wrong");
    ASSERT_EQ(strell_user_login(user), 0);
    ASSERT_TRUE(WaitState(1, 4));
    EXPECT_EQ(strell_user_error(user), 4003);
    EXPECT_EQ(StatesOf(1), (std::vector<int>{5, 1, 4}));
    ASSERT_TRUE(WaitEvent(UserEvent{1, 3, 4003, "{\"scode\":\"4\"}"}));
    // No second attempt follows (the retry pause is 2 s).
    EXPECT_FALSE(events.waitFor(
        [](const std::vector<UserEvent>& all) {
            int refusals = 0;
            for (const UserEvent& event : all) {
                refusals += event.type == 3;
            }
            return refusals > 1;
        },
        2500));
    EXPECT_EQ(strell_user_login(user), -2);
}

TEST_F(AgentTest, DeadLbsAndAccessServersAreSkipped)
{
    const std::string dead = "127.0.0.1:" + DeadPort();
    ASSERT_EQ(backend.Post(QStringLiteral("/_backend/rtsig/lbs"),
                           QByteArray::fromStdString("{\"sap\": [\"" + dead + "\", \"self\"]}")),
              200);
    // The same LBS twice is tried once; an unparsable piece is skipped.
    strell_user* user = NewUser(1, "student1", backend.Password("student1").toStdString(),
                                dead + "|" + Lbs() + "|" + Lbs() + "|x:y");
    ASSERT_EQ(strell_user_login(user), 0);
    ASSERT_TRUE(WaitState(1, 2));
    EXPECT_TRUE(WaitEvent(UserEvent{1, 2, 4203, "{\"lbs\":\"" + dead + "\"}"}));
    EXPECT_TRUE(WaitEvent(UserEvent{1, 4, 4203, "{\"sap\":\"" + dead + "\"}"}));
    EXPECT_EQ(StatesOf(1), (std::vector<int>{5, 1, 2}));
}

TEST_F(AgentTest, TheServerEndsOrBreaksARegistration)
{
    struct Case
    {
        const char* route;
        const char* body;
        int error;
        int eventType;
        int eventCode;
        const char* detail;
        bool registeredAgain;
    };
    const Case cases[] = {
        {"drop", "{\"key\": \"student1\"}", 4103, 4, 4203, nullptr, true},
        {"kick", "{\"key\": \"student1\"}", 4105, 5, 4105, "", false},
        {"disaccess", "{\"key\": \"student1\", \"code\": 7}", 4106, 5, 4106, "{\"scode\":\"7\"}", false},
        {"disaccess", "{\"key\": \"student1\"}", 4106, 5, 4106, "{\"scode\":\"0\"}", false},
    };
    uintptr_t id = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.route) + " " + c.body);
        ++id;
        strell_user* user = NewUser(id, "student1", backend.Password("student1").toStdString());
        ASSERT_EQ(strell_user_login(user), 0);
        ASSERT_TRUE(WaitState(id, 2));
        ASSERT_EQ(backend.Post(QStringLiteral("/_backend/rtsig/") + c.route, QByteArray(c.body)), 200);
        if (c.registeredAgain) {
            ASSERT_TRUE(events.waitFor([id, &c](const std::vector<UserEvent>& all) {
                for (const UserEvent& event : all) {
                    if (event.user == id && event.type == c.eventType && event.code == c.eventCode) {
                        return true;
                    }
                }
                return false;
            }));
            ASSERT_TRUE(states.waitFor([id](const std::vector<std::pair<uintptr_t, int>>& all) {
                std::vector<int> mine;
                for (const auto& entry : all) {
                    if (entry.first == id) {
                        mine.push_back(entry.second);
                    }
                }
                return mine == std::vector<int>{5, 1, 2, 2};
            }));
        } else {
            ASSERT_TRUE(WaitState(id, 4));
            EXPECT_TRUE(WaitEvent(UserEvent{id, c.eventType, c.eventCode, c.detail}));
        }
        EXPECT_EQ(strell_user_error(user), c.error);
        strell_user_delete(user);
        ASSERT_TRUE(WaitUsers([](const std::string& users) { return users == "{\"users\":[]}"; })) << Users();
    }
}

TEST_F(AgentTest, ASecondLoginOfTheKeyTakesTheRegistrationOver)
{
    strell_user* first = NewUser(1, "student2", backend.Password("student2").toStdString());
    strell_user* second = NewUser(2, "student2", backend.Password("student2").toStdString());
    ASSERT_EQ(strell_user_login(first), 0);
    ASSERT_TRUE(WaitState(1, 2));
    ASSERT_EQ(strell_user_login(second), 0);
    ASSERT_TRUE(WaitState(2, 2));
    ASSERT_TRUE(WaitState(1, 4));
    EXPECT_EQ(strell_user_error(first), 4105);
    EXPECT_EQ(strell_user_error(second), 0);
}

// Deleting a user from inside its own callback, and from another thread
// while a callback for it runs: the callback's handle stays readable until
// it returns, later calls refuse the handle.
TEST_F(AgentTest, AUserDeletedDuringItsCallbackIsFreedAfterIt)
{
    std::atomic<strell_user*> own{nullptr};
    std::promise<void> entered;
    std::promise<void> deleted;
    std::shared_future<void> deletedFuture = deleted.get_future().share();
    strelltest::Recorder<uintptr_t> seen;
    g_onState = [&](strell_user* user, int state) {
        if (state != 5) {
            return;
        }
        if (user->user_data == 1) {
            strell_user_delete(user);
            seen.add(user->user_data);
        } else {
            entered.set_value();
            deletedFuture.wait();
            seen.add(user->user_data); // freed memory if the record went with the delete
        }
    };
    strell_user* first = NewUser(1, "student1", backend.Password("student1").toStdString());
    ASSERT_EQ(strell_user_login(first), 0);
    ASSERT_TRUE(seen.waitForValue(1));
    EXPECT_EQ(strell_user_login(first), -1);
    EXPECT_EQ(strell_user_error(first), -1);

    strell_user* second = NewUser(2, "student1", backend.Password("student1").toStdString());
    ASSERT_EQ(strell_user_login(second), 0);
    entered.get_future().wait();
    strell_user_delete(second);
    EXPECT_EQ(strell_user_error(second), -1);
    deleted.set_value();
    ASSERT_TRUE(seen.waitForValue(2));
    (void)own;
}

// A user's callback may end the whole library, both where the LBS list is
// ready (the resolver's delivery) and once logged in (the socket thread).
TEST_F(AgentTest, AUserCallbackMayTerminateTheLibrary)
{
    for (const int at : {5, 2}) {
        SCOPED_TRACE(at);
        strelltest::Recorder<int> returned;
        g_onState = [&](strell_user* user, int state) {
            if (state == 5 && at != 5) {
                strell_user_login(user);
            }
            if (state == at) {
                strell_core_terminate();
                returned.add(state);
            }
        };
        strell_user* user =
            NewUser(static_cast<uintptr_t>(at), "student1", backend.Password("student1").toStdString());
        ASSERT_EQ(strell_user_login(user), 0);
        ASSERT_TRUE(returned.waitForValue(at));
        // No callback after the termination; the library starts anew.
        ASSERT_EQ(InitLibrary(), 0);
        strell_core_run();
        EXPECT_EQ(strell_user_login(user), -1);
        EXPECT_EQ(returned.values(), std::vector<int>{at});
        EXPECT_TRUE(
            WaitUsers([](const std::string& users) { return users.find("student1") == std::string::npos; }));
    }
}

// The keep-alive, with a short interval on a core of the test's own.
// A lost connection is tried again at once, then after waits that double
// from 250 ms up to the 2 s of a refusal.
TEST(StrellUserAgentReconnect, TheWaitsBackOffToTheirLimit)
{
    std::vector<int> waits;
    for (int attempt = 1; attempt <= strell::StrellUserAgent::kMaxReconnectAttempts; ++attempt) {
        waits.push_back(strell::StrellUserAgent::ReconnectDelayMs(attempt));
    }
    EXPECT_EQ(waits, (std::vector<int>{0, 250, 500, 1000, 2000, 2000, 2000, 2000}));
}

TEST(StrellUserAgentKeepAlive, KeepAlivesLeaveAtTheIntervalAndLogoutUnregisters)
{
    testsupport::BackendProcess backend;
    ASSERT_TRUE(backend.Start()) << backend.Error().toStdString();
    strell::StrellCoreOptions options;
    options.userAgentIntervalMs = 100;
    strell::StrellCore core(options);
    core.start();
    strell::StrellUserConfig user;
    user.key = "student1";
    user.password = backend.Password("student1").toStdString();
    user.lbsAddresses = "127.0.0.1:" + std::to_string(backend.RtsigPort());
    Poco::AutoPtr<strell::StrellUserAgent> agent(new strell::StrellUserAgent(&core, user));
    struct Watch
    {
        void OnState(const void*, strell::UserAgentState& state) { states.add(state); }
        strelltest::Recorder<strell::UserAgentState> states;
    } watch;
    agent->stateEvent += Poco::delegate(&watch, &Watch::OnState);
    ASSERT_EQ(agent->Login(), 0);
    ASSERT_TRUE(watch.states.waitForValue(strell::UA_STATE_LBS_ADDR_READY));
    ASSERT_EQ(agent->Login(), 0);
    ASSERT_TRUE(watch.states.waitForValue(strell::UA_STATE_LOGINED));
    QByteArray users;
    testsupport::WaitFor([&]() {
        backend.Get(QStringLiteral("/_backend/rtsig/users"), &users);
        return users.contains("\"keepAlives\":3");
    });
    EXPECT_TRUE(users.contains("\"keepAlives\":3")) << users.toStdString();
    agent->Logout();
    EXPECT_EQ(agent->GetState(), strell::UA_STATE_LOGOUT);
    EXPECT_EQ(agent->transactionCount(), 0u);
    testsupport::WaitFor([&]() {
        backend.Get(QStringLiteral("/_backend/rtsig/users"), &users);
        return users == "{\"users\":[]}";
    });
    EXPECT_EQ(users.toStdString(), "{\"users\":[]}");
    agent->stateEvent -= Poco::delegate(&watch, &Watch::OnState);
    agent = nullptr;
    core.stop();
}

} // namespace

namespace {

// The stand-in spoken to directly, envelope by envelope.
class RawPeer
{
public:
    explicit RawPeer(quint16 port) { m_socket.connect(Poco::Net::SocketAddress("127.0.0.1", port)); }

    void send(const StrellMessage& message)
    {
        std::string frame;
        ASSERT_TRUE(strell::StrellFrameCutter::encode(message, frame));
        sendRaw(frame);
    }
    void sendRaw(const std::string& bytes)
    {
        m_socket.sendBytes(bytes.data(), static_cast<int>(bytes.size()));
    }

    // The next envelope; false when the stand-in closed the connection.
    bool receive(StrellMessage* out)
    {
        m_socket.setReceiveTimeout(Poco::Timespan(10, 0));
        char buffer[4096];
        for (;;) {
            std::unique_ptr<StrellMessage> envelope;
            if (m_cutter.next(envelope) == strell::StrellFrameCutter::Result::Frame) {
                *out = *envelope;
                return true;
            }
            const int n = m_socket.receiveBytes(buffer, sizeof(buffer));
            if (n <= 0) {
                return false;
            }
            m_cutter.append(buffer, static_cast<std::size_t>(n));
        }
    }

private:
    Poco::Net::StreamSocket m_socket;
    strell::StrellFrameCutter m_cutter;
};

StrellMessage Request(int method, const std::string& event, const google::protobuf::Message* body = nullptr)
{
    StrellMessage message;
    message.set_type(StrellMessage_Type_REQUEST);
    message.set_method(static_cast<StrellMessage_Method>(method));
    message.set_seq(1);
    message.set_event(event);
    message.set_cid("c-1");
    message.mutable_from()->set_key("student1");
    message.mutable_to()->set_key("student1");
    if (body) {
        message.set_body(body->SerializeAsString());
    }
    return message;
}

TEST(StrellStandIn, RefusesBadInputPerConnection)
{
    testsupport::BackendProcess backend;
    ASSERT_TRUE(backend.Start()) << backend.Error().toStdString();
    RawPeer first(backend.RtsigPort());
    RawPeer broken(backend.RtsigPort());

    // Anything but the LBS question and the registration waits for a
    // registration.
    first.send(Request(StrellMessage_Method_INFO, "ask"));
    StrellMessage answer;
    ASSERT_TRUE(first.receive(&answer));
    EXPECT_EQ(answer.type(), StrellMessage_Type_RESPONSE);
    EXPECT_EQ(answer.code(), StrellMessage_Code_ERROR);
    EXPECT_EQ(answer.cid(), "c-1");

    // An undecodable envelope ends that connection only.
    broken.sendRaw(std::string("\x00\x03\xff\xff\xff", 5));
    EXPECT_FALSE(broken.receive(&answer));

    RegRequest wrong;
    wrong.set_key("student1");
    wrong.set_password("wrong");
    first.send(Request(StrellMessage_Method_REG, "access", &wrong));
    ASSERT_TRUE(first.receive(&answer));
    EXPECT_EQ(answer.code(), StrellMessage_Code_AUTH);

    LbsRequest ask;
    ask.set_key("student1");
    ask.set_password(backend.Password("student1").toStdString());
    first.send(Request(StrellMessage_Method_SERVICE, "get.access", &ask));
    ASSERT_TRUE(first.receive(&answer));
    EXPECT_EQ(answer.code(), 0);
    LbsResponse addresses;
    ASSERT_TRUE(addresses.ParseFromString(answer.body()));
    ASSERT_EQ(addresses.addresses_size(), 1);
    EXPECT_EQ(addresses.addresses(0).port(), backend.RtsigPort());
}

TEST(StrellStandIn, RegistrationConfigsReachTheUsersInformation)
{
    QString dataDir;
    {
        testsupport::BackendProcess first;
        ASSERT_TRUE(first.Start()) << first.Error().toStdString();
        dataDir = first.DataDir();
        first.Stop();
    }
    const std::string seedPath = dataDir.toStdString() + "/seed.json";
    std::ifstream in(seedPath);
    std::stringstream text;
    text << in.rdbuf();
    in.close();
    Poco::JSON::Object::Ptr seed = Poco::JSON::Parser().parse(text.str()).extract<Poco::JSON::Object::Ptr>();
    Poco::JSON::Object::Ptr configs(new Poco::JSON::Object());
    configs->set("custom.key", "on");
    configs->set("transaction.timeout.ms", "8000");
    Poco::JSON::Object::Ptr rtsig(new Poco::JSON::Object());
    rtsig->set("regConfigs", configs);
    seed->set("rtsig", rtsig);
    std::ofstream out(seedPath);
    seed->stringify(out);
    out.close();

    testsupport::BackendProcess backend;
    testsupport::BackendProcess::Options options;
    options.dataDir = dataDir;
    ASSERT_TRUE(backend.Start(options)) << backend.Error().toStdString();

    strelltest::Recorder<std::pair<uintptr_t, int>> states;
    strelltest::Recorder<UserEvent> events;
    g_states = &states;
    g_events = &events;
    g_onState = nullptr;
    ASSERT_EQ(InitLibrary(), 0);
    strell_core_run();
    strell_user_config config{};
    config.key = "student1";
    config.password = backend.Password("student1").toStdString();
    config.lbs_addresses = "127.0.0.1:" + std::to_string(backend.RtsigPort());
    strell_user* user = strell_user_new(&config, 1);
    ASSERT_EQ(strell_user_login(user), 0);
    ASSERT_TRUE(states.waitForValue({1, 2}));
    EXPECT_STREQ(strell_user_get_client_info(user, "custom.key", ""), "on");
    EXPECT_STREQ(strell_user_get_client_info(user, "transaction.timeout.ms", ""), "8000");
    strell_core_terminate();
    g_states = nullptr;
    g_events = nullptr;
}

} // namespace

namespace {

class ProbeSession : public strell::StrellSession
{
public:
    explicit ProbeSession(strell::StrellUserAgent* agent) : StrellSession(agent, "room-1") {}
    int join() override { return 0; }
    void leave() override { left = true; }
    void keepAlive() override {}
    void onRequest(strell::StrellRequest&) override {}
    void onResponse(const void*, strell::ResponsePtr&) override {}
    void move(strell::SessionState state)
    {
        strell::StrellObjectLock::ScopedLock lock(m_mutex);
        setState(state);
    }
    std::atomic<bool> left{false};
};

TEST(StrellCInterfaceSessions, StateChangesReachTheCallbackUntilTheHandleGoes)
{
    strelltest::Recorder<std::pair<uintptr_t, int>> states;
    strelltest::Recorder<UserEvent> events;
    strelltest::Recorder<std::pair<uintptr_t, int>> sessionStates;
    g_states = &states;
    g_events = &events;
    g_sessionStates = &sessionStates;
    ASSERT_EQ(InitLibrary(), 0);
    strell_core_run();
    strell_user_config config{};
    config.key = "student1";
    config.lbs_addresses = "127.0.0.1:1";
    strell_user* user = strell_user_new(&config, 1);
    auto* agent = static_cast<strell::StrellUserAgent*>(user->object);
    Poco::AutoPtr<ProbeSession> session(new ProbeSession(agent));
    strell_session* handle = strell::AttachSession(session.get(), 9);
    ASSERT_NE(handle, nullptr);
    for (strell::SessionState state : {strell::SESSION_PREPAREING, strell::SESSION_JOINING,
                                       strell::SESSION_JOINED, strell::SESSION_ERROR}) {
        session->move(state);
    }
    using Entry = std::pair<uintptr_t, int>;
    EXPECT_EQ(sessionStates.values(), (std::vector<Entry>{{9, 1}, {9, 1}, {9, 2}, {9, 4}}));

    strelltest::LogCapture log;
    strell::DetachSession(handle);
    EXPECT_TRUE(session->left.load());
    strell::DetachSession(handle); // twice: nothing
    session->move(strell::SESSION_JOINING);
    EXPECT_TRUE(log.has("session callbacks is null"));
    EXPECT_EQ(sessionStates.values().size(), 4u);
    strell_core_terminate();
    g_sessionStates = nullptr;
    g_states = nullptr;
    g_events = nullptr;
}

} // namespace

namespace {

// A scripted LBS and access server on loopback: one connection at a time,
// answering each request through a function of the test.
class ScriptedServer
{
public:
    typedef std::function<std::vector<StrellMessage>(const StrellMessage&)> Answer;

    explicit ScriptedServer(Answer answer) : m_answer(std::move(answer))
    {
        m_thread = std::thread([this]() { run(); });
    }
    ~ScriptedServer()
    {
        m_stop = true;
        m_thread.join();
    }
    quint16 port() const { return m_listener.address().port(); }

private:
    void run()
    {
        while (!m_stop.load()) {
            if (!m_listener.poll(Poco::Timespan(0, 100000), Poco::Net::Socket::SELECT_READ)) {
                continue;
            }
            Poco::Net::StreamSocket peer = m_listener.acceptConnection();
            peer.setReceiveTimeout(Poco::Timespan(0, 100000));
            strell::StrellFrameCutter cutter;
            char buffer[4096];
            while (!m_stop.load()) {
                int n = 0;
                try {
                    n = peer.receiveBytes(buffer, sizeof(buffer));
                } catch (const Poco::TimeoutException&) {
                    continue;
                } catch (const Poco::Exception&) {
                    break;
                }
                if (n <= 0) {
                    break;
                }
                cutter.append(buffer, static_cast<std::size_t>(n));
                std::unique_ptr<StrellMessage> envelope;
                while (cutter.next(envelope) == strell::StrellFrameCutter::Result::Frame) {
                    for (const StrellMessage& out : m_answer(*envelope)) {
                        std::string frame;
                        strell::StrellFrameCutter::encode(out, frame);
                        peer.sendBytes(frame.data(), static_cast<int>(frame.size()));
                    }
                }
            }
        }
    }

    Answer m_answer;
    Poco::Net::ServerSocket m_listener{Poco::Net::SocketAddress("127.0.0.1", 0)};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

StrellMessage Answer(const StrellMessage& request, int code, const std::string& body = std::string())
{
    StrellMessage response = request;
    response.set_type(StrellMessage_Type_RESPONSE);
    response.set_code(code);
    response.clear_body();
    if (!body.empty()) {
        response.set_body(body);
    }
    return response;
}

struct AgentWatch
{
    void OnState(const void*, strell::UserAgentState& state) { states.add(state); }
    void OnResponse(const void*, strell::ResponsePtr& response) { strays.add(response->cid()); }
    void OnEvent(const void*, strell::UserAgentEvent& event) { events.add(event.code); }
    strelltest::Recorder<strell::UserAgentState> states;
    strelltest::Recorder<std::string> strays;
    strelltest::Recorder<int> events;
};

TEST(StrellUserAgentAnswers, StrayResponsesGoToTheEventAndAnEmptyRegistrationIsRefused)
{
    std::atomic<quint16> port{0};
    ScriptedServer server([&port](const StrellMessage& request) {
        std::vector<StrellMessage> out;
        if (request.method() == StrellMessage_Method_SERVICE) {
            StrellMessage stray = Answer(request, 0);
            stray.set_cid("not-filed");
            out.push_back(stray);
            LbsResponse addresses;
            LbsAddress* address = addresses.add_addresses();
            address->set_ip("127.0.0.1");
            address->set_port(port.load());
            // Out of range: skipped, not cut to 16 bits.
            LbsAddress* wide = addresses.add_addresses();
            wide->set_ip("127.0.0.1");
            wide->set_port(70000);
            out.push_back(Answer(request, 0, addresses.SerializeAsString()));
        } else if (request.method() == StrellMessage_Method_REG) {
            RegResponse empty; // id 0 counts as no body
            out.push_back(Answer(request, 0, empty.SerializeAsString()));
        }
        return out;
    });
    port = server.port();
    strell::StrellCore core{strell::StrellCoreOptions()};
    core.start();
    strell::StrellUserConfig user;
    user.key = "student1";
    user.lbsAddresses = "127.0.0.1:" + std::to_string(server.port());
    Poco::AutoPtr<strell::StrellUserAgent> agent(new strell::StrellUserAgent(&core, user));
    AgentWatch watch;
    agent->stateEvent += Poco::delegate(&watch, &AgentWatch::OnState);
    agent->responseEvent += Poco::delegate(&watch, &AgentWatch::OnResponse);
    agent->userEvent += Poco::delegate(&watch, &AgentWatch::OnEvent);
    ASSERT_EQ(agent->Login(), 0);
    ASSERT_TRUE(watch.states.waitForValue(strell::UA_STATE_LBS_ADDR_READY));
    ASSERT_EQ(agent->Login(), 0);
    ASSERT_TRUE(watch.strays.waitForValue("not-filed"));
    ASSERT_TRUE(watch.events.waitForValue(4107));
    EXPECT_EQ(agent->lastError(), 4107);
    EXPECT_EQ(agent->info("sap", ""), "127.0.0.1:" + std::to_string(server.port()));
    agent->Logout();
    EXPECT_EQ(agent->GetState(), strell::UA_STATE_LOGOUT);
    agent->stateEvent -= Poco::delegate(&watch, &AgentWatch::OnState);
    agent->responseEvent -= Poco::delegate(&watch, &AgentWatch::OnResponse);
    agent->userEvent.clear();
    Poco::ThreadPool::defaultPool().joinAll(); // events still on their way
    agent = nullptr;
    core.stop();
}

} // namespace
