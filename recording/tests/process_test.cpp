// The engine's main role against a scripted work-role peer in a second
// process, started, killed and restarted by the engine itself.
#include "EngineRig.h"
#include "ipc/LocalSocketServer.h"
#include "ipc/RenderFrameHeader.h"
#include "ipc/SharedSegment.h"
#include "log/LogManager.h"
#include "testsupport/SocketPath.h"
#include "testsupport/TestEnv.h"
#include "utils/ProcTools.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <poll.h>
#include <random>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using testsupport::WaitFor;

namespace {

constexpr int kHelloType = 101;
constexpr int kEchoType = 100;
constexpr int kStartMs = 20000;

struct PeerRig : ::testing::Test
{
    void SetUp() override
    {
        rig::IsolateSegments();
        server = rig::UniqueServer();
        engine = std::make_unique<IPCMessageEngineSocketImpl>();
        engine->setMsgObserver(&seen);
        ASSERT_TRUE(engine->init(rig::Param(0, server, QStringLiteral("ipc_test_peer"))));
    }
    void TearDown() override
    {
        engine->stopWorkProc();
        const qint64 pid = engine->workProcessId();
        engine.reset();
        if (pid > 0) {
            proctools::EndProcess(pid, 2000);
        }
    }
    // The n-th hello (0 first): the peer's pid and its arguments.
    bool Hello(size_t n, qint64& pid, QString& arguments)
    {
        if (!WaitFor([&] { return seen.ofType(kHelloType).size() > n; }, kStartMs)) {
            return false;
        }
        const QString text = seen.ofType(kHelloType).at(n).data;
        pid = text.section(' ', 0, 0).toLongLong();
        arguments = text.section(' ', 1);
        return pid > 0;
    }
    QStringList Echoes() const
    {
        QStringList out;
        for (const rig::Received& r : seen.ofType(kEchoType)) {
            out << r.data;
        }
        return out;
    }

    QString server;
    rig::Observer seen;
    std::unique_ptr<IPCMessageEngineSocketImpl> engine;
};

QString Option(const QString& arguments, const QString& name)
{
    const QRegularExpression re(QStringLiteral("--%1=(\\S*)").arg(name));
    return re.match(arguments).captured(1);
}

} // namespace

TEST_F(PeerRig, CommandLineAndTheStartCounter)
{
    engine->startWorkProc(nullptr);
    qint64 pid = 0;
    QString arguments;
    ASSERT_TRUE(Hello(0, pid, arguments));
    EXPECT_EQ(pid, engine->workProcessId()) << "the engine knows its child by pid";
    EXPECT_EQ(Option(arguments, "server_unique_id"), server);
    EXPECT_EQ(Option(arguments, "cef_width"), QStringLiteral("1280"));
    EXPECT_EQ(Option(arguments, "cef_height"), QStringLiteral("720"));
    EXPECT_EQ(Option(arguments, "open_debug"), QStringLiteral("0"));
    const QRegularExpression name(QStringLiteral("^QZRecordTool_(.+)_(\\d+)\\.log$"));
    const QRegularExpressionMatch first = name.match(Option(arguments, "log_name"));
    ASSERT_TRUE(first.hasMatch()) << arguments.toStdString();
    EXPECT_EQ(first.captured(1), LogManager::logUniqueName());

    // A second start ends the first child and counts on.
    auto size = std::make_shared<IPCWorkProcParam>();
    size->cef_width = 640;
    size->cef_height = 480;
    engine->startWorkProc(size);
    qint64 second = 0;
    ASSERT_TRUE(Hello(1, second, arguments));
    EXPECT_NE(second, pid);
    EXPECT_FALSE(proctools::IsAlive(pid));
    EXPECT_EQ(Option(arguments, "cef_width"), QStringLiteral("640"));
    EXPECT_EQ(Option(arguments, "cef_height"), QStringLiteral("480"));
    const QRegularExpressionMatch next = name.match(Option(arguments, "log_name"));
    EXPECT_EQ(next.captured(1), first.captured(1));
    EXPECT_EQ(next.captured(2).toInt(), first.captured(2).toInt() + 1);
}

