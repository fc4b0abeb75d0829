// The task threads: order, nesting, stopping, batches, synchronous posts.
#include "TaskThreads.h"

#include "ReportTestUtil.h"
#include "testsupport/TestEnv.h"

#include <QRegularExpression>
#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <vector>

using namespace qzreport;

namespace {

// Holds the worker inside a task until released.
struct Gate
{
    std::promise<void> entered;
    std::promise<void> release;
    // Built from release, so it must stay declared after it: members are initialised in
    // declaration order.
    std::shared_future<void> released{release.get_future().share()};
    void Block()
    {
        // Signals before waiting: once entered is ready, the worker sits inside the task, and
        // whatever is posted next has to queue behind it. A promise can be set a single time, so
        // one Gate serves one Block() call.
        entered.set_value();
        released.wait();
    }
};

} // namespace

TEST(ThreadSync, NestedPostRunsInlineAndOrderIsKept)
{
    std::mutex lock;
    std::vector<std::string> seen;
    auto note = [&](const std::string& s) {
        std::lock_guard<std::mutex> g(lock);
        seen.push_back(s);
    };
    CThreadSync sync(
        "order", [&] { note("start"); }, [&] { note("finish"); });
    sync.PostAsync("outer", [&] {
        note("outer-begin");
        // The callbacks are passed as task, before, after, but run as before, task, after. Were
        // the post queued instead of run inline, "inner" would come after "outer-end".
        sync.PostAsync(
            "inner", [&] { note("inner"); }, [&] { note("inner-pre"); }, [&] { note("inner-post"); });
        // A post queued from the worker itself could not run while the worker waits for it, so
        // true here shows that it ran inline.
        EXPECT_TRUE(sync.PostSync(
            "sync-inner", [&] { note("sync-inner"); }, 1000));
        note("outer-end");
    });
    for (int i = 0; i < 3; ++i) {
        // i is copied, since the worker may run the task after the loop has moved on.
        sync.PostAsync("n", [&, i] { note("n" + std::to_string(i)); });
    }
    // Works as a barrier: n0 to n2 were posted earlier, so this returns after they have run.
    EXPECT_TRUE(sync.PostSync(
        "last", [&] { note("last"); }, 5000));
    sync.Stop(false);
    EXPECT_EQ(seen,
              (std::vector<std::string>{"start", "outer-begin", "inner-pre", "inner", "inner-post",
                                        "sync-inner", "outer-end", "n0", "n1", "n2", "last", "finish"}));
    // After the stop nothing runs and sync posts fail.
    bool ran = false;
    sync.PostAsync("late", [&] { ran = true; });
    EXPECT_FALSE(sync.PostSync(
        "late", [&] { ran = true; }, 100));
    EXPECT_FALSE(ran);
}

TEST(ThreadSync, StopRunsOrDiscardsTheQueue)
{
    reporttest::StartReportLog();
    for (const bool discard : {false, true}) {
        Gate first;
        Gate second;
        std::atomic<int> ran{0};
        bool finishedAfterTasks = false;
        // "a", "b" and "c" run in both cases, the four "queued" tasks just without discard: 3, or
        // 3 + 4 = 7. "hold" does not count itself.
        const int expected = discard ? 3 : 7;
        auto sync =
            std::make_unique<CThreadSync>("stopper", nullptr, [&] { finishedAfterTasks = ran == expected; });
        sync->PostAsync("hold", [&] { first.Block(); });
        first.entered.get_future().wait();
        // The next batch: three tasks, the first of them held.
        sync->PostAsync("a", [&] {
            second.Block();
            ++ran;
        });
        sync->PostAsync("b", [&] { ++ran; });
        sync->PostAsync("c", [&] { ++ran; });
        // The three posts piled up behind "hold", so the worker takes them as one batch. Waiting
        // for "a" to begin makes sure the four later posts miss that batch.
        first.release.set_value();
        second.entered.get_future().wait();
        for (int i = 0; i < 4; ++i) {
            sync->PostAsync("queued", [&] { ++ran; });
        }
        // Stop() joins the worker, which is still held in "a", so it needs a thread of its own.
        // Waiting for IsStopped() before the release keeps the worker from reaching the four
        // queued tasks ahead of the discard.
        std::thread stopper([&] { sync->Stop(discard); });
        ASSERT_TRUE(testsupport::WaitFor([&] { return sync->IsStopped(); }, 5000));
        second.release.set_value();
        stopper.join();
        EXPECT_EQ(ran.load(), expected) << discard;
        EXPECT_TRUE(finishedAfterTasks) << discard;
    }
    const QString log = reporttest::ReportLog();
    EXPECT_TRUE(log.contains("threadName=stopper ,start thread.")) << log.toStdString();
    EXPECT_TRUE(log.contains("threadName=stopper ,finished."));
}

