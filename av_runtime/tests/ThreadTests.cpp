// Worker threads: order, ownership of call objects on every path, stops,
// timers and names.
#include "WaitUntil.h"
#include "base/FCall.h"
#include "base/Thread.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <pthread.h>
#include <thread>
#include <vector>

using namespace avrt;

namespace {

// Counts, per call, how often it ran and how often it was destroyed.
struct Ledger
{
    // The counters start at zero and their number is fixed here, since atomics cannot be moved to
    // grow a vector. The ledger must outlive the calls that refer to it.
    explicit Ledger(std::size_t calls) : ran(calls), destroyed(calls) {}
    std::vector<std::atomic<int>> ran;
    std::vector<std::atomic<int>> destroyed;

    void ExpectEachDestroyedOnce() const
    {
        // Finds both a leaked call, counted 0, and a double delete, counted 2. Use it only once
        // the calls can no longer be in flight.
        for (std::size_t i = 0; i < destroyed.size(); ++i) {
            EXPECT_EQ(1, destroyed[i].load()) << "call " << i;
        }
    }
};

class TestCall : public FCall
{
public:
    TestCall(Ledger& ledger, std::size_t index, std::function<long()> body = nullptr)
        : m_ledger(ledger), m_index(index), m_body(std::move(body))
    {
    }
    // The count is the only trace of who freed the call, so it shows ownership on paths where
    // Invoke was not reached.
    ~TestCall() override { ++m_ledger.destroyed[m_index]; }
    long Invoke() override
    {
        // Counted before the body runs, so a call that is still blocked already shows as run.
        ++m_ledger.ran[m_index];
        // Without a body the result is the index, which is enough where only running and freeing
        // matter.
        return m_body ? m_body() : static_cast<long>(m_index);
    }

private:
    Ledger& m_ledger;
    std::size_t m_index;
    std::function<long()> m_body;
};

// A call that says it runs, then holds its worker until released.
TestCall* BlockingCall(Ledger& ledger, std::size_t index, ManualEvent& entered, ManualEvent& release)
{
    // Both events are captured by reference and must outlive the call. Waiting for entered tells a
    // test that the worker is busy, so whatever it queues next stays in the queue until release is
    // set.
    return new TestCall(ledger, index, [&entered, &release] {
        entered.Set();
        release.Wait();
        return 0L;
    });
}

TEST(FCallWorker, SendsAndPostsFromSeveralThreadsRunInArrivalOrderEachDestroyedOnce)
{
    constexpr std::size_t kSenders = 4;
    constexpr std::size_t kPerSender = 300;
    Ledger ledger(kSenders * kPerSender);
    std::vector<std::pair<std::size_t, std::size_t>> order; // touched on the worker only
    CFCallWorker worker;
    ASSERT_EQ(0, worker.Start("AVRTFrameWorkThread-1", nullptr));

    std::vector<std::thread> senders;
    for (std::size_t s = 0; s < kSenders; ++s) {
        senders.emplace_back([&, s] {
            for (std::size_t i = 0; i < kPerSender; ++i) {
                // Gives each call its own ledger slot: sender 2 with i = 5 uses 2 * 300 + 5 = 605.
                const std::size_t index = s * kPerSender + i;
                auto* call = new TestCall(ledger, index, [&order, &worker, s, i] {
                    EXPECT_EQ(&worker, CFCallWorker::GetCurrentWorker());
                    order.emplace_back(s, i);
                    return static_cast<long>(i);
                });
                long result = -1;
                // Every third call is a send, 100 of the 300 per sender, so both kinds are mixed
                // in one queue.
                if (i % 3 == 0) {
                    ASSERT_NE(0, worker.SendFCall(call, &result));
                    EXPECT_EQ(static_cast<long>(i), result) << "the send came back after the call ran";
                } else {
                    // No result pointer, since the local result would be gone before a posted call
                    // ran.
                    ASSERT_NE(0, worker.PostFCall(call, nullptr));
                }
            }
        });
    }
    for (auto& sender : senders) {
        sender.join();
    }
    // A last send runs behind everything posted before it.
    Ledger last(1);
    // The senders are joined, so their calls are already queued. Once this send returns they have
    // run, and order can be read here without a lock.
    ASSERT_NE(0, worker.SendFCall(new TestCall(last, 0), nullptr));
    EXPECT_EQ(kSenders * kPerSender, order.size());
    // How the senders interleave is left open; only the sequence within one sender is checked.
    // next holds the number expected from each sender.
    std::vector<std::size_t> next(kSenders, 0);
    for (const auto& [sender, seq] : order) {
        EXPECT_EQ(next[sender], seq) << "sender " << sender;
        next[sender] = seq + 1;
    }
    // The test's own thread belongs to no worker, whereas the calls above saw their worker.
    EXPECT_EQ(nullptr, CFCallWorker::GetCurrentWorker());
    worker.SetStopTimeoutMs(1000);
    EXPECT_EQ(0, worker.Stop());
    ledger.ExpectEachDestroyedOnce();
    last.ExpectEachDestroyedOnce();
}

TEST(FCallWorker, SendOnTheWorkersOwnThreadRunsInline)
{
    CFCallWorker worker;
    ASSERT_EQ(0, worker.Start("inline", nullptr));
    Ledger ledger(2);
    long inner = 0;
    // The outer call runs on the worker and sends from there. inner can be read below because the
    // outer send returns only after this body has ended.
    auto* outer = new TestCall(ledger, 0, [&] {
        // Would wait behind itself if it were queued.
        EXPECT_NE(0, worker.SendFCall(new TestCall(ledger, 1, [] { return 42L; }), &inner));
        EXPECT_EQ(1, ledger.ran[1].load()) << "ran before the send returned";
        return 0L;
    });
    ASSERT_NE(0, worker.SendFCall(outer, nullptr));
    EXPECT_EQ(42, inner);
    ledger.ExpectEachDestroyedOnce();
}

TEST(FCallWorker, LifecycleCodes)
{
    CFCallWorker worker;
    // Stop and SignalStop answer 1 when there is no running thread and 0 when the request took
    // effect.
    EXPECT_EQ(1, worker.Stop()) << "never started";
    EXPECT_EQ(1, worker.SignalStop());
    EXPECT_EQ(0u, worker.GetWorkerThreadId());
    ASSERT_EQ(0, worker.Start("codes", nullptr));
    const std::uint32_t id = worker.GetWorkerThreadId();
    EXPECT_NE(0u, id);
    EXPECT_EQ(1, worker.Start("codes", nullptr)) << "a second Start";
    EXPECT_EQ(id, worker.GetWorkerThreadId()) << "no second thread";

    // A posted call with a result pointer gets the value.
    Ledger ledger(2);
    long posted = 0;
    ASSERT_NE(0, worker.PostFCall(new TestCall(ledger, 0, [] { return 7L; }), &posted));
    // Serves as a barrier: queued behind the post, it returns after the posted call has run, so
    // posted can be read and its variable is still alive when written.
    ASSERT_NE(0, worker.SendFCall(new TestCall(ledger, 1), nullptr));
    EXPECT_EQ(7, posted);

    EXPECT_EQ(0, worker.Stop());
    EXPECT_EQ(1, worker.Stop()) << "stopped";
    // A post to a stopped worker stays with the caller.
    Ledger refused(2);
    // The pointers are kept because a refused call is not taken over; without them the two calls
    // could not be freed below.
    TestCall* calls[2] = {new TestCall(refused, 0), new TestCall(refused, 1)};
    EXPECT_EQ(0, worker.PostFCall(calls[0], nullptr));
    EXPECT_EQ(0, worker.SendFCall(calls[1], nullptr));
    EXPECT_EQ(0, refused.destroyed[0].load() + refused.destroyed[1].load())
        << "refused calls stay with the caller";
    delete calls[0];
    delete calls[1];
    EXPECT_EQ(0, refused.ran[0].load() + refused.ran[1].load());
    refused.ExpectEachDestroyedOnce();

    // Restartable.
    ASSERT_EQ(0, worker.Start("codes", nullptr));
    // A new ledger separates the calls after the restart from those of the first run.
    Ledger again(1);
    EXPECT_NE(0, worker.SendFCall(new TestCall(again, 0), nullptr));
    again.ExpectEachDestroyedOnce();
}

TEST(FCallWorker, CallsAfterTheQuitAreNotRunReleasedOnceAndTheSenderGetsZero)
{
    CFCallWorker worker;
    ASSERT_EQ(0, worker.Start("quit", nullptr));
    Ledger ledger(3);
    ManualEvent entered;
    ManualEvent release;
    ASSERT_NE(0, worker.PostFCall(BlockingCall(ledger, 0, entered, release), nullptr));
    // The worker must already be inside call 0, or the quit could be handled before that call and
    // ran[0] would stay 0.
    entered.Wait();
    ASSERT_EQ(0, worker.SignalStop());                                // quit queued behind the running call
    ASSERT_NE(0, worker.PostFCall(new TestCall(ledger, 1), nullptr)); // taken, after the quit
    int sendAnswer = -1;
    auto* sent = new TestCall(ledger, 2);
    // The send needs a thread of its own, because it blocks until the worker answers while this
    // thread still has to release the worker.
    std::thread sender([&] {
        sendAnswer = worker.SendFCall(sent, nullptr);
        // Only a 0 leaves the call with the sender. After any other answer the worker has disposed
        // of it and this delete would be a second one.
        if (sendAnswer == 0) {
            delete sent; // not run: still the caller's
        }
    });
    // The three are the quit, the posted call and the sent call. Releasing the worker earlier
    // could let the send arrive after the loop had ended, which is a different path.
    ASSERT_TRUE(WaitUntil([&] { return worker.PendingMessages() == 3; }));
    release.Set();
    sender.join();
    EXPECT_EQ(0, sendAnswer);
    // The result is not checked, as the loop may already have ended on the queued quit.
    worker.Stop();
    EXPECT_FALSE(worker.IsRunning());
    EXPECT_EQ(1, ledger.ran[0].load());
    EXPECT_EQ(0, ledger.ran[1].load());
    EXPECT_EQ(0, ledger.ran[2].load());
    // The three calls are freed in different ways: 0 after running, 1 without running because the
    // post was accepted, and 2 by the sender that got 0 back.
    ledger.ExpectEachDestroyedOnce();
}

TEST(FCallWorker, StopInsideACallAbortsAndTheQueuedCallsStillRun)
{
    CFCallWorker worker;
    ASSERT_EQ(0, worker.Start("abort", nullptr));
    Ledger ledger(2);
    int stopResult = 0;
    // Holds call 0 until call 1 is queued, so call 1 is certain to stand ahead of the quit that
    // Stop sends.
    ManualEvent go;
    ASSERT_NE(0, worker.PostFCall(new TestCall(ledger, 0,
                                               [&] {
                                                   go.Wait();
                                                   stopResult = worker.Stop();
                                                   return 0L;
                                               }),
                                  nullptr));
    ASSERT_NE(0, worker.PostFCall(new TestCall(ledger, 1), nullptr)); // before the quit
    go.Set();
    // Call 1 is destroyed after call 0 has finished on the same worker, so stopResult is already
    // written when this wait ends.
    ASSERT_TRUE(WaitUntil([&] { return ledger.destroyed[1].load() == 1; }));
    // A thread cannot wait for its own end, so Stop called from inside a call answers E_ABORT and
    // leaves the waiting to another thread.
    EXPECT_EQ(com::E_ABORT, stopResult);
    EXPECT_EQ(1, ledger.ran[1].load());
    worker.Stop(); // 0, or 1 when the loop has already ended on the quit
    EXPECT_FALSE(worker.IsRunning());
    ledger.ExpectEachDestroyedOnce();
}

TEST(FCallWorker, StopGivesUpAfterItsTimeOutAndTheDestructorJoins)
{
    Ledger ledger(1);
    ManualEvent entered;
    ManualEvent release;
    {
        // The inner scope makes the destructor run before the ledger is checked. The ledger and
        // both events stand outside it, because the blocked call still uses them while the worker
        // is being destroyed.
        CFCallWorker worker;
        ASSERT_EQ(0, worker.Start("slow", nullptr));
        ASSERT_NE(0, worker.PostFCall(BlockingCall(ledger, 0, entered, release), nullptr));
        entered.Wait();
        worker.SetStopTimeoutMs(500);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(com::WAIT_TIMEOUT_RESULT, worker.Stop());
        // Only a lower bound is checked, since a loaded machine may take longer.
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
        EXPECT_TRUE(worker.IsRunning()) << "no thread is killed";
        // Has to come before the end of the scope, or the destructor would wait for a call that
        // does not end.
        release.Set();
    }
    ledger.ExpectEachDestroyedOnce();
}

// Time stands still until a test moves it, so whether a timer is due does not depend on the speed
// of the machine.
class FakeClock : public IClock
{
public:
    std::uint64_t NowMs() override { return m_now.load(); }
    // Atomic because the test writes it while the message thread reads it. Due times in the tests
    // count from this start of 1000.
    std::atomic<std::uint64_t> m_now{1000};
};

// Is both the message thread and the target of its own messages, with one list for each role, so a
// test can see which way a message went.
class Recorder : public CMessageThread, public MessageTarget
{
public:
    ~Recorder() override
    {
        // The thread is stopped here and not left to the base class, because by then the lists and
        // the OnMessage override would be gone while messages could still arrive.
        SignalStop();
        SetStopTimeoutMs(0);
        Stop();
    }
    std::vector<std::uint32_t> Seen()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_seen;
    }
    std::vector<std::uint32_t> TargetSeen()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_targetSeen;
    }

