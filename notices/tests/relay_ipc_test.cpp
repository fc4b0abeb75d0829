// The relay's local-socket classes over real sockets in the test's private
// runtime folder: framing, broadcast, per-connection buffers, the
// "connected" notice, and peers of another uid.
#include "common/IPCClient.h"
#include "common/IPCInterface.h"
#include "common/IPCServer.h"
#include "common/RelayFrame.h"
#include "testsupport/TestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct FrameCase
{
    const char* name;
    std::vector<QByteArray> reads;
    QStringList messages;
    int pending;
};

TEST(RelayFrame, SplitsReadsIntoMessages)
{
    const std::vector<FrameCase> cases = {
        {"a|b|c then d|", {"a|b|c", "d|"}, {"a", "b", "cd"}, 0},
        {"empty pieces skipped", {"||x|"}, {"x"}, 0},
        {"no end waits", {"abc"}, {}, 3},
        {"bar at the very end", {"m|"}, {"m"}, 0},
        {"split utf-8", {QByteArray("\xc3"), QByteArray("\xa9|")}, {QString::fromUtf8("\xc3\xa9")}, 0},
        // Kept whole for the parser to refuse, never cut at the NUL.
        {"a NUL inside", {QByteArray("\0x\0y|", 5)}, {QString::fromUtf8("\0x\0y", 4)}, 0},
    };
    for (const FrameCase& c : cases) {
        relay::FrameReader reader;
        QStringList out;
        for (const QByteArray& bytes : c.reads) {
            ASSERT_TRUE(reader.Append(bytes, &out)) << c.name;
        }
        EXPECT_EQ(out, c.messages) << c.name;
        EXPECT_EQ(reader.PendingBytes(), c.pending) << c.name;
    }
}

TEST(RelayFrame, EncodesOneBarAndEscapesBarsInside)
{
    EXPECT_EQ(relay::EncodeMessage("x|"), QByteArray("x|"));
    EXPECT_EQ(relay::EncodeMessage("x"), QByteArray("x|"));
    const QString text =
        QString::fromUtf8(QJsonDocument(QJsonObject{{"t", "a|b"}}).toJson(QJsonDocument::Compact));
    const QByteArray wire = relay::EncodeMessage(text);
    EXPECT_EQ(wire.count('|'), 1);
    relay::FrameReader reader;
    QStringList out;
    ASSERT_TRUE(reader.Append(wire, &out));
    ASSERT_EQ(out.size(), 1);
    EXPECT_EQ(QJsonDocument::fromJson(out[0].toUtf8()).object().value("t").toString(), "a|b");
}

TEST(RelayFrame, RefusesAMebibyteWithoutAnEnd)
{
    relay::FrameReader reader;
    QStringList out;
    ASSERT_TRUE(reader.Append(QByteArray(relay::kMaxPendingBytes, 'a'), &out));
    EXPECT_FALSE(reader.Append("b", &out));
    EXPECT_EQ(reader.PendingBytes(), 0);
    EXPECT_TRUE(reader.Append("c|", &out));
    EXPECT_EQ(out, QStringList{"c"});
}

class RelayIpcTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_server.reset(new IPCInterface(kIPCServer, "RelayTest"));
        QObject::connect(m_server.data(), &IPCInterface::emitRecvData,
                         [this](const QString& text) { m_received << text; });
        ASSERT_TRUE(m_server->start());
    }

    std::unique_ptr<QLocalSocket> RawClient()
    {
        auto socket = std::make_unique<QLocalSocket>();
        socket->connectToServer(LocalPath());
        EXPECT_TRUE(socket->waitForConnected(testsupport::Patience(5000)));
        return socket;
    }
    static QString LocalPath() { return IPCBase("RelayTest").path(); }

    bool WaitReceived(int count)
    {
        return testsupport::WaitFor([&] { return m_received.size() >= count; }, 5000);
    }

    QScopedPointer<IPCInterface> m_server;
    QStringList m_received;
};

// Two peers' halves arriving interleaved stay apart; each connection is
// announced once, before its data.
TEST_F(RelayIpcTest, ConnectionsKeepTheirOwnPieces)
{
    auto first = RawClient();
    ASSERT_TRUE(WaitReceived(1));
    first->write("{\"a\":");
    first->flush();
    auto second = RawClient();
    ASSERT_TRUE(WaitReceived(2));
    second->write("{\"b\":");
    second->flush();
    first->write("1}|");
    first->flush();
    ASSERT_TRUE(WaitReceived(3));
    second->write("2}|");
    second->flush();
    ASSERT_TRUE(WaitReceived(4));
    EXPECT_EQ(m_received, (QStringList{"connected", "connected", "{\"a\":1}", "{\"b\":2}"}));
}

