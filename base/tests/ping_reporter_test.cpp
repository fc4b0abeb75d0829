/*
 * Checks which callback gets which ping result, and what record each ping leaves in the event log,
 * mostly with a scripted tool in place of the network. A host given to ReportPingHost is queued;
 * the manager then calls the tool's init and sync_start away from the test's thread, and the
 * result goes to a waiting callback and to the event log. The tests therefore wait for counters to
 * reach a value before they look, and take the fixture's lock to read what the callbacks stored.
 * The script is filled before the manager gets its first host, because each init takes the next
 * entry.
 */
#include "helpers/StrategyRecordingEventLog.h"
#include "ping/NetPingToolToolManager.h"
#include "testsupport/Icmp.h"
#include "testsupport/TestEnv.h"

#include <QJsonDocument>
#include <condition_variable>
#include <deque>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <vector>

namespace {

// A tool whose outcomes are scripted: each init takes the next entry.
class ScriptedPingTool : public INetPingTool
{
public:
    // Tests fill this by position: {true, 1, -1} is an init that succeeds, then a ping_result of 1
    // with a delay of -1. The defaults describe a ping that succeeds with no delay measured.
    struct Outcome
    {
        bool initOk = true;
        int pingResult = 0;
        int delay = -1;
    };

    void push(Outcome o)
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_script.push_back(o);
    }
    // Counts failed inits too, so a test can tell that a ping was tried although no result came of
    // it.
    int inits() const
    {
        std::lock_guard<std::mutex> g(m_lock);
        return m_inits;
    }
    // While closed, sync_start blocks (to catch a manager going away mid-ping).
    void holdEchoes()
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_gateOpen = false;
    }
    // The gate is opened under the lock, so a sync_start about to wait cannot miss the change, and
    // the notice follows once the lock is free for the woken thread.
    void releaseEchoes()
    {
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_gateOpen = true;
        }
        m_cv.notify_all();
    }
    // Turns true before sync_start waits at the gate, which is how a test knows that a held ping
    // is really in progress.
    bool echoStarted() const
    {
        std::lock_guard<std::mutex> g(m_lock);
        return m_echoStarted;
    }
    // Turns true after the result callback has returned, so it also tells that the result was
    // handed over.
    bool echoFinished() const
    {
        std::lock_guard<std::mutex> g(m_lock);
        return m_echoFinished;
    }

    void setErrorCallback(std::function<void(ENetPingToolError)> cb) override { m_error = std::move(cb); }
    bool init(const QString host) override
    {
        std::lock_guard<std::mutex> g(m_lock);
        ++m_inits;
        m_host = host.toStdString();
        // With the script used up, each further init gets the default outcome. Tests that do not
        // care about the result push nothing.
        m_current = m_script.empty() ? Outcome{} : m_script.front();
        if (!m_script.empty()) {
            m_script.pop_front();
        }
        // The callback runs while m_lock is held, so it must not call a method of this tool that
        // takes the lock.
        if (!m_current.initOk && m_error) {
            m_error(PingErrNoAddress);
        }
        return m_current.initOk;
    }
    void start(int, std::function<void(std::shared_ptr<SPingInfo>)>) override {}
    void sync_start(std::function<void(std::shared_ptr<SPingInfo>)> cb) override
    {
        {
            // This block gives the lock back before the result callback runs. Otherwise a test
            // polling inits() would be held up for as long as the callback takes.
            std::unique_lock<std::mutex> g(m_lock);
            m_echoStarted = true;
            m_cv.wait(g, [this] { return m_gateOpen; });
        }
        auto r = std::make_shared<SPingInfo>();
        r->domain = m_host;
        r->ip = "10.1.2.3";
        r->real_ip = "10.1.2.3";
        r->ping_result = m_current.pingResult;
        r->delay = m_current.delay;
        r->succeeded = m_current.pingResult == 0;
        if (cb) {
            cb(r);
        }
        std::lock_guard<std::mutex> g(m_lock);
        m_echoFinished = true;
    }
    bool stop() override { return true; }

private:
    mutable std::mutex m_lock;
    std::condition_variable m_cv;
    std::deque<Outcome> m_script;
    Outcome m_current;
    std::string m_host;
    int m_inits = 0;
    bool m_gateOpen = true;
    bool m_echoStarted = false;
    bool m_echoFinished = false;
    std::function<void(ENetPingToolError)> m_error;
};

class PingReporter : public ::testing::Test
{
protected:
    // The log is installed before a test builds its manager. It is taken out in TearDown, after
    // the manager local to the test body has gone and can report no more.
    void SetUp() override { ClassEventLog::Install(eventLog); }
    void TearDown() override { ClassEventLog::Install(nullptr); }

