#include "testsupport/TestEnv.h"
#include "thread/ThreadAffinity.h"
#include "thread/ThreadEnds.h"
#include "thread/ThreadManager.h"
#include "thread/ThreadTask.h"
#include "thread/ThreadTimer.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QStringList>
#include <QThread>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

namespace {

// A one-shot gate a task can block on.
class Latch
{
public:
    void Open()
    {
        {
            std::lock_guard<std::mutex> g(m);
            open = true;
        }
        cv.notify_all();
    }
    void Wait()
    {
        std::unique_lock<std::mutex> g(m);
        cv.wait(g, [&] { return open; });
    }
    // Held at most ms: a test of a caller that must not wait fails on time
    // instead of hanging when the caller does wait.
    void WaitAtMost(const QDeadlineTimer& until)
    {
        std::unique_lock<std::mutex> g(m);
        cv.wait_for(g, std::chrono::milliseconds(until.remainingTime()), [&] { return open; });
    }

private:
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
};

TEST(ThreadTask, RunsTasksInPostingOrderOnItsOwnThread)
{
    ThreadTask t("OrderThread");
    std::vector<int> seen; // touched only on the worker
    std::atomic<bool> offThread{true};
    for (int i = 0; i < 500; ++i) {
        t.AddTask("push", [&, i] {
            seen.push_back(i);
            offThread = offThread && t.IsCurrentThread();
        });
    }
    ASSERT_TRUE(t.AddTaskAndWait(
        "sync", [] {}, 5000));
    ASSERT_EQ(seen.size(), 500u);
    for (int i = 0; i < 500; ++i) {
        EXPECT_EQ(seen[size_t(i)], i);
    }
    EXPECT_TRUE(offThread);
    EXPECT_FALSE(t.IsCurrentThread());
}

TEST(ThreadTask, OnItsOwnThreadTasksRunInlineWithBeforeAndAfter)
{
    ThreadTask t("InlineThread");
    QStringList order;
    bool ranBeforeReturn = false;
    ASSERT_TRUE(t.AddTaskAndWait(
        "outer",
        [&] {
            t.AddTask(
                "inner", [&] { order << "task"; }, [&] { order << "before"; }, [&] { order << "after"; });
            ranBeforeReturn = order.size() == 3;
            bool waited = t.AddTaskAndWait(
                "nested", [&] { order << "nested"; }, 1000);
            order << (waited ? "waited" : "not waited");
        },
        5000));
    EXPECT_TRUE(ranBeforeReturn);
    EXPECT_EQ(order, (QStringList{"before", "task", "after", "nested", "waited"}));
}

// An idle worker's task runs on the caller, counted as on the worker; a
// busy worker's is queued in order; the worker starts nothing while a
// caller's task runs, and what that task queues comes next.
TEST(ThreadTask, RunHereOrAddRunsOnAnIdleCallerAndKeepsOneTaskAtATimeInOrder)
{
    ThreadTask t("HereThread");
    ASSERT_TRUE(t.AddTaskAndWait(
        "started", [] {}, 5000));
    ASSERT_TRUE(testsupport::WaitFor([&] { return t.IsIdle(); }));
    std::mutex lock;
    std::vector<std::string> order;
    const auto note = [&](const std::string& what) {
        std::lock_guard<std::mutex> g(lock);
        order.push_back(what);
    };
    bool here = false;
    bool counted = false;
    EXPECT_TRUE(t.RunHereOrAdd("idle", [&] {
        here = QThread::currentThread() != &t;
        counted = t.IsCurrentThread();
        note("idle");
    }));
    EXPECT_TRUE(here);
    EXPECT_TRUE(counted);
    EXPECT_FALSE(t.IsCurrentThread());

    // Busy: queued behind the running task.
    auto gate = std::make_shared<Latch>();
    t.AddTask("block", [gate, &note] {
        gate->Wait();
        note("block");
    });
    EXPECT_FALSE(t.RunHereOrAdd("queued", [&] { note("queued"); }));
    gate->Open();
    ASSERT_TRUE(t.AddTaskAndWait(
        "sync", [] {}, 5000));
    ASSERT_TRUE(testsupport::WaitFor([&] { return t.IsIdle(); }));

    // A task another thread adds while a caller's runs starts after it.
    std::promise<void> added;
    std::thread adder;
    std::atomic<bool> workerStarted{false};
    EXPECT_TRUE(t.RunHereOrAdd("caller", [&] {
        // Queued from inside: next after this one, before the other thread's.
        t.QueueTask("next", [&] { note("next"); });
        adder = std::thread([&] {
            t.AddTask("worker", [&] {
                workerStarted = true;
                note("worker");
            });
            added.set_value();
        });
        added.get_future().wait();
        // Time for a worker that did not wait to begin.
        EXPECT_TRUE(testsupport::StaysFalse([&] { return workerStarted.load(); }, 100));
        note("caller");
    }));
    adder.join();
    ASSERT_TRUE(t.AddTaskAndWait(
        "sync", [] {}, 5000));
    std::lock_guard<std::mutex> g(lock);
    EXPECT_EQ(order, (std::vector<std::string>{"idle", "block", "queued", "caller", "next", "worker"}));
}

TEST(ThreadTask, AddTaskAndWaitTimesOutAndTheTaskStillRunsLater)
{
    ThreadTask t("WaitThread");
    auto gate = std::make_shared<Latch>();
    t.AddTask("block", [gate] { gate->Wait(); });

    auto ran = std::make_shared<std::atomic<bool>>(false);
    {
        // The waiter's frame is gone by the time the task runs; only what
        // the task captured by value may be touched.
        int onStack = 0;
        EXPECT_FALSE(t.AddTaskAndWait(
            "late", [ran] { *ran = true; }, 30));
        Q_UNUSED(onStack);
    }
    EXPECT_FALSE(*ran);
    EXPECT_TRUE(t.AddTaskAndWait(
        "queued", [] {}, 0)); // 0: queue, don't wait
    gate->Open();
    EXPECT_TRUE(t.AddTaskAndWait(
        "sync", [] {}, 5000));
    EXPECT_TRUE(*ran);
}

TEST(ThreadTask, StopDropsQueuedWorkWhichNeverRunsAndNeverLeaks)
{
    auto t = std::make_unique<ThreadTask>("StopThread");
    auto gate = std::make_shared<Latch>();
    t->AddTask("block", [gate] { gate->Wait(); });
    auto token = std::make_shared<int>(0);
    std::atomic<int> ran{0};
    for (int i = 0; i < 50; ++i) {
        t->AddTask("dropped", [token, &ran] { ++ran; });
    }
    EXPECT_GT(token.use_count(), 1);

    std::thread stopper([&] { t->StopAndJoin(); });
    ASSERT_TRUE(testsupport::WaitFor([&] { return t->IsStopping(); }));
    gate->Open();
    stopper.join();

    EXPECT_EQ(ran.load(), 0);
    EXPECT_EQ(token.use_count(), 1) << "dropped tasks must release what they captured";
    EXPECT_TRUE(t->isFinished());

    t->AddTask("after stop", [token, &ran] { ++ran; });
    EXPECT_FALSE(t->AddTaskAndWait(
        "after stop", [&ran] { ++ran; }, 100));
    EXPECT_EQ(ran.load(), 0);
    EXPECT_EQ(token.use_count(), 1);
    t->StopAndJoin(); // a second stop is harmless
}

TEST(ThreadTask, UnboundedWaitEndsWhenTheTaskIsDropped)
{
    ThreadTask t("DropWaitThread");
    auto gate = std::make_shared<Latch>();
    t.AddTask("block", [gate] { gate->Wait(); });
    auto result = std::async(std::launch::async, [&] {
        return t.AddTaskAndWait(
            "dropped", [] {}, -1);
    });
    std::thread stopper([&] { t.StopAndJoin(); });
    ASSERT_TRUE(testsupport::WaitFor([&] { return t.IsStopping(); }));
    gate->Open();
    stopper.join();
    ASSERT_EQ(result.wait_for(std::chrono::milliseconds(testsupport::Patience(5000))),
              std::future_status::ready);
    EXPECT_FALSE(result.get());
}

TEST(ThreadTask, StartAndStopFunctionsRunOnTheThreadAroundTasksPostedEarly)
{
    auto gate = std::make_shared<Latch>();
    std::vector<QString> order;
    std::mutex m;
    auto note = [&](const QString& s) {
        std::lock_guard<std::mutex> g(m);
        order.push_back(s);
    };
    QThread* startThread = nullptr;
    QThread* stopThread = nullptr;
    auto t = std::make_unique<ThreadTask>(
        "EarlyThread",
        [&] {
            startThread = QThread::currentThread();
            gate->Wait(); // hold the loop back while tasks are posted
            note("start");
        },
        [&] {
            stopThread = QThread::currentThread();
            note("stop");
        });
    for (int i = 0; i < 3; ++i) {
        t->AddTask("early", [&, i] { note(QString::number(i)); });
    }
    gate->Open();
    ASSERT_TRUE(t->AddTaskAndWait(
        "sync", [] {}, 5000));
    ThreadTask* raw = t.get();
    t->StopAndJoin();
    EXPECT_EQ(startThread, raw);
    EXPECT_EQ(stopThread, raw);
    EXPECT_EQ(order, (std::vector<QString>{"start", "0", "1", "2", "stop"}));
}

TEST(ThreadManager, KeepsFullNamesAndStopsEveryThread)
{
    const QString longName = "SinkManagerThread-with-a-long-name";
    ThreadTask a(longName);
    ThreadTask b("MediaMainThread");
    EXPECT_TRUE(ThreadManager::GetInstance()->ThreadNames().contains(longName));

    char osName[32] = {};
    qint64 tid = 0;
    ASSERT_TRUE(a.AddTaskAndWait(
        "name",
        [&] {
            pthread_getname_np(pthread_self(), osName, sizeof(osName));
            tid = a.ThreadId();
        },
        5000));
    EXPECT_EQ(QString(osName), longName.left(15));
    EXPECT_EQ(ThreadManager::GetInstance()->NameOfThread(tid), longName);

    ThreadManager::GetInstance()->StopAllThreadTask();
    EXPECT_TRUE(a.isFinished());
    EXPECT_TRUE(b.isFinished());
}

// A task deleted on one thread while the program's end stops it on
// another (a room's retire thread and the main thread's StopAllThreadTask):
// the delete waits for the stop, which reads the task to its end.
TEST(ThreadManager, ATaskDeletedWhileTheEndStopsItOutlivesThatStop)
{
    Latch stopping;
    Latch release;
    auto* task = new ThreadTask("RetiredWithTheRoom", nullptr, [&] {
        stopping.Open();
        release.Wait();
    });
    std::thread ender([] { ThreadManager::GetInstance()->StopAllThreadTask(); });
    stopping.Wait();
    std::atomic<bool> deleted{false};
    std::thread retire([&] {
        delete task;
        deleted = true;
    });
    release.Open();
    ender.join();
    retire.join();
    EXPECT_TRUE(deleted.load());
    EXPECT_FALSE(ThreadManager::GetInstance()->ThreadNames().contains("RetiredWithTheRoom"));
}

TEST(ThreadTimer, CallsTheFunctionRepeatedlyOnItsWorker)
{
    ThreadTimer timer("TickThread");
    std::atomic<int> ticks{0};
    std::atomic<bool> onMain{false};
    QThread* mainThread = QThread::currentThread();
    timer.StartTimer(
        [&] {
            ++ticks;
            if (QThread::currentThread() == mainThread) {
                onMain = true;
            }
        },
        5);
    EXPECT_TRUE(timer.IsActive());
    ASSERT_TRUE(testsupport::WaitFor([&] { return ticks >= 3; }));
    EXPECT_FALSE(onMain);
    timer.StopTimer();
    EXPECT_FALSE(timer.IsActive());

    timer.StartTimer({}, 5); // "task null": nothing starts
    EXPECT_FALSE(timer.IsActive());
}

TEST(ThreadTimer, ItsTimerAndFunctionGoWithItEvenWhenItsWorkerWasStoppedFirst)
{
    for (const bool stoppedFirst : {false, true}) {
        auto held = std::make_shared<int>(0);
        std::weak_ptr<int> watch = held;
        {
            ThreadTimer timer("HeldThread");
            timer.StartTimer([held] {}, 1000);
            held.reset();
            EXPECT_FALSE(watch.expired()) << stoppedFirst;
            if (stoppedFirst) {
                // As the client's exit does before its owners go.
                ThreadManager::GetInstance()->StopAllThreadTask();
            }
        }
        EXPECT_TRUE(watch.expired()) << stoppedFirst;
    }
}

// The server clock's timer is started and stopped from the interface
// thread at sign-in and sign-out: neither waits for a worker held busy, and
// a function stopped calls nothing once its tick in progress ends.
TEST(ThreadTimer, StartAndStopWaitNotForABusyWorker)
{
    ThreadTimer timer("BusyTickThread");
    auto gate = std::make_shared<Latch>();
    std::atomic<int> first{0};
    std::atomic<int> second{0};
    std::atomic<int> third{0};
    timer.StartTimer(
        [&first, gate] {
            if (++first == 1) {
                gate->WaitAtMost(QDeadlineTimer(testsupport::Quiet(3000)));
            }
        },
        5);
    ASSERT_TRUE(testsupport::WaitFor([&] { return first >= 1; }));

    QElapsedTimer clock;
    clock.start();
    timer.StopTimer();
    EXPECT_FALSE(timer.IsActive());
    timer.StartTimer([&] { ++second; }, 5);
    EXPECT_TRUE(timer.IsActive());
    timer.StopTimer();
    EXPECT_FALSE(timer.IsActive());
    EXPECT_LT(clock.elapsed(), 1000);

    gate->Open();
    timer.StartTimer([&] { ++third; }, 5);
    ASSERT_TRUE(testsupport::WaitFor([&] { return third >= 2; }));
    timer.StopTimer();
    EXPECT_EQ(first.load(), 1);
    EXPECT_EQ(second.load(), 0);
}

// A worker let go on the interface thread ends on the thread ends' thread:
// the hand-over returns while the worker is busy, what was queued before
// runs first when asked (else it is dropped), then the join, then the
// caller's after; once the ends' thread has stopped (the program's end),
// an end handed over runs before the hand-over returns.
TEST(ThreadEnds, AWorkersEndRunsAfterItsQueueOrDropsItAndStillRunsOnceTheEndsThreadStopped)
{
    std::mutex lock;
    QStringList order;
    const auto note = [&](const QString& what) {
        std::lock_guard<std::mutex> g(lock);
        order << what;
    };
    const auto seen = [&] {
        std::lock_guard<std::mutex> g(lock);
        return order;
    };
    for (const bool drain : {true, false}) {
        SCOPED_TRACE(drain);
        order.clear();
        auto gate = std::make_shared<Latch>();
        auto worker = std::make_shared<ThreadTask>("EndingWorker");
        worker->AddTask("held", [&, gate] {
            note("held");
            gate->WaitAtMost(QDeadlineTimer(testsupport::Quiet(3000)));
        });
        worker->AddTask("queued", [&] { note("queued"); });
        ASSERT_TRUE(testsupport::WaitFor([&] { return seen().contains("held"); }));
        const ThreadTask* held = worker.get(); // alive until its join, after the gate
        QElapsedTimer clock;
        clock.start();
        threadends::Retire(std::move(worker), drain, [&] { note("after"); });
        EXPECT_LT(clock.elapsed(), 1000) << "the hand-over waited for the busy worker";
        if (!drain) {
            // Its stop has begun while the task in progress still runs.
            ASSERT_TRUE(testsupport::WaitFor([&] { return held->IsStopping(); }));
        }
        gate->Open();
        ASSERT_TRUE(threadends::Finish(testsupport::Patience(5000)));
        EXPECT_EQ(seen(), drain ? QStringList({"held", "queued", "after"}) : QStringList({"held", "after"}));
    }

    ThreadManager::GetInstance()->StopAllThreadTask();
    order.clear();
    auto late = std::make_shared<ThreadTask>("LateWorker");
    late->AddTask("queued", [&] { note("queued"); });
    threadends::Retire(std::move(late), true, [&] { note("after"); });
    EXPECT_EQ(seen(), QStringList({"queued", "after"}));
}

TEST(ThreadAffinity, RepostsToTheObjectsThreadAndSkipsDestroyedObjects)
{
    ThreadTask t("AffinityThread");
    QObject* obj = nullptr;
    ASSERT_TRUE(t.AddTaskAndWait(
        "make", [&] { obj = new QObject; }, 5000));

    std::atomic<bool> ranOnWorker{false};
    EXPECT_FALSE(RunOnObjectThread(obj, [&] { ranOnWorker = QThread::currentThread() == &t; }));
    ASSERT_TRUE(testsupport::WaitFor([&] { return ranOnWorker.load(); }));

    bool inlineRan = false;
    ASSERT_TRUE(t.AddTaskAndWait(
        "inline", [&] { inlineRan = RunOnObjectThread(obj, [] {}); }, 5000));
    EXPECT_TRUE(inlineRan);

    // A call posted from a posted call runs too, and each call's captures
    // go once it has run.
    auto token = std::make_shared<int>(0);
    std::atomic<bool> nestedRan{false};
    PostToObjectThread(obj, [&, token] { PostToObjectThread(obj, [&, token] { nestedRan = true; }); });
    ASSERT_TRUE(testsupport::WaitFor([&] { return nestedRan.load(); }));
    ASSERT_TRUE(t.AddTaskAndWait(
        "settle", [] {}, 5000));
    EXPECT_EQ(1, token.use_count());

    // Queued behind the deletion: must not run on a dead object, and its
    // captures go with it.
    auto gate = std::make_shared<Latch>();
    t.AddTask("hold", [gate] { gate->Wait(); });
    std::atomic<bool> ranAfterDelete{false};
    t.AddTask("delete", [&] { delete obj; });
    RunOnObjectThread(obj, [&, token] { ranAfterDelete = true; });
    EXPECT_EQ(2, token.use_count());
    gate->Open();
    ASSERT_TRUE(t.AddTaskAndWait(
        "sync", [] {}, 5000));
    EXPECT_FALSE(ranAfterDelete);
    EXPECT_EQ(1, token.use_count());
}

} // namespace
