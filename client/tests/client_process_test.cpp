// The whole program as a user runs it: started against the back-end
// stand-in, stopped by SIGTERM (and more of them while it shuts down), its
// start-up and shutdown read back from its main log in order, its caches
// cleaned at the start and the end; copies in program folders of their own,
// without a render sub-process or among render processes of other owners.
#include "ClientTestSupport.h"
#include "StandInSettings.h"
#include "common/AppPaths.h"
#include "config/IniManager.h"
#include "instance/SingleInstance.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/Preload.h"
#include "testsupport/Programs.h"
#include "testsupport/TestEnv.h"
#include "utils/ProcessUtils.h"
#include "utils/Tools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <csignal>
#include <gtest/gtest.h>
#include <vector>

namespace {

// A stand-in running and the client's common data in the test's home, as
// the client finds them at its start.
void StartStandInFor(testsupport::BackendProcess& backend)
{
    ASSERT_TRUE(backend.Start()) << backend.Error().toStdString();
    const QString common = testsupport::TempHome() + QStringLiteral("/common");
    QDir().mkpath(common);
    qputenv(AppPaths::kCommonDataEnv, common.toLocal8Bit());
    ASSERT_TRUE(clienttest::PointAtStandIn(backend));
}

} // namespace

TEST(ClientProcess, StartsAndShutsDownInOrderWhenStopped)
{
    testsupport::BackendProcess backend;
    ASSERT_NO_FATAL_FAILURE(StartStandInFor(backend));

    // A first start of this version empties the course cache; the end drops
    // the speech-grading cache.
    const QString data = AppPaths::UserDataDir();
    auto touch = [](const QString& path) {
        return QDir().mkpath(QFileInfo(path).absolutePath()) && QFile(path).open(QIODevice::WriteOnly);
    };
    ASSERT_TRUE(touch(data + "/Course/stale"));

    clienttest::Client client;
    ASSERT_TRUE(client.Start());
    ASSERT_TRUE(client.WaitForLog(QStringLiteral("Tavlo name")));
    EXPECT_FALSE(QFile::exists(data + "/Course/stale"));
    ASSERT_TRUE(touch(data + "/Cache/asr/words"));
    ASSERT_TRUE(testsupport::WaitFor(
        [&]() { return SingleInstance::LockHolder(clienttest::LockPath()) == client.Pid(); }));
    // The report program beside the client runs and heard of its start.
    EXPECT_TRUE(testsupport::WaitFor(
        [&]() {
            for (const QFileInfo& f :
                 QDir(AppPaths::LogsDir()).entryInfoList({"QZReport_*.log"}, QDir::Files)) {
                QFile file(f.absoluteFilePath());
                if (file.open(QIODevice::ReadOnly) && file.readAll().contains("OnQZRunning()")) {
                    return true;
                }
            }
            return false;
        },
        15000));
    client.Signal(SIGTERM);
    // Impatient stops while it shuts down are ignored, not fatal.
    int stops = 0;
    while (client.Process().state() != QProcess::NotRunning && stops < 500) {
        client.Signal(SIGTERM);
        ++stops;
        testsupport::StaysFalse([&]() { return client.Process().state() == QProcess::NotRunning; }, 20);
    }
    ASSERT_TRUE(client.WaitForExit()) << client.MainLog().right(3000).toStdString();
    EXPECT_EQ(client.Process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(client.Process().exitCode(), 0);

    const QString log = client.MainLog();
    const QStringList order = {
        "start QZClient 5.2.0.16",
        "CrashTrap::StartCapture",
        "browser engine started (language En",
        "Tavlo name",
        // The pipe to the report program once the sign-in page painted.
        "CrashTrap::StartClient",
        "CrashTrap::NotifyQZReportBoot",
        "stop signal 15",
        "MainFrame::StopFromSystem",
        "qApp->exit()",
        "CrashTrap::SetCaptureDump",
        "exe exit loop",
        "start QZCefQt::UnitBrowser()",
        "request pools drained",
        "MainFrame::~MainFrame start",
        "MainFrame::~MainFrame end",
        "mainframe shifang",
        "CrashTrap::SendQZClientExitMsg",
        "CrashTrap::StopClient",
        "exit code 0",
    };
    int at = 0;
    for (const QString& line : order) {
        const int found = log.indexOf(line, at);
        EXPECT_GE(found, 0) << "missing or out of order: " << line.toStdString();
        if (found >= 0) {
            at = found + line.size();
        }
    }
    EXPECT_FALSE(log.contains("Run(QZReport.exe) Failed"));
    EXPECT_FALSE(log.contains("QZReport Dead"));
    EXPECT_GT(stops, 0);
    EXPECT_TRUE(log.contains("stop signal 15 ignored: shutting down"));
    // The crash capture stays to the end.
    EXPECT_FALSE(log.contains("previous handlers back"));
    // The lock went with the process.
    EXPECT_NE(SingleInstance::LockHolder(clienttest::LockPath()), client.Pid());
    EXPECT_FALSE(QFile::exists(data + "/Cache/asr/words"));
}

namespace {

// The crash's report at the end of the main log: its header (with the
// crash's file, which exists) and the last line; the frames in between.
::testing::AssertionResult EndsWithACrashReport(const QString& log, QString* frames = nullptr)
{
    const auto header =
        QRegularExpression(QStringLiteral(R"(\[crash\] signal 11 .* file (\S+\.(dmp|txt))\n)")).match(log);
    if (!header.hasMatch()) {
        return ::testing::AssertionFailure() << "no report: " << log.right(3000).toStdString();
    }
    if (!QFileInfo::exists(header.captured(1))) {
        return ::testing::AssertionFailure() << "no crash file " << header.captured(1).toStdString();
    }
    if (!log.endsWith(QStringLiteral("[crash] end of stack\n"))) {
        return ::testing::AssertionFailure() << "the report is not last: " << log.right(3000).toStdString();
    }
    if (frames != nullptr) {
        *frames = log.mid(header.capturedStart());
    }
    return ::testing::AssertionSuccess();
}

} // namespace

// A crash while the client runs (its dump written, the report program
// started) ends the process by its signal: its parent sees a crash, never an
// exit code it could take for one the client chose (the crash road ended
// with 1, which a test read as the client's own code).
TEST(ClientProcess, ACrashEndsAsACrashWithItsStackInTheLog)
{
    testsupport::BackendProcess backend;
    ASSERT_NO_FATAL_FAILURE(StartStandInFor(backend));

    clienttest::Client client;
    ASSERT_TRUE(client.Start());
    ASSERT_TRUE(client.WaitForLog(QStringLiteral("Tavlo name")));
    client.Signal(SIGSEGV);
    ASSERT_TRUE(client.WaitForExit()) << client.MainLog().right(3000).toStdString();
    EXPECT_EQ(client.Process().exitStatus(), QProcess::CrashExit)
        << "exit code " << client.Process().exitCode();
    const QString log = client.MainLog();
    EXPECT_TRUE(EndsWithACrashReport(log));
    EXPECT_TRUE(
        log.contains(QRegularExpression(QStringLiteral(R"(\[crash\] signal 11 .* file \S+\.dmp\n)"))));
}

// A crash in the client's last steps, in a destructor at exit after "exit
// code 0" and "log end": the crash capture is still there, so the crash
// leaves its error text and its stack at the end of the main log (what a
// test prints when a client ends badly).
TEST(ClientProcess, ACrashInItsLastStepsLeavesItsStackInTheLog)
{
#ifndef TAVLO_CRASH_AT_EXIT_LIB
    GTEST_SKIP() << "a checkers' build preloads nothing into the programs";
#else
    testsupport::BackendProcess backend;
    ASSERT_NO_FATAL_FAILURE(StartStandInFor(backend));

    clienttest::Client client;
    QProcessEnvironment env = client.Process().processEnvironment();
    QString why;
    const QProcessEnvironment preload =
        testsupport::PreloadVariables(env, QFile::decodeName(TAVLO_CRASH_AT_EXIT_LIB), &why);
    ASSERT_FALSE(preload.isEmpty()) << why.toStdString();
    env.insert(preload);
    env.insert(QStringLiteral("TAVLO_TEST_CRASH_AT_EXIT"), QStringLiteral("1"));
    client.Process().setProcessEnvironment(env);
    ASSERT_TRUE(client.Start());
    ASSERT_TRUE(client.WaitForLog(QStringLiteral("Tavlo name")));
    client.Signal(SIGTERM);
    ASSERT_TRUE(client.WaitForExit()) << client.MainLog().right(3000).toStdString();
    EXPECT_EQ(client.Process().exitStatus(), QProcess::CrashExit);

    const QString log = client.MainLog();
    const int end = log.indexOf(QStringLiteral("log end"));
    ASSERT_GT(end, log.indexOf(QStringLiteral("exit code 0"))) << log.right(3000).toStdString();
    QString report;
    ASSERT_TRUE(EndsWithACrashReport(log.mid(end), &report));
    // The error text of the end's mode, and the frame of the destructor.
    EXPECT_TRUE(report.contains(QRegularExpression(QStringLiteral(R"(file \S+_error_\d{8}_\d{6}\.txt\n)"))))
        << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("/libtavlo_crash_at_exit.so+0x"))) << report.toStdString();