TEST(ThreadSync, BatchesAboveTenAreLogged)
{
    reporttest::StartReportLog();
    // The two sides of the limit: 10 tasks in a batch log nothing, 11 do. The gate collects them
    // into one batch; without it the worker could take them in smaller lots.
    for (const int count : {10, 11}) {
        Gate gate;
        const std::string name = "batch" + std::to_string(count);
        CThreadSync sync(name);
        sync.PostAsync("hold", [&] { gate.Block(); });
        gate.entered.get_future().wait();
        std::atomic<int> ran{0};
        for (int i = 0; i < count; ++i) {
            sync.PostAsync("t", [&] { ++ran; });
        }
        gate.release.set_value();
        sync.Stop(false);
        EXPECT_EQ(ran.load(), count);
    }
    const QString log = reporttest::ReportLog();
    EXPECT_FALSE(log.contains("threadName=batch10 ,current task count"));
    EXPECT_TRUE(log.contains("threadName=batch11 ,current task count is 11.")) << log.toStdString();
}

TEST(ThreadSync, PostSyncTimeOuts)
{
    CThreadSync sync("timeouts");
    Gate gate;
    std::atomic<bool> zeroRan{false};
    sync.PostAsync("hold", [&] { gate.Block(); });
    gate.entered.get_future().wait();
    // 0: returns before the task has run.
    EXPECT_TRUE(sync.PostSync(
        "zero", [&] { zeroRan = true; }, 0));
    EXPECT_FALSE(zeroRan.load());
    // A short wait on a busy worker gives up; the task still runs later.
    std::atomic<bool> lateRan{false};
    EXPECT_FALSE(sync.PostSync(
        "late", [&] { lateRan = true; }, 50));
    gate.release.set_value();
    // Tasks run in posting order, so "zero" and "late" are done when this returns. That also
    // matters for lifetime: gate and lateRan are destroyed before sync, and no task may still
    // refer to them.
    EXPECT_TRUE(sync.PostSync(
        "flush", [] {}, 5000));
    EXPECT_TRUE(zeroRan.load());
    EXPECT_TRUE(lateRan.load());
    EXPECT_TRUE(sync.IsWorkerThread() == false);
}

TEST(ThreadSync, StopOnItsOwnThreadIsRefused)
{
    reporttest::StartReportLog();
    auto sync = std::make_unique<CThreadSync>("selfstop");
    bool result = true;
    std::atomic<bool> afterRan{false};
    EXPECT_TRUE(sync->PostSync(
        "self", [&] { result = sync->Stop(false); }, 5000));
    EXPECT_FALSE(result);
    sync->PostAsync("after", [&] { afterRan = true; }); // stopped: dropped
    EXPECT_TRUE(sync->Stop(false));                     // joins from outside
    EXPECT_FALSE(afterRan.load());
    EXPECT_TRUE(reporttest::ReportLog().contains("threadName=selfstop ,refused on its own thread"));
}

TEST(AsyncTask, RunsOncePerStartAndWaitsInDestructor)
{
    std::atomic<int> runs{0};
    Gate gate;
    auto task = std::make_unique<CAsyncTask>();
    ASSERT_TRUE(task->SetTask([&] {
        gate.Block();
        ++runs;
    }));
    EXPECT_EQ(task->Start("QZReport_DxDiag"), 0);
    gate.entered.get_future().wait();
    EXPECT_TRUE(task->IsRunning());
    EXPECT_EQ(task->Start("again"), 1); // still running: nothing started
    EXPECT_FALSE(task->SetTask([] {})); // nor replaced
    // The destructor blocks until the job ends, so the release comes from another thread. runs is
    // raised after the gate, and reading 1 below shows that the destructor waited.
    std::thread releaser([&] { gate.release.set_value(); });
    task.reset(); // returns only after the job has ended
    releaser.join();
    EXPECT_EQ(runs.load(), 1);
}
