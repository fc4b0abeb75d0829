// The core runtime: the socket thread over Poco's reactor, the two timers
// with the tasks that keep their owners, and the settings taken from a
// registration's configuration.
#include "LogCapture.h"
#include "core/StrellCore.h"
#include "testsupport/TestEnv.h"

#include <Poco/NObserver.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketNotification.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/Observer.h>
#include <Poco/RefCountedObject.h>
#include <Poco/Thread.h>
#include <Poco/Timestamp.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>

namespace {

// A flag one thread raises and another waits for, with a time-out.
class Signal
{
public:
    void raise()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_raised = true;
        m_cv.notify_all();
    }
    bool wait(int timeoutMs = 5000)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::milliseconds(testsupport::Patience(timeoutMs)),
                             [this]() { return m_raised; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_raised = false;
};

class Reader
{
public:
    explicit Reader(Poco::Net::StreamSocket socket) : m_socket(socket) {}
    void onReadable(Poco::Net::ReadableNotification* notification)
    {
        notification->release();
        char buffer[16];
        m_socket.receiveBytes(buffer, sizeof(buffer));
        m_thread = Poco::Thread::current() ? Poco::Thread::current()->getName() : std::string();
        m_read.raise();
    }
    Poco::Net::StreamSocket m_socket;
    std::string m_thread;
    Signal m_read;
};

TEST(StrellCoreThread, StartsOnceAndStopsPromptlyWithASocketRegistered)
{
    strell::StrellCore core{strell::StrellCoreOptions()};
    core.stop(); // not started: nothing
    EXPECT_FALSE(core.running());

    // A loopback pair; the accepted end is registered with the reactor.
    Poco::Net::ServerSocket server(Poco::Net::SocketAddress("127.0.0.1", 0));
    Poco::Net::StreamSocket client;
    client.connect(server.address());
    Reader reader(server.acceptConnection());
    Poco::Observer<Reader, Poco::Net::ReadableNotification> observer(reader, &Reader::onReadable);
    core.reactor().addEventHandler(reader.m_socket, observer);

    core.start();
    core.start();
    EXPECT_TRUE(core.running());
    client.sendBytes("x", 1);
    ASSERT_TRUE(reader.m_read.wait());
    EXPECT_EQ(reader.m_thread, "strellCore");

    const auto before = std::chrono::steady_clock::now();
    core.stop();
    const auto tookMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - before)
            .count();
    EXPECT_FALSE(core.running());
    // The reactor's loop ends within one 250 ms wait; far below the 1000 ms
    // after which the core would say it cannot stop the thread.
    EXPECT_LT(tookMs, 900);
    EXPECT_TRUE(core.reactor().has(reader.m_socket));
    core.reactor().removeEventHandler(reader.m_socket, observer);

    // A stopped core runs again, with a loop that reads and stops as the
    // first did.
    core.start();
    EXPECT_TRUE(core.running());
    Poco::Net::StreamSocket again;
    again.connect(server.address());
    Reader second(server.acceptConnection());
    Poco::Observer<Reader, Poco::Net::ReadableNotification> secondObserver(second, &Reader::onReadable);
    core.reactor().addEventHandler(second.m_socket, secondObserver);
    again.sendBytes("z", 1);
    ASSERT_TRUE(second.m_read.wait());
    EXPECT_EQ(second.m_thread, "strellCore");
    core.stop();
    EXPECT_FALSE(core.running());
    core.reactor().removeEventHandler(second.m_socket, secondObserver);
}

TEST(StrellCoreThread, DestroyingARunningCoreEndsItsThread)
{
    auto core = std::make_unique<strell::StrellCore>(strell::StrellCoreOptions());
    core->start();
    core->resetUserAgentTimer();
    Poco::Net::ServerSocket server(Poco::Net::SocketAddress("127.0.0.1", 0));
    Poco::Net::StreamSocket client;
    client.connect(server.address());
    Reader reader(server.acceptConnection());
    Poco::Observer<Reader, Poco::Net::ReadableNotification> observer(reader, &Reader::onReadable);
    core->reactor().addEventHandler(reader.m_socket, observer);
    client.sendBytes("y", 1);
    ASSERT_TRUE(reader.m_read.wait());
    // The destructor stops the reactor, waits for the socket thread and
    // the timers, and shuts the logger down.
    core.reset();
    EXPECT_EQ(reader.m_thread, "strellCore");
}

