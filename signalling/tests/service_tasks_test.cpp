/*
 * These tests drive the library's threads from outside: they post work to a task, let its own
 * thread carry it out, and compare what a recording object saw. A task is activated, awaited until
 * its reactor or loop is up, given posts, then stopped and waited for, and most checks depend on
 * that order. Results cross threads through atomics or under a mutex, so each check first waits
 * for a count or for the thread's end. The later tests cover the recycling of message blocks and
 * objects that delete themselves at a zero count. The application object and the block factory are
 * shared by the whole process, so the tests stop the tasks or empty the pools they count.
 */
#include "base/RefObject.h"
#include "helpers/LogCapture.h"
#include "task/MainApp.h"
#include "task/ServiceTasks.h"
#include "task/mbFactory.h"

#include <QString>
#include <ace/ACE.h>
#include <ace/Dev_Poll_Reactor.h>
#include <ace/Message_Block.h>
#include <ace/Reactor.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <sstream>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <testsupport/TestEnv.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// A peer that records what the reactor thread did with it, in order.
class RecordingPeer : public IInputTaskPeer
{
public:
    // Counts without ever deleting, because the peers live on the tests' stacks. The count starts
    // at 0, so 0 after a run means that every reference a post took was given back.
    void add_ref() override { ++refs; }
    void release() override { --refs; }
    int on_connect_asyn() override { return note("connect"); }
    int open() override
    {
        note("open");
        return openResult;
    }
    int handle_close() override { return note("close"); }
    // Takes over the block. The text is copied out before the release, since the release may free
    // the bytes that rd_ptr points to.
    int send_mb_syn(ACE_Message_Block* block) override
    {
        const std::string text(block->rd_ptr(), block->length());
        block->release();
        return note("send " + text);
    }
    int start_file_send(const std::wstring& path) override
    {
        return note("file " + QString::fromStdWString(path).toStdString());
    }

    std::vector<std::string> log()
    {
        // Hands back a copy, so a test can compare it while the reactor thread goes on appending.
        std::lock_guard<std::mutex> g(lock);
        return events;
    }
    bool waitFor(size_t count)
    {
        // The condition is checked before the first sleep, so events noted before this call count
        // too. It asks for at least the given number, and gives false when the time runs out.
        std::unique_lock<std::mutex> g(lock);
        return cv.wait_for(g, std::chrono::milliseconds(testsupport::Patience(5000)),
                           [&] { return events.size() >= count; });
    }

    std::atomic<int> refs{0};
    int openResult = 0;
    std::atomic<bool> blockFirst{false};

private:
    int note(const std::string& e)
    {
        std::lock_guard<std::mutex> g(lock);
        events.push_back(e);
        cv.notify_all();
        return 0;
    }
    std::mutex lock;
    std::condition_variable cv;
    std::vector<std::string> events;
};

ACE_Message_Block* Text(const std::string& s)
{
    // copy() moves the write pointer by the bytes copied, so length() is the text without a
    // terminator: "a" makes a block of 2 bytes with length 1.
    auto* mb = new ACE_Message_Block(s.size() + 1);
    mb->copy(s.data(), s.size());
    return mb;
}

struct RunningInputTask
{
    RunningInputTask()
    {
        task.activate();
        // A post made before the reactor exists can be refused, so no test gets the task until it
        // is there. This is EXPECT because ASSERT returns from its function, which a constructor
        // does not allow.
        EXPECT_TRUE(testsupport::WaitFor([&] { return task.has_reactor(); }, 5000));
    }
    ~RunningInputTask()
    {
        // stop() asks the thread to end and wait() joins it; the task member is destroyed after
        // this body, when no thread uses it any more.
        task.stop();
        task.wait();
    }
    TInputTask task;
};

// Counts the reactor's wake-ups: every drain starts with a call here.
class CountingInputTask : public TInputTask
{
public:
    int handle_exception(ACE_HANDLE h) override
    {
        // Counted before the gate, so a test that sees the number rise knows the reactor thread
        // has arrived and has not yet read the queue.
        ++wakeups;
        if (!drain) {
            return 0; // a stop that comes before the queue is read
        }
        if (gate) {
            std::unique_lock<std::mutex> g(lock);
            cv.wait(g, [&] { return !gate; });
        }
        return TInputTask::handle_exception(h);
    }
    std::atomic<int> wakeups{0};
    std::atomic<bool> drain{true};
    bool gate = false;
    std::mutex lock;
    std::condition_variable cv;
};

} // namespace