#endif
}

// Start-up timing: with the test-mode key, one ready line on standard
// output once the sign-in page (the agreement already accepted) has painted,
// then the libraries mapped at that moment. Those only a class needs (the
// push engine with its codecs, face detection with OpenCV) and those opened
// at their first use (Qt Multimedia and the media module, libcurl with its
// TLS chain, the sound server's client, the network bearer plugins, the
// signalling library with ACE, Qt D-Bus with the bus client) are not among
// them, nor the image plugins the pictures on the screen do not need.
TEST(ClientProcess, PrintsOneReadyLineWhenTheSignInPageHasPaintedWithoutTheClassLibraries)
{
    IniManager::SetSubConfigIniValue(QStringLiteral("/User/agreement"), QStringLiteral("1"));
    IniManager::SetCommonConfigIniValue(QStringLiteral("/LANGUAGE/userlang"), QStringLiteral("En"));
    ASSERT_TRUE(AppPaths::EnsureDir(AppPaths::UserDataDir()));
    Tools::WriteIni(AppPaths::TestModeIniPath(), QStringLiteral("TestMode/PrintReadyLine"),
                    QStringLiteral("2"));

    clienttest::Client client;
    ASSERT_TRUE(client.Start());
    QByteArray out;
    ASSERT_TRUE(testsupport::WaitFor(
        [&]() {
            out += client.Process().readAllStandardOutput();
            return out.contains("QZClient libraries end\n");
        },
        20000))
        << client.StdErr().right(2000).toStdString();
    ASSERT_TRUE(out.contains("QZClient ready\n"));
    QByteArray mapped;
    for (const QByteArray& line : out.split('\n')) {
        if (line.startsWith("QZClient library at first paint ")) {
            mapped += line + '\n';
        }
    }
    EXPECT_TRUE(mapped.contains("/libQZRoom.so")) << "the room service is linked";
    EXPECT_TRUE(mapped.contains("/libQt5Quick.so")) << mapped.toStdString();
    std::vector<const char*> late{"/libRtmpPushEngine.so",
                                  "/libQZFaceDetect.so",
                                  "/libopencv_core.so",
                                  "/libQt5Multimedia.so",
                                  "/libQt5MultimediaWidgets.so",
                                  "/libQZMediaModule.so",
                                  "/libcurl.so",
                                  "/libssl.so",
                                  "/imageformats/libqtiff.so",
                                  "/imageformats/libqwebp.so",
                                  "/imageformats/libqjpeg.so",
                                  "/libqgenericbearer.so",
                                  "/libimora_svc.so",
                                  "/libACE",
                                  "/libQt5DBus.so",
                                  "/libQZNetworkManager.so"};
#if !defined(__SANITIZE_THREAD__)
    // A thread-checker build links the sound server's client into every
    // program from its start, so that the checker names its frames
    // (platform/thread_checker); the bus client comes with it.
    late.push_back("/libpulse.so");
    late.push_back("/libdbus-1.so");
#endif
    for (const char* library : late) {
        EXPECT_FALSE(mapped.contains(library)) << library;
    }
    client.Signal(SIGTERM);
    ASSERT_TRUE(client.WaitForExit());
    out += client.Process().readAllStandardOutput();
    EXPECT_EQ(out.count("QZClient ready"), 1);
    const QString log = client.MainLog();
    EXPECT_TRUE(log.contains("ShowNextStatus b_play_start_video_")) << log.right(3000).toStdString();
    EXPECT_FALSE(log.contains("ShowNextStatus no agreen"));
}

