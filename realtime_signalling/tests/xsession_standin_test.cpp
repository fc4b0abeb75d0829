// The extended session against the real back-end stand-in as media control
// and media server: a member of the seed's course joins with one path per
// stream type and names them in its confirmation; with candidates and a
// type without core id; the stand-in's reject ends the last path.
#include "Await.h"
#include "LogCapture.h"
#include "core/StrellCore.h"
#include "mcs.pb.h"
#include "session/StrellUserAgent.h"
#include "session/StrellXSession.h"
#include "strell.pb.h"

#include <Poco/Delegate.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <sstream>
#include <testsupport/BackendProcess.h>
#include <testsupport/TestEnv.h>

namespace {

struct Watch
{
    void onAgent(const void*, strell::UserAgentState& state) { agentStates.add(state); }
    void onState(const void*, strell::SessionState& state) { states.add(state); }
    void onEvent(const void*, strell::XSessionEventArgs& args) { events.add(args.param); }
    strelltest::Recorder<strell::UserAgentState> agentStates;
    strelltest::Recorder<strell::SessionState> states;
    strelltest::Recorder<int> events;
};

// The stand-in's seed with an "rtsig" part of the test's.
bool StartWithRtsig(testsupport::BackendProcess& backend, const std::string& rtsigJson)
{
    QString dataDir;
    {
        testsupport::BackendProcess first;
        if (!first.Start()) {
            return false;
        }
        dataDir = first.DataDir();
        first.Stop();
    }
    const std::string seedPath = dataDir.toStdString() + "/seed.json";
    std::ifstream in(seedPath);
    std::stringstream text;
    text << in.rdbuf();
    in.close();
    Poco::JSON::Object::Ptr seed = Poco::JSON::Parser().parse(text.str()).extract<Poco::JSON::Object::Ptr>();
    seed->set("rtsig", Poco::JSON::Parser().parse(rtsigJson).extract<Poco::JSON::Object::Ptr>());
    std::ofstream out(seedPath);
    seed->stringify(out);
    out.close();
    testsupport::BackendProcess::Options options;
    options.dataDir = dataDir;
    return backend.Start(options);
}

class XSessionStandInTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        if (session) {
            session->leave();
            session->stateChanged -= Poco::delegate(&watch, &Watch::onState);
            session->sessionEvent -= Poco::delegate(&watch, &Watch::onEvent);
            session = nullptr;
        }
        if (agent) {
            agent->Logout();
            agent->stateEvent -= Poco::delegate(&watch, &Watch::onAgent);
            agent = nullptr;
        }
        // The agent's last reference may go on its timer's thread, whose
        // leftover tasks still reach the core: the core goes after them.
        EXPECT_TRUE(strell::StrellUserAgent::WaitAllGone(10000));
        if (core) {
            core->stop();
        }
    }

    void signIn()
    {
        options.tracerouteIntervalMs = 0;
        core = std::make_unique<strell::StrellCore>(options);
        core->start();
        strell::StrellUserConfig user;
        user.key = "student1";
        user.password = backend.Password("student1").toStdString();
        user.lbsAddresses = "127.0.0.1:" + std::to_string(backend.RtsigPort());
        agent = new strell::StrellUserAgent(core.get(), user);
        agent->stateEvent += Poco::delegate(&watch, &Watch::onAgent);
        ASSERT_EQ(agent->Login(), 0);
        ASSERT_TRUE(watch.agentStates.waitForValue(strell::UA_STATE_LBS_ADDR_READY));
        ASSERT_EQ(agent->Login(), 0);
        ASSERT_TRUE(watch.agentStates.waitForValue(strell::UA_STATE_LOGINED));
        session = new strell::StrellXSession(agent.get(), "900001");
        session->stateChanged += Poco::delegate(&watch, &Watch::onState);
        session->sessionEvent += Poco::delegate(&watch, &Watch::onEvent);
    }

    // The stand-in's member record of student1, or null.
    Poco::JSON::Object::Ptr member()
    {
        QByteArray body;
        backend.Get(QStringLiteral("/_backend/rtsig/xsessions"), &body);
        auto root = Poco::JSON::Parser().parse(body.toStdString()).extract<Poco::JSON::Object::Ptr>();
        auto members = root->getArray("members");
        for (std::size_t i = 0; members && i < members->size(); ++i) {
            auto item = members->getObject(static_cast<unsigned>(i));
            if (item->getValue<std::string>("key") == "student1") {
                return item;
            }
        }
        return nullptr;
    }

    testsupport::BackendProcess backend;
    strell::StrellCoreOptions options;
    std::unique_ptr<strell::StrellCore> core;
    Poco::AutoPtr<strell::StrellUserAgent> agent;
    Poco::AutoPtr<strell::StrellXSession> session;
    Watch watch;
};

