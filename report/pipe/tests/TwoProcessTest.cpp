// A server program and client programs in real processes, as the report
// program and the main program run them.
#include "testsupport/TestEnv.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <csignal>
#include <gtest/gtest.h>

namespace {

const QString kPrefix = QStringLiteral("\\\\.\\pipe\\");

// One peer program; its stdout lines are kept in order.
class Peer
{
public:
    explicit Peer(const QString& program, const QStringList& args)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(testsupport::BinDir() + "/" + program, args);
    }
    ~Peer()
    {
        if (m_process.state() != QProcess::NotRunning) {
            Send("quit");
            if (!testsupport::Ended(m_process, 5000)) {
                m_process.kill();
                testsupport::Ended(m_process, 2000);
            }
        }
    }
    void Send(const QString& command)
    {
        m_process.write((command + "\n").toUtf8());
        m_process.waitForBytesWritten(testsupport::Patience(3000));
    }
    // Waits until count lines starting with prefix have been printed.
    bool WaitLines(const QString& prefix, int count = 1, int timeoutMs = 8000)
    {
        const QDeadlineTimer deadline(testsupport::Patience(timeoutMs));
        for (;;) {
            while (m_process.canReadLine()) {
                m_lines << QString::fromUtf8(m_process.readLine()).trimmed();
            }
            if (Count(prefix) >= count) {
                return true;
            }
            if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning) {
                ADD_FAILURE() << "waiting for " << count << " x \"" << prefix.toStdString() << "\"; lines:\n"
                              << m_lines.join('\n').toStdString();
                return false;
            }
            m_process.waitForReadyRead(int(deadline.remainingTime()));
        }
    }
    int Count(const QString& prefix) const
    {
        int n = 0;
        for (const QString& line : m_lines) {
            n += line.startsWith(prefix);
        }
        return n;
    }
    void Signal(int sig) { ::kill(static_cast<pid_t>(m_process.processId()), sig); }
    void Kill()
    {
        m_process.kill();
        testsupport::Ended(m_process, 3000);
    }

private:
    QProcess m_process;
    QStringList m_lines;
};

QStringList ClientArgs(const QString& own, const QString& server, int heartMs)
{
    return {"--own",   own,  "--server", server, "--heart", QString::number(heartMs),
            "--floor", "50", "--retry",  "100"};
}

} // namespace

TEST(PipeTwoProcess, ExchangeEveryMessageThenServerDies)
{
    // The client starts first: its registration is retried until the server
    // appears, and meanwhile every heartbeat reports the server dead.
    Peer client("qzpipe_test_client", ClientArgs("TwoProcClient", "TwoProcServer", 100));
    ASSERT_TRUE(client.WaitLines("ready"));
    ASSERT_TRUE(client.WaitLines("dead " + kPrefix + "TwoProcServer", 2));
    Peer server("qzpipe_test_server", {"--name", "TwoProcServer", "--timeout", "10000"});
    ASSERT_TRUE(server.WaitLines("ready"));
    ASSERT_TRUE(server.WaitLines("add " + kPrefix + "TwoProcClient"));

    // Every application message, decoded field by field on the other side.
    client.Send("sendall");
    const struct
    {
        int id;
        const char* cls;
        const char* extra;
    } expected[] = {
        {1001, "CMessageQZRunning", " pid=1001001"},
        {1002, "CMessageQZStoping", " pid=1002002"},
        {1003, "CMessageEnterQZRoom", " cid=-3 end=16000000000000003 srv=15000000000000003"},
        {1004, "CMessageLeaveQZRoom", " cid=4 end=16000000000000004 srv=15000000000000004"},
        {1005, "CMessageCommandLine", ""},
        {1006, "CMessageUserLogin", " role=-7 uid=18446744073709551615"},
        {1007, "CMessageUserLogout", ""},
        {1008, "CMessageTalkCommandLine", ""},
        {1009, "CMessageSendOnlineLog", ""},
        {1010, "CMessageRecordPath", ""},
        {1011, "CMessageTalkCrash", ""},
    };
    for (const auto& e : expected) {
        const QString line = QStringLiteral("msg %1 %2 n=%1 r=%3 w=w%1\u00e9 a=a%1%4")
                                 .arg(e.id)
                                 .arg(QString::fromLatin1(e.cls))
                                 .arg(e.id + 1)
                                 .arg(QString::fromLatin1(e.extra));
        EXPECT_TRUE(server.WaitLines(line)) << line.toStdString();
        EXPECT_TRUE(client.WaitLines(QStringLiteral("sent %1 0").arg(e.id)));
    }

    // Pushed to the client: a command line reaches OnPipeMessage, a
    // force-quit notice OnForceQuit.
    server.Send("push TwoProcClient /mode=server");
    ASSERT_TRUE(server.WaitLines("push-result 0"));
    EXPECT_TRUE(client.WaitLines("msg 1005 w=/mode=server"));
    server.Send("forcequit TwoProcClient");
    ASSERT_TRUE(server.WaitLines("forcequit-result 0"));
    EXPECT_TRUE(client.WaitLines("forcequit"));

    // The server dies: the client reports it at each heartbeat.
    const int before = client.Count("dead ");
    server.Kill();
    EXPECT_TRUE(client.WaitLines("dead " + kPrefix + "TwoProcServer", before + 3));
}

TEST(PipeTwoProcess, SilentClientDeadAfterTimeoutAliveOnNextHeartbeat)
{
    Peer server("qzpipe_test_server", {"--name", "StateServer", "--timeout", "300", "--floor", "100"});
    ASSERT_TRUE(server.WaitLines("ready"));
    Peer client("qzpipe_test_client", ClientArgs("StateClient", "StateServer", 100));
    ASSERT_TRUE(server.WaitLines("add " + kPrefix + "StateClient"));
    // A stopped process sends no heartbeats.
    client.Signal(SIGSTOP);
    EXPECT_TRUE(server.WaitLines("state " + kPrefix + "StateClient 0"));
    client.Signal(SIGCONT);
    EXPECT_TRUE(server.WaitLines("state " + kPrefix + "StateClient 1"));
    // Stopping the client unregisters it.
    client.Send("quit");
    EXPECT_TRUE(server.WaitLines("remove " + kPrefix + "StateClient 0"));
}

TEST(PipeTwoProcess, BroadcastReachesAllOrReportsMinus13)
{
    Peer server("qzpipe_test_server", {"--name", "CastServer", "--timeout", "10000"});
    ASSERT_TRUE(server.WaitLines("ready"));
    Peer a("qzpipe_test_client", ClientArgs("CastA", "CastServer", 1000));
    Peer b("qzpipe_test_client", ClientArgs("CastB", "CastServer", 1000));
    ASSERT_TRUE(server.WaitLines("add ", 2));
    server.Send("broadcast");
    ASSERT_TRUE(server.WaitLines("broadcast-result 0"));
    EXPECT_TRUE(a.WaitLines("msg 1005 w=to all"));
    EXPECT_TRUE(b.WaitLines("msg 1005 w=to all"));
    // A client that vanished without unregistering is still a member.
    b.Kill();
    server.Send("broadcast");
    EXPECT_TRUE(server.WaitLines("broadcast-result -13"));
    EXPECT_TRUE(a.WaitLines("msg 1005 w=to all", 2));
}
