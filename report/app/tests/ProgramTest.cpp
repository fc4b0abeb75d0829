// The program: crash mode end to end against the stand-in, the single
// server instance, the worker's stopping message and the tip window.
#include "CommandParse.h"
#include "CrashPackage.h"
#include "IniHelper.h"
#include "MainWorker.h"
#include "ReportMain.h"
#include "ReportSettings.h"
#include "ReportTestUtil.h"
#include "common/AppPaths.h"
#include "pipe/AppMessages.h"
#include "pipe/PipeMsgClient.h"
#include "pipe/PipeSend.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/ProgramLog.h"
#include "testsupport/Programs.h"
#include "testsupport/TestCa.h"
#include "testsupport/TestEnv.h"
#include "utils/AbnormalStatus.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

using namespace qzreport;
using reporttest::FixtureDump;
using reporttest::WriteFile;

namespace {

QString ProgramPath()
{
    return testsupport::BinDir() + "/QZReport";
}

// Sends one message to the report program's pipe from a thread of its own,
// so that this thread keeps its event loop running.
int Send(qzpipe::CPipeMessageBase* message)
{
    std::atomic<int> result{1};
    std::atomic<bool> done{false};
    std::thread sender([&] {
        result = qzpipe::SendPipeMessage(CMainWorker::kPipeName, u"\\\\.\\pipe\\PipeClientQZClient", message,
                                         2000);
        done = true;
    });
    testsupport::WaitFor([&] { return done.load(); }, 10000);
    sender.join();
    return result;
}

// The common settings folder inside the test's HOME, for this process and
// the programs it starts.
void PrivateCommonFolder()
{
    qputenv(AppPaths::kCommonDataEnv, (testsupport::TempHome() + "/common").toUtf8());
}

// The stand-in over TLS with its object store, and the report settings and
// CA bundle that point this process and the programs it starts at it.
void StartStandInStore(testsupport::BackendProcess& backend, const QString& certDir)
{
    PrivateCommonFolder();
    testsupport::TestCertFiles certs;
    ASSERT_TRUE(
        testsupport::MakeTestCertificates(certDir, "DNS:localhost,DNS:tavlo-class.localhost", &certs));
    testsupport::BackendProcess::Options options;
    options.tlsCert = certs.serverCert;
    options.tlsKey = certs.serverKey;
    ASSERT_TRUE(backend.Start(options)) << backend.Error().toStdString();
    ReportSettings s;
    s.ossBucket = "tavlo-class";
    s.ossEndpoint = QString("localhost:%1").arg(backend.HttpPort());
    s.ossKeyId = "TavloReportOssAccessKey1";
    s.ossKeySecret = "TavloReportOssKeySecret0000030";
    ASSERT_TRUE(s.Save(ReportSettings::FilePath()));
    IniHelper(AppPaths::CommonIniPath()).WriteString("HTTPHOST", "CaBundle", certs.caCert);
}

} // namespace