    // Callback that keeps what it got, in arrival order, under a label.
    std::function<void(PingRes)> recorder(const std::string& label)
    {
        // The label is copied because the callback runs after recorder has returned. The fixture
        // is used through this, so it has to outlive the manager, as it does when the manager is a
        // local of the test.
        return [this, label](PingRes r) {
            std::lock_guard<std::mutex> g(lock);
            got.push_back({label, r});
        };
    }
    size_t gotCount()
    {
        std::lock_guard<std::mutex> g(lock);
        return got.size();
    }

    // The number given here comes back as operatorUid in the recorded entries.
    std::shared_ptr<StrategyRecordingEventLog> eventLog = std::make_shared<StrategyRecordingEventLog>(77001);
    std::shared_ptr<ScriptedPingTool> tool = std::make_shared<ScriptedPingTool>();
    std::mutex lock;
    std::vector<std::pair<std::string, PingRes>> got;
};

// Each result serves one waiting callback of its host, the oldest first: the delays 10 and 20 go
// to A and B although both asked for a.test. Four pings thus give three calls, since one was
// queued without a callback.
TEST_F(PingReporter, ResultsServeWaitingCallbacksInRegistrationOrder)
{
    tool->push({true, 0, 10});
    tool->push({true, 0, 20});
    tool->push({true, 0, 30});
    tool->push({true, 0, 30}); // C is served by whichever c.test ping follows it
    NetPingToolToolManager manager(tool);
    manager.ReportPingHost("a.test", recorder("A"));
    manager.ReportPingHost("a.test", recorder("B"));
    // An empty callback queues a ping too; the next result serves C.
    manager.ReportPingHost("c.test", nullptr);
    manager.ReportPingHost("c.test", recorder("C"));
    // Waits for the four pings and their records, not just for three callbacks, so that an extra
    // call from the last ping would show in the size checked below.
    ASSERT_TRUE(testsupport::WaitFor([&] { return tool->inits() == 4 && eventLog->entries().size() == 4; }));
    std::lock_guard<std::mutex> g(lock);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].first, "A");
    EXPECT_EQ(got[0].second.delay, 10);
    EXPECT_EQ(got[1].first, "B");
    EXPECT_EQ(got[1].second.delay, 20);
    EXPECT_EQ(got[2].first, "C");
    EXPECT_EQ(got[2].second.delay, 30);
    EXPECT_EQ(got[2].second.domain, "c.test");
    EXPECT_EQ(got[2].second.ip, "10.1.2.3");
}

// The record is compared as text, so the order of the fields, the numbers in quotes and the uneven
// spaces after the colons are part of what must not change.
TEST_F(PingReporter, EventLogCarriesTheExactRecord)
{
    tool->push({true, 0, 999});
    tool->push({true, 1, -1});
    NetPingToolToolManager manager(tool);
    manager.ReportPingHost("fast.test", recorder("fast"));
    manager.ReportPingHost("slow.test", recorder("slow"));
    ASSERT_TRUE(testsupport::WaitFor([&] { return eventLog->entries().size() == 2; }));
    const auto entries = eventLog->entries();
    const auto& e = entries[0];
    EXPECT_EQ(e.event, 9026);
    EXPECT_EQ(e.action, 0);
    EXPECT_EQ(e.operatorUid, 77001u);
    EXPECT_EQ(e.targetUid, 0u);
    EXPECT_EQ(e.courseId, 0u);
    EXPECT_EQ(e.courseStyle, 0);
    EXPECT_EQ(e.module, 2);
    EXPECT_EQ(e.status, 0);
    EXPECT_FALSE(e.hasFieldsCallback);
    EXPECT_EQ(e.reserved, QStringLiteral(R"({"domain":"fast.test","ip": "10.1.2.3","real_ip": "10.1.2.3",)"
                                         R"("ping_result": "0","delay": "999"})"));
    // A slow ping is logged as well, with result 1 and the delay of -1 unchanged.
    EXPECT_EQ(entries[1].reserved,
              QStringLiteral(R"({"domain":"slow.test","ip": "10.1.2.3","real_ip": "10.1.2.3",)"
                             R"("ping_result": "1","delay": "-1"})"));
    std::lock_guard<std::mutex> g(lock);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].second.delay, 999);
    EXPECT_EQ(got[1].second.delay, -1);
}

// The first init fails, so there is no result and no record, and the callback stays waiting. The
// second ping brings no callback of its own, and its delay of 5 goes to "first".
TEST_F(PingReporter, FailedInitKeepsTheCallbackForTheNextPing)
{
    tool->push({false, 0, -1});
    tool->push({true, 0, 5});
    NetPingToolToolManager manager(tool);
    manager.ReportPingHost("flaky.test", recorder("first"));
    ASSERT_TRUE(testsupport::WaitFor([&] { return tool->inits() == 1; }));
    manager.ReportPingHost("flaky.test", nullptr);
    ASSERT_TRUE(testsupport::WaitFor([&] { return eventLog->entries().size() == 1; }));
    // Two inits with one record show that the failed init logged nothing.
    EXPECT_EQ(tool->inits(), 2);
    std::lock_guard<std::mutex> g(lock);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].first, "first");
    EXPECT_EQ(got[0].second.delay, 5);
}