TEST(InputTask, PostsWithoutAReactorFail)
{
    TInputTask task;
    RecordingPeer peer;
    svctest::LogCapture log;
    // The task was never activated. A connect reports this as -1001 and the other posts as -1, but
    // a connect with a null peer gives -1, so the two failures can be told apart.
    EXPECT_EQ(task.connect_svc_asyn(&peer), -1001);
    EXPECT_EQ(task.open_svc_asyn(&peer), -1);
    EXPECT_EQ(task.close_svc_asyn(&peer), -1);
    // This block is on the stack, so a refused send must leave it with its caller: a release would
    // try to delete it.
    ACE_Message_Block block(4);
    EXPECT_EQ(task.send_mb_asyn(&peer, &block), -1);
    EXPECT_EQ(task.send_file_asyn(&peer, L"/tmp/x"), -1);
    EXPECT_EQ(task.connect_svc_asyn(nullptr), -1);
    EXPECT_EQ(task.notify(1, &peer, true), -1001);
    EXPECT_EQ(peer.refs.load(), 0);
    EXPECT_TRUE(log.contains("@LM_DEBUG@TInputTask::connect_svc_asyn NULL == p_task_reactor_\r\n"));
    EXPECT_TRUE(log.contains("@LM_DEBUG@TInputTask::open_svc_asyn p_task_reactor_ null\r\n"));
}

TEST(InputTask, WorkRunsOnTheReactorThreadInPostingOrder)
{
    RunningInputTask running;
    TInputTask& task = running.task;
    RecordingPeer peer;
    peer.openResult = -1; // a failed open closes the peer
    EXPECT_EQ(task.connect_svc_asyn(&peer), 0);
    EXPECT_EQ(task.open_svc_asyn(&peer), 0);
    EXPECT_EQ(task.send_mb_asyn(&peer, Text("a")), 0);
    EXPECT_EQ(task.send_file_asyn(&peer, L"/tmp/\u4E2D.txt"), 0);
    EXPECT_EQ(task.send_mb_asyn(&peer, Text("b")), 0);
    EXPECT_EQ(task.close_svc_asyn(&peer), 0);
    EXPECT_EQ(task.notify(0, &peer, true), 0); // unknown types do nothing
    EXPECT_EQ(task.notify(6, &peer, true), 0);
    EXPECT_EQ(task.notify(1, nullptr, true), 0); // null data is ignored
    // Six accepted posts make seven entries, because the failed open adds a close of its own right
    // after "open". The two unknown types and the null data add none.
    ASSERT_TRUE(peer.waitFor(7));
    // The last entry is written from inside handle_close, when the reactor thread may not be
    // through with that post. The references are read once nothing is pending, and by then the
    // peer, which is destroyed before the task, is no longer needed.
    EXPECT_TRUE(testsupport::WaitFor([&] { return task.pending_notifications() == 0; }, 5000));
    EXPECT_EQ(peer.log(), (std::vector<std::string>{"connect", "open", "close", "send a",
                                                    "file /tmp/\u4E2D.txt", "send b", "close"}));
    EXPECT_EQ(peer.refs.load(), 0); // every post's reference was dropped
    EXPECT_NE(task.thread_id(), 0u);
}

TEST(InputTask, SendsWhileAWakeupIsPendingRideOnIt)
{
    CountingInputTask task;
    task.activate();
    ASSERT_TRUE(testsupport::WaitFor([&] { return task.has_reactor(); }, 5000));
    RecordingPeer peer;
    {
        // The gate must be shut before the first send. Otherwise the thread could empty the queue
        // at once, and a later send would rightly need a second wake-up.
        std::lock_guard<std::mutex> g(task.lock);
        task.gate = true;
    }
    // The first send wakes the reactor, which then waits at the gate; the
    // next 29 only queue.
    for (int i = 0; i < 30; ++i) {
        ASSERT_EQ(task.send_mb_asyn(&peer, Text(std::to_string(i))), 0);
        if (i == 0) {
            // Holds the other 29 sends back until the thread stands at the gate, so they all meet
            // a wake-up that has begun but has not read the queue.
            ASSERT_TRUE(testsupport::WaitFor([&] { return task.wakeups.load() == 1; }, 5000));
        }
    }
    {
        // Cleared under the lock the waiting thread uses, so the change cannot fall between its
        // check of the gate and its going to sleep, where the notify would be lost.
        std::lock_guard<std::mutex> g(task.lock);
        task.gate = false;
    }
    task.cv.notify_all();
    ASSERT_TRUE(peer.waitFor(30));
    const auto log = peer.log();
    for (int i = 0; i < 30; ++i) {
        EXPECT_EQ(log[static_cast<size_t>(i)], "send " + std::to_string(i));
    }
    // One drain served all 30 sends. A wake-up for each would have left up to 30 here.
    EXPECT_EQ(task.wakeups.load(), 1);
    task.stop();
    task.wait();
    EXPECT_FALSE(task.has_reactor());
    EXPECT_EQ(task.thread_id(), 0u);
}