namespace {

// A program folder of the test's own holding a copy of the client and of
// what the test names: (name in the folder, program to copy).
QString ProgramFolder(const QString& name, const QList<QPair<QString, QString>>& extra)
{
    const QString folder = testsupport::TempHome() + QStringLiteral("/") + name;
    QDir().mkpath(folder);
    // The copies find the build's libraries as installed ones do: in ../lib.
    QFile::link(QDir(testsupport::BinDir() + QStringLiteral("/../lib")).canonicalPath(),
                testsupport::TempHome() + QStringLiteral("/lib"));
    QList<QPair<QString, QString>> copies{{QStringLiteral("QZClient"), clienttest::ClientPath()}};
    copies += extra;
    for (const auto& copy : copies) {
        const QString target = folder + QStringLiteral("/") + copy.first;
        QString why;
        if (!QFile::exists(target) &&
            !testsupport::CopyProgram(copy.second, target, &why,
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner)) {
            ADD_FAILURE() << why.toStdString();
        }
    }
    return folder;
}

// Starts the client of folder, waits for its main window, stops it; its log.
QString RunUntilStopped(const QString& folder)
{
    clienttest::Client client;
    client.SetProgram(folder + QStringLiteral("/QZClient"));
    if (!client.Start() || !client.WaitForLog(QStringLiteral("Tavlo name"))) {
        return QStringLiteral("did not start: ") + client.StdErr();
    }
    client.Signal(SIGTERM);
    const bool ended = client.WaitForExit();
    QString log = client.MainLog();
    if (!ended || client.Process().exitStatus() != QProcess::NormalExit || client.Process().exitCode() != 0) {
        log += QStringLiteral("\nDID NOT END CLEANLY");
    }
    return log;
}

} // namespace