protected:
    int OnMessage(std::uint32_t message, WPARAM wParam, LPARAM lParam, int* handled) override
    {
        {
            // The lock ends with this block, before the call to the base class. OnTargetMessage
            // takes the same mutex, which is not recursive, so holding it across that call could
            // block the thread on itself.
            std::lock_guard<std::mutex> guard(m_lock);
            if (message == kMessageTimer) {
                // The timer id is noted whether or not the timer is claimed, so timer 9 appears
                // here and again in the target's list.
                m_seen.push_back(static_cast<std::uint32_t>(wParam));
                *handled = wParam == 5 ? 1 : 0; // timer 5 is the thread's own
            } else if (message == kMessageUser + 1) {
                *handled = 1;
                m_seen.push_back(message);
                // The answer depends on the input, so the sender can tell that wParam arrived and
                // the result came back: 21 gives 42.
                return static_cast<int>(wParam * 2);
            }
        }
        return CMessageThread::OnMessage(message, wParam, lParam, handled);
    }
    LPARAM OnTargetMessage(std::uint32_t message, WPARAM wParam, LPARAM) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // A timer is stored by its id and other messages by their number, as in Seen(), so one
        // list can hold both.
        m_targetSeen.push_back(message == kMessageTimer ? static_cast<std::uint32_t>(wParam) : message);
        return 0;
    }