// The second host is a marker: once it has been answered, an empty host queued before it would
// have had its init too. A count of one shows that it was dropped.
TEST_F(PingReporter, EmptyHostIsIgnored)
{
    NetPingToolToolManager manager(tool);
    manager.ReportPingHost(QString(), recorder("never"));
    manager.ReportPingHost("after.test", recorder("after"));
    ASSERT_TRUE(testsupport::WaitFor([&] { return gotCount() == 1; }));
    EXPECT_EQ(tool->inits(), 1);
}

// The host is the five characters a"b\c. Parsing the record and getting the same five back shows
// that the quote and the backslash were escaped.
TEST_F(PingReporter, QuotesInAHostCannotBreakTheRecord)
{
    NetPingToolToolManager manager(tool);
    manager.ReportPingHost(QStringLiteral("a\"b\\c"), nullptr);
    ASSERT_TRUE(testsupport::WaitFor([&] { return eventLog->entries().size() == 1; }));
    QJsonParseError err{};
    const auto doc = QJsonDocument::fromJson(eventLog->entries()[0].reserved.toUtf8(), &err);
    ASSERT_EQ(err.error, QJsonParseError::NoError);
    EXPECT_EQ(doc.object().value("domain").toString(), QStringLiteral("a\"b\\c"));
}

TEST_F(PingReporter, DestructionWaitsForThePingInProgress)
{
    tool->holdEchoes();
    auto manager = std::make_unique<NetPingToolToolManager>(tool);
    manager->ReportPingHost("held.test", recorder("held"));
    ASSERT_TRUE(testsupport::WaitFor([&] { return tool->echoStarted(); }));
    // The destructor blocks while the echo is held, so it runs on another thread and this one
    // stays free to open the gate.
    auto destroyed = std::async(std::launch::async, [&] { manager.reset(); });
    // A timeout is the result wanted here: the manager is still waiting for its ping.
    EXPECT_EQ(destroyed.wait_for(std::chrono::milliseconds(testsupport::Quiet(50))),
              std::future_status::timeout);
    tool->releaseEchoes();
    destroyed.get();
    EXPECT_TRUE(tool->echoFinished());
    // The held ping's callback was called before the destructor returned, not dropped.
    EXPECT_EQ(gotCount(), 1u);
}

// The window queues the hosts of its pages: a ping in progress (up to a
// second's echo, more on a busy machine) does not hold it.
TEST_F(PingReporter, AHostIsQueuedWithoutWaitingForThePingInProgress)
{
    tool->holdEchoes();
    NetPingToolToolManager manager(tool);
    manager.ReportPingHost("held.test", recorder("held"));
    ASSERT_TRUE(testsupport::WaitFor([&] { return tool->echoStarted(); }));
    // Queued from another thread, so that a ReportPingHost that blocks fails the check below
    // instead of hanging the test.
    auto queued =
        std::async(std::launch::async, [&] { manager.ReportPingHost("next.test", recorder("next")); });
    const bool returned =
        queued.wait_for(std::chrono::milliseconds(testsupport::Patience(2000))) == std::future_status::ready;
    // The gate opens before the outcome is checked: get() below would never return if the call
    // were waiting for the held ping.
    tool->releaseEchoes();
    queued.get();
    EXPECT_TRUE(returned) << "queuing a host waited for the ping in progress";
    ASSERT_TRUE(testsupport::WaitFor([&] { return gotCount() == 2; }));
    std::lock_guard<std::mutex> g(lock);
    EXPECT_EQ(got[0].first, "held");
    EXPECT_EQ(got[1].first, "next");
}

TEST_F(PingReporter, RealEchoToLoopback)
{
    NetPingToolToolManager manager; // its own real tool
    // A separate tool tries the address first. If it cannot be opened on this machine, the
    // manager's ping would bring no result and the wait below would just run out.
    auto probe = INetPingTool::create();
    if (!probe->init(QStringLiteral("127.0.0.1"))) {
        ICMP_UNAVAILABLE("opening a probe tool failed");
    }
    manager.ReportPingHost("127.0.0.1", recorder("loopback"));
    ASSERT_TRUE(testsupport::WaitFor([&] { return gotCount() == 1 && eventLog->entries().size() == 1; }));
    std::lock_guard<std::mutex> g(lock);
    EXPECT_EQ(got[0].second.ip, "127.0.0.1");
    EXPECT_GE(got[0].second.delay, 0);
    EXPECT_TRUE(eventLog->entries()[0].reserved.contains(QStringLiteral("\"ping_result\": \"0\"")));
}

} // namespace
