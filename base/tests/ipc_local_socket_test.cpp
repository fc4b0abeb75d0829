#include "common/AppPaths.h"
#include "ipc/LocalSocketServer.h"
#include "testsupport/Programs.h"
#include "testsupport/TestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtEndian>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct StatisRecord
{
    int eventId;
    int logType;
    QString content;
};

QByteArray Frame(const QByteArray& body)
{
    QByteArray frame(4, '\0');
    qToBigEndian(static_cast<quint32>(body.size()), frame.data());
    return frame + body;
}

QByteArray Message(const QString& cmd, const QString& content)
{
    return QJsonDocument(QJsonObject{{"cmd", cmd}, {"content", content}}).toJson(QJsonDocument::Compact);
}

class LocalSocketServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_server.SetStatisLogHandler([this](int eventId, int logType, const QString& content) {
            m_records.push_back({eventId, logType, content});
        });
        ASSERT_TRUE(m_server.start("QZLocalServer"));
    }

    // A connected client, registered by the server.
    std::unique_ptr<QLocalSocket> Connect()
    {
        auto client = std::make_unique<QLocalSocket>();
        const int before = m_server.clientCount();
        client->connectToServer(LocalSocketServer::ServerPath("QZLocalServer"));
        EXPECT_TRUE(client->waitForConnected(testsupport::Patience(3000)));
        EXPECT_TRUE(testsupport::WaitFor([&] { return m_server.clientCount() == before + 1; }, 3000));
        return client;
    }

    void Write(QLocalSocket& client, const QByteArray& bytes)
    {
        client.write(bytes);
        client.flush();
    }

    LocalSocketServer m_server;
    std::vector<StatisRecord> m_records;
};

} // namespace

TEST_F(LocalSocketServerTest, CmdTable)
{
    struct Case
    {
        const char* cmd;
        int logType;
    };
    const std::vector<Case> cases = {{"device_log", 7},       {"clear_log", 2},        {"detail_log", 3},
                                     {"clean_select_log", 4}, {"refresh_log", 5},      {"close_card_log", 6},
                                     {"cpu_clean_num", 8},    {"qz_network_info", -1}, {"", -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(LocalSocketServer::LogTypeForCmd(c.cmd), c.logType) << c.cmd;
    }
}

TEST_F(LocalSocketServerTest, SplitAndMergedFramesAreReassembled)
{
    auto client = Connect();
    const QByteArray first = Frame(Message("device_log", R"({"cpuUse":12.5,"memoryUse":40})"));
    const QByteArray second = Frame(Message("clear_log", R"({"clean_type":"quick_clean"})"));
    const QByteArray third = Frame(Message("refresh_log", "{}"));

    // The first frame cut inside its length and inside its body.
    Write(*client, first.left(2));
    QCoreApplication::processEvents();
    Write(*client, first.mid(2, 7));
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_records.empty());
    // Its tail, a whole second frame, an empty frame and the third, at once.
    Write(*client, first.mid(9) + second + Frame("") + third);

    ASSERT_TRUE(testsupport::WaitFor([&] { return m_records.size() == 3; }, 3000));
    EXPECT_EQ(m_records[0].eventId, 9033);
    EXPECT_EQ(m_records[0].logType, 7);
    EXPECT_EQ(m_records[0].content, R"({"cpuUse":12.5,"memoryUse":40})");
    EXPECT_EQ(m_records[1].logType, 2);
    EXPECT_EQ(m_records[2].logType, 5);
    EXPECT_EQ(m_server.clientCount(), 1);
}

TEST_F(LocalSocketServerTest, UnknownKeysAreNotLogged)
{
    auto client = Connect();
    QSignalSpy received(&m_server, &LocalSocketServer::messageReceived);
    Write(*client, Frame(Message("something_else", "{}")) + Frame(Message("detail_log", "{}")));
    ASSERT_TRUE(testsupport::WaitFor([&] { return received.count() == 2; }, 3000));
    ASSERT_EQ(m_records.size(), 1u);
    EXPECT_EQ(m_records[0].logType, 3);
}