private:
    std::mutex m_lock;
    std::vector<std::uint32_t> m_seen;
    std::vector<std::uint32_t> m_targetSeen;
};

TEST(MessageThread, TimersFollowTheClockAndUnclaimedMessagesReachTheirTarget)
{
    FakeClock clock;
    Recorder thread;
    // Set before Start, so that the running thread does not begin with another clock.
    thread.SetClock(&clock);
    ASSERT_EQ(0, thread.Start("timers", nullptr));
    // With the clock at 1000, timer 5 is due at 3000 and timer 9 at 4000. After its first tick at
    // 3000, timer 5 is not due again until 5000, beyond the last time this test sets.
    EXPECT_EQ(5u, thread.SetThreadTimer(5, 2000));
    EXPECT_EQ(9u, thread.SetThreadTimer(9, 3000, &thread));

    int result = 0;
    EXPECT_EQ(1, thread.SendSyncMessage(kMessageUser + 1, 21, 0, &result));
    EXPECT_EQ(42, result);
    EXPECT_EQ(0, thread.SendSyncMessage(kMessageUser + 2, 0, 0, &result)) << "nobody handles it";
    EXPECT_TRUE(thread.PostTargetMessage(&thread, kMessageUser + 3, 0, 0));

    clock.m_now = 3000; // timer 5 is due
    // Moving the fake clock wakes nobody, so the thread has to be told to look at its timers
    // again.
    thread.WakeUp();
    ASSERT_TRUE(WaitUntil([&] { return thread.Seen().size() >= 2; }));
    clock.m_now = 4000; // timer 9 is due, timer 5 not yet again
    thread.WakeUp();
    ASSERT_TRUE(WaitUntil([&] { return thread.TargetSeen().size() >= 2; }));
    // Compares the whole lists, so an extra tick or a wrong order fails too. The messages
    // kMessageUser + 2 and + 3 are missing here because OnMessage does not note them.
    EXPECT_EQ((std::vector<std::uint32_t>{kMessageUser + 1, 5, 9}), thread.Seen());
    EXPECT_EQ((std::vector<std::uint32_t>{kMessageUser + 3, 9}), thread.TargetSeen());
    EXPECT_TRUE(thread.KillThreadTimer(9, &thread));
    // The second kill finds no such timer any more and answers false.
    EXPECT_FALSE(thread.KillThreadTimer(9, &thread));
}