// A new start while the old tool does not end when asked: the engine's
// thread (the room window's) waits neither for the old tool's end nor for
// the new one's fork; the old one is killed after its grace, then the new
// one comes up.
TEST_F(PeerRig, AStartWaitsNotForTheOldToolsEnd)
{
    qputenv("IPC_TEST_PEER_IGNORES_TERM", "1");
    engine->startWorkProc(nullptr);
    qint64 pid = 0;
    QString arguments;
    const bool up = Hello(0, pid, arguments);
    qunsetenv("IPC_TEST_PEER_IGNORES_TERM");
    ASSERT_TRUE(up);

    engine->startWorkProc(nullptr);
    EXPECT_TRUE(proctools::IsAlive(pid)) << "the start waited for the old tool's end";
    qint64 second = 0;
    ASSERT_TRUE(Hello(1, second, arguments));
    EXPECT_NE(second, pid);
    EXPECT_FALSE(proctools::IsAlive(pid));
    EXPECT_TRUE(WaitFor([&] { return engine->workProcessId() == second; }, 5000));
}

TEST_F(PeerRig, KilledToolRestartsWithCachesFirstThenPendingPaced)
{
    engine->setOsrEnable(true);
    engine->setTextBookLoadRes(true);
    engine->startWorkProc(nullptr);
    qint64 pid = 0;
    QString arguments;
    ASSERT_TRUE(Hello(0, pid, arguments));
    const QString js1 = QStringLiteral("{\"action_type\":\"a\",\"content\":{\"n\":1}}");
    const QString js2 = QStringLiteral("{\"action_type\":\"a\",\"content\":{\"n\":2}}");
    engine->sendMessage(rig::Message(1, QStringLiteral("file:///a.html"), 1));
    engine->sendMessage(rig::Message(2, js1, 1));
    engine->sendMessage(rig::Message(2, js2, 1));
    engine->sendMessage(rig::Message(9, QStringLiteral("x"), 2));
    ASSERT_TRUE(WaitFor([&] { return Echoes().size() == 4; }, 5000));

    ::kill(pid_t(pid), SIGKILL);
    ASSERT_TRUE(WaitFor([&] { return !engine->workClientConnected(); }, 5000));
    for (const char* p : {"p1", "p2", "p3"}) {
        EXPECT_FALSE(engine->sendMessage(rig::Message(7, QLatin1String(p))));
    }
    EXPECT_EQ(engine->lastRestartDelayMs(), 1000);
    qint64 restarted = 0;
    ASSERT_TRUE(Hello(1, restarted, arguments));
    EXPECT_NE(restarted, pid);
    ASSERT_TRUE(WaitFor([&] { return Echoes().size() == 10; }, 5000)) << Echoes().join(", ").toStdString();
    EXPECT_EQ(Echoes().mid(4), (QStringList{"1|file:///a.html", "2|" + js2, "9|x", "7|p1", "7|p2", "7|p3"}));
    const std::vector<rig::Received> echoes = seen.ofType(kEchoType);
    for (size_t i = 8; i < echoes.size(); ++i) {
        EXPECT_GE(echoes[i].atMs - echoes[i - 1].atMs, 100) << "pending messages are paced";
    }
}

TEST_F(PeerRig, StopThenADropRestartsNothing)
{
    engine->startWorkProc(nullptr);
    qint64 pid = 0;
    QString arguments;
    ASSERT_TRUE(Hello(0, pid, arguments));
    engine->stopWorkProc(); // the peer is told to close and ends
    ASSERT_TRUE(WaitFor([&] { return !engine->workClientConnected(); }, 5000));
    EXPECT_TRUE(WaitFor([&] { return !proctools::IsAlive(pid); }, 5000));
    // Longer than the first restart delay.
    EXPECT_TRUE(testsupport::StaysFalse([&] { return seen.ofType(kHelloType).size() > 1; }, 2500));
}