TEST_F(RelayIpcTest, DataInTheFirstReadFollowsConnected)
{
    QLocalSocket socket;
    socket.connectToServer(LocalPath());
    socket.write("m1|m2|");
    ASSERT_TRUE(socket.waitForConnected(testsupport::Patience(5000)));
    socket.flush();
    ASSERT_TRUE(WaitReceived(3));
    EXPECT_EQ(m_received, (QStringList{"connected", "m1", "m2"}));
}

TEST_F(RelayIpcTest, BroadcastsToEveryClientAndReportsNoneConnected)
{
    EXPECT_FALSE(m_server->send("nobody"));
    IPCInterface one(kIPCClient, "RelayTest");
    IPCInterface two(kIPCClient, "RelayTest");
    QStringList oneGot;
    QStringList twoGot;
    QObject::connect(&one, &IPCInterface::emitRecvData, [&](const QString& t) { oneGot << t; });
    QObject::connect(&two, &IPCInterface::emitRecvData, [&](const QString& t) { twoGot << t; });
    ASSERT_TRUE(one.start());
    ASSERT_TRUE(two.start());
    ASSERT_TRUE(testsupport::WaitFor([&] { return m_server->clientCount() == 2; }));
    EXPECT_TRUE(m_server->send("{\"n\":\"x|y\"}"));
    ASSERT_TRUE(testsupport::WaitFor([&] { return oneGot.size() == 1 && twoGot.size() == 1; }));
    EXPECT_EQ(QJsonDocument::fromJson(oneGot[0].toUtf8()).object().value("n").toString(), "x|y");
    EXPECT_EQ(oneGot, twoGot);
    EXPECT_EQ(m_server->peerPids(),
              (QList<qint64>{QCoreApplication::applicationPid(), QCoreApplication::applicationPid()}));
}

// A client's write is reported by its outcome, even with unread replies
// waiting; a stopped client reports its lost connection once and cannot
// start again.
TEST_F(RelayIpcTest, ClientSendOutcomeAndStop)
{
    IPCInterface client(kIPCClient, "RelayTest");
    int lost = 0;
    QObject::connect(&client, &IPCInterface::connectionLost, [&] { ++lost; });
    ASSERT_TRUE(client.start());
    ASSERT_TRUE(testsupport::WaitFor([&] { return m_server->clientCount() == 1; }));
    m_server->send("reply");
    EXPECT_TRUE(client.send("first"));
    ASSERT_TRUE(WaitReceived(2));
    EXPECT_EQ(m_received.last(), "first");

    m_server->stop();
    ASSERT_TRUE(testsupport::WaitFor([&] { return lost == 1; }));
    EXPECT_FALSE(client.send("late"));
    client.stop();
    EXPECT_FALSE(client.start());
    EXPECT_EQ(lost, 1);
}

TEST(RelayIpc, ClientWithoutServerFails)
{
    IPCInterface client(kIPCClient, "NobodyListens");
    EXPECT_FALSE(client.start());
    IPCInterface none(7, "Whatever");
    EXPECT_FALSE(none.hasTransport());
    EXPECT_FALSE(none.start());
    EXPECT_FALSE(none.send("x"));
}

// A relay that stops reading (hung, or stopped by the system) holds no send
// of the panel's window thread: each message is queued at once, and past
// the queue's bound a send says it was not sent.
TEST(RelayIpc, AStalledRelayHoldsNoSendAndRefusesPastTheQueuesBound)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.path() + "/stalled";
    // Listening, never accepting nor reading: connections wait in the
    // backlog and their writes fill the socket's buffer.
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", QFile::encodeName(path).constData());
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 1), 0);

    IPCInterface client(kIPCClient, path);
    ASSERT_TRUE(client.start());
    const QString message(256 * 1024, QLatin1Char('n'));
    const int fits = int(IPCBase::kMaxQueuedBytes / (message.size() + 1));
    QElapsedTimer clock;
    clock.start();
    int queued = 0;
    while (queued < 2 * fits && client.send(message)) {
        ++queued;
    }
    EXPECT_LT(clock.elapsed(), testsupport::Patience(2000)) << queued << " queued";
    EXPECT_GE(queued, fits);
    EXPECT_LT(queued, 2 * fits) << "past the bound, a send is refused";
    client.stop();
    ::close(listener);
}