// A connection closed just before the last one goes (the tasks stop with
// it) is still closed, and no post keeps its peer alive.
TEST(InputTask, WhatTheStopFindsQueuedIsClosedAndLetGo)
{
    CountingInputTask task;
    // With drain off, a wake-up returns before the queue is read, so the five posts below are
    // still there when the stop comes. It is set before activate(), ahead of any wake-up.
    task.drain = false;
    task.activate();
    ASSERT_TRUE(testsupport::WaitFor([&] { return task.has_reactor(); }, 5000));
    RecordingPeer peer;
    EXPECT_EQ(task.connect_svc_asyn(&peer), 0);
    EXPECT_EQ(task.open_svc_asyn(&peer), 0);
    EXPECT_EQ(task.send_mb_asyn(&peer, Text("a")), 0);
    EXPECT_EQ(task.send_file_asyn(&peer, L"/tmp/x"), 0);
    EXPECT_EQ(task.close_svc_asyn(&peer), 0);
    ASSERT_TRUE(testsupport::WaitFor([&] { return task.wakeups.load() >= 1; }, 5000));
    EXPECT_EQ(peer.refs.load(), 5);
    task.stop();
    task.wait();
    // Five posts leave three closes. Neither the send nor the file is carried out or leaves an
    // entry, yet their references are dropped as well, which the zero count below shows.
    EXPECT_EQ(peer.log(), (std::vector<std::string>{"close", "close", "close"}));
    EXPECT_EQ(peer.refs.load(), 0);
    EXPECT_EQ(task.pending_notifications(), 0u);
    // Nothing gets in once the thread is gone.
    EXPECT_EQ(task.close_svc_asyn(&peer), -1);
    EXPECT_EQ(peer.refs.load(), 0);
}

namespace {

// Held in its start, before it makes its reactor, as a thread start on a
// busy machine is; or failing there.
class HeldStartInputTask : public TInputTask
{
public:
    int on_start() override
    {
        std::unique_lock<std::mutex> g(lock);
        // The wait has a limit, so a test that returns early without calling Release() does not
        // hang on this thread. After a timeout fails is still false and the normal start goes
        // ahead.
        cv.wait_for(g, std::chrono::milliseconds(testsupport::Patience(5000)), [&] { return released; });
        return fails ? -1 : TInputTask::on_start();
    }
    void Release(bool fail)
    {
        {
            // Both flags change under one lock, so the thread cannot see released without the
            // outcome that belongs to it.
            std::lock_guard<std::mutex> g(lock);
            fails = fail;
            released = true;
        }
        cv.notify_all();
    }

private:
    std::mutex lock;
    std::condition_variable cv;
    bool released = false;
    bool fails = false;
};

} // namespace

// The first connection starts the thread on the window's thread, which
// does not wait for it: what is posted while the thread is still on its way
// to its reactor waits and runs there once it has one, in order; a thread
// that cannot make its reactor lets every post go and takes no more.
TEST(InputTask, PostsWhileTheThreadMakesItsReactorRunOnceItHasOne)
{
    for (bool fails : {false, true}) {
        SCOPED_TRACE(fails);
        HeldStartInputTask task;
        RecordingPeer peer;
        // Comes before activate() and the posts: it is what makes the task keep posts for a
        // reactor still to come. Without it a connect at this point could get -1001, as it does on
        // a task that was never started.
        task.expect_reactor();
        task.activate();
        EXPECT_EQ(task.connect_svc_asyn(&peer), 0);
        EXPECT_EQ(task.send_mb_asyn(&peer, Text("a")), 0);
        EXPECT_FALSE(task.has_reactor());
        EXPECT_TRUE(peer.log().empty());
        EXPECT_EQ(peer.refs.load(), 2);
        task.Release(fails);
        if (fails) {
            // No stop() is needed here: the failed on_start() ends the thread by itself, and
            // wait() returns once it has let the queued posts go.
            EXPECT_EQ(task.wait(), 0);
            // The connect is closed as a stop closes what it finds queued.
            EXPECT_EQ(peer.log(), (std::vector<std::string>{"close"}));
            EXPECT_EQ(peer.refs.load(), 0);
            EXPECT_EQ(task.connect_svc_asyn(&peer), TReactorTask::kNoReactor);
            continue;
        }
        ASSERT_TRUE(peer.waitFor(2));
        EXPECT_EQ(peer.log(), (std::vector<std::string>{"connect", "send a"}));
        task.stop();
        task.wait();
        EXPECT_EQ(peer.refs.load(), 0);
    }
}