TEST_F(LocalSocketServerTest, OverLongFrameClosesThatClientOnly)
{
    auto bad = Connect();
    auto good = Connect();
    QSignalSpy dropped(&m_server, &LocalSocketServer::clientDropped);
    // Only the header: the server must not wait for a body of this size.
    QByteArray header(4, '\0');
    qToBigEndian(LocalSocketServer::kMaxFrameBytes + 1, header.data());
    Write(*bad, header);
    ASSERT_TRUE(testsupport::WaitFor([&] { return bad->state() == QLocalSocket::UnconnectedState; }, 3000));
    EXPECT_EQ(dropped.count(), 1);
    EXPECT_EQ(m_server.clientCount(), 1);

    Write(*good, Frame(Message("close_card_log", "{}")));
    ASSERT_TRUE(testsupport::WaitFor([&] { return m_records.size() == 1; }, 3000));
    EXPECT_EQ(m_records[0].logType, 6);
}

TEST_F(LocalSocketServerTest, MalformedFrameClosesClientAndLaterFramesAreIgnored)
{
    auto client = Connect();
    Write(*client, Frame("{not json") + Frame(Message("device_log", "{}")));
    ASSERT_TRUE(
        testsupport::WaitFor([&] { return client->state() == QLocalSocket::UnconnectedState; }, 3000));
    EXPECT_TRUE(m_records.empty());
    EXPECT_EQ(m_server.clientCount(), 0);
}

TEST_F(LocalSocketServerTest, SendReachesEveryClientFramed)
{
    auto a = Connect();
    auto b = Connect();
    const QJsonObject message{{"cmd", "qz_network_info"}, {"content", R"({"rtt":"35"})"}};
    m_server.sendMsg(message);
    const QByteArray expected = Frame(QJsonDocument(message).toJson(QJsonDocument::Compact));
    EXPECT_EQ(LocalSocketServer::EncodeFrame(message), expected);
    for (QLocalSocket* client : {a.get(), b.get()}) {
        ASSERT_TRUE(testsupport::WaitFor([&] { return client->bytesAvailable() >= expected.size(); }, 3000));
        EXPECT_EQ(client->readAll(), expected);
    }
    // Not one of ours: nothing written, no crash.
    QLocalSocket stranger;
    m_server.sendMsg(&stranger, message);
}

// A handler that answers from inside the dispatch, and a send from another
// thread, both go out on the server's thread without a deadlock.
TEST_F(LocalSocketServerTest, HandlerAndOtherThreadsMaySend)
{
    auto client = Connect();
    QObject::connect(&m_server, &LocalSocketServer::messageReceived, &m_server,
                     [this](const QString& cmd, const QString&) {
                         m_server.sendMsg(QJsonObject{{"cmd", "echo"}, {"content", cmd}});
                     });
    Write(*client, Frame(Message("detail_log", "{}")));
    std::thread other([this] { m_server.sendMsg(QJsonObject{{"cmd", "from_thread"}, {"content", "{}"}}); });
    other.join();

    QByteArray received;
    ASSERT_TRUE(testsupport::WaitFor(
        [&] {
            received += client->readAll();
            return received.contains("echo") && received.contains("from_thread");
        },
        3000));
}