TEST_F(PeerRig, AnotherUsersPeerIsRefused)
{
    TAVLO_SKIP_UNLESS_ROOT("needs root to connect as another user");
    // The server in a runtime folder of the test's own that another user
    // can reach.
    const testsupport::RuntimeForOtherUsers runtime(server);
    ASSERT_TRUE(runtime.IsValid());
    TearDown();
    engine = std::make_unique<IPCMessageEngineSocketImpl>();
    engine->setMsgObserver(&seen);
    ASSERT_TRUE(engine->init(rig::Param(0, server, QStringLiteral("ipc_test_peer"))));
    const QString path = LocalSocketServer::ServerPath(server);
    ASSERT_EQ(path, runtime.SocketPath());
    runtime.OpenToOthers();
    const QByteArray socketPath = QFile::encodeName(path);
    // The child's verdict comes back through a pipe.
    int verdict[2] = {-1, -1};
    ASSERT_EQ(::pipe(verdict), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        // Nothing that allocates after the fork.
        static const char hello[] = "##START##eyJkYXRhIjoiIiwidHlwZSI6NH0=##END##";
        auto report = [&verdict](char code) {
            (void)!::write(verdict[1], &code, 1);
            ::_exit(0);
        };
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            report('u');
        }
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socketPath.constData(), sizeof(address.sun_path) - 1);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            report('c');
        }
        // A server quicker to refuse than this hello is to go out has
        // closed already: that is the refusal too.
        if (::send(fd, hello, sizeof hello - 1, MSG_NOSIGNAL) < 0) {
            report(errno == EPIPE || errno == ECONNRESET ? 'k' : 'w');
        }
        pollfd wait{fd, POLLIN, 0};
        char byte = 0;
        // Closed by the server: end of file, or a reset as the hello was never read.
        report(::poll(&wait, 1, 10000) == 1 && ::read(fd, &byte, 1) <= 0 ? 'k' : 'o');
    }
    ASSERT_GT(child, 0);
    ::close(verdict[1]);
    char code = 0;
    pollfd answer{verdict[0], POLLIN, 0};
    // Asked more than once: remember the answer.
    ASSERT_TRUE(WaitFor(
        [&] { return code != 0 || (::poll(&answer, 1, 0) == 1 && ::read(verdict[0], &code, 1) == 1); },
        15000));
    ::close(verdict[0]);
    ::waitpid(child, nullptr, WNOHANG);
    EXPECT_EQ(code, 'k')
        << "the server closed the other user's connection (u: no setuid, c: no connect, o: left open)";
    EXPECT_FALSE(engine->workClientConnected());
    EXPECT_TRUE(seen.messages.empty()) << "nothing of the refused peer was read";
}

namespace {

// Every thread's stack of pid, by the debugger: a hang's report.
std::string Stacks(qint64 pid)
{
    std::string out = "---- threads of " + std::to_string(pid) + "\n";
    const std::string command =
        "timeout -k 5 60 gdb -batch -nx -p " + std::to_string(pid) + " -ex 'thread apply all bt' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return out + "(no debugger to ask)\n";
    }
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        out.append(buffer, n);
    }
    ::pclose(pipe);
    return out;
}

// A round that outlives its bound ends the test program with the stacks of
// this process and of its peer: a hang fails the test instead of holding it.
class HangWatch
{
public:
    HangWatch() : m_thread([this] { run(); }) {}
    ~HangWatch()
    {
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_done = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    void Arm(int ms, std::string what)
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::Patience(ms));
        m_what = std::move(what);
        m_peer = 0;
        m_armed = true;
        m_changed.notify_all();
    }
    void SetPeer(qint64 pid)
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_peer = pid;
    }
    void Disarm()
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_armed = false;
        m_changed.notify_all();
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> g(m_lock);
        while (!m_done) {
            if (!m_armed) {
                m_changed.wait(g);
                continue;
            }
            m_changed.wait_until(g, m_deadline);
            if (m_armed && !m_done && std::chrono::steady_clock::now() >= m_deadline) {
                std::string report = "HANG: " + m_what + "\n" + Stacks(::getpid());
                if (m_peer > 0) {
                    report += Stacks(m_peer);
                    ::kill(pid_t(m_peer), SIGKILL);
                }
                std::fputs(report.c_str(), stderr);
                std::fflush(stderr);
                std::_Exit(1);
            }
        }
    }

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::chrono::steady_clock::time_point m_deadline;
    std::string m_what;
    qint64 m_peer = 0;
    bool m_armed = false;
    bool m_done = false;
    std::thread m_thread;
};