TEST(ReportProgram, CrashModeUploadsThePackageAndExitsZero)
{
    testsupport::BackendProcess backend;
    ASSERT_NO_FATAL_FAILURE(StartStandInStore(backend, testsupport::TempHome() + "/certs"));
    const QString logs = AppPaths::LogsDir();
    QDir().mkpath(logs);
    ASSERT_TRUE(WriteFile(logs + "/QZCefSubProcess_20261217_101010.dmp", FixtureDump(11)));
    ASSERT_TRUE(WriteFile(logs + "/QZClient_error_20261217_101011.txt", "ExceptionCode:6"));
    ASSERT_TRUE(WriteFile(logs + "/QZClient_2026-12-17.log", "last lines"));

    QProcess program;
    program.start(ProgramPath(), {"/uid=1", "/mode=crash"});
    ASSERT_TRUE(testsupport::Ended(program, 40000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();

    const QStringList stored = QDir(backend.DataDir() + "/oss/tavlo-class/report").entryList(QDir::Files);
    ASSERT_EQ(stored.size(), 1);
    EXPECT_TRUE(stored[0].startsWith("crash_1_")) << stored[0].toStdString();
    // Packed and uploaded: the dump, the error text and the package are gone.
    EXPECT_FALSE(QFile::exists(logs + "/QZCefSubProcess_20261217_101010.dmp"));
    EXPECT_FALSE(QFile::exists(logs + "/QZClient_error_20261217_101011.txt"));
    EXPECT_TRUE(QDir(UploadDir()).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(IniHelper::GetConfigDirConfigIni().ReadString("QZReport", "CefExitCode", ""), "11");
}

// The whole road of a crash: a program using the crash capture dies, the
// report program it starts packs its dump and the stand-in stores it.
TEST(ReportProgram, CrashedProgramsDumpReachesTheStore)
{
    testsupport::BackendProcess backend;
    ASSERT_NO_FATAL_FAILURE(StartStandInStore(backend, testsupport::TempHome() + "/certs2"));

    // The crashing program with the real report program beside it.
    const QString dir = testsupport::TempHome() + "/crashing";
    QDir().mkpath(dir);
    // The copies find the build's libraries as installed ones do: in ../lib.
    QFile::link(QDir(testsupport::BinDir() + "/../lib").canonicalPath(), testsupport::TempHome() + "/lib");
    ASSERT_TRUE(
        testsupport::CopyProgram(testsupport::BinDir() + "/crash_trap_child", dir + "/crash_trap_child"));
    ASSERT_TRUE(testsupport::CopyProgram(ProgramPath(), dir + "/QZReport"));
    const QString logs = AppPaths::LogsDir();
    QDir().mkpath(logs);
    // A helper the crashed program had started (a copy of sleep by its name).
    ASSERT_TRUE(testsupport::CopyProgram(QStandardPaths::findExecutable("sleep"), dir + "/QZSystemMonitor"));
    QProcess helper;
    helper.start(dir + "/QZSystemMonitor", {"60"});
    ASSERT_TRUE(helper.waitForStarted(testsupport::Patience(5000)));
    QProcess child;
    child.start(dir + "/crash_trap_child", {"null", logs, "--no-host", "--helper",
                                            QString("%1:QZSystemMonitor").arg(helper.processId())});
    ASSERT_TRUE(testsupport::Ended(child, 30000));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    const QString pidLine = QString::fromUtf8(child.readAllStandardOutput()).section('\n', 0, 0);
    ASSERT_TRUE(pidLine.startsWith("PID ")) << pidLine.toStdString();

    const QString store = backend.DataDir() + "/oss/tavlo-class/report";
    ASSERT_TRUE(testsupport::WaitFor([&] { return !QDir(store).entryList(QDir::Files).isEmpty(); }, 40000))
        << "no package reached the store";
    const QStringList stored = QDir(store).entryList(QDir::Files);
    ASSERT_EQ(stored.size(), 1);
    EXPECT_TRUE(stored[0].startsWith("crash_0_")) << stored[0].toStdString();
    QFile package(store + "/" + stored[0]);
    ASSERT_TRUE(package.open(QIODevice::ReadOnly));
    EXPECT_TRUE(package.readAll().contains(("QZClient_" + pidLine.mid(4) + "_5.2.0.16_").toUtf8()))
        << "the package holds no dump of the crashed program";
    // Crash mode did the bookkeeping: the crash mark for the next start's
    // record, the helper ended by its pid.
    EXPECT_TRUE(testsupport::WaitFor([&] { return helper.state() == QProcess::NotRunning; }, 10000));
    EXPECT_TRUE(AbnormalStatus::IsFlagSet(AbnormalStatus::kSectionCrash));
    // The report program removes the dump once it is uploaded.
    EXPECT_TRUE(testsupport::WaitFor(
        [&] {
            return QDir(logs).entryList({"QZClient_" + pidLine.mid(4) + "_*.dmp"}, QDir::Files).isEmpty();
        },
        10000));
}

// The report programs' logs in the logs folder, together.
QString ReportProgramLogs(const QString& logs)
{
    QString text;
    for (const QFileInfo& f : QDir(logs).entryInfoList({"QZReport_*.log"}, QDir::Files)) {
        QFile file(f.absoluteFilePath());
        if (file.open(QIODevice::ReadOnly)) {
            text += QString::fromUtf8(file.readAll());
        }
    }
    return text;
}

// A program's interface thread held past its hang limit, with the stall
// watch as the product starts it: one stall line in its log naming what
// ran, and the hang's package in the store while the program lives on (no
// crash mark); the program then ends by itself.
TEST(ReportProgram, AHeldInterfaceThreadLogsItsStallAndSendsItsHang)
{
    testsupport::BackendProcess backend;
    ASSERT_NO_FATAL_FAILURE(StartStandInStore(backend, testsupport::TempHome() + "/certs4"));
    ASSERT_FALSE(QFile::exists(AppPaths::TestModeIniPath())) << "the product's watch, not the test mode's";
    IniHelper(AppPaths::CommonIniPath()).WriteString("StallWatch", "HangReportMs", "1500");
    const bool crashMarked = AbnormalStatus::IsFlagSet(AbnormalStatus::kSectionCrash);
    const QString dir = testsupport::TempHome() + "/hanging";
    QDir().mkpath(dir);
    // The copies find the build's libraries as installed ones do: in ../lib.
    QFile::link(QDir(testsupport::BinDir() + "/../lib").canonicalPath(), testsupport::TempHome() + "/lib");
    ASSERT_TRUE(
        testsupport::CopyProgram(testsupport::BinDir() + "/crash_trap_child", dir + "/crash_trap_child"));
    ASSERT_TRUE(testsupport::CopyProgram(ProgramPath(), dir + "/QZReport"));
    const QString logs = AppPaths::LogsDir();
    QDir().mkpath(logs);
    QProcess child;
    child.start(dir + "/crash_trap_child", {"hang", logs, "--uid", "20001"});
    ASSERT_TRUE(testsupport::Ended(child, 30000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);
    const QStringList out = QString::fromUtf8(child.readAllStandardOutput()).split('\n');
    ASSERT_GE(out.size(), 2);
    ASSERT_TRUE(out[0].startsWith("PID ") && out[1].startsWith("LOG ")) << out.join('\n').toStdString();
    const QString pid = out[0].mid(4);
    QFile log(out[1].mid(4));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << log.fileName().toStdString();
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(text.contains("[StallWatch] watching the GUI thread, threshold 500 ms"))
        << text.toStdString();
    EXPECT_EQ(text.count("reported as a hang"), 1) << text.toStdString();
    const QStringList stalls = text.split('\n')
                                   .filter("[StallWatch] GUI thread stalled")
                                   .filter("scope crash_trap_child::HeldOnPurpose");
    EXPECT_EQ(stalls.size(), 1) << text.toStdString();

    const QString store = backend.DataDir() + "/oss/tavlo-class/report";
    ASSERT_TRUE(testsupport::WaitFor(
        [&] { return !QDir(store).entryList({"hang_20001_*.zip"}, QDir::Files).isEmpty(); }, 40000))
        << "no hang package reached the store\n"
        << ReportProgramLogs(logs).right(3000).toStdString();
    QFile package(store + "/" + QDir(store).entryList({"hang_20001_*.zip"}, QDir::Files).first());
    ASSERT_TRUE(package.open(QIODevice::ReadOnly));
    EXPECT_TRUE(package.readAll().contains(("QZClient_" + pid + "_5.2.0.16_hang_").toUtf8()))
        << "the package holds no hang text of the held program";
    EXPECT_EQ(AbnormalStatus::IsFlagSet(AbnormalStatus::kSectionCrash), crashMarked) << "a hang is no crash";
    // The hang text goes once it is uploaded.
    EXPECT_TRUE(testsupport::WaitFor(
        [&] { return QDir(logs).entryList({"QZClient_" + pid + "_*_hang_*.txt"}, QDir::Files).isEmpty(); },
        10000));
}

// The crash road as a user meets it: QZClient, set up as the demo sets it up
// (common settings through TAVLO_COMMON_DATA_DIR, the report settings for
// the stand-in's store), starts its report server; a SIGSEGV leaves the
// crash package in the stand-in's store with no step by hand.
TEST(ReportProgram, ClientKilledBySegvLeavesItsPackageInTheStore)
{
    testsupport::BackendProcess backend;
    ASSERT_NO_FATAL_FAILURE(StartStandInStore(backend, testsupport::TempHome() + "/certs3"));
    IniHelper common(AppPaths::CommonIniPath());
    common.WriteString("HTTPHOST", "LbsHost", "127.0.0.1");
    common.WriteString("HTTPHOST", "LbsPorts", QString::number(backend.SignallingPort()));
    for (const char* host : {"MainApiHost", "MainWebHost", "LoginHost", "GatewayHost", "InitSettingHost"}) {
        common.WriteString("HTTPHOST", host, QString("127.0.0.1:%1").arg(backend.HttpPort()));
    }
    common.WriteString("LANGUAGE", "userlang", "En");

    QProcess client;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    client.setProcessEnvironment(env);
    // Files, not pipes: the programs the crash starts inherit them.
    client.setStandardOutputFile(testsupport::TempHome() + "/client.out");
    client.setStandardErrorFile(testsupport::TempHome() + "/client.err");
    const QString logs = AppPaths::LogsDir();
    testsupport::ProgramLog clientLog(logs, "QZClient_*_%1.log");
    client.start(testsupport::BinDir() + "/QZClient", QStringList());
    ASSERT_TRUE(client.waitForStarted(testsupport::Patience(10000)));
    const qint64 pid = client.processId();
    clientLog.SetPid(pid);
    auto logsHolding = [&](const QString& pattern, const QString& text) {
        for (const QFileInfo& f : QDir(logs).entryInfoList({pattern}, QDir::Files)) {
            QFile file(f.absoluteFilePath());
            if (file.open(QIODevice::ReadOnly) && QString::fromUtf8(file.readAll()).contains(text)) {
                return true;
            }
        }
        return false;
    };
    // Capture is on and the report server took the client's start.
    ASSERT_TRUE(clientLog.Wait("CrashTrap::NotifyQZReportBoot", 30000));
    ASSERT_TRUE(testsupport::WaitFor([&] { return logsHolding("QZReport_*.log", "OnQZRunning()"); }, 15000))
        << "the report server did not start beside the client";
    // The product watches its interface thread, with no test mode.
    EXPECT_TRUE(clientLog.Wait("[StallWatch] watching the GUI thread, threshold 500 ms", 15000));

    ::kill(static_cast<pid_t>(pid), SIGSEGV);
    ASSERT_TRUE(testsupport::WaitFor([&] { return client.state() == QProcess::NotRunning; }, 30000));
    EXPECT_EQ(client.exitStatus(), QProcess::CrashExit);

    const QString store = backend.DataDir() + "/oss/tavlo-class/report";
    ASSERT_TRUE(testsupport::WaitFor([&] { return !QDir(store).entryList(QDir::Files).isEmpty(); }, 40000))
        << "no package reached the store";
    const QStringList stored = QDir(store).entryList(QDir::Files);
    ASSERT_EQ(stored.size(), 1);
    QFile package(store + "/" + stored[0]);
    ASSERT_TRUE(package.open(QIODevice::ReadOnly));
    EXPECT_TRUE(package.readAll().contains(QString("QZClient_%1_").arg(pid).toUtf8()));
    // Crashed within its first minute: no new copy, and that is logged.
    EXPECT_TRUE(logsHolding("QZReport_*.log", "not restarted: it ran less than a minute"));
    EXPECT_FALSE(clientLog.Text().contains("QZReport Dead"));
    EXPECT_FALSE(clientLog.Text().contains("Run(QZReport.exe) Failed"));

    // The report server would end once it finds the client gone; this test
    // ends it now, by the pid its lock holds.
    QLockFile lock(AppPaths::RuntimeDir() + "/QZReport.lock");
    qint64 serverPid = 0;
    QString host;
    QString app;
    if (lock.getLockInfo(&serverPid, &host, &app) && serverPid > 0) {
        ::kill(static_cast<pid_t>(serverPid), SIGTERM);
    }
}

TEST(ReportProgram, UidMustBeDecimalDigits)
{
    struct Case
    {
        const char* text;
        uint64_t uid;
    };
    for (const Case& c :
         {Case{"12345", 12345}, Case{"0", 0}, Case{"18446744073709551615", 18446744073709551615ULL},
          Case{"18446744073709551616", 0}, Case{"-5", 0}, Case{"12a", 0}, Case{"../../x", 0}, Case{"", 0},
          Case{" 1", 0}}) {
        EXPECT_EQ(ParseUid(c.text), c.uid) << c.text;
    }
    EXPECT_EQ(JoinCommandLine({"/opt/Tavlo App/QZReport", "/mode=server"}),
              "\"/opt/Tavlo App/QZReport\" /mode=server");
    // Values that are paths come back whole from the parse.
    const QString line = JoinCommandLine(
        {"/opt/QZReport", "/mode=hang", "/dump=/home/a b/logs/x_hang_1.txt", "/pid=7", "/helpers=-1:x"});
    CCommandParse parse;
    parse.Parse(line.toStdU16String());
    const auto value = [&parse](const char16_t* name) {
        const CCommand* c = parse.FindCommand(name);
        return c != nullptr && c->GetValue(0) != nullptr ? QString::fromStdU16String(*c->GetValue(0))
                                                         : QString();
    };
    EXPECT_EQ(value(u"dump"), "/home/a b/logs/x_hang_1.txt") << line.toStdString();
    EXPECT_EQ(value(u"pid"), "7");
    EXPECT_EQ(value(u"mode"), "hang");
    EXPECT_EQ(value(u"helpers"), "-1:x");
}

TEST(ReportProgram, DumpSummaryReadsTheDump)
{
    const QString path = testsupport::TempHome() + "/x.dmp";
    ASSERT_TRUE(WriteFile(path, FixtureDump(6)));
    int signal = 0;
    const QString text = DumpSummary(path, &signal);
    EXPECT_EQ(signal, 6);
    EXPECT_TRUE(text.contains("signal: 6\n"));
    EXPECT_TRUE(text.contains("fault address: 0x00000000deadbeef"));
    EXPECT_TRUE(text.contains("pid: 4242"));
    ASSERT_TRUE(WriteFile(path, "not a dump"));
    EXPECT_TRUE(DumpSummary(path).startsWith("not a readable dump"));
}

TEST(ReportProgram, SecondServerForwardsItsCommandLine)
{
    reporttest::StartReportLog();
    AppPaths::EnsureDir(AppPaths::RuntimeDir());
    QLockFile lock(AppPaths::RuntimeDir() + "/QZReport.lock");
    ASSERT_TRUE(lock.tryLock(0)); // this process is the first instance
    CMainWorker worker{ReportSettings()};
    ASSERT_TRUE(worker.Start());

    QProcess second;
    second.start(ProgramPath(), {"/mode=server", "/from=second"});
    ASSERT_TRUE(testsupport::WaitFor([&] { return second.state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(testsupport::WaitFor(
        [] {
            return reporttest::ReportLog().contains(
                QRegularExpression("OnCommandLine\\(.*/mode=server /from=second\\)"));
        },
        5000));
}

// A report program whose main program never comes, or goes silent without
// its stopping message, ends once its uploads are done instead of staying.
TEST(ReportProgram, EndsWhenItsMainProgramNeverComesOrGoesSilent)
{
    reporttest::StartReportLog();
    for (const bool registers : {false, true}) {
        CMainWorker worker{ReportSettings()};
        worker.SetHeartbeatTimeoutMs(500);
        worker.SetFirstClientWaitMs(registers ? 60000 : 300);
        worker.SetCompletionCheckMs(100);
        QSignalSpy quit(&worker, &CMainWorker::Quit);
        ASSERT_TRUE(worker.Start());
        if (registers) {
            // Registers, then sends no heartbeat.
            qzpipe::CStackPipeMessage<qzpipe::CPipeMessageOperator> add;
            add.Result = qzpipe::kOpAddClient;
            ASSERT_EQ(Send(&add), 0);
            ASSERT_EQ(worker.ClientCount(), 1u);
        }
        EXPECT_TRUE(quit.wait(testsupport::Patience(10000))) << registers;
        EXPECT_TRUE(reporttest::ReportLog().contains(registers ? "PipeClientQZClient silent: the uploads end"
                                                               : "no main program registered in 300 ms"));
        worker.StopServer();
    }
}

// A report program started anew while its main program runs (the old one
// died, or ended while the main program was stopped) is registered with
// again by the main program's pipe client, and stays past its wait for a
// first client.
TEST(ReportProgram, ARestartedProgramIsRegisteredWithAgainAndStays)
{
    reporttest::StartReportLog();
    struct Client : qzpipe::CPipeMsgClient
    {
        Client() : CPipeMsgClient(u"\\\\.\\pipe\\PipeClientQZClient") {}
        ~Client() override { StopClient(); }
        void OnHeartResult(int result) override
        {
            if (result != 0)
                ++failures;
        }
        std::atomic<int> failures{0};
    } client;
    auto first = std::make_unique<CMainWorker>(ReportSettings());
    ASSERT_TRUE(first->Start());
    ASSERT_TRUE(client.StartClient(CMainWorker::kPipeName, 400));
    ASSERT_TRUE(testsupport::WaitFor([&] { return first->ClientCount() == 1; }, 5000));
    first.reset();
    ASSERT_TRUE(testsupport::WaitFor([&] { return client.failures.load() > 0; }, 5000));

    CMainWorker second{ReportSettings()};
    second.SetFirstClientWaitMs(1500);
    QSignalSpy quit(&second, &CMainWorker::Quit);
    ASSERT_TRUE(second.Start());
    EXPECT_TRUE(testsupport::WaitFor([&] { return second.ClientCount() == 1; }, 5000));
    // Past its wait for a first client it still runs.
    EXPECT_FALSE(quit.wait(testsupport::Quiet(3000)));
    EXPECT_FALSE(reporttest::ReportLog().contains("no main program registered in 1500 ms"));
    client.StopClient();
    second.StopServer();
}

TEST(ReportProgram, StoppingWithUploadsPendingOpensTheTipWindow)
{
    struct Case
    {
        int role;
        int files;
        bool opens;
    };
    reporttest::StartReportLog();
    int stops = 0;
    // "." and ".." count as entries of the upload folder.
    for (const Case& c : {Case{1, 2, true}, Case{126, 3, true}, Case{0, 5, false}, Case{1, 1, false}}) {
        QDir(UploadDir()).removeRecursively();
        QDir().mkpath(UploadDir());
        for (int i = 0; i < c.files; ++i) {
            ASSERT_TRUE(WriteFile(UploadDir() + QString("/pkg%1.zip").arg(i), "zip"));
        }
        CMainWorker worker{ReportSettings()};
        ASSERT_TRUE(worker.Start());
        qzpipe::CStackPipeMessage<qzpipe::CMessageUserLogin> login;
        login.Role = c.role;
        login.UserId = 77;
        EXPECT_EQ(Send(&login), 0);
        qzpipe::CStackPipeMessage<qzpipe::CMessageQZStoping> stopping;
        stopping.ProcessId = 1234;
        EXPECT_EQ(Send(&stopping), 0);
        // The stop re-adds the packages (object storage is off here, so they
        // stay) and the tip window opens or not.
        ASSERT_TRUE(testsupport::WaitFor(
            [&] { return reporttest::ReportLog().count("OnOperatorUploadQueue(2,1)") > stops; }, 5000));
        ++stops;
        // The window's process says so once its window shows.
        testsupport::WaitFor([&] { return worker.TipWindowShown(); }, c.opens ? 10000 : 200);
        EXPECT_EQ(worker.TipWindowShown(), c.opens) << c.role << " " << c.files;
        worker.StopServer();
    }
}

namespace {

// The program's mapped files, by name.
QString MappedFiles(qint64 pid)
{
    QFile maps(QString("/proc/%1/maps").arg(pid));
    return maps.open(QIODevice::ReadOnly) ? QString::fromUtf8(maps.readAll()) : QString();
}

// The processes this one started with an argument of that text, from /proc.
QList<qint64> ChildrenWith(qint64 parent, const QByteArray& argument)
{
    QList<qint64> found;
    for (const QString& name : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = name.toLongLong(&number);
        QFile status("/proc/" + name + "/status");
        QFile command("/proc/" + name + "/cmdline");
        if (!number || !status.open(QIODevice::ReadOnly) || !command.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QByteArray text = status.readAll();
        const int at = text.indexOf("\nPPid:");
        const qint64 ppid =
            at < 0 ? -1 : text.mid(at + 7, text.indexOf('\n', at + 1) - at - 7).trimmed().toLongLong();
        if (ppid == parent && command.readAll().split('\0').contains(argument)) {
            found << pid;
        }
    }
    return found;
}

// Ended: gone, or a zombie no one has taken in yet.
bool Gone(qint64 pid)
{
    QFile status(QString("/proc/%1/status").arg(pid));
    return !status.open(QIODevice::ReadOnly) || status.readAll().contains("\nState:\tZ");
}

} // namespace

// The resident program waits through the class with no window system's
// connection: no platform plugin, although the session has one (offscreen
// here). When its teacher's main program stops with uploads pending, the
// tip window shows in a process of its own, which goes with the program.
TEST(ReportProgram, TheResidentProgramOpensNoWindowSystemUntilTheTipWindowShows)
{
    reporttest::StartReportLog();
    PrivateCommonFolder();
    QDir(UploadDir()).removeRecursively();
    QDir().mkpath(UploadDir());
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(WriteFile(UploadDir() + QString("/pkg%1.zip").arg(i), "zip"));
    }
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(env);
    program.start(ProgramPath(), {"/mode=server"});
    ASSERT_TRUE(program.waitForStarted(testsupport::Patience(10000)));
    const qint64 pid = program.processId();
    qzpipe::CStackPipeMessage<qzpipe::CMessageQZRunning> running;
    running.ProcessId = 4321;
    ASSERT_TRUE(testsupport::WaitFor([&] { return Send(&running) == 0; }, 15000));
    qzpipe::CStackPipeMessage<qzpipe::CMessageUserLogin> login;
    login.Role = 1;
    login.UserId = 77;
    ASSERT_EQ(Send(&login), 0);
    const QString resident = MappedFiles(pid);
    ASSERT_TRUE(resident.contains("libQt5Core")) << "maps not read";
    EXPECT_FALSE(resident.contains("/platforms/")) << "the resident program loaded a platform plugin";
    EXPECT_TRUE(ChildrenWith(pid, "/mode=tip").isEmpty());

    qzpipe::CStackPipeMessage<qzpipe::CMessageQZStoping> stopping;
    stopping.ProcessId = 1234;
    ASSERT_EQ(Send(&stopping), 0);
    QList<qint64> tips;
    ASSERT_TRUE(testsupport::WaitFor(
        [&] {
            tips = ChildrenWith(pid, "/mode=tip");
            return tips.size() == 1 && MappedFiles(tips.first()).contains("libqoffscreen");
        },
        10000))
        << "no tip window's process with a window system";
    EXPECT_FALSE(MappedFiles(pid).contains("/platforms/"));

    // The program gone, its window goes too (its input closes).
    program.kill();
    ASSERT_TRUE(testsupport::Ended(program, 10000));
    EXPECT_TRUE(testsupport::WaitFor([&] { return Gone(tips.first()); }, 10000))
        << "the tip window outlived its report program";
}

// The main program's stop reaches the worker on its window's thread while
// the queue thread is busy (an upload's end writes the settings and pauses
// there): the worker hands its operations over and returns; the uploads end
// once the queue thread is free, not before.
TEST(ReportProgram, ABusyQueueThreadHoldsNotTheWorkersWindowThread)
{
    struct Hold
    {
        std::mutex lock;
        std::condition_variable changed;
        bool held = false;
        bool released = false;
    };
    reporttest::StartReportLog();
    QDir(UploadDir()).removeRecursively();
    QDir().mkpath(UploadDir());
    CMainWorker worker{ReportSettings()};
    worker.SetCompletionCheckMs(50);
    ASSERT_TRUE(worker.Start());
    auto hold = std::make_shared<Hold>();
    worker.Queue().Queue("Held", [hold] {
        std::unique_lock<std::mutex> g(hold->lock);
        hold->held = true;
        hold->changed.notify_all();
        hold->changed.wait_for(g, std::chrono::milliseconds(testsupport::Patience(5000)),
                               [&] { return hold->released; });
    });
    ASSERT_TRUE(testsupport::WaitFor([&] {
        std::lock_guard<std::mutex> g(hold->lock);
        return hold->held;
    }));

    QElapsedTimer handing;
    handing.start();
    worker.OnOperatorUploadQueue(3, 0);
    worker.OnOperatorUploadQueue(4, 0);
    worker.OnOperatorUploadQueue(2, 1);
    EXPECT_LT(handing.elapsed(), 1000) << "the worker waited for the queue thread";
    EXPECT_TRUE(testsupport::StaysFalse([&] { return worker.UploadsFinished(); }, 300))
        << "the uploads ended while the queue thread was held";
    {
        std::lock_guard<std::mutex> g(hold->lock);
        hold->released = true;
    }
    hold->changed.notify_all();
    EXPECT_TRUE(testsupport::WaitFor([&] { return worker.UploadsFinished(); }, 5000));
    worker.StopServer();
}

namespace {

// The records of the stand-in's message queue, decoded.
QStringList OnlineLogRecords(const testsupport::BackendProcess& backend)
{
    QFile file(backend.DataDir() + "/messages/va-vevu-vedureziv.log");
    QStringList records;
    if (file.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (!line.isEmpty()) {
                records << QString::fromUtf8(QByteArray::fromPercentEncoding(line));
            }
        }
    }
    return records;
}

QString ProcField(const QString& path, const QString& key)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    for (const QString& line : QString::fromUtf8(file.readAll()).split('\n')) {
        if (line.section(':', 0, 0).trimmed() == key) {
            return line.section(':', 1).simplified();
        }
    }
    return {};
}

} // namespace

// A user's sign-in with the program as the main program starts it: each
// device file and the route trace whose flag is unset reaches the stand-in
// and its flag flips; a set flag sends nothing. The object-storage endpoint
// is the cached server configuration's, and the online log's records carry
// the machine.
TEST(ReportProgram, SignInUploadsWhatItsFlagsAskFor)
{
    testsupport::BackendProcess backend;
    ASSERT_NO_FATAL_FAILURE(StartStandInStore(backend, testsupport::TempHome() + "/certs5"));
    ReportSettings s;
    s.ossBucket = "tavlo-class";
    s.ossEndpoint = "localhost:1"; // nothing listens: the server configuration's endpoint must win
    s.ossKeyId = "TavloReportOssAccessKey1";
    s.ossKeySecret = "TavloReportOssKeySecret0000030";
    s.traceUrl = QString("https://localhost:%1/tuf/qzload").arg(backend.HttpPort());
    s.traceKey = "5f2b8c1d9e4a7f3b6c0d2e8a1b4c7d9e";
    s.mqUrl = QString("https://localhost:%1").arg(backend.HttpPort());
    s.mqAccessKey = "TavloMqAccessKey";
    s.mqSecretKey = "TavloMqSecretKeyForOnlineLog30";
    ASSERT_TRUE(s.Save(ReportSettings::FilePath()));
    const QString config = AppPaths::UserDataDir() + "/config";
    QDir().mkpath(config);
    ASSERT_TRUE(WriteFile(config + "/ConfigInfo.json",
                          QString(R"({"res":{"oss_endpoint":"localhost:%1","tool_sets":{}}})")
                              .arg(backend.HttpPort())
                              .toUtf8()));
    ASSERT_TRUE(WriteFile(config + "/dxdiag2.xml", "<DxDiag><SystemInformation/></DxDiag>"));
    IniHelper common(AppPaths::CommonIniPath());
    common.WriteString("Device", "DEVID", "dev-158-fixture");
    common.WriteString("LANGUAGE", "userlang", "En");
    const QString apps = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    QDir().mkpath(apps);
    ASSERT_TRUE(WriteFile(apps + "/tavlo-test-browser.desktop",
                          "[Desktop Entry]\nType=Application\nName=Tavlo Test Browser\n"
                          "Exec=/opt/ttb/ttb %u\nCategories=Network;WebBrowser;\n"));

    struct Upload
    {
        const char* flag;
        int message;
        QString stored; // under the stand-in's data folder; %1 the uid
    };
    const Upload uploads[] = {
        {"DxDiag", 1232, "oss/tavlo-class/device/%1_dxdiag2.xml"},
        {"BrowserList", 1234, "oss/tavlo-class/device/%1_browserlist.log"},
        {"RegUninstall", 1233, "oss/tavlo-class/device/%1_uninstall.reg"},
        {"TraceFile", 1235, "trace/trace_%1.log"},
    };
    // The flags each run starts with.
    const QVector<QVector<int>> rows = {{0, 0, 0, 0}, {1, 1, 1, 1}, {1, 0, 1, 0}, {0, 1, 0, 1}};
    const QString logs = AppPaths::LogsDir();
    IniHelper& flags = IniHelper::GetConfigDirConfigIni();
    for (int r = 0; r < rows.size(); ++r) {
        const uint64_t uid = 91000 + uint64_t(r);
        for (int i = 0; i < 4; ++i) {
            ASSERT_TRUE(flags.WriteString("QZReport", uploads[i].flag, QString::number(rows[r][i])));
        }
        const QString logBefore = ReportProgramLogs(logs);

        QProcess program;
        program.start(ProgramPath(), {"/mode=server"});
        ASSERT_TRUE(program.waitForStarted(testsupport::Patience(10000)));
        qzpipe::CStackPipeMessage<qzpipe::CMessageQZRunning> running;
        running.ProcessId = 4321;
        ASSERT_TRUE(testsupport::WaitFor([&] { return Send(&running) == 0; }, 15000)) << "row " << r;
        qzpipe::CStackPipeMessage<qzpipe::CMessageUserLogin> login;
        login.Role = 0;
        login.UserId = uid;
        login.WideText = QString::number(uid).toStdU16String();
        ASSERT_EQ(Send(&login), 0);

        auto storedPath = [&](int i) {
            const QString& path = uploads[i].stored;
            return backend.DataDir() + "/" + (path.contains("%1") ? path.arg(uid) : path);
        };
        auto stored = [&](int i) { return QFile::exists(storedPath(i)); };
        auto done = [&] {
            for (int i = 0; i < 4; ++i) {
                if (rows[r][i] == 0 &&
                    (!stored(i) || flags.ReadString("QZReport", uploads[i].flag, "") != "1")) {
                    return false;
                }
            }
            return true;
        };
        EXPECT_TRUE(testsupport::WaitFor(done, 40000))
            << "row " << r << "\n"
            << ReportProgramLogs(logs).mid(logBefore.size()).right(4000).toStdString();
        // The trace ran in a process of its own: the real-time library and
        // its chain are not this one's.
        EXPECT_FALSE(MappedFiles(program.processId()).contains("libstrell_ua8")) << "row " << r;

        // Its stop ends it once the queue is empty.
        qzpipe::CStackPipeMessage<qzpipe::CMessageQZStoping> stopping;
        stopping.ProcessId = 4321;
        EXPECT_EQ(Send(&stopping), 0);
        // It may have ended while the stopping message was on its way.
        ASSERT_TRUE(testsupport::Ended(program, 30000))
            << "row " << r << "\n"
            << ReportProgramLogs(logs).mid(logBefore.size()).right(4000).toStdString()
            << program.readAllStandardError().right(2000).toStdString();
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << "row " << r;
        EXPECT_EQ(program.exitCode(), 0)
            << "row " << r << "\n"
            << ReportProgramLogs(logs).mid(logBefore.size()).right(4000).toStdString();

        const QString log = ReportProgramLogs(logs).mid(logBefore.size());
        for (int i = 0; i < 4; ++i) {
            const bool asked = rows[r][i] == 0;
            EXPECT_EQ(stored(i), asked) << "row " << r << " " << uploads[i].flag;
            EXPECT_EQ(log.contains(QString("OnDeviceUpload(%1)").arg(uploads[i].message)), asked)
                << "row " << r << " " << uploads[i].flag;
            EXPECT_EQ(flags.ReadString("QZReport", uploads[i].flag, ""), "1") << "row " << r;
        }
        if (rows[r][1] == 0) {
            QFile list(storedPath(1));
            ASSERT_TRUE(list.open(QIODevice::ReadOnly));
            const QByteArray text = list.readAll();
            EXPECT_TRUE(text.startsWith("default\t"));
            EXPECT_TRUE(text.contains("tavlo-test-browser.desktop\tTavlo Test Browser\t/opt/ttb/ttb %u\n"))
                << text.toStdString();
        }
        if (rows[r][2] == 0) {
            EXPECT_GT(QFileInfo(storedPath(2)).size(), 0);
        }
        if (rows[r][3] == 0) {
            QFile trace(storedPath(3));
            ASSERT_TRUE(trace.open(QIODevice::ReadOnly));
            EXPECT_TRUE(trace.readAll().contains("\"target\":\"localhost\""));
            // Uploaded to the trace server, the trace goes; the device files stay.
            EXPECT_FALSE(QFile::exists(config + QString("/trace_%1.log").arg(uid)));
        }
        EXPECT_TRUE(QFile::exists(config + "/dxdiag2.xml"));
    }

    // The client-status records of each run's start and stop, and the
    // machine's record of each sign-in.
    const QStringList records = OnlineLogRecords(backend);
    const QStringList statuses = records.filter("&Table_id=19&");
    EXPECT_EQ(statuses.filter("&client_status=0&").size(), rows.size()) << records.join('\n').toStdString();
    EXPECT_EQ(statuses.filter("&client_status=1&").size(), rows.size());
    for (const QString& record : statuses) {
        EXPECT_TRUE(record.startsWith("&Table_id=19&Client_id=dev-158-fixture&OS=")) << record.toStdString();
        EXPECT_TRUE(record.contains("&Version=5.2.0.16&")) << record.toStdString();
    }
    EXPECT_EQ(statuses.filter("&client_status=1&").filter("&Uid=91003&Role=0&").size(), 1);
    const QStringList machine = records.filter("&Table_id=9&");
    ASSERT_EQ(machine.size(), rows.size()) << records.join('\n').toStdString();
    const QString cpu = ProcField("/proc/cpuinfo", "model name");
    const int memoryMiB = ProcField("/proc/meminfo", "MemTotal").section(' ', 0, 0).toInt() / 1024;
    for (const QString& record : machine) {
        EXPECT_TRUE(record.startsWith("&Table_id=9&Client_id=dev-158-fixture&uid=")) << record.toStdString();
        if (!cpu.isEmpty()) {
            EXPECT_TRUE(record.contains("&CPU=" + cpu + "&")) << record.toStdString();
        } else {
            EXPECT_FALSE(record.contains("&CPU=&")) << record.toStdString();
        }
        EXPECT_TRUE(record.contains(QString("&Memory=%1&").arg(memoryMiB))) << record.toStdString();
    }
}
