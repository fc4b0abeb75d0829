// The listener, the sends and the posting pool against real sockets, and
// the server's client table in-process.
#include "PipeTestUtil.h"
#include "pipe/AppMessages.h"
#include "pipe/PipeMsgClient.h"
#include "pipe/PipeMsgServer.h"
#include "pipe/PipeSend.h"
#include "pipe/WorkerThreads.h"
#include "testsupport/SocketPath.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QFile>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>

using namespace qzpipe;
using namespace pipetest;
using Clock = std::chrono::steady_clock;

namespace {

const std::u16string kFrom = PipeName("ListenerTestSender");

int64_t ElapsedMs(Clock::time_point since)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
}

// Holds each call for a few milliseconds of work and notes any overlap.
struct OverlapHandler : CPipeMessageHandler
{
    std::atomic<int> inside{0};
    std::atomic<int> calls{0};
    std::atomic<bool> overlapped{false};
    void OnPipeMessage(CPipeMessageBase*) override
    {
        if (++inside > 1) {
            overlapped = true;
        }
        const auto until = Clock::now() + std::chrono::milliseconds(3);
        while (Clock::now() < until) {
            std::this_thread::yield();
        }
        ++calls;
        --inside;
    }
};

struct Results : IPipePostCallback
{
    std::mutex lock;
    std::condition_variable changed;
    std::vector<int> results;
    void OnPostResult(int result, CPipeMessageBase* message) override
    {
        EXPECT_NE(nullptr, message);
        std::lock_guard<std::mutex> g(lock);
        results.push_back(result);
        changed.notify_all();
    }
    bool WaitFor(size_t count, int timeoutMs)
    {
        std::unique_lock<std::mutex> g(lock);
        return changed.wait_for(g, std::chrono::milliseconds(testsupport::Patience(timeoutMs)),
                                [&] { return results.size() >= count; });
    }
};

} // namespace

TEST(PipeListener, HandlerInstalledOrNot)
{
    CPipeServer server;
    const std::u16string name = PipeName("ListenerNoHandler");
    ASSERT_TRUE(server.StartPipeServer(name));
    EXPECT_FALSE(server.StartPipeServer(name)); // already running
    CPipeMessage heart(kMsgHeart);
    EXPECT_EQ(kServeNoHandler, SendPipeMessage(name, kFrom, &heart, 500));
    OverlapHandler handler;
    server.SetMessageHandler(&handler);
    EXPECT_EQ(kSendOk, SendPipeMessage(name, kFrom, &heart, 500));
    EXPECT_EQ(1, handler.calls.load());

    // A second listener on a live name is refused; after the stop the name
    // can be served again (the socket file is gone or taken over).
    CPipeServer second;
    EXPECT_FALSE(second.StartPipeServer(name));
    server.StopPipeServer();
    EXPECT_TRUE(second.StartPipeServer(name));
}

TEST(PipeListener, ReadsInParallelButHandlerCallsNeverOverlap)
{
    OverlapHandler handler;
    CPipeServer server;
    server.SetMessageHandler(&handler);
    const std::u16string name = PipeName("ListenerParallel");
    ASSERT_TRUE(server.StartPipeServer(name));

    // A connection that has not written its request yet does not hold up
    // the others.
    const int silent = RawConnect(name);
    ASSERT_GE(silent, 0);

    constexpr int kThreads = 6;
    constexpr int kSends = 10;
    std::atomic<int> ok{0};
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t) {
        senders.emplace_back([&] {
            for (int i = 0; i < kSends; ++i) {
                CPipeMessage heart(kMsgHeart);
                ok += SendPipeMessage(name, kFrom, &heart, 2000) == kSendOk;
            }
        });
    }
    for (std::thread& s : senders) {
        s.join();
    }
    EXPECT_EQ(kThreads * kSends, ok.load());
    EXPECT_EQ(kThreads * kSends, handler.calls.load());
    EXPECT_FALSE(handler.overlapped.load());

    // The late request of the first connection is still served.
    CPipe late(silent);
    ASSERT_TRUE(late.WriteData(Stream(Frame(kMsgHeart, kFrom, {}, CommonBody()))));
    CPipeStream reply;
    ASSERT_TRUE(late.ReadData(reply, 2000));
    int32_t result = 0;
    ASSERT_TRUE(ReplyResult(Bytes(reply.GetData(), reply.GetData() + reply.GetSize()), result));
    EXPECT_EQ(kServeHandled, result);
}

