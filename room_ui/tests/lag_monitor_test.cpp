#include "helpers/LogLines.h"
#include "room_ui/LagMonitor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Sees each heartbeat before the monitor does (filters run newest first)
// and sets the interface thread's clock to the heartbeat's send time plus
// the wait the test wants.
class Delay : public QObject
{
public:
    std::atomic<qint64> deliverMs{0};
    qint64 waitMs = 0;
    int seen = 0;

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (LagMonitor::HeartbeatEvent::Is(event)) {
            deliverMs = static_cast<LagMonitor::HeartbeatEvent*>(event)->SentMs() + waitMs;
            ++seen;
        }
        return false;
    }
};

class LagMonitorTest : public ::testing::Test
{
protected:
    void SetUp() override { watched.installEventFilter(&delay); }

    // The monitor's thread reads sentMs, the interface thread the delivery time.
    qint64 Now() const
    {
        return QThread::currentThread() == QCoreApplication::instance()->thread() ? delay.deliverMs.load()
                                                                                  : sentMs.load();
    }

    // Delivers the next heartbeat as if it had waited waitMs.
    bool Deliver(qint64 waitMs)
    {
        delay.waitMs = waitMs;
        const int before = delay.seen;
        QElapsedTimer waited;
        waited.start();
        while (delay.seen == before) {
            if (waited.elapsed() > 5000) {
                return false;
            }
            QCoreApplication::sendPostedEvents(&watched);
            std::this_thread::yield();
        }
        return true;
    }

    std::atomic<qint64> sentMs{1000};
    Delay delay;
    QObject watched;
    LagMonitor monitor{&watched, nullptr, [this] { return Now(); }};
};

TEST_F(LagMonitorTest, HundredMillisecondsWarnNinetyNineDoNot)
{
    LogLines log;
    monitor.Start();
    ASSERT_TRUE(Deliver(99));
    EXPECT_EQ(log.Count("MINOR LAG"), 0);
    ASSERT_TRUE(Deliver(100));
    EXPECT_EQ(log.Count("[LagMonitor] MINOR LAG: GUI response delayed by 100 ms."), 1);
    monitor.Stop();
}

TEST_F(LagMonitorTest, AStallYieldsOneHeartbeatAndOneWarning)
{
    LogLines log;
    monitor.Start();
    QElapsedTimer posted;
    posted.start();
    while (!monitor.HeartbeatPending() && posted.elapsed() < 5000) {
        std::this_thread::yield();
    }
    // The interface thread is busy while the monitor keeps trying to post.
    QElapsedTimer stall;
    stall.start();
    while (stall.elapsed() < 300) {
        std::this_thread::yield();
    }
    ASSERT_TRUE(Deliver(3000));
    EXPECT_EQ(delay.seen, 1);
    EXPECT_EQ(log.Count("MINOR LAG"), 1);
    EXPECT_EQ(log.Count("delayed by 3000 ms"), 1);
    monitor.Stop();
}

TEST_F(LagMonitorTest, AverageAfterSixtySecondsAndWithOneSample)
{
    LogLines log;
    monitor.Start();
    // Every heartbeat is sent at 1000.
    ASSERT_TRUE(Deliver(0));     // at 1000: opens the window
    ASSERT_TRUE(Deliver(10));    // at 1010
    ASSERT_TRUE(Deliver(60000)); // at 61000, 60 s after the window opened
    EXPECT_EQ(log.Count("[LagMonitor] GUI average response delay: 20003 ms (3 samples)."), 1);
    ASSERT_TRUE(Deliver(120000)); // at 121000: the only sample of the next window
    EXPECT_EQ(log.Count("[LagMonitor] GUI average response delay: 120000 ms (1 samples)."), 1);
    EXPECT_EQ(log.Count("GUI average response delay"), 2);
    monitor.Stop();
}

TEST_F(LagMonitorTest, QueuedHeartbeatsAreDroppedOnStopAndOtherEventsPassThrough)
{
    LogLines log;
    monitor.Start();
    QElapsedTimer posted;
    posted.start();
    while (!monitor.HeartbeatPending() && posted.elapsed() < 5000) {
        std::this_thread::yield();
    }
    monitor.Stop();
    EXPECT_FALSE(monitor.HeartbeatPending());
    QCoreApplication::sendPostedEvents(&watched);
    EXPECT_EQ(delay.seen, 0);
    EXPECT_EQ(log.Count("MINOR LAG"), 0);

    // Other events of the watched object are not consumed.
    struct Counter : QObject
    {
        int events = 0;
        bool event(QEvent* e) override
        {
            if (e->type() == QEvent::User) {
                ++events;
            }
            return QObject::event(e);
        }
    } counter;
    LagMonitor other(&counter);
    QCoreApplication::postEvent(&counter, new QEvent(QEvent::User));
    QCoreApplication::sendPostedEvents(&counter);
    EXPECT_EQ(counter.events, 1);
}

} // namespace