TEST(InputTask, StopBeforeTheThreadRunsStillEndsIt)
{
    TInputTask task;
    // The stop has to be remembered across activate(). If starting the thread cleared it, the loop
    // would run on and wait() below would not return.
    task.stop();
    task.activate();
    EXPECT_EQ(task.wait(), 0);
    EXPECT_FALSE(task.has_reactor());
}

namespace {

// A bare reactor task that counts what reaches its thread.
class CountingReactorTask : public TReactorTask
{
public:
    explicit CountingReactorTask(int32_t kind) : TReactorTask(kind) {}
    int on_notify(uint32_t, void*) override
    {
        ++seen;
        return 0;
    }
    // A notification round trip: true once the reactor thread served it.
    bool served()
    {
        // Read before the post. Read after it, the number might already include this notification,
        // and the wait for a higher one would time out.
        const int before = seen.load();
        return notify(1, this, true) == 0 && testsupport::WaitFor([&] { return seen.load() > before; }, 5000);
    }
    std::atomic<int> seen{0};
};

// Atomic because the handler adds to it on the interrupted thread while the test's thread polls
// it; a signal handler may touch a lock-free atomic but must not take a lock.
std::atomic<int> g_interrupts{0};

void CountInterrupt(int)
{
    ++g_interrupts;
}

// Stops this whole process and continues it, from a child, as a user's
// "kill -STOP" then "kill -CONT" would.
void StopAndContinueThisProcess()
{
    // Taken before the fork, so the child has the id of the process to stop. A child has to do
    // this because a stopped process cannot continue itself.
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::kill(parent, SIGSTOP);
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(parent));
        // Continue only once the parent is seen stopped, so every thread of
        // it was really held.
        for (int i = 0; i < 5000; ++i) {
            char stat[256] = {};
            const int fd = ::open(path, O_RDONLY);
            const ssize_t n = fd >= 0 ? ::read(fd, stat, sizeof stat - 1) : -1;
            if (fd >= 0) {
                ::close(fd);
            }
            // The program's name stands in parentheses and may hold a ')' itself, so the last one
            // is searched for. In "42 (a) b) T 1" it is followed by a space and the state, which
            // makes state[2] 'T'. A 't' is a stop under a tracer.
            const char* state = n > 0 ? std::strrchr(stat, ')') : nullptr;
            if (state != nullptr && (state[2] == 'T' || state[2] == 't')) {
                break;
            }
            // One million nanoseconds is a millisecond, so 5000 rounds give the stop about five
            // seconds to show. After that the child sends SIGCONT anyway and does not leave its
            // parent stopped.
            const timespec step{0, 1000000};
            ::nanosleep(&step, nullptr);
        }
        ::kill(parent, SIGCONT);
        ::_exit(0);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) == -1 && errno == EINTR) {
    }
}

} // namespace

// The loop runs until stop(): an interrupted wait, whichever demultiplexer
// the task uses, is waited again.
TEST(ReactorTask, SurvivesSignalsAndAStoppedAndContinuedProcess)
{
    struct sigaction handler
    {
    };
    // The empty braces above leave sa_flags at 0, so SA_RESTART is off and a system call the
    // signal interrupts fails with EINTR. That is the case the loop has to survive.
    handler.sa_handler = CountInterrupt;
    sigemptyset(&handler.sa_mask);
    struct sigaction previous
    {
    };
    ASSERT_EQ(::sigaction(SIGUSR2, &handler, &previous), 0);
    for (const int32_t kind : {int32_t(TReactorTask::SelectReactor), int32_t(TReactorTask::EventReactor)}) {
        SCOPED_TRACE(kind);
        CountingReactorTask task(kind);
        task.activate();
        ASSERT_TRUE(testsupport::WaitFor([&] { return task.has_reactor(); }, 5000));
        ASSERT_TRUE(task.served());
        for (int round = 0; round < 3; ++round) {
            const int before = g_interrupts.load();
            // Aimed at the reactor's own thread. A signal sent to the process could be delivered
            // to another thread and leave the reactor's wait undisturbed.
            ASSERT_EQ(::syscall(SYS_tgkill, ::getpid(), task.thread_id(), SIGUSR2), 0);
            ASSERT_TRUE(testsupport::WaitFor([&] { return g_interrupts.load() > before; }, 5000));
            EXPECT_TRUE(task.served()) << "after signal " << round;
        }
        StopAndContinueThisProcess();
        EXPECT_TRUE(task.served()) << "after a stop and continue";
        EXPECT_TRUE(task.has_reactor());
        task.stop();
        EXPECT_EQ(task.wait(), 0);
        EXPECT_FALSE(task.has_reactor());
    }
    ::sigaction(SIGUSR2, &previous, nullptr);
}