// A zero period gives one tick now, then one per minimum period of the
// clock: the clock standing still, the thread does not spin on its timer.
TEST(MessageThread, AZeroPeriodTimerTicksAtMostOncePerMinimumPeriod)
{
    FakeClock clock;
    Recorder thread;
    thread.SetClock(&clock);
    ASSERT_EQ(0, thread.Start("zero-period", nullptr));
    const auto ticks = [&] {
        int result = 0;
        // The send also makes the count current: it returns only after the thread has worked
        // through what was queued ahead of it.
        thread.SendSyncMessage(kMessageUser + 1, 0, 0, &result); // everything due before it has run
        const auto seen = thread.Seen();
        return std::count(seen.begin(), seen.end(), 7u);
    };
    thread.SetThreadTimer(7, 0);
    ASSERT_TRUE(WaitUntil([&] { return ticks() >= 1; }));
    // Asks again with the clock unmoved; the polling above has sent messages too, and none of them
    // may cause a second tick.
    EXPECT_EQ(1, ticks());
    // One millisecond short of the minimum period, so the count must stay at 1. The single step
    // further down reaches the period exactly and brings the second tick.
    clock.m_now += kMinTimerPeriodMs - 1;
    thread.WakeUp();
    EXPECT_EQ(1, ticks());
    clock.m_now += 1;
    thread.WakeUp();
    ASSERT_TRUE(WaitUntil([&] { return ticks() >= 2; }));
    EXPECT_EQ(2, ticks());
    EXPECT_TRUE(thread.KillThreadTimer(7));
}