// One thread spinning on each core while it lives: every other thread is
// preempted at any moment of its step.
class BusyCores
{
public:
    explicit BusyCores(unsigned cores)
    {
        for (unsigned i = 0; i < cores; ++i) {
            m_threads.emplace_back([this] {
                while (m_spinning.load(std::memory_order_relaxed)) {
                }
            });
        }
    }
    ~BusyCores()
    {
        m_spinning = false;
        for (std::thread& t : m_threads) {
            t.join();
        }
    }

private:
    std::atomic<bool> m_spinning{true};
    std::vector<std::thread> m_threads;
};

} // namespace

// The render channel ended three ways at once, again and again, beside a
// busy loop on every core: from inside its reader's callback, from another
// thread, and by the peer (the tool's side), which ends by itself while it
// writes frames; the room's own reader reads the same segments beside it.
// No end waits without a bound, the peer ends, and the last one out takes
// the segments with it.
TEST(ChannelEnds, FromTheCallbackAnotherThreadAndThePeerAtOnceNeverHang)
{
    rig::IsolateSegments();
    ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
    // The cores this test may run on (a CI runner's two, a taskset's).
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    const unsigned cores = ::sched_getaffinity(0, sizeof allowed, &allowed) == 0
                               ? unsigned(std::max(1, CPU_COUNT(&allowed)))
                               : 2u;
    // A few hundred rounds; fewer where a round costs more (a peer started
    // on a core or two, a checkers' build, which is slow enough to stretch
    // every step anyway).
    const int rounds = std::max(40, (cores >= 4 ? 300 : 200) / std::max(1, testsupport::Patience(1)));
    std::mt19937 random(unsigned(::testing::UnitTest::GetInstance()->random_seed()) + 162u);
    HangWatch watch;
    BusyCores busy(cores);
    int endedInTheCallback = 0;
    QElapsedTimer took;
    took.start();
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        watch.Arm(30000, "channel end round " + std::to_string(round));
        rig::Observer seen;
        auto engine = std::make_unique<IPCMessageEngineSocketImpl>();
        engine->setMsgObserver(&seen);
        ASSERT_TRUE(engine->init(rig::Param(0, rig::UniqueServer(), QStringLiteral("ipc_test_peer"))));
        engine->setOsrEnable(true);
        engine->startWorkProc(nullptr);
        ASSERT_TRUE(WaitFor([&] { return !seen.ofType(kHelloType).empty(); }, kStartMs));
        const qint64 peer = seen.ofType(kHelloType).front().data.section(' ', 0, 0).toLongLong();
        ASSERT_GT(peer, 0);
        watch.SetPeer(peer);
        engine->startRenderDataCallback(1000, [](std::shared_ptr<SIPCRenderFrame>) {});

        auto channel = std::make_unique<IPCRenderChannel>();
        IPCRenderChannel* reading = channel.get();
        std::mutex lock;
        std::condition_variable changed;
        bool go = false;
        auto letGo = [&] {
            {
                std::lock_guard<std::mutex> g(lock);
                go = true;
            }
            changed.notify_all();
        };
        std::atomic<int> calls{0};
        const int endAtCall = 1 + int(random() % 4);
        reading->start(1000, [&, reading, endAtCall](std::shared_ptr<SIPCRenderFrame>) {
            reading->frameNoticed();
            const int call = ++calls;
            if (call == 1) {
                letGo();
            }
            if (call == endAtCall) {
                reading->release();
            }
        });
        const unsigned spin = random() % 20000;
        std::thread ender([&, reading, spin] {
            {
                std::unique_lock<std::mutex> g(lock);
                changed.wait_for(g, std::chrono::milliseconds(testsupport::Patience(30000)),
                                 [&] { return go; });
            }
            for (volatile unsigned i = 0; i < spin; i = i + 1) {
            }
            reading->release();
        });
        engine->sendMessage(rig::Message(51, QStringLiteral("64x36#00ff00 %1").arg(random() % 20)));
        // The channel reads until the first frame is there or the peer has gone.
        WaitFor(
            [&] {
                reading->frameNoticed();
                return calls > 0 || !proctools::IsAlive(peer);
            },
            10000);
        letGo();
        const bool peerEnded = WaitFor([&] { return !proctools::IsAlive(peer); }, 15000);
        if (!peerEnded) {
            const std::string report = Stacks(peer) + Stacks(::getpid());
            ADD_FAILURE() << "the peer did not end\n" << report;
        }
        ender.join();
        if (calls >= endAtCall) {
            ++endedInTheCallback;
        }
        channel.reset();
        engine->stopWorkProc();
        engine.reset();
        if (!peerEnded) {
            proctools::EndProcess(peer, 2000);
            FAIL();
        }
        watch.Disarm();
    }
    for (int index = 0; index < 4; ++index) {
        EXPECT_FALSE(SharedSegment::Exists(renderframe::SegmentKey(index))) << "segment " << index << " left";
    }
    EXPECT_GT(endedInTheCallback, 0) << "no round's end came from inside the callback";
    std::printf("%d rounds on %u cores in %lld ms, %d ended inside the callback\n", rounds, cores,
                static_cast<long long>(took.elapsed()), endedInTheCallback);
}