TEST(ClientProcess, RunsWithoutPagesWhenItsRenderSubProcessIsMissing)
{
    const QString folder = ProgramFolder(QStringLiteral("no-render"), {});
    const QString log = RunUntilStopped(folder);
    EXPECT_FALSE(log.contains("DID NOT END CLEANLY")) << log.right(3000).toStdString();
    EXPECT_TRUE(
        log.contains(QStringLiteral("browser engine not started: render sub-process %1/QZCefSubProcess "
                                    "missing; running without pages")
                         .arg(folder)))
        << log.right(3000).toStdString();
    EXPECT_TRUE(log.contains("browser engine was not started"));
    EXPECT_FALSE(log.contains("browser engine started"));
}

TEST(ClientProcess, EndsOnlyRenderProcessesNoOtherProgramOfItsFolderOwns)
{
    const QString sleep = QStandardPaths::findExecutable(QStringLiteral("sleep"));
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sh"));
    ASSERT_FALSE(sleep.isEmpty());
    ASSERT_FALSE(shell.isEmpty());
    // Stand-ins named like the render sub-process and another program of
    // the install that shows pages of its own.
    const QString folder =
        ProgramFolder(QStringLiteral("with-render"),
                      {{QStringLiteral("QZCefSubProcess"), sleep}, {QStringLiteral("AssistPanel"), shell}});
    const QString elsewhere =
        ProgramFolder(QStringLiteral("other-install"), {{QStringLiteral("QZCefSubProcess"), sleep}});
    const QString render = folder + QStringLiteral("/QZCefSubProcess");

    qint64 leftOver = 0; // of an earlier run: its parent is gone
    ASSERT_TRUE(QProcess::startDetached(render, {QStringLiteral("60")}, folder, &leftOver));
    qint64 otherInstall = 0;
    ASSERT_TRUE(QProcess::startDetached(elsewhere + QStringLiteral("/QZCefSubProcess"),
                                        {QStringLiteral("60")}, elsewhere, &otherInstall));
    QProcess panel;
    panel.start(folder + QStringLiteral("/AssistPanel"),
                {QStringLiteral("-c"), render + QStringLiteral(" 60 & wait")});
    ASSERT_TRUE(panel.waitForStarted(testsupport::Patience(30000)));
    qint64 panelOwned = 0;
    ASSERT_TRUE(testsupport::WaitFor([&]() {
        // Render processes of other tests share the name: only this folder's.
        for (qint64 pid : FindProcessIdsByName(render)) {
            if (pid != leftOver && proctools::ExecutablePath(pid) == QFileInfo(render).canonicalFilePath()) {
                panelOwned = pid;
            }
        }
        return panelOwned != 0;
    }));

    const QString log = RunUntilStopped(folder);
    EXPECT_FALSE(log.contains("DID NOT END CLEANLY")) << log.right(3000).toStdString();
    EXPECT_TRUE(log.contains("browser engine started")) << log.right(3000).toStdString();
    EXPECT_FALSE(proctools::IsAlive(leftOver)) << "a copy left by an earlier run is ended";
    EXPECT_TRUE(proctools::IsAlive(panelOwned)) << "another program of the folder keeps its pages";
    EXPECT_TRUE(proctools::IsAlive(otherInstall)) << "another install's copies are not touched";

    for (qint64 pid : {leftOver, panelOwned, otherInstall}) {
        proctools::EndProcess(pid, 1000);
    }
    testsupport::Ended(panel, 5000);
}
