// The session base over a real user agent (not logged in): filing while
// joined, the events of each move, and the addresses of its requests.
#include "Await.h"
#include "LogCapture.h"
#include "core/StrellCore.h"
#include "session/StrellSession.h"
#include "session/StrellUserAgent.h"

#include <Poco/Delegate.h>
#include <gtest/gtest.h>

namespace {

using strell::SessionState;

// Fills in the base's overrides with empty bodies, so no join or leave traffic is made and the
// tests drive the states by hand. It also opens the base's setters and request builder to the
// tests.
class TestSession : public strell::StrellSession
{
public:
    TestSession(strell::StrellUserAgent* agent, const std::string& key) : StrellSession(agent, key) {}
    int join() override { return 0; }
    void leave() override {}
    void keepAlive() override {}
    void onRequest(strell::StrellRequest&) override {}
    void onResponse(const void*, strell::ResponsePtr&) override {}

    // The state and the error are set with the session's own lock held, so move and fail take it
    // first.
    void move(SessionState state)
    {
        strell::StrellObjectLock::ScopedLock lock(m_mutex);
        setState(state);
    }
    void fail(int code)
    {
        strell::StrellObjectLock::ScopedLock lock(m_mutex);
        setError(code);
    }
    // Stores what a join would bring without changing the state. Call it before moving to
    // SESSION_JOINED, so that the session has its ids when it is filed.
    void joinedAs(const std::string& sid, int64_t peer)
    {
        setSid(sid);
        setPeerId(peer);
    }
    Poco::AutoPtr<strell::StrellRequest> request() { return makeRequest(StrellMessage_Method_NOTIFY, "x"); }
};

struct Events
{
    void OnState(const void*, SessionState& state) { states.add(state); }
    strelltest::Recorder<SessionState> states;
};

class SessionTest : public ::testing::Test
{
protected:
    // The agent gets the core's address and the session the agent's, so the members are declared
    // in that order and destroyed in reverse.
    SessionTest() : core(strell::StrellCoreOptions())
    {
        strell::StrellUserConfig user;
        user.key = "student1";
        agent = new strell::StrellUserAgent(&core, user);
        session = new TestSession(agent.get(), "room-1");
        session->stateChanged += Poco::delegate(&events, &Events::OnState);
    }
    // Poco finds the delegate to remove by comparing target and method, so an equal temporary will
    // do. It must go while events still exists, and events is the first member to be destroyed.
    ~SessionTest() override { session->stateChanged -= Poco::delegate(&events, &Events::OnState); }

    strell::StrellCore core;
    Poco::AutoPtr<strell::StrellUserAgent> agent;
    Poco::AutoPtr<TestSession> session;
    Events events;
};

TEST_F(SessionTest, AJoinedSessionIsFiledUntilItLeavesOrFails)
{
    strelltest::LogCapture log;
    session->move(strell::SESSION_JOINING);
    session->joinedAs("sid-1", 0x2A);
    session->move(strell::SESSION_JOINED);
    session->move(strell::SESSION_JOINED); // again: told and filed again
    EXPECT_EQ(agent->sessionCount(), 1u);
    session->move(strell::SESSION_LEAVE);
    EXPECT_EQ(agent->sessionCount(), 0u);
    // The peer id is written in upper-case hexadecimal: 0x2A, or 42, appears as 2A.
    EXPECT_TRUE(log.has("session room-1, 2A state changed from SESSION_JOINED to SESSION_LEAVE"));
    // Leaving is not told.
    EXPECT_EQ(
        events.states.values(),
        (std::vector<SessionState>{strell::SESSION_JOINING, strell::SESSION_JOINED, strell::SESSION_JOINED}));

    // No delegate is attached to this second session, so its moves do not reach events.
    Poco::AutoPtr<TestSession> other(new TestSession(agent.get(), "room-2"));
    other->move(strell::SESSION_JOINING);
    // The code may be 0: it is the call, not the value, that puts the session into SESSION_ERROR.
    other->fail(0); // an error while joining leaves the table alone
    EXPECT_EQ(other->getState(), strell::SESSION_ERROR);
    EXPECT_EQ(agent->sessionCount(), 0u);
    other->joinedAs("sid-2", 1);
    other->move(strell::SESSION_JOINED);
    EXPECT_EQ(agent->sessionCount(), 1u);
    other->fail(17);
    EXPECT_EQ(other->getError(), 17);
    EXPECT_EQ(agent->sessionCount(), 0u);
}

TEST_F(SessionTest, RequestsCarryTheSessionOnceJoined)
{
    // Before the join a request is addressed by the room key alone, with peer id 0 and the sid
    // absent rather than empty.
    Poco::AutoPtr<strell::StrellRequest> before = session->request();
    EXPECT_EQ(before->message()->to().key(), "room-1");
    EXPECT_EQ(before->message()->to().id(), 0);
    EXPECT_FALSE(before->message()->has_sid());
    EXPECT_EQ(before->message()->from().key(), "student1");
    // The agent is not registered: no user id.
    EXPECT_EQ(before->message()->from().id(), 0);

    session->joinedAs("sid-1", 99);
    session->move(strell::SESSION_JOINED);
    Poco::AutoPtr<strell::StrellRequest> after = session->request();
    EXPECT_EQ(after->message()->to().id(), 99);
    EXPECT_EQ(after->message()->sid(), "sid-1");
    // Takes the session out of the agent's table again before the fixture is torn down.
    session->move(strell::SESSION_LEAVE);
}

} // namespace

namespace {

// Keeps the agent alive from inside its own timer's queue.
class HoldingTask : public Poco::Util::TimerTask
{
public:
    // The true makes the AutoPtr add a reference of its own; without it the task would release one
    // that belongs to the caller.
    explicit HoldingTask(strell::StrellUserAgent* agent) : m_agent(agent, true) {}
    void run() override {}

private:
    Poco::AutoPtr<strell::StrellUserAgent> m_agent;
};

} // namespace

// The queue is cleared on the timer's thread under the queue's lock; the
// agent's end there must not wait on that lock.
TEST(StrellUserAgentLifetime, TheLastReferenceGoingWhileItsTimerIsClearedEndsTheAgent)
{
    strell::StrellCore core{strell::StrellCoreOptions()};
    core.start();
    strell::StrellUserConfig user;
    user.key = "student1";
    Poco::AutoPtr<strell::StrellUserAgent> agent(new strell::StrellUserAgent(&core, user));
    // Fetched while the test still holds the agent, because the pointer cannot be asked for after
    // the release below.
    Poco::Util::Timer* timer = agent->agentTimer();
    Poco::Timestamp later;
    // Poco counts in microseconds, so 60 * 1000 * 1000 is one minute ahead. The task does not come
    // due during the test and goes only when the queue is cleared.
    later += Poco::Timestamp::TimeDiff(60) * 1000 * 1000;
    timer->schedule(new HoldingTask(agent.get()), later);
    // From here the queued task holds the last reference.
    agent = nullptr;
    // With false the call does not wait for the clearing, so the agent's end has to be awaited
    // separately before the core is stopped.
    timer->cancel(false);
    EXPECT_TRUE(strell::StrellUserAgent::WaitAllGone(5000));
    core.stop();
}