namespace {

// Counts the reads the reactor hands it.
class ReadCounter : public ACE_Event_Handler
{
public:
    explicit ReadCounter(ACE_HANDLE handle) : handle_(handle) {}
    ACE_HANDLE get_handle() const override { return handle_; }
    int handle_input(ACE_HANDLE) override
    {
        char byte = 0;
        // Takes the byte out of the pipe; left there, it would keep the handle readable and the
        // reactor could call again, pushing the count past 1.
        if (::read(handle_, &byte, 1) == 1) {
            ++reads;
        }
        return 0;
    }
    std::atomic<int> reads{0};

private:
    ACE_HANDLE handle_;
};

} // namespace

// The event reactor's handler table follows the open-file limit only up to
// its cap: a raised limit (a container's million) costs no more, a
// descriptor above the common 1,024 but under the cap is still served, and
// the process keeps its limit for what else it opens.
TEST(ReactorTask, EventTableIsCappedNotSizedByTheOpenFileLimit)
{
    EXPECT_EQ(TReactorTask::kEventHandlesCap, TReactorTask::event_handles(0));
    EXPECT_EQ(512u, TReactorTask::event_handles(512));
    EXPECT_EQ(TReactorTask::kEventHandlesCap, TReactorTask::event_handles(TReactorTask::kEventHandlesCap));
    EXPECT_EQ(TReactorTask::kEventHandlesCap, TReactorTask::event_handles(1048576));

    rlimit saved{};
    ASSERT_EQ(0, ::getrlimit(RLIMIT_NOFILE, &saved));
    rlimit raised = saved;
    // Raises the soft limit to the hard one, which needs no privilege. This comes before the task
    // starts, so its reactor is made under the raised limit.
    raised.rlim_cur = saved.rlim_max;
    ASSERT_EQ(0, ::setrlimit(RLIMIT_NOFILE, &raised));
    // max_handles() can report failure as -1, which would turn into a huge size_t. It becomes 0
    // instead, and event_handles(0) is the cap.
    const size_t limit = static_cast<size_t>(std::max(0, ACE::max_handles()));
    CountingReactorTask task(TReactorTask::EventReactor);
    task.activate();
    ASSERT_TRUE(testsupport::WaitFor([&] { return task.has_reactor(); }, 5000));
    ACE_Reactor* reactor = task.reactor_when_made(std::chrono::milliseconds(testsupport::Patience(5000)));
    ASSERT_NE(nullptr, reactor);
    ASSERT_NE(nullptr, dynamic_cast<ACE_Dev_Poll_Reactor*>(reactor->implementation()));
    const size_t table = TReactorTask::event_handles(limit);
    // The process keeps its own limit.
    rlimit now{};
    ASSERT_EQ(0, ::getrlimit(RLIMIT_NOFILE, &now));
    EXPECT_EQ(raised.rlim_cur, now.rlim_cur);

    // The highest descriptor the table takes (2,048 when the limit allows
    // it: above the common 1,024) is served; the first one past the cap,
    // where the limit lets this process have it, is refused.
    int ends[2] = {-1, -1};
    ASSERT_EQ(0, ::pipe(ends));
    // A table of n handles takes descriptors 0 to n - 1. With 512 entries this picks 511; with
    // more than 2048 it picks 2048. dup2 then puts the pipe's read end at exactly that number.
    const int high = static_cast<int>(std::min<size_t>(2048, table - 1));
    ASSERT_EQ(high, ::dup2(ends[0], high));
    ReadCounter counter(high);
    ASSERT_EQ(0, reactor->register_handler(&counter, ACE_Event_Handler::READ_MASK));
    ASSERT_EQ(1, ::write(ends[1], "x", 1));
    EXPECT_TRUE(testsupport::WaitFor([&] { return counter.reads.load() == 1; }, 5000));
    // DONT_CALL takes the handler out without a handle_close call. The counter is on the stack and
    // its descriptor is closed below, so the reactor has to forget both first.
    reactor->remove_handler(&counter, ACE_Event_Handler::READ_MASK | ACE_Event_Handler::DONT_CALL);
    // dup2 fails for a number at or above the process's limit, so the refusal can be tried only
    // where the limit exceeds the cap. The cap itself is the first number outside the table.
    if (limit > TReactorTask::kEventHandlesCap) {
        const int past = static_cast<int>(TReactorTask::kEventHandlesCap);
        ASSERT_EQ(past, ::dup2(ends[0], past));
        ReadCounter outside(past);
        EXPECT_EQ(-1, reactor->register_handler(&outside, ACE_Event_Handler::READ_MASK));
        ::close(past);
    }
    task.stop();
    EXPECT_EQ(task.wait(), 0);
    ::close(high);
    ::close(ends[0]);
    ::close(ends[1]);
    ::setrlimit(RLIMIT_NOFILE, &saved);
}

