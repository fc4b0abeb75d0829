// The engine's main role against a scripted work-role peer in a second
// process, started, killed and restarted by the engine itself.
#include "EngineRig.h"
#include "ipc/LocalSocketServer.h"
#include "log/LogManager.h"
#include "utils/ProcTools.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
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
    if (::getuid() != 0) {
        GTEST_SKIP() << "needs root to connect as another user";
    }
    const QString path = LocalSocketServer::ServerPath(server);
    // Let another user reach the socket file.
    ::chmod(path.toLocal8Bit().constData(), 0777);
    for (QString dir = QFileInfo(path).absolutePath(); dir.startsWith(testsupport::TempHome());
         dir = QFileInfo(dir).absolutePath()) {
        ::chmod(dir.toLocal8Bit().constData(), 0755);
    }
    const QByteArray socketPath = path.toLocal8Bit();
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
