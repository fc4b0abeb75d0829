// CrashTrap in a real process that crashes: the files it leaves, the
// programs it starts (fake QZReport and QZClient beside it record their
// arguments) and the notice the report program's pipe receives.
#include "ServerPeer.h"
#include "crash/CrashDump.h"
#include "testsupport/Programs.h"
#include "testsupport/TestEnv.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <csignal>
#include <gtest/gtest.h>

namespace {

// The child beside its fake report and main programs, in a folder of its
// own; dumps go to its "logs" folder.
class CrashRun
{
public:
    CrashRun()
    {
        static int count = 0;
        m_dir = testsupport::TempHome() + QStringLiteral("/program%1").arg(++count);
        QDir().mkpath(m_dir);
        const QString bin = testsupport::BinDir();
        testsupport::CopyProgram(bin + "/crash_trap_child", m_dir + "/crash_trap_child");
        testsupport::CopyProgram(bin + "/crash_fake_program", m_dir + "/QZReport");
        testsupport::CopyProgram(bin + "/crash_fake_program", m_dir + "/QZClient");
    }

    bool Run(const QString& kind, const QStringList& options)
    {
        m_process.start(m_dir + "/crash_trap_child", QStringList{kind, Logs()} + options);
        if (!testsupport::Ended(m_process, 30000)) {
            ADD_FAILURE() << "child did not end";
            m_process.kill();
            testsupport::Ended(m_process, 3000);
            return false;
        }
        for (const QString& line : QString::fromUtf8(m_process.readAllStandardOutput()).split('\n')) {
            if (line.startsWith("PID ")) {
                m_pid = line.mid(4).toInt();
            } else if (line.startsWith("LOG ")) {
                m_log = line.mid(4);
            }
        }
        return m_pid > 0;
    }