// An idle reactor sleeps its whole time-out, and a socket added meanwhile
// does not end that sleep: the helper wakes it. The time-out is a minute
// here, so that only the wake can bring the read within the wait.
TEST(StrellCoreThread, ASocketAddedToAnIdleReactorIsReadAtOnce)
{
    strell::StrellCore core{strell::StrellCoreOptions()};
    core.reactor().setTimeout(Poco::Timespan(60, 0));
    core.start();
    Poco::Net::ServerSocket server(Poco::Net::SocketAddress("127.0.0.1", 0));
    Poco::Net::StreamSocket client;
    client.connect(server.address());
    Reader reader(server.acceptConnection());
    Poco::Observer<Reader, Poco::Net::ReadableNotification> observer(reader, &Reader::onReadable);
    client.sendBytes("x", 1);
    core.addHandlers(reader.m_socket, {&observer});
    EXPECT_TRUE(reader.m_read.wait());
    // One more byte ends the minute's poll, so that the stop is prompt.
    core.reactor().setTimeout(Poco::Timespan(0, 250000));
    client.sendBytes("y", 1);
    core.stop();
    core.reactor().removeEventHandler(reader.m_socket, observer);
}

class Owner : public Poco::RefCountedObject
{
public:
    explicit Owner(std::atomic<int>& alive) : m_alive(alive) { ++m_alive; }
    void onTick(Poco::Util::TimerTask&)
    {
        if (m_runs.load() == 0) {
            m_thread = Poco::Thread::current() ? Poco::Thread::current()->getName() : std::string("?");
        }
        if (++m_runs == 2) {
            m_twice.raise();
        }
    }
    std::atomic<int> m_runs{0};
    std::string m_thread;
    Signal m_twice;

protected:
    ~Owner() override { --m_alive; }

private:
    std::atomic<int>& m_alive;
};

TEST(StrellCoreTimers, ATaskKeepsItsOwnerUntilTheTimerLetsGo)
{
    strell::StrellCore core{strell::StrellCoreOptions()};
    std::atomic<int> alive{0};
    Poco::AutoPtr<Owner> owner(new Owner(alive));
    Poco::Util::TimerTask::Ptr task(new strell::StrellTimerWapper<Owner>(owner.get(), &Owner::onTick));
    core.timer().schedule(task, 5, 5);
    Owner* raw = owner.get();
    owner = nullptr;
    task = nullptr;
    ASSERT_TRUE(raw->m_twice.wait());
    EXPECT_EQ(alive.load(), 1);
    EXPECT_NE(raw->m_thread, "strellCore");

    // Cancelling with waiting: the running task ends, the timer drops it and
    // with it the last reference to the owner.
    core.timer().cancel(true);
    EXPECT_EQ(alive.load(), 0);
}

// An owner cancels its tasks and lets go of them at once, as the
// transports do when a packet moves their time-outs on: the timer lets go of
// each last, on its own thread, as the cancelled task's time comes, and
// frees it there.
TEST(StrellCoreTimers, CancelledTasksAreFreedOnTheTimersThreadAfterTheirOwnerLetGo)
{
    strell::StrellCore core{strell::StrellCoreOptions()};
    std::atomic<int> alive{0};
    Poco::AutoPtr<Owner> owner(new Owner(alive));
    for (int i = 0; i < 20; ++i) {
        Poco::Util::TimerTask::Ptr task(new strell::StrellTimerWapper<Owner>(owner.get(), &Owner::onTick));
        Poco::Timestamp when;
        when += Poco::Timestamp::TimeDiff(1000) * (5 + i);
        core.timer().schedule(task, when);
        task->cancel();
    }
    // The owner lives on, as a transport does: the timer's frees are ordered
    // after the owner's cancels by the tasks' own counts alone.
    EXPECT_TRUE(testsupport::WaitFor([&] { return owner->referenceCount() == 1; }, 5000));
    owner = nullptr;
    EXPECT_EQ(alive.load(), 0);
}