namespace {

// Sets an environment variable for one scope.
class EnvFor
{
public:
    EnvFor(const char* name, const QByteArray& value)
        : m_name(name), m_was(qEnvironmentVariableIsSet(name)), m_saved(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~EnvFor()
    {
        if (m_was) {
            qputenv(m_name, m_saved);
        } else {
            qunsetenv(m_name);
        }
    }

private:
    const char* m_name;
    bool m_was;
    QByteArray m_saved;
};

QString Deep(const QString& base, QChar fill)
{
    const QString folder = base + QLatin1Char('/') + QString(90, fill) + QLatin1Char('/') + QString(90, fill);
    QDir().mkpath(folder);
    testsupport::SetFolderMode(folder, 0700);
    return folder;
}

// Leaves at path what a server that died leaves: its socket file, which no
// one listens on.
bool LeaveStaleSocket(const QString& path)
{
    const QByteArray local = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (local.size() >= int(sizeof(address.sun_path))) {
        return false;
    }
    std::memcpy(address.sun_path, local.constData(), size_t(local.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool bound =
        fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0) {
        ::close(fd);
    }
    return bound && QFileInfo::exists(path);
}

} // namespace

// A bare name is the product's socket of that name: in the runtime folder
// where the path fits a socket's address, else at the short owner-only
// place every deep socket takes. On either road a dead server's socket file
// there does not stop the next start, and a client that asks for the name
// reaches the server.
TEST(LocalSocketServerPath, BareNamesTakeTheRuntimeFolderOrItsShortPlace)
{
    QTemporaryDir temp(QStringLiteral("/tmp/tvbare-XXXXXX"));
    ASSERT_TRUE(temp.isValid());
    const EnvFor tmpdir("TMPDIR", QFile::encodeName(temp.path()));
    const QString shallow = temp.path() + QStringLiteral("/run");
    ASSERT_TRUE(QDir().mkpath(shallow));
    ASSERT_TRUE(testsupport::SetFolderMode(shallow, 0700));
    const QString deep = Deep(temp.path(), QLatin1Char('r'));
    struct Road
    {
        const char* what;
        QString runtime;
        bool inRuntimeFolder;
    };
    for (const Road& road : {Road{"a runtime folder that fits", shallow, true},
                             Road{"a runtime folder too deep for an address", deep, false}}) {
        SCOPED_TRACE(road.what);
        const EnvFor runtime("XDG_RUNTIME_DIR", QFile::encodeName(road.runtime));
        const QString name = QStringLiteral("QZLocalServer");
        const QString path = LocalSocketServer::ServerPath(name);
        EXPECT_LT(QFile::encodeName(path).size(), int(sizeof(sockaddr_un::sun_path))) << path.toStdString();
        EXPECT_EQ(path.startsWith(road.runtime + QStringLiteral("/tavlo/")), road.inRuntimeFolder)
            << path.toStdString();
        if (road.inRuntimeFolder) {
            EXPECT_EQ(path, road.runtime + QStringLiteral("/tavlo/") + name);
        }
        EXPECT_EQ(LocalSocketServer::ServerPath(name), path);

        ASSERT_TRUE(AppPaths::EnsureDir(QFileInfo(path).absolutePath()));
        ASSERT_TRUE(LeaveStaleSocket(path)) << path.toStdString();
        LocalSocketServer server;
        ASSERT_TRUE(server.start(name));
        QLocalSocket client;
        client.connectToServer(LocalSocketServer::ServerPath(name));
        EXPECT_TRUE(client.waitForConnected(testsupport::Patience(3000)))
            << client.errorString().toStdString();
        EXPECT_TRUE(testsupport::WaitFor([&] { return server.clientCount() == 1; }, 3000));
        client.abort();
        server.stop();
    }
    // A path is a path.
    EXPECT_EQ(LocalSocketServer::ServerPath(QStringLiteral("/tmp/x")), QStringLiteral("/tmp/x"));
}

// A user whose home or profile lies deep still gets every local socket: its
// path always fits an address, stays this user's only and is one of its own
// for each profile and name.
TEST(LocalSocketPath, ADeepProfileGetsAShortOwnerOnlySocketOfItsOwn)
{
    QTemporaryDir temp(QStringLiteral("/tmp/tvsock-XXXXXX"));
    ASSERT_TRUE(temp.isValid());
    const EnvFor tmpdir("TMPDIR", QFile::encodeName(temp.path()));
    const QString shallow = temp.path() + QStringLiteral("/run");
    EXPECT_EQ(AppPaths::SocketPath(shallow, QStringLiteral("a.sock")), shallow + QStringLiteral("/a.sock"));

    const QString one = Deep(temp.path(), QLatin1Char('p'));
    const QString two = Deep(temp.path(), QLatin1Char('q'));
    const QString path = AppPaths::SocketPath(one, QStringLiteral("a.sock"));
    EXPECT_LT(QFile::encodeName(path).size(), int(sizeof(sockaddr_un::sun_path))) << path.toStdString();
    EXPECT_EQ(AppPaths::SocketPath(one, QStringLiteral("a.sock")), path);
    EXPECT_NE(AppPaths::SocketPath(two, QStringLiteral("a.sock")), path);
    EXPECT_NE(AppPaths::SocketPath(one, QStringLiteral("b.sock")), path);
    struct stat folder
    {
    };
    ASSERT_EQ(::lstat(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &folder), 0);
    EXPECT_TRUE(S_ISDIR(folder.st_mode));
    EXPECT_EQ(folder.st_uid, ::geteuid());
    EXPECT_EQ(folder.st_mode & 0777, 0700u);

    // A server and its client in that deep runtime folder meet.
    const EnvFor runtime("XDG_RUNTIME_DIR", QFile::encodeName(one));
    LocalSocketServer server;
    ASSERT_TRUE(server.start(QStringLiteral("Deep")));
    QLocalSocket client;
    client.connectToServer(LocalSocketServer::ServerPath(QStringLiteral("Deep")));
    EXPECT_TRUE(client.waitForConnected(testsupport::Patience(3000))) << client.errorString().toStdString();
    EXPECT_TRUE(testsupport::WaitFor([&] { return server.clientCount() == 1; }, 3000));

    // Once anyone else could reach into that folder it is not used.
    ASSERT_TRUE(testsupport::SetFolderMode(QFileInfo(path).absolutePath(), 0755));
    EXPECT_EQ(AppPaths::SocketPath(two, QStringLiteral("c.sock")), two + QStringLiteral("/c.sock"));
}

// Without a usable session runtime folder the sockets and locks go into a
// folder of this user's alone, never one that the users of a shared
// temporary folder could make first or reach into.
TEST(LocalSocketPath, WithoutARuntimeFolderSocketsStayInAnOwnerOnlyFolder)
{
    QTemporaryDir temp(QStringLiteral("/tmp/tvrun-XXXXXX"));
    ASSERT_TRUE(temp.isValid());
    // A temporary folder every user may write, as /tmp is.
    ASSERT_TRUE(testsupport::SetFolderMode(temp.path(), 01777));
    const EnvFor tmpdir("TMPDIR", QFile::encodeName(temp.path()));
    const EnvFor runtime("XDG_RUNTIME_DIR", QFile::encodeName(temp.path() + QStringLiteral("/gone")));
    auto ownerOnly = [](const QString& folder) {
        struct stat st
        {
        };
        return ::lstat(QFile::encodeName(folder).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
               st.st_uid == ::geteuid() && (st.st_mode & 0077) == 0;
    };
    const QString dir = AppPaths::RuntimeDir();
    EXPECT_TRUE(dir.startsWith(temp.path() + '/')) << dir.toStdString();
    EXPECT_TRUE(ownerOnly(QFileInfo(dir).path())) << dir.toStdString();

    // Where another user made that folder first, or opened it up, it is not used.
    const QString taken = QFileInfo(dir).path();
    ASSERT_TRUE(testsupport::SetFolderMode(taken, 0777));
    const QString instead = AppPaths::RuntimeDir();
    EXPECT_FALSE(instead.startsWith(taken + '/')) << instead.toStdString();
    const QString server = LocalSocketServer::ServerPath(QStringLiteral("QZLocalServer"));
    EXPECT_FALSE(server.startsWith(taken + '/')) << server.toStdString();
    EXPECT_FALSE(server.startsWith(temp.path() + QStringLiteral("/tavlo/"))) << server.toStdString();
}