namespace {

// Records each block as type and text, so "x" queued as type 514 becomes "514:x". handle_message
// only reads the block; giving it back is left to release_message, and doing it in both would free
// it twice.
class QueueTask : public TMsgQueueTask
{
public:
    void task_name(std::string& name) override { name = "parse_task"; }
    int handle_message(ACE_Message_Block* block) override
    {
        std::lock_guard<std::mutex> g(lock);
        seen.emplace_back(std::to_string(block->msg_type()) + ":" +
                          std::string(block->rd_ptr(), block->length()));
        return 0;
    }
    int release_message(ACE_Message_Block* block) override
    {
        block->release();
        return 0;
    }
    std::vector<std::string> items()
    {
        std::lock_guard<std::mutex> g(lock);
        return seen;
    }
    std::mutex lock;
    std::vector<std::string> seen;
};

} // namespace

TEST(MsgQueueTask, HandlesQueuedBlocksAndLogsItsExit)
{
    QueueTask task;
    task.activate();
    ASSERT_TRUE(testsupport::WaitFor([&] { return task.running(); }, 5000));
    EXPECT_EQ(task.add_task(Text("x"), 514, ACE_Time_Value(10)), 0);
    EXPECT_EQ(task.add_task(Text("y"), 514, ACE_Time_Value(10)), 0);
    ASSERT_TRUE(testsupport::WaitFor([&] { return task.items().size() == 2; }, 5000));
    EXPECT_EQ(task.items(), (std::vector<std::string>{"514:x", "514:y"}));
    EXPECT_EQ(task.msg_queue()->high_water_mark(), 16777216u);

    task.stop();
    task.wait();
    ACE_Message_Block* late = Text("z");
    // A refused block stays with the caller, so the test releases it itself.
    EXPECT_EQ(task.add_task(late, 514, ACE_Time_Value(1)), ESHUTDOWN);
    late->release();

    const std::string path =
        (testsupport::TempHome() + "/.local/share/Tavlo/logs/win_svc/parse_task_0.log").toStdString();
    // Read after wait(), because the thread writes its exit line on the way out.
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("@LM_DEBUG@parse_task thread : exit...\n"), std::string::npos) << text.str();
}

TEST(MsgQueueTask, FullQueueTimesOut)
{
    QueueTask task; // not running: nothing drains the queue
    // The queue counts as full once it holds 16 bytes or more, and that is checked before a block
    // goes in. The 64-byte block therefore enters the empty queue, and the next one waits its 1000
    // microseconds and gives up.
    task.msg_queue()->high_water_mark(16);
    svctest::LogCapture log;
    ACE_Message_Block* big = new ACE_Message_Block(64);
    EXPECT_EQ(task.add_task(big, 514, ACE_Time_Value(0, 1000)), 0);
    ACE_Message_Block* more = Text("m");
    EXPECT_EQ(task.add_task(more, 514, ACE_Time_Value(0, 1000)), EWOULDBLOCK);
    more->release();
    EXPECT_TRUE(log.contains("@LM_ERROR@parse_task add_task timeout...\n")) << log.text();
    task.msg_queue()->flush();
}