TEST_F(XSessionStandInTest, JoinsWithAPathPerTypeAndConfirmsThemAll)
{
    ASSERT_TRUE(backend.Start()) << backend.Error().toStdString();
    options.sessionKeepAliveMs = 100;
    signIn();
    session->setMediaTypes({10, 1, 2});
    ASSERT_EQ(session->join(), 0);
    ASSERT_TRUE(watch.states.waitForValue(strell::SESSION_JOINED));
    EXPECT_EQ(watch.states.values().front(), strell::SESSION_JOINING);
    EXPECT_EQ(session->localStreams().size(), 3u);
    const std::string address = "127.0.0.1:" + std::to_string(backend.RtsigMediaPort());
    for (const char* info : {"amps", "vmps", "smps"}) {
        EXPECT_EQ(session->info(info, "-"), address) << info;
    }
    // The stand-in's default configurations: call, audio, camera, capture.
    ASSERT_TRUE(watch.events.waitForCount(4));
    EXPECT_EQ(watch.events.values(), (std::vector<int>{0, 3, 1, 2}));
    EXPECT_EQ(session->configs().at("xsession.standin"), "1");

    Poco::JSON::Object::Ptr seen;
    ASSERT_TRUE(testsupport::WaitFor(
        [&]() {
            seen = member();
            return seen && seen->getValue<bool>("joined") && seen->getValue<int>("keepAlives") >= 2;
        },
        10000));
    auto confirmed = seen->getArray("confirmed");
    ASSERT_EQ(confirmed->size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const int64_t access = confirmed->getObject(static_cast<unsigned>(i))->getValue<int64_t>("access");
        const int type = i == 0 ? 1 : i == 1 ? 2 : 10; // ascending stream type
        EXPECT_EQ(access, session->chosenAccess(type));
        EXPECT_EQ(confirmed->getObject(static_cast<unsigned>(i))->getValue<int64_t>("core"), 0x7000 + type);
    }

    // A confirmation naming an access that is not the member's: only its
    // own accessed one is kept.
    XSessionAckBody forged;
    XSessionAckBody_CoreAndAccess* foreign = forged.add_confirmaccess();
    foreign->set_core(1);
    foreign->set_access(0x99999);
    XSessionAckBody_CoreAndAccess* own = forged.add_confirmaccess();
    own->set_core(0x7001);
    own->set_access(session->chosenAccess(1));
    Poco::AutoPtr<strell::StrellRequest> ack =
        agent->CreateRequest(StrellMessage_Method_ACK, "media.xsession", forged);
    ack->message()->mutable_to()->set_key("900001");
    ack->message()->set_sid(session->getSid());
    agent->SendMessage(ack.get());
    ASSERT_TRUE(testsupport::WaitFor(
        [&]() {
            seen = member();
            return seen && seen->getArray("confirmed")->size() == 1;
        },
        10000));
    EXPECT_EQ(seen->getArray("confirmed")->getObject(0)->getValue<int64_t>("access"),
              session->chosenAccess(1));

    session->leave();
    EXPECT_TRUE(testsupport::WaitFor([&]() { return !member(); }, 10000));
    EXPECT_EQ(session->getState(), strell::SESSION_LEAVE);
}

