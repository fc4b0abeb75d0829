// Start-up through the launcher: QZLaunch to QZClient's ready line beside
// QZClient started directly, both from one install of the package that
// scripts/package makes (installed silently into a private HOME), taken in
// turns within one run against the back-end stand-in, on the display the
// bench is given (offscreen without one, and said so). Both write to a file
// the ready line is read from, so the two are timed alike.
//
//   setup_launch_bench [PACKAGE]   (default: build/package/QZSetup-<version>)
#include "Launcher.h"
#include "StandInSettings.h"
#include "common/AppPaths.h"
#include "common/ProcessCleanup.h"
#include "config/IniManager.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"
#include "testsupport/Turns.h"
#include "utils/Tools.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Eight rounds gave medians of 0.95 to 1.29 for one build on a loaded machine.
constexpr int kRounds = 20;
constexpr int kReadyTimeoutMs = 30000;

void EndInstallPrograms(const QString& install)
{
    setup::CleanupTimes times;
    times.scope = install;
    for (const QString& name : launcher::StopProgramNames()) {
        setup::KillProcessByName(name, times);
    }
    setup::KillProcessByName(QStringLiteral("QZReport"), times);
}

// Start to the ready line in out, or a negative value.
double TimeToReady(const QString& program, const QStringList& args, const QString& out,
                   const QString& install)
{
    QFile::remove(out);
    QProcess process;
    process.setStandardOutputFile(out);
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    process.start(program, args);
    double ms = -1;
    QDeadlineTimer deadline(kReadyTimeoutMs);
    QFile file(out);
    while (!deadline.hasExpired()) {
        if (file.isOpen() || file.open(QIODevice::ReadOnly)) {
            file.seek(0);
            if (file.readAll().contains("QZClient ready\n")) {
                ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
                break;
            }
        }
        QThread::usleep(2000);
    }
    EndInstallPrograms(install);
    process.waitForFinished(5000);
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QString package = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(TAVLO_PACKAGE_DEFAULT);
    if (!QFileInfo(package).isFile()) {
        std::fprintf(stderr, "no package %s: run scripts/package first\n", qPrintable(package));
        return 2;
    }
    QTemporaryDir home(QDir::tempPath() + "/tavlo-launch-bench-XXXXXX");
    testsupport::UsePrivateHome(home.path());
    qputenv(AppPaths::kCommonDataEnv, (AppPaths::UserDataDir() + "/common").toLocal8Bit());
    benchturns::UseTheDisplay();
    testsupport::BackendProcess backend;
    if (!backend.Start()) {
        std::fprintf(stderr, "stand-in: %s\n", qPrintable(backend.Error()));
        return 1;
    }
    // Not under the temporary folder: an install there is refused.
    QTemporaryDir prefix(testsupport::InstallRoot() + "/tavlo-launch-bench-XXXXXX");
    QProcess setup;
    setup.start(package, {"/S", "/Quiet", "/D=" + prefix.path() + "/opt"});
    if (!setup.waitForFinished(300000) || setup.exitCode() != 0) {
        std::fprintf(stderr, "the silent install failed: %s\n", setup.readAllStandardError().constData());
        return 1;
    }
    const QString install = prefix.path() + "/opt/tavlo";
    QString version;
    IniManager::GetCommonConfigIniValue(QStringLiteral("/UPDATE/orvanenew"), QString(), version);
    if (!clienttest::PointAtStandIn(backend)) {
        return 1;
    }
    IniManager::SetCommonConfigIniValue("/LANGUAGE/userlang", "En");
    IniManager::SetSubConfigIniValue("/User/agreement", "1");
    Tools::WriteIni(AppPaths::TestModeIniPath(), "TestMode/PrintReadyLine", "1");
    Tools::WriteIni(AppPaths::TestModeIniPath(), "TestMode/IgnoreUpdate", "1");

    const QString out = home.path() + "/ready.out";
    std::vector<double> launched;
    std::vector<double> direct;
    // The install's uninstaller ends what it started (the relay service too).
    auto uninstall = [&] {
        const int code = QProcess::execute(install + "/QZUninstall", {"/S"});
        std::printf("uninstalled (exit %d): %s\n", code,
                    QFileInfo::exists(install) ? "the install folder is still there" : "nothing left");
    };
    const int rounds = benchturns::Rounds(kRounds);
    for (int round = 0; round < rounds; ++round) {
        // Every other round the other side goes first: the start that
        // follows the last round's take-down (the stand-in and the display
        // still closing that client's connections) is not always the same side's.
        auto throughLauncher = [&] {
            return TimeToReady(install + "/QZLaunch", {"/startmenu"}, out, install);
        };
        auto directly = [&] {
            return TimeToReady(install + "/" + version + "/bin/QZClient", {}, out, install);
        };
        double a = 0;
        double b = 0;
        if (round % 2 == 0) {
            a = throughLauncher();
            b = directly();
        } else {
            b = directly();
            a = throughLauncher();
        }
        if (a < 0 || b < 0) {
            std::fprintf(stderr, "no ready line (%s)\n", a < 0 ? "through QZLaunch" : "QZClient");
            uninstall();
            return 2;
        }
        std::printf("round %d  QZLaunch %8.1f ms  QZClient %8.1f ms\n", round + 1, a, b);
        launched.push_back(a);
        direct.push_back(b);
    }
    const int code = benchturns::Report(
        "start to the ready line through the launcher beside QZClient directly", "ms", "through QZLaunch",
        launched, "QZClient directly", direct, benchturns::AtMost(1.15));
    uninstall();
    return code;
}