// A holder that never lets go of the first segment's lock (a thread stopped
// inside its step): the peer's end and the room's end each go without the
// lock after a short wait, and the holder, last out, takes the segment with
// it.
TEST(ChannelEnds, AnEndGoesWithoutALockItCannotHave)
{
    rig::IsolateSegments();
    ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
    HangWatch watch;
    watch.Arm(60000, "an end beside a held lock");
    rig::Observer seen;
    auto engine = std::make_unique<IPCMessageEngineSocketImpl>();
    engine->setMsgObserver(&seen);
    ASSERT_TRUE(engine->init(rig::Param(0, rig::UniqueServer(), QStringLiteral("ipc_test_peer"))));
    engine->setOsrEnable(true);

    std::mutex lock;
    std::condition_variable changed;
    bool held = false;
    bool letGo = false;
    std::thread holder([&] {
        SharedSegment first(renderframe::SegmentKey(0));
        const bool attached = first.attach();
        SegmentLock locked(first);
        std::unique_lock<std::mutex> g(lock);
        held = attached && bool(locked);
        changed.notify_all();
        changed.wait_for(g, std::chrono::milliseconds(testsupport::Patience(120000)), [&] { return letGo; });
    });
    {
        std::unique_lock<std::mutex> g(lock);
        changed.wait_for(g, std::chrono::milliseconds(testsupport::Patience(30000)), [&] { return held; });
        ASSERT_TRUE(held);
    }

    engine->startWorkProc(nullptr);
    ASSERT_TRUE(WaitFor([&] { return !seen.ofType(kHelloType).empty(); }, kStartMs));
    const qint64 peer = seen.ofType(kHelloType).front().data.section(' ', 0, 0).toLongLong();
    watch.SetPeer(peer);
    std::atomic<int> frames{0};
    engine->startRenderDataCallback(100, [&frames](std::shared_ptr<SIPCRenderFrame>) { ++frames; });
    engine->sendMessage(rig::Message(51, QStringLiteral("64x36#00ff00 300")));
    EXPECT_TRUE(WaitFor([&] { return !proctools::IsAlive(peer); }, 20000))
        << "the peer's end waited for the lock\n"
        << Stacks(peer);
    QElapsedTimer ending;
    ending.start();
    engine->stopWorkProc();
    engine.reset();
    EXPECT_LT(ending.elapsed(),
              testsupport::Patience(SharedSegment::kStepLockMs + 4 * SharedSegment::kDetachLockMs + 2000));
    EXPECT_TRUE(SharedSegment::Exists(renderframe::SegmentKey(0))) << "its holder is still on it";
    {
        std::lock_guard<std::mutex> g(lock);
        letGo = true;
    }
    changed.notify_all();
    holder.join();
    EXPECT_FALSE(SharedSegment::Exists(renderframe::SegmentKey(0)));
    watch.Disarm();
}