TEST_F(XSessionStandInTest, CandidatesTakeOverUntilTheLastPathIsRejected)
{
    ASSERT_TRUE(StartWithRtsig(backend, R"({"candidates": 1, "noCoreId": [1]})"))
        << backend.Error().toStdString();
    signIn();
    session->setMediaTypes({1, 2});
    ASSERT_EQ(session->join(), 0);
    ASSERT_TRUE(watch.states.waitForValue(strell::SESSION_JOINED));
    const std::string address = "127.0.0.1:" + std::to_string(backend.RtsigMediaPort());
    EXPECT_EQ(session->info("amps", "-"), address + "|" + address);
    // Type 1 has no core id: the confirmation names nothing.
    Poco::JSON::Object::Ptr seen;
    ASSERT_TRUE(testsupport::WaitFor(
        [&]() {
            seen = member();
            return seen && seen->getValue<bool>("joined");
        },
        10000));
    EXPECT_EQ(seen->getArray("confirmed")->size(), 0u);

    // Every path of the user is rejected (again, for one that was still
    // accessing): whatever takes over fails too.
    ASSERT_TRUE(testsupport::WaitFor(
        [&]() {
            backend.Post(QStringLiteral("/_backend/rtsig/media/reject"),
                         QByteArray(R"({"key": "student1"})"));
            return session->getState() == strell::SESSION_ERROR;
        },
        10000));
    EXPECT_EQ(session->getError(), 5008);
}

TEST_F(XSessionStandInTest, ARejectedDataPathGivesWayToItsCandidateAndDataGoesOn)
{
    ASSERT_TRUE(StartWithRtsig(backend, R"({"candidates": 1})")) << backend.Error().toStdString();
    signIn();
    session->setMediaTypes({10});
    ASSERT_EQ(session->join(), 0);
    ASSERT_TRUE(watch.states.waitForValue(strell::SESSION_JOINED));
    const int64_t main = session->chosenAccess(10);
    ASSERT_NE(main, 0);
    ASSERT_TRUE(
        testsupport::WaitFor([&]() { return member() && member()->getValue<bool>("joined"); }, 10000));
    const std::string payload = "counter";
    strell::OutgoingPacket packet;
    packet.data = reinterpret_cast<const uint8_t*>(payload.data());
    packet.length = static_cast<int32_t>(payload.size());
    auto dataAtTheStandIn = [this]() {
        Poco::JSON::Object::Ptr seen = member();
        return seen ? seen->getValue<int>("data") : -1;
    };
    session->sendData(packet, 10);
    ASSERT_TRUE(testsupport::WaitFor([&]() { return dataAtTheStandIn() == 1; }, 10000));

    const std::string reject = R"({"key": "student1", "access": )" + std::to_string(main) + "}";
    ASSERT_EQ(backend.Post(QStringLiteral("/_backend/rtsig/media/reject"), QByteArray::fromStdString(reject)),
              200);
    ASSERT_TRUE(testsupport::WaitFor([&]() { return session->chosenAccess(10) != main; }, 10000));
    EXPECT_EQ(session->getState(), strell::SESSION_JOINED);
    // The switch announces the new path with four empty packets, then the
    // data goes on through it.
    ASSERT_TRUE(testsupport::WaitFor([&]() { return member()->getValue<int>("emptyData") >= 4; }, 10000));
    session->sendData(packet, 10);
    EXPECT_TRUE(testsupport::WaitFor([&]() { return dataAtTheStandIn() == 2; }, 10000));
    // Counted on the path now chosen: the four empty ones and the data.
    EXPECT_EQ(session->getSentPackets(10), 5);
}