// Threads of this process, counted by the kernel.
int ThreadCount()
{
    return static_cast<int>(
        QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

TEST(PipePools, WorkersStartOnlyAsJobsWaitForThem)
{
    // The rule itself: a job waiting with no idle thread starts one, a job
    // an idle thread will take does not, the cap holds, and a pool closed
    // and opened again counts from nothing (stale loops do not count).
    WorkerThreads pool(2);
    std::mutex gate;
    std::unique_lock<std::mutex> held(gate);
    const auto loop = [&gate] { std::lock_guard<std::mutex> wait(gate); };
    EXPECT_EQ(0u, pool.Count());
    EXPECT_TRUE(pool.JobQueued(1, loop));
    EXPECT_EQ(1u, pool.Count());
    EXPECT_TRUE(pool.JobQueued(1, loop)); // the new thread has not taken it yet
    EXPECT_EQ(1u, pool.Count());
    pool.Busy();
    EXPECT_TRUE(pool.JobQueued(1, loop));
    EXPECT_EQ(2u, pool.Count());
    pool.Busy();
    EXPECT_TRUE(pool.JobQueued(5, loop));
    EXPECT_EQ(2u, pool.Count()); // capped
    held.unlock();
    for (std::thread& thread : pool.Take()) {
        thread.join();
    }
    pool.Idle(); // a loop still draining after the close
    EXPECT_FALSE(pool.JobQueued(1, loop));
    pool.Open();
    held.lock();
    EXPECT_TRUE(pool.JobQueued(1, loop));
    EXPECT_EQ(1u, pool.Count());
    held.unlock();
    for (std::thread& thread : pool.Take()) {
        thread.join();
    }

    // A quiet listener holds its accept thread only (the posting pool it
    // registers with starts none either); one exchange starts one worker.
    const int before = ThreadCount();
    OverlapHandler handler;
    CPipeServer server;
    server.SetMessageHandler(&handler);
    const std::u16string name = PipeName("PoolQuiet");
    ASSERT_TRUE(server.StartPipeServer(name));
    EXPECT_TRUE(CPipeMessgePostman::Instance().IsRunning());
    EXPECT_EQ(before + 1, ThreadCount());
    CPipeMessage heart(kMsgHeart);
    EXPECT_EQ(kSendOk, SendPipeMessage(name, kFrom, &heart, 2000));
    EXPECT_EQ(before + 2, ThreadCount());
    server.StopPipeServer();
    // A joined thread can still be listed for a moment while the kernel
    // ends it.
    EXPECT_TRUE(testsupport::WaitFor([&] { return ThreadCount() == before; }, 5000)) << ThreadCount();
}

TEST(PipeListener, StopAndSilentClients)
{
    CPipeServer server;
    server.SetRequestTimeoutMs(100);
    const std::u16string name = PipeName("ListenerStop");
    ASSERT_TRUE(server.StartPipeServer(name));

    // A client that connects and never writes is answered -1002 and dropped.
    CPipe silent(RawConnect(name));
    ASSERT_TRUE(silent.IsOpen());
    CPipeStream reply;
    ASSERT_TRUE(silent.ReadData(reply, 3000));
    int32_t result = 0;
    ASSERT_TRUE(ReplyResult(Bytes(reply.GetData(), reply.GetData() + reply.GetSize()), result));
    EXPECT_EQ(kServeReadFailed, result);
    EXPECT_FALSE(silent.ReadData(reply, 3000)); // closed by the listener

    // A connection the workers cannot take is closed, and the listener goes on.
    OverlapHandler handler;
    server.SetMessageHandler(&handler);
    server.SetMaxQueuedConnections(0);
    Bytes refused;
    EXPECT_FALSE(RawExchange(name, Frame(kMsgHeart, kFrom, {}, CommonBody()), refused, 3000));
    server.SetMaxQueuedConnections(16);
    CPipeMessage heart(kMsgHeart);
    EXPECT_EQ(kSendOk, SendPipeMessage(name, kFrom, &heart, 500));

    // Stopping a listener that waits for a client returns at once.
    const auto start = Clock::now();
    EXPECT_TRUE(server.StopPipeServer());
    EXPECT_LT(ElapsedMs(start), 500);
    EXPECT_FALSE(server.IsRunning());
    EXPECT_EQ(kSendNoConnection, SendPipeMessage(name, kFrom, &heart, 100));
}

TEST(PipeListener, PeerOfAnotherUidIsRefused)
{
    TAVLO_SKIP_UNLESS_ROOT("switching to another uid needs root");
    OverlapHandler handler;
    CPipeServer server;
    server.SetMessageHandler(&handler);
    const char* const last = "ListenerOtherUid";
    const std::u16string name = PipeName(last);
    // The path open to everyone, so that only the uid check stands in the
    // way: in a runtime folder of the test's own (the product's folders stay
    // its user's alone).
    const testsupport::RuntimeForOtherUsers runtime(QString::fromLatin1(last));
    ASSERT_TRUE(runtime.IsValid());
    ASSERT_TRUE(server.StartPipeServer(name));
    const std::string path = PipeSocketPath(name);
    ASSERT_EQ(QFile::decodeName(path.c_str()), runtime.SocketPath());
    runtime.OpenToOthers();

    const Bytes frame = Frame(kMsgHeart, kFrom, {}, CommonBody());
    const pid_t child = fork();
    if (child == 0) {
        // 2: no switch; 3: no connection; 0: refused without a reply.
        if (setgid(65534) != 0 || setuid(65534) != 0) {
            _exit(2);
        }
        CPipe pipe(RawConnectPath(path));
        if (!pipe.IsOpen()) {
            _exit(3);
        }
        pipe.WriteData(Stream(frame));
        CPipeStream reply;
        _exit(pipe.ReadData(reply, 3000) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
    EXPECT_EQ(1u, server.RefusedPeerCount());
    EXPECT_EQ(0, handler.calls.load());
}

TEST(PipeSend, ConnectSteps)
{
    // A missing socket gives -5 at once, whatever the time-out.
    CPipeMessage heart(kMsgHeart);
    auto start = Clock::now();
    EXPECT_EQ(kSendNoConnection, SendPipeMessage(PipeName("NobodyHere"), kFrom, &heart, 3000));
    EXPECT_LT(ElapsedMs(start), 200);
    EXPECT_EQ(kSendBadArgument, SendPipeMessage({}, kFrom, &heart, 100));
    EXPECT_EQ(kSendBadArgument, SendPipeMessage(PipeName("X"), kFrom, nullptr, 100));
    EXPECT_EQ(kSendNoConnection, SendPipeMessage(PipeName("bad/name"), kFrom, &heart, 100));
    // A name too long for a socket address in the runtime folder is never
    // cut: it gets a short path of its own.
    const std::string longName = PipeSocketPath(PipeName(std::string(120, 'n')));
    EXPECT_LT(longName.size(), sizeof(sockaddr_un::sun_path));
    EXPECT_NE("", longName);
    EXPECT_NE(longName, PipeSocketPath(PipeName(std::string(120, 'm'))));

    // A listener whose backlog is full is busy: the budget is spent in 20 ms
    // steps, and a time-out of 0 still makes one.
    const std::u16string busy = PipeName("BusyListener");
    RawReplier replier(busy, RawReplier::Mode::NeverAccept, {}, 0);
    const int pending = RawConnect(busy);
    ASSERT_GE(pending, 0);
    start = Clock::now();
    EXPECT_EQ(kSendNoConnection, SendPipeMessage(busy, kFrom, &heart, 0));
    EXPECT_GE(ElapsedMs(start), 18);
    start = Clock::now();
    EXPECT_EQ(kSendNoConnection, SendPipeMessage(busy, kFrom, &heart, 200));
    EXPECT_GE(ElapsedMs(start), 180);
    close(pending);
}

TEST(PipeSend, ReplyWaitIsBounded)
{
    const std::u16string hung = PipeName("HungReceiver");
    RawReplier replier(hung, RawReplier::Mode::Hang);
    SetReplyTimeoutMs(200);
    CPipeMessage heart(kMsgHeart);
    const auto start = Clock::now();
    EXPECT_EQ(kSendReadFailed, SendPipeMessage(hung, kFrom, &heart, 500));
    EXPECT_LT(ElapsedMs(start), 2000);
    SetReplyTimeoutMs(kDefaultReplyTimeoutMs);
}

TEST(PipePost, QueueRegistrationAndExpiry)
{
    CPipeMessgePostman& postman = CPipeMessgePostman::Instance();
    CPipeMessage* msg = new CPipeMessage(kMsgHeart);
    msg->AddRef();
    // Without a registered listener the pool is not running.
    EXPECT_FALSE(postman.IsRunning());
    EXPECT_EQ(-1, PostPipeMessage(PipeName("X"), kFrom, msg, nullptr, 100));
    EXPECT_FALSE(postman.UnregisterServer(987654));

    CPipeServer listener;
    ASSERT_TRUE(listener.StartPipeServer(PipeName("PostTestOwner")));
    EXPECT_TRUE(postman.IsRunning());
    EXPECT_FALSE(postman.UnregisterServer(987654)); // never handed out: pool stays
    EXPECT_TRUE(postman.IsRunning());
    EXPECT_EQ(kSendBadArgument, PostPipeMessage(PipeName("X"), {}, msg, nullptr, 100));
    EXPECT_EQ(kSendBadArgument, PostPipeMessage({}, kFrom, msg, nullptr, 100));

    // Every pool thread is held by a receiver that never answers; a job
    // queued behind them with a short time-out expires unsent.
    const std::u16string hung = PipeName("PostHung");
    RawReplier replier(hung, RawReplier::Mode::Hang, {}, 256);
    SetReplyTimeoutMs(300);
    Results results;
    const int threads = 2 * static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    for (int i = 0; i < threads; ++i) {
        ASSERT_EQ(kSendPosted, PostPipeMessage(hung, kFrom, msg, &results, 2000));
    }
    ASSERT_EQ(kSendPosted, PostPipeMessage(hung, kFrom, msg, &results, 50));
    ASSERT_TRUE(results.WaitFor(static_cast<size_t>(threads) + 1, 10000));
    SetReplyTimeoutMs(kDefaultReplyTimeoutMs);
    EXPECT_EQ(threads, std::count(results.results.begin(), results.results.end(), kSendReadFailed));
    EXPECT_EQ(1, std::count(results.results.begin(), results.results.end(), kSendExpired));

    // A successful post calls nobody; the message outlives the caller's
    // reference until its job ran.
    CPipeServer receiver;
    OverlapHandler handler;
    receiver.SetMessageHandler(&handler);
    ASSERT_TRUE(receiver.StartPipeServer(PipeName("PostReceiver")));
    ASSERT_EQ(kSendPosted, PostPipeMessage(PipeName("PostReceiver"), kFrom, msg, &results, 2000));
    msg->Release();
    ASSERT_TRUE(testsupport::WaitFor([&] { return handler.calls.load() == 1; }, 5000));
    EXPECT_EQ(static_cast<size_t>(threads) + 1, results.results.size());

    receiver.StopPipeServer();
    listener.StopPipeServer();
    EXPECT_FALSE(postman.IsRunning());
}

TEST(PipeMsgServerTable, NamesIgnoreCaseAndChecksJudgeSilence)
{
    struct Server : CPipeMsgServer
    {
        using CPipeMsgServer::CPipeMsgServer;
        std::mutex lock;
        std::vector<std::string> events;
        void Note(const std::string& e)
        {
            std::lock_guard<std::mutex> g(lock);
            events.push_back(e);
        }
        void OnAddClient(const std::u16string& n) override { Note("add " + ToUtf8(n)); }
        void OnRemoveClient(const std::u16string& n, int f) override
        {
            Note("remove " + ToUtf8(n) + " " + std::to_string(f));
        }
        void OnClientStateChanged(const std::u16string& n, int s) override
        {
            Note("state " + ToUtf8(n) + " " + std::to_string(s));
        }
        bool Has(const std::string& e)
        {
            std::lock_guard<std::mutex> g(lock);
            return std::find(events.begin(), events.end(), e) != events.end();
        }
    };
    Server server(PipeName("TableServer"), 255, 100);
    ASSERT_TRUE(server.StartServer(50)); // raised to the floor of 100
    EXPECT_EQ(100u, server.HeartbeatTimeoutMs());
    EXPECT_FALSE(server.StartServer(100));

    auto send = [&](const std::u16string& from, uint32_t id, uint32_t code) {
        CPipeMessageOperator op;
        op.Result = code;
        CPipeMessage heart(kMsgHeart);
        CPipeMessageBase* m = id == kMsgOperator ? static_cast<CPipeMessageBase*>(&op) : &heart;
        return SendPipeMessage(PipeName("TableServer"), from, m, 500);
    };
    const std::u16string lower = PipeName("clientx");
    const std::u16string upper = PipeName("CLIENTX");
    ASSERT_EQ(kSendOk, send(lower, kMsgOperator, kOpAddClient));
    ASSERT_EQ(kSendOk, send(upper, kMsgOperator, kOpAddClient)); // the same member, registered again
    EXPECT_EQ(1u, server.ClientCount());
    EXPECT_TRUE(server.Has("add \\\\.\\pipe\\clientx"));
    EXPECT_TRUE(server.Has("add \\\\.\\pipe\\CLIENTX"));

    // Never a heartbeat: the first check starts its clock, a later one
    // finds it silent.
    ASSERT_TRUE(testsupport::WaitFor([&] { return server.Has("state \\\\.\\pipe\\CLIENTX 0"); }, 3000));
    bool alive = true;
    EXPECT_TRUE(server.ClientState(lower, alive));
    EXPECT_FALSE(alive);
    // A heartbeat under the other spelling revives it on the worker.
    ASSERT_EQ(kSendOk, send(lower, kMsgHeart, 0));
    EXPECT_TRUE(server.Has("state \\\\.\\pipe\\CLIENTX 1"));
    // An operator code the server does not know changes nothing.
    EXPECT_EQ(kSendOk, send(lower, kMsgOperator, 3));
    EXPECT_EQ(1u, server.ClientCount());
    // Removing by any spelling; removing an unknown name still raises.
    ASSERT_EQ(kSendOk, send(PipeName("ClientX"), kMsgOperator, kOpRemoveClient));
    EXPECT_EQ(0u, server.ClientCount());
    ASSERT_EQ(kSendOk, send(PipeName("Nobody"), kMsgOperator, kOpRemoveClient));
    EXPECT_TRUE(server.Has("remove \\\\.\\pipe\\Nobody 0"));
    EXPECT_EQ(kSendOk, server.SendToClient(u"broadcastpipemessage", nullptr, 100)); // no members: 0
}

TEST(PipeMsgClientUnit, HeartbeatFloorAndDoubleStart)
{
    // A heartbeat interval below the floor is raised to it: measured as the
    // gap between two heartbeats at a real listener.
    struct HeartTimes : CPipeMessageHandler
    {
        std::mutex lock;
        std::vector<Clock::time_point> times;
        void OnPipeMessage(CPipeMessageBase* m) override
        {
            if (m->GetMessageId() == kMsgHeart) {
                std::lock_guard<std::mutex> g(lock);
                times.push_back(Clock::now());
            }
        }
        size_t Count()
        {
            std::lock_guard<std::mutex> g(lock);
            return times.size();
        }
    };
    HeartTimes beats;
    CPipeServer server;
    server.SetMessageHandler(&beats);
    ASSERT_TRUE(server.StartPipeServer(PipeName("FloorServer")));
    PipeClientTiming timing;
    timing.heartFloorMs = 150;
    CPipeMsgClient client(PipeName("FloorClient"), 255, timing);
    ASSERT_TRUE(client.StartClient(PipeName("FloorServer"), 10));
    EXPECT_FALSE(client.StartClient(PipeName("FloorServer"), 10));
    ASSERT_TRUE(testsupport::WaitFor([&] { return beats.Count() >= 4; }, 5000));
    client.StopClient();
    // One late beat may be followed by an early one; the mean gap cannot hide
    // a missing floor (10 ms would give far more beats).
    std::lock_guard<std::mutex> g(beats.lock);
    const auto spanMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(beats.times.back() - beats.times.front())
            .count();
    EXPECT_GE(spanMs, 120 * static_cast<int64_t>(beats.times.size() - 1));
}