    QString Dir() const { return m_dir; }
    QString Logs() const { return m_dir + "/logs"; }
    int Pid() const { return m_pid; }
    QString DumpName() const { return QStringLiteral("QZClient_%1_5.2.0.16").arg(m_pid); }
    const QProcess& Process() const { return m_process; }
    QStringList LogFiles() const { return QDir(Logs()).entryList(QDir::Files, QDir::Name); }
    QString ReadLog() const
    {
        QFile f(m_log);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // The arguments a started fake program recorded (empty when it never ran).
    QStringList Args(const QString& program, int timeoutMs = 5000) const
    {
        const QString path = m_dir + "/" + program + ".args";
        testsupport::WaitFor([&] { return QFile::exists(path); }, timeoutMs);
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            return {};
        }
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }

private:
    QString m_dir;
    QString m_log;
    QProcess m_process;
    int m_pid = 0;
};

TEST(CrashTrapCrash, DumpIsNamedReadableAndStartsTheReportProgram)
{
    CrashRun run;
    ASSERT_TRUE(run.Run("null", {"--no-host"}));
    // A crash, as its parent sees it: never an exit code of the program's.
    EXPECT_EQ(run.Process().exitStatus(), QProcess::CrashExit);

    const QStringList files = run.LogFiles();
    ASSERT_EQ(files.size(), 1) << files.join(' ').toStdString();
    const QRegularExpression named(QRegularExpression::escape(run.DumpName()) + "_\\d{8}_\\d{6}\\.dmp");
    EXPECT_TRUE(named.match(files[0]).hasMatch()) << files[0].toStdString();
    crash::CrashDump dump;
    std::string error;
    ASSERT_TRUE(crash::ReadDump((run.Logs() + "/" + files[0]).toStdString(), &dump, &error)) << error;
    EXPECT_EQ(dump.signal, SIGSEGV);
    EXPECT_EQ(dump.faultAddress, 0u);
    EXPECT_EQ(dump.pid, run.Pid());
    EXPECT_TRUE(dump.complete);

    // No host: no user, no restart; the report program is told which
    // process crashed and which dump it left.
    EXPECT_EQ(run.Args("QZReport"), (QStringList{run.Dir() + "/QZReport", "/uid=0", "/mode=crash",
                                                 QStringLiteral("/pid=%1").arg(run.Pid()),
                                                 "/dump=" + run.Logs() + "/" + files[0], "/restart=off"}));
    EXPECT_TRUE(run.Args("QZClient", 0).isEmpty());
}

TEST(CrashTrapCrash, HostAnswersReachTheStartedProgramsCheckedAndWithoutThePassword)
{
    const QString kNoRestart = QStringLiteral("-");
    const struct
    {
        const char* what;
        const char* kind;
        QStringList options;
        QString uid;
        QString restartText;
    } cases[] = {
        {"no user yet",
         "null",
         {"--restart", "--password", "s3cret"},
         "0",
         "/loginname= /loginpw= /logSend /enterclassroom= "},
        {"user, name and room",
         "null",
         {"--uid", "123456789012", "--restart", "--login", "alice", "--password", "s3cret", "--classroom",
          "C-42"},
         "123456789012",
         "/loginname=alice /loginpw= /logSend /enterclassroom=C-42 "},
        {"id learnt at login, worker thread",
         "thread",
         {"--login-uid", "777", "--password", "s3cret"},
         "777",
         kNoRestart},
        {"texts that would add switches",
         "null",
         {"--uid", "12 /mode=server", "--restart", "--login", "bob /enterclassroom=x", "--password", "s3cret",
          "--classroom", "room\t9"},
         "0",
         "/loginname= /loginpw= /logSend /enterclassroom= "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CrashRun run;
        ASSERT_TRUE(run.Run(c.kind, c.options + QStringList{"--min-uptime", "0"}));
        EXPECT_EQ(run.Process().exitStatus(), QProcess::CrashExit);
        const QStringList report = run.Args("QZReport");
        ASSERT_EQ(report.size(), 6) << report.join(' ').toStdString();
        EXPECT_EQ(report[1], "/uid=" + c.uid);
        EXPECT_EQ(report[2], "/mode=crash");
        EXPECT_EQ(report[5], c.restartText == kNoRestart ? "/restart=off" : "/restart=yes");
        const QStringList client = run.Args("QZClient", c.restartText == kNoRestart ? 0 : 5000);
        if (c.restartText == kNoRestart) {
            EXPECT_TRUE(client.isEmpty());
        } else {
            ASSERT_EQ(client.size(), 2) << client.join(' ').toStdString();
            EXPECT_EQ(client[0], run.Dir() + "/QZClient");
            EXPECT_EQ(QString::fromUtf8(QByteArray::fromBase64(client[1].toLatin1())), c.restartText);
        }
        const QString everything = report.join(' ') + client.join(' ') + run.ReadLog();
        EXPECT_FALSE(everything.contains("s3cret"));
    }
}

// A copy that crashes in its first minute, or after three crash restarts
// within ten minutes, is not started again; the restarted copy carries the
// restart times on, and the report program hears why nothing restarted.
TEST(CrashTrapCrash, CrashRestartsAreLimited)
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const struct
    {
        const char* what;
        QStringList options;
        QByteArray history; // the crashed copy's restart times; null: none
        const char* restart;
        int carried; // restart times the new copy gets; -1 when none starts
    } cases[] = {
        {"ran under a minute", {}, QByteArray(), "uptime", -1},
        {"first crash", {"--min-uptime", "0"}, QByteArray(), "yes", 0},
        {"second restart", {"--min-uptime", "0"}, QByteArray::number(now - 100), "yes", 2},
        {"third within ten minutes",
         {"--min-uptime", "0"},
         QByteArray::number(now - 300) + "," + QByteArray::number(now - 100),
         "later",
         -1},
        {"older restarts forgotten",
         {"--min-uptime", "0"},
         QByteArray::number(now - 900) + "," + QByteArray::number(now - 700) + ",junk," +
             QByteArray::number(now - 100),
         "yes",
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.history.isNull()) {
            qunsetenv("TAVLO_CRASH_RESTARTS");
        } else {
            qputenv("TAVLO_CRASH_RESTARTS", c.history);
        }
        CrashRun run;
        const bool ran = run.Run("null", QStringList{"--restart"} + c.options);
        qunsetenv("TAVLO_CRASH_RESTARTS");
        ASSERT_TRUE(ran);
        EXPECT_EQ(run.Args("QZReport").value(5), QStringLiteral("/restart=") + c.restart);
        EXPECT_EQ(run.Args("QZClient", c.carried < 0 ? 0 : 5000).isEmpty(), c.carried < 0);
        if (c.carried >= 0) {
            QFile carried(run.Dir() + "/QZClient.restarts");
            ASSERT_TRUE(carried.open(QIODevice::ReadOnly));
            const QByteArray text = carried.readAll();
            const QList<QByteArray> times = text.isEmpty() ? QList<QByteArray>() : text.split(',');
            EXPECT_EQ(times.size(), c.carried);
            // The crashed copy, itself started by a crash, is the newest.
            if (!times.isEmpty()) {
                EXPECT_GE(times.last().toLongLong(), now);
            }
        }
    }
}

// The helper programs the host names reach the report program by pid.
TEST(CrashTrapCrash, HelpersAreLeftToTheReportProgram)
{
    CrashRun run;
    ASSERT_TRUE(run.Run("null", {"--no-host", "--helper", "4242:QZSystemMonitor", "--helper",
                                 "4343:QZNetworkProbe", "--helper", "77:../x"}));
    EXPECT_EQ(run.Args("QZReport").value(6), "/helpers=4242:QZSystemMonitor,4343:QZNetworkProbe");
}

TEST(CrashTrapCrash, ErrorTextOnlyOnceCaptureDumpIsOff)
{
    CrashRun run;
    ASSERT_TRUE(run.Run("null", {"--uid", "5", "--restart", "--text"}));
    EXPECT_EQ(run.Process().exitStatus(), QProcess::CrashExit);
    const QStringList files = run.LogFiles();
    ASSERT_EQ(files.size(), 1) << files.join(' ').toStdString();
    const QRegularExpression named(QRegularExpression::escape(run.DumpName()) + "_error_\\d{8}_\\d{6}\\.txt");
    EXPECT_TRUE(named.match(files[0]).hasMatch()) << files[0].toStdString();
    QFile text(run.Logs() + "/" + files[0]);
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    EXPECT_EQ(text.readAll(),
              QByteArray("ExceptionCode:11  ExceptionAddress:0000000000000000 ExceptionFlags1"));
    EXPECT_TRUE(run.Args("QZReport", 0).isEmpty());
    EXPECT_TRUE(run.Args("QZClient", 0).isEmpty());
}

TEST(CrashTrapCrash, LinesLoggedRightBeforeTheCrashAreInTheLog)
{
    CrashRun run;
    constexpr int kLines = 3000;
    ASSERT_TRUE(run.Run("null", {"--no-host", "--lines", QString::number(kLines)}));
    EXPECT_EQ(run.Process().exitStatus(), QProcess::CrashExit);
    const QString log = run.ReadLog();
    int missing = 0;
    for (int i = 0; i < kLines; ++i) {
        missing += log.contains(QStringLiteral("line %1\n").arg(i)) ? 0 : 1;
    }
    EXPECT_EQ(missing, 0);
}

TEST(CrashTrapCrash, CrashNoticeReachesTheReportProgramsPipe)
{
    crashtest::ServerPeer server;
    ASSERT_TRUE(server.WaitLines("ready"));
    CrashRun run;
    ASSERT_TRUE(run.Run("null", {"--uid", "9", "--pipe"}));
    EXPECT_EQ(run.Process().exitStatus(), QProcess::CrashExit);
    ASSERT_TRUE(server.WaitLines("msg 1011"));
    EXPECT_EQ(server.Lines("msg 1011").value(0),
              QStringLiteral("msg 1011 CMessageTalkCrash n=%1 r=0 w= a=").arg(run.Pid()));
    EXPECT_EQ(run.Args("QZReport").value(1), "/uid=9");
}

// Qt calls exit() from inside the event loop when the X server goes; the
// running notice's thread was still joinable then and the exit aborted, and
// the pipe client's threads ran on while the statics they use were freed.
TEST(CrashTrapExit, AnExitWithoutStoppingTheClientEndsCleanly)
{
    crashtest::ServerPeer server;
    ASSERT_TRUE(server.WaitLines("ready"));
    CrashRun run;
    ASSERT_TRUE(run.Run("exit", {"--pipe"}));
    EXPECT_EQ(run.Process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.Process().exitCode(), 7);
    EXPECT_TRUE(QDir(run.Logs()).entryList({"*.dmp"}, QDir::Files).isEmpty());
    // Its pipe client was stopped before the program's statics went, as a
    // stop does: it withdrew from the report program rather than falling
    // silent.
    EXPECT_TRUE(server.WaitLines("remove "));
}

} // namespace