TEST_F(XSessionStandInTest, ASilentServerEndsTheSessionWith5006)
{
    ASSERT_TRUE(backend.Start()) << backend.Error().toStdString();
    options.mediaKeepAliveMs = 1000;
    options.mediaLossMaxTimes = 3;
    signIn();
    session->setMediaTypes({1});
    ASSERT_EQ(session->join(), 0);
    ASSERT_TRUE(watch.states.waitForValue(strell::SESSION_JOINED));
    ASSERT_TRUE(
        testsupport::WaitFor([&]() { return member() && member()->getValue<bool>("joined"); }, 10000));
    // Everything the server sends into the session is lost from here on.
    ASSERT_EQ(backend.Post(QStringLiteral("/_backend/rtsig/media/impair"),
                           QByteArray(R"({"key": "900001", "lossPercent": 100})")),
              200);
    ASSERT_TRUE(watch.states.waitForValue(strell::SESSION_ERROR, 20000));
    EXPECT_EQ(session->getError(), 5006);
}

// The stand-in killed and started again on its ports: the agent logs in
// anew and keeps its session alive there at once; the new stand-in knows no
// such session and sends it away at once, so the member joins again (its
// media keep-alives would take many seconds to see the loss).
TEST_F(XSessionStandInTest, AStandInRestartedOnItsPortsSendsTheOldSessionAwayAtOnce)
{
    ASSERT_TRUE(backend.Start()) << backend.Error().toStdString();
    // Neither the session's nor the media's keep-alives see the loss here.
    options.mediaKeepAliveMs = 60000;
    options.sessionKeepAliveMs = 60000;
    strelltest::LogCapture capture(Poco::Message::PRIO_INFORMATION);
    signIn();
    session->setMediaTypes({1});
    ASSERT_EQ(session->join(), 0);
    ASSERT_TRUE(watch.states.waitForValue(strell::SESSION_JOINED));
    const testsupport::BackendProcess::Options samePlace = backend.SamePlace();
    backend.Kill();
    ASSERT_TRUE(backend.Start(samePlace)) << backend.Error().toStdString();
    const auto since = std::chrono::steady_clock::now();
    const bool refused = watch.states.waitForValue(strell::SESSION_ERROR, 10000);
    std::string logged;
    for (const std::string& line : capture.lines()) {
        logged += line + "\n";
    }
    ASSERT_TRUE(refused) << logged;
    // The agent's reconnect tries at once and then backs off from 250 ms:
    // the new stand-in is asked again within a second.
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since)
                  .count(),
              2000);
    EXPECT_EQ(session->getError(), StrellMessage_Code_ERROR);
    backend.Stop(); // its log is all read then
    EXPECT_TRUE(
        backend.StdErr().contains("media.xsession keep-alive of student1 for an unknown session refused"));
}

// The stand-in killed and started again once the agent's reconnect has
// found it gone five times (a restart of seconds): refused connects cost no
// server anything and do not lengthen the wait, so the agent is logged in
// again within its first wait of the new stand-in (doubled waits had the
// fifth try at 1.75 s and the next at 3.75 s).
TEST_F(XSessionStandInTest, AStandInBackAfterRefusedReconnectsIsLoggedInToWithinTheFirstWait)
{
    ASSERT_TRUE(backend.Start()) << backend.Error().toStdString();
    strelltest::LogCapture capture(Poco::Message::PRIO_INFORMATION);
    signIn();
    const auto count = [](const std::vector<strell::UserAgentState>& states) {
        return std::count(states.begin(), states.end(), strell::UA_STATE_LOGINED);
    };
    const auto logins = count(watch.agentStates.values());
    const testsupport::BackendProcess::Options samePlace = backend.SamePlace();
    backend.Kill();
    const auto tries = [&capture]() {
        int n = 0;
        for (const std::string& line : capture.lines()) {
            n += line.rfind("re-connect lbs times", 0) == 0 ? 1 : 0;
        }
        return n;
    };
    ASSERT_TRUE(testsupport::WaitFor([&]() { return tries() >= 5; }, 10000)) << tries();
    ASSERT_TRUE(backend.Start(samePlace)) << backend.Error().toStdString();
    const auto since = std::chrono::steady_clock::now();
    ASSERT_TRUE(watch.agentStates.waitFor([&](const auto& states) { return count(states) > logins; }, 20000));
    const auto backMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since)
            .count();
    std::cout << "logged in again " << backMs << " ms after the new stand-in" << std::endl;
    EXPECT_LT(backMs, 1500);
}

} // namespace