TEST(MessageThread, NamesAreFullInTheRegistryAndShortAndDistinctForTheSystem)
{
    CFCallWorker one;
    CFCallWorker two;
    ASSERT_EQ(0, one.Start("AVRTFrameWorkThread-1", nullptr));
    ASSERT_EQ(0, two.Start("AVRTFrameWorkThread-2", nullptr));
    EXPECT_EQ("avrt_base_tests_CFCallWorker_AVRTFrameWorkThread-1", one.GetThreadName());
    Ledger ledger(2);
    char names[2][32] = {};
    for (int i = 0; i < 2; ++i) {
        CFCallWorker& worker = i == 0 ? one : two;
        ASSERT_NE(0, worker.SendFCall(new TestCall(ledger, static_cast<std::size_t>(i),
                                                   [&names, i] {
                                                       // Asked on the worker itself, since the system name
                                                       // belongs to the calling thread. The send waits for
                                                       // the call, so names can be read afterwards without
                                                       // a lock.
                                                       pthread_getname_np(pthread_self(), names[i], 32);
                                                       return 0L;
                                                   }),
                                      nullptr));
    }
    // Linux keeps at most 15 characters of a thread name, and the full one has 21. Cut plainly,
    // both workers would be called "AVRTFrameWorkTh"; dropping "Thread" keeps the number and fits
    // exactly.
    EXPECT_STREQ("AVRTFrameWork-1", names[0]);
    EXPECT_STREQ("AVRTFrameWork-2", names[1]);

    CFCallWorker longName;
    ASSERT_EQ(0, longName.Start(std::string(200, 'x').c_str(), nullptr));
    // An overlong start name is cut and not refused: Start still succeeds with 200 characters, and
    // the full name ends up 126 long, prefix included.
    EXPECT_EQ(126u, longName.GetThreadName().size());
    // With an empty second part, the first one stands alone without a separator; at 8 characters
    // it needs no cutting.
    EXPECT_EQ("CLogBase", CBaseThread::ShortThreadName("CLogBase", ""));
}

} // namespace
