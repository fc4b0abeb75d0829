/*
 * Runs the installer from its arguments to its exit code. ParseSetupSwitches turns the arguments
 * into switches, and RunSetup takes them through the refusals, then the run log, the lock and the
 * settings, and last into one of the three kinds of install. The order matters: the refusals come
 * before StartRunLog and return directly, while the returns after it go through Finish. One
 * CQZInstallSteps object carries the install folder from the package checks into the silent
 * install; the windowed install is handed selfPath instead.
 */
#include "SetupEntry.h"

#include "InstallSteps.h"
#include "InstallWindows.h"
#include "MachinePlaces.h"
#include "common/AppPaths.h"
#include "common/Crt.h"
#include "common/DeviceInfo.h"
#include "common/InstallLayout.h"
#include "common/InstallTelemetry.h"
#include "common/Languages.h"
#include "common/Payload.h"
#include "common/SetupGui.h"
#include "common/SetupLog.h"
#include "redact/LogLine.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLockFile>
#include <QMessageBox>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace setup {

namespace {

// Looks at the environment alone and opens no connection. It is asked before a QApplication is
// built, because Qt ends the process when it finds no platform to draw on.
bool HasDisplay()
{
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (platform.startsWith(QLatin1String("offscreen")) || platform.startsWith(QLatin1String("minimal"))) {
        return true; // a display of its own: windows work, boxes are recorded
    }
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// The common way out once the run log is started: the error report is finished first, while the
// log is still open. The code is passed through unchanged.
int Finish(int code)
{
    FinishReportInstallError(3000);
    StopRunLog();
    return code;
}

} // namespace

// Does not stop at an unknown argument but collects it, and leaves the refusal to the caller. A
// switch given twice does no harm; of several "/D=" the last one wins.
SetupSwitches ParseSetupSwitches(const QStringList& args)
{
    SetupSwitches s;
    bool silent = false;
    for (const QString& arg : args) {
        if (arg == QLatin1String("/Quiet")) {
            s.quiet = true;
        } else if (arg == QLatin1String("/Silentinstall")) {
            s.prepared = true;
        } else if (arg == QLatin1String("/S")) {
            silent = true;
        } else if (arg.startsWith(QLatin1String("/D="))) {
            // "/D=/opt/qz" gives "/opt/qz". A bare "/D=" gives an empty folder, which RunSetup
            // treats as no folder named.
            s.folder = arg.mid(3);
        } else {
            s.unknown << arg;
        }
    }
    // Settled after the loop so that the order of the switches does not matter: "/S
    // /Silentinstall" and "/Silentinstall /S" both end as prepared, not silent.
    s.silent = silent && !s.prepared;
    return s;
}

int RunSetup(int argc, char** argv, const QString& selfPath)
{
    QStringList args;
    for (int i = 1; i < argc; ++i) {
        args << QString::fromLocal8Bit(argv[i]);
    }
    const SetupSwitches sw = ParseSetupSwitches(args);
    if (!sw.unknown.isEmpty()) {
        logline::Print(
            logline::Stream::Err,
            "QZSetup: unknown switch %s\nusage: QZSetup [/S | /Silentinstall] [/Quiet] [/D=folder]\n",
            sw.unknown.first().toLocal8Bit().constData());
        return 2;
    }
    const bool windowed = !sw.prepared && !sw.silent;
    CQZInstallSteps steps(selfPath);
    // Set before the checks below, as they ask steps for the install path and must judge the
    // folder the user named.
    if (!sw.folder.isEmpty()) {
        steps.SetInstallPath(sw.folder);
    }
    // A test's own mounts table ([Setup] MountsTable of the test-mode file).
    QString mounts;
    if (CrtProfileReadString("Setup", "MountsTable", mounts, 4096, AppPaths::TestModeIniPath())) {
        steps.mountsFile = mounts;
    }
    if (!windowed) {
        // Before the log, the settings and the device id: a package that is
        // not its maker's leaves no trace.
        QString why;
        // A program without a payload fails CheckPackage too, so this case is told apart first;
        // after the next test it would end with kPackageNotVerified and not with 121.
        if (!steps.CheckPackage(&why) && steps.NoPayload()) {
            logline::Print(logline::Stream::Err,
                           "QZSetup: this program carries no payload (%s); nothing was installed\n",
                           why.toUtf8().constData());
            SendInstallStat(1, 1, steps.GetInstallPath());
            steps.SendUpdaterMessage(false);
            return 121;
        }
        if (!steps.CheckPackage(&why)) {
            logline::Print(logline::Stream::Err,
                           "QZSetup: this package's signature does not verify: %s; nothing was installed\n",
                           why.toUtf8().constData());
            SendInstallStat(1, 1, steps.GetInstallPath());
            steps.SendUpdaterMessage(false);
            return kPackageNotVerified;
        }
        // Signed as it is, but with a payload its own trailer does not name.
        if (!PayloadDigestMatches(selfPath, &why)) {
            logline::Print(logline::Stream::Err,
                           "QZSetup: the payload is damaged: %s; nothing was installed\n",
                           why.toUtf8().constData());
            SendInstallStat(1, 1, steps.GetInstallPath());
            steps.SendUpdaterMessage(false);
            return 122;
        }
        // Nor does an install into a folder another user can change.
        if (!InstallFolderIsSafe(steps.GetInstallPath(), ::geteuid(), &why)) {
            logline::Print(
                logline::Stream::Err,
                "QZSetup: another user could change the install folder: %s; nothing was installed\n",
                why.toUtf8().constData());
            steps.SendUpdaterMessage(false);
            return 72;
        }
    }
    // Silent runs skip this test: they build a QCoreApplication, which needs no display.
    if (windowed && !HasDisplay()) {
        logline::Print(logline::Stream::Err, "%s",
                       "QZSetup: no display for the windowed install; use /S [/D=folder] for a silent one\n");
        return 2;
    }
    StartRunLog(RunLogPath(QStringLiteral("QZSetup")), kSetupLogCapMiB);
    SetupLog("*************************Begin Setup**************");
    InitLanguages();
    SetupLogText(args.isEmpty() ? QStringLiteral("lpCmdLine == null") : args.join(' '));

    // The folder has to exist before the lock file can be created in it.
    AppPaths::EnsureDir(AppPaths::RuntimeDir());
    QLockFile lock(AppPaths::RuntimeDir() + '/' + kSetupInstanceName + ".lock");
    // Zero switches off the test by age: with Qt's default of 30 seconds, a longer install could
    // lose its lock to a second one. The lock of a process that has died is still recognised by
    // its process id.
    lock.setStaleLockTime(0);
    // Does not wait for the other installer. The lock belongs to this function's scope, so it is
    // held until RunSetup returns, after Finish has stopped the log.
    if (!lock.tryLock(0)) {
        SetupLog("安装程序已经在运行!");
        // The message box blocks until somebody answers it, so an offscreen run gets the text on
        // standard error.
        if (windowed && HasDisplay() &&
            qEnvironmentVariable("QT_QPA_PLATFORM") != QLatin1String("offscreen")) {
            PrepareSetupGui(&EndRunLog);
            QApplication app(argc, argv);
            QMessageBox::information(nullptr, QStringLiteral("提示"), QStringLiteral("安装程序已经在运行!"));
        } else {
            logline::Print(logline::Stream::Err, "%s", "QZSetup: 安装程序已经在运行!\n");
        }
        return Finish(0);
    }
    const QString userIni = AppPaths::UserIniPath();
    CrtCreateParentDirectory(userIni);
    const QString tablet = QString::number(IsTabletPC() ? 1 : 0);
    // A failed write is logged and the install goes on.
    if (!CrtProfileWriteString("TabletPC", "IsTabletPC", tablet, userIni)) {
        SetupLog("Write TabletPC configuration failed: path=%s", QFile::encodeName(userIni).constData());
    }
    GetDeviceId();
    if (sw.quiet) {
        SetupLog("/Quiet 静默安装");
    }
    if (sw.prepared || sw.silent) {
        SetupLog(sw.prepared ? "/Silentinstall 静默安装" : "/S 静默安装");
        UseSystemLanguageUnlessStored();
        QCoreApplication app(argc, argv);
        const int code =
            sw.prepared ? steps.PrepareSilentInstall(sw.quiet) : steps.BeginSilentInstall(sw.quiet);
        return Finish(code);
    }
    SetupLog("IsUserAnAdmin =%d， IsSystemUACEnable=%d", 1, IsSystemUACEnable() ? 1 : 0);
    PrepareSetupGui(&EndRunLog);
    QApplication app(argc, argv);
    // Closing a window does not end exec(), so the loop runs until the application is told to
    // quit.
    app.setQuitOnLastWindowClosed(false);
    auto page = std::make_unique<CLaungChooseWnd>(selfPath);
    page->show();
    page->activateWindow();
    app.exec();
    // Destroys the window while the application still exists and before Finish stops the run log.
    page.reset();
    // The windowed install ends with 0 whatever exec() returned; only the silent ones pass on a
    // code of their own.
    return Finish(0);
}

} // namespace setup