TEST(StrellCoreTimers, ResettingTheUserAgentTimerDropsItsTasks)
{
    strell::StrellCore core{strell::StrellCoreOptions()};
    EXPECT_EQ(core.userAgentTimer(), nullptr);
    core.resetUserAgentTimer();
    ASSERT_NE(core.userAgentTimer(), nullptr);

    std::atomic<int> alive{0};
    Poco::AutoPtr<Owner> old(new Owner(alive));
    core.userAgentTimer()->schedule(new strell::StrellTimerWapper<Owner>(old.get(), &Owner::onTick), 300,
                                    300);
    core.resetUserAgentTimer();
    EXPECT_EQ(old->referenceCount(), 1); // the old timer's task let go of it

    Poco::AutoPtr<Owner> fresh(new Owner(alive));
    core.userAgentTimer()->schedule(new strell::StrellTimerWapper<Owner>(fresh.get(), &Owner::onTick), 400,
                                    10);
    ASSERT_TRUE(fresh->m_twice.wait());
    EXPECT_EQ(old->m_runs.load(), 0);

    strelltest::LogCapture log;
    core.deleteUserAgentTimer();
    EXPECT_EQ(core.userAgentTimer(), nullptr);
    EXPECT_TRUE(log.has("strell ua timer deleted."));
}

int g_calls = 0;
void* g_user = nullptr;
int32_t g_value = 0;
void CountCall(void* user, int32_t value)
{
    ++g_calls;
    g_user = user;
    g_value = value;
}

TEST(StrellCoreTimers, TheInterfaceTimerCallsTheHostOutsideTheLock)
{
    int marker = 0;
    Poco::AutoPtr<strell::strell_timer> timer(new strell::strell_timer(&marker, &CountCall, 42));
    timer->run();
    EXPECT_EQ(g_calls, 1);
    EXPECT_EQ(g_user, &marker);
    EXPECT_EQ(g_value, 42);
    timer->cancel();
    timer->run();
    EXPECT_EQ(g_calls, 1);
    // Without a function it runs and does nothing.
    Poco::AutoPtr<strell::strell_timer> empty(new strell::strell_timer(nullptr, nullptr, 0));
    empty->run();
    EXPECT_EQ(g_calls, 1);
}

struct ConfigCase
{
    const char* key;
    const char* value;
    int32_t expected;
    const char* line;
    std::atomic<int32_t> strell::StrellCoreOptions::*field;
};

TEST(StrellCoreConfig, TakesValuesInRangeAndRefusesTheRest)
{
    using O = strell::StrellCoreOptions;
    const ConfigCase cases[] = {
        {"media_ka_interval_ms", "999", 3000, "media_ka_interval_ms config error,value=999",
         &O::mediaKeepAliveMs},
        {"media_ka_interval_ms", "1000", 1000, "config media_ka_interval_ms update to 1000",
         &O::mediaKeepAliveMs},
        {"media.traceroute.interval.ms", "abc", 0, "config media.traceroute.interval.ms update to 0",
         &O::tracerouteIntervalMs},
        {"main.transport.access.times", " +42xyz", 42, "config main.transport.access.times update to 42",
         &O::mainAccessTimes},
        {"transaction.timeout.ms", "1099511627776", 5000,
         "transaction.timeout.ms config error,value=1099511627776", &O::transactionTimeoutMs},
        {"session.ka.interval.ms", "99999999999999999999999", 30000,
         "session.ka.interval.ms config error,value=99999999999999999999999", &O::sessionKeepAliveMs},
        {"media.transport.loss.max.times", "-3", 5, "media.transport.loss.max.times config error,value=-3",
         &O::mediaLossMaxTimes},
        {"backup.transport.access.times", "500", 500, "config backup.transport.access.times update to 500",
         &O::backupAccessTimes},
        {"transaction.timeout.ms", "-4294962296", 5000,
         "transaction.timeout.ms config error,value=-4294962296", &O::transactionTimeoutMs},
        // Nineteen digits: one past the largest 64-bit number, either sign.
        {"session.ka.interval.ms", "9223372036854775808", 30000,
         "session.ka.interval.ms config error,value=9223372036854775808", &O::sessionKeepAliveMs},
        {"media.transport.loss.max.times", "-9223372036854775809", 5,
         "media.transport.loss.max.times config error,value=-9223372036854775809", &O::mediaLossMaxTimes},
    };
    strell::StrellCore core{strell::StrellCoreOptions()};
    for (const ConfigCase& c : cases) {
        strelltest::LogCapture log;
        core.updateConfig({{c.key, c.value}, {"unknown.key", "1"}});
        EXPECT_EQ((core.options().*c.field).load(), c.expected) << c.key << "=" << c.value;
        EXPECT_EQ(log.lines(), std::vector<std::string>{c.line}) << c.key << "=" << c.value;
    }
    // The copy the core was given is its own.
    EXPECT_EQ(strell::StrellCoreOptions().mediaKeepAliveMs.load(), 3000);
}

} // namespace