TEST(MainApp, StartsOnceStopsOnceAndStartsAgain)
{
    TMainApp& app = TMainApp::instance();
    app.attach_parse_task(std::make_unique<QueueTask>());
    EXPECT_EQ(app.start_tasks(), 0);
    EXPECT_EQ(app.start_tasks(), 0);
    ASSERT_TRUE(testsupport::WaitFor([&] { return app.input_task().has_reactor(); }, 5000));
    // The pointer stays good across stop and start, because the application keeps the same task.
    // That is why the second run below waits for two items: "p" from the first run and "q".
    auto* parse = static_cast<QueueTask*>(app.parse_task());
    ASSERT_TRUE(testsupport::WaitFor([&] { return parse->running(); }, 5000));
    EXPECT_EQ(parse->add_task(Text("p"), 514, ACE_Time_Value(10)), 0);
    ASSERT_TRUE(testsupport::WaitFor([&] { return parse->items().size() == 1; }, 5000));

    EXPECT_EQ(app.stop_tasks(), 0);
    EXPECT_FALSE(app.input_task().has_reactor());
    EXPECT_FALSE(parse->running());
    EXPECT_EQ(app.stop_tasks(), 0);

    EXPECT_EQ(app.start_tasks(), 0);
    ASSERT_TRUE(testsupport::WaitFor([&] { return app.input_task().has_reactor(); }, 5000));
    EXPECT_EQ(parse->add_task(Text("q"), 514, ACE_Time_Value(10)), 0);
    ASSERT_TRUE(testsupport::WaitFor([&] { return parse->items().size() == 2; }, 5000));
    EXPECT_EQ(app.stop_tasks(), 0);
}

// Says on the way out whether its thread was stopped before the process
// ended.
class StopReportingTask : public QueueTask
{
public:
    int on_stop() override
    {
        // Goes to stderr because the death test matches its pattern against what the child process
        // writes there.
        std::fputs("parse task stopped\n", stderr);
        return QueueTask::on_stop();
    }
};

TEST(MainApp, AProcessThatExitsWithTheTasksRunningStopsThemFirst)
{
    // A fresh process: the statement runs in a re-run of this program.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            TMainApp& app = TMainApp::instance();
            app.attach_parse_task(std::make_unique<StopReportingTask>());
            app.start_tasks();
            auto* parse = static_cast<QueueTask*>(app.parse_task());
            if (!testsupport::WaitFor([&] { return parse->running(); }, 5000)) {
                // _Exit skips exit handlers and static destructors, so a task that did not start
                // ends the child with 3 at once and fails the check for code 0. The normal path
                // uses std::exit, which runs them; nothing in the statement stops the tasks
                // itself.
                std::_Exit(3);
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "parse task stopped");
}

TEST(mbFactory, PoolsRecycleAndTrim)
{
    mbFactory* f = mbFactory::instance();
    // The factory is shared by the process, so blocks left idle earlier would upset the exact
    // counts below.
    f->release_all();
    ACE_Message_Block* block = f->get_input_block();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->size(), 2048u);
    block->copy("abc", 3);
    // Moves the read pointer off the start, so the checks below can tell a block that was reset
    // from one merely handed back.
    block->rd_ptr(1);
    f->put_input_block(block);
    ACE_Message_Block* again = f->get_input_block();
    EXPECT_EQ(again, block);
    EXPECT_EQ(again->length(), 0u);
    EXPECT_EQ(again->rd_ptr(), again->base());

    svctest::LogCapture log;
    std::vector<ACE_Message_Block*> blocks(20480);
    for (auto& b : blocks) {
        ASSERT_EQ(f->alloc_block(b, 2048), 0);
    }
    for (size_t i = 0; i < blocks.size(); ++i) {
        f->put_input_block(blocks[i]);
        // After index 20478 the pool holds 20479 blocks and is untouched. The next one makes
        // 20480, which sets off the trim: 10240 are deleted and 10240 stay. The block in "again"
        // is out of the pool and is not counted.
        if (i == 20478) {
            EXPECT_EQ(f->idle_input_blocks(), 20479u);
        }
    }
    EXPECT_EQ(f->idle_input_blocks(), 10240u);
    EXPECT_TRUE(
        log.contains("@LM_DEBUG@withdraw_idle_block : mb_size = 2048, del_num = 10240, ready_num = 10240\n"))
        << log.text();
    again->release();

    ACE_Message_Block* task = f->get_task_block();
    EXPECT_EQ(task->size(), 8u);
    f->put_task_block(task);
    EXPECT_EQ(f->idle_task_blocks(), 1u);
    f->release_all();
    EXPECT_EQ(f->idle_input_blocks(), 0u);
    EXPECT_EQ(f->idle_task_blocks(), 0u);
    EXPECT_EQ(f->free_block(nullptr), 0);
}