// Nor does a window that stops reading hold the relay service's loop, which
// also carries its sign-in and the pushed notices: the server's sends are
// queued at once too, and past the bound refused.
TEST_F(RelayIpcTest, AStalledWindowHoldsNoSendOfTheServer)
{
    // Connected, never reading.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s",
                  QFile::encodeName(LocalPath()).constData());
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_TRUE(testsupport::WaitFor([&] { return m_server->clientCount() == 1; }));

    const QString message(256 * 1024, QLatin1Char('n'));
    const int fits = int(IPCBase::kMaxQueuedBytes / (message.size() + 1));
    QElapsedTimer clock;
    clock.start();
    int queued = 0;
    while (queued < 2 * fits && m_server->send(message)) {
        ++queued;
    }
    EXPECT_LT(clock.elapsed(), testsupport::Patience(2000)) << queued << " queued";
    EXPECT_GE(queued, fits);
    EXPECT_LT(queued, 2 * fits) << "past the bound, a send is refused";
    m_server->stop();
    ::close(fd);
}

// A peer of another uid is refused even where the socket file's mode would
// let it in.
TEST(RelayIpc, PeerOfAnotherUidIsRefused)
{
    TAVLO_SKIP_UNLESS_ROOT("needs root to connect as another uid");
    // A folder every user may enter, unlike the private runtime folder, in
    // the temporary folder where every user may enter that (a user's own,
    // as a deep one often is, keeps others out) and it is short.
    QString base = QDir::cleanPath(QDir::tempPath());
    for (QString up = base; !up.isEmpty(); up = up == "/" ? QString() : QFileInfo(up).absolutePath()) {
        struct stat st
        {
        };
        if (::stat(QFile::encodeName(up).constData(), &st) != 0 || (st.st_mode & S_IXOTH) == 0) {
            base = QStringLiteral("/tmp");
            break;
        }
    }
    if (QFile::encodeName(base).size() > 48) {
        base = QStringLiteral("/tmp");
    }
    QTemporaryDir open(base + "/relay-open-XXXXXX");
    ASSERT_TRUE(open.isValid());
    const QString dir = open.path();
    QFile::setPermissions(dir, QFileDevice::Permissions(0x7777));
    const QString path = dir + "/relay";
    IPCInterface server(kIPCServer, path);
    QStringList received;
    QObject::connect(&server, &IPCInterface::emitRecvData, [&](const QString& t) { received << t; });
    ASSERT_TRUE(server.start());
    QFile::setPermissions(path, QFileDevice::Permissions(0x7777));

    const QByteArray native = QFile::encodeName(path);
    // The child's verdict comes through a pipe: something else in the
    // process may reap children.
    int verdict[2] = {-1, -1};
    ASSERT_EQ(::pipe2(verdict, O_NONBLOCK), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        auto finish = [&](char code) {
            (void)!::write(verdict[1], &code, 1);
            ::_exit(0);
        };
        // Raw calls: the library's wrappers would sync threads this child
        // does not have.
        if (::syscall(SYS_setgid, 65534) != 0 || ::syscall(SYS_setuid, 65534) != 0) {
            finish('u');
        }
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", native.constData());
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            finish('c');
        }
        const char message[] = "{\"command\":\"user_changed\"}|";
        // The server may have refused the connection already: a plain
        // write would end this child by SIGPIPE before its verdict.
        (void)!::send(fd, message, sizeof message - 1, MSG_NOSIGNAL);
        char byte = 0;
        // The server closes the connection: read ends with 0 or an error.
        finish(::read(fd, &byte, 1) <= 0 ? 'k' : 'r');
    }
    ASSERT_GT(child, 0);
    ::close(verdict[1]);
    char code = 0;
    ASSERT_TRUE(testsupport::WaitFor([&] { return code != 0 || ::read(verdict[0], &code, 1) == 1; }, 30000));
    ::close(verdict[0]);
    ::waitpid(child, nullptr, WNOHANG);
    EXPECT_EQ(code, 'k'); // connected, refused, closed
    EXPECT_TRUE(received.isEmpty());
    EXPECT_EQ(server.clientCount(), 0);
}

} // namespace