TEST(mbFactory, FreedCodecBlocksComeBackEmptyAtTheSizeAsked)
{
    mbFactory* f = mbFactory::instance();
    ACE_Message_Block* first = nullptr;
    ASSERT_EQ(f->alloc_block(first, 1200), 0);
    ASSERT_NE(first, nullptr);
    first->copy("abc", 3);
    first->rd_ptr(1);
    f->free_block(first);
    ACE_Message_Block* again = nullptr;
    f->alloc_block(again, 700);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->size(), 700u);
    EXPECT_EQ(again->space(), 700u);
    EXPECT_EQ(again->length(), 0u);
    EXPECT_EQ(again->rd_ptr(), again->base());

    // Bytes still shared with a duplicate are never handed out again.
    ACE_Message_Block* copy = again->duplicate();
    // A duplicate shares its bytes with the original through a reference count, so "copy" still
    // reads them after this call. A new block of the same size must therefore start at another
    // address.
    f->free_block(again);
    ACE_Message_Block* other = nullptr;
    f->alloc_block(other, 700);
    EXPECT_NE(other->base(), copy->base());
    ACE_Message_Block* big = nullptr;
    f->alloc_block(big, 4000);
    EXPECT_NE(big->base(), other->base());
    EXPECT_EQ(big->size(), 4000u);
    copy->release();
    f->free_block(other);
    f->free_block(big);
}

namespace {

class Counted : public QZ::RefObject
{
public:
    explicit Counted(bool selfDelete, bool* deleted) : selfDelete_(selfDelete), deleted_(deleted) {}
    // The flag lives outside the object, so it can still be read after the object is gone.
    ~Counted() override { *deleted_ = true; }
    bool AllowSelfDelete() override { return selfDelete_; }

private:
    bool selfDelete_;
    bool* deleted_;
};

} // namespace

TEST(RefObject, CountsLogsAndDeletes)
{
    svctest::LogCapture log;
    bool deleted = false;
    auto* a = new Counted(true, &deleted);
    // A new object already counts 1 for its creator, so a single Release() reaches 0 and deletes
    // it. The second object goes 1, 2, 1, 0 and is deleted at the last step.
    a->Release();
    EXPECT_TRUE(deleted);
    EXPECT_TRUE(log.contains("@LM_DEBUG@obj RefObject dec ref,ref count 0\n"));
    EXPECT_TRUE(log.contains("@LM_DEBUG@obj RefObject deleted\n"));

    deleted = false;
    auto* b = new Counted(true, &deleted);
    b->AddRef();
    EXPECT_TRUE(log.contains("@LM_DEBUG@obj RefObject add ref,ref count 2\n"));
    b->Release();
    EXPECT_FALSE(deleted);
    EXPECT_EQ(b->ref_count(), 1);
    b->Release();
    EXPECT_TRUE(deleted);

    deleted = false;
    // On the stack, so it must not delete itself: AllowSelfDelete() gives false, and reaching 0
    // leaves it in place until the scope ends.
    Counted kept(false, &deleted);
    kept.Release();
    EXPECT_FALSE(deleted);
    EXPECT_EQ(kept.ref_count(), 0);
    kept.Release(); // below zero deletes nothing
    EXPECT_EQ(kept.ref_count(), -1);
    EXPECT_FALSE(deleted);
}

TEST(RefObject, ConcurrentReleasesDeleteExactlyOnce)
{
    for (int round = 0; round < 20; ++round) {
        bool deleted = false;
        auto* obj = new Counted(true, &deleted);
        // The creator's reference and these seven make 8, one for each thread below. Whatever the
        // order, one Release() alone brings the count to 0, and a second delete would free the
        // object twice.
        for (int i = 0; i < 7; ++i) {
            obj->AddRef();
        }
        std::vector<std::thread> threads;
        for (int i = 0; i < 8; ++i) {
            threads.emplace_back([obj] { obj->Release(); });
        }
        for (auto& t : threads) {
            // Joining makes the deleting thread's write visible here, so a plain bool is enough
            // for the flag.
            t.join();
        }
        EXPECT_TRUE(deleted);
    }
}
