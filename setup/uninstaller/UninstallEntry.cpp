#include "UninstallEntry.h"

#include "UninstallWindow.h"
#include "common/AppPaths.h"
#include "common/Crt.h"
#include "common/InstallTelemetry.h"
#include "common/Languages.h"
#include "common/ProcessCleanup.h"
#include "common/RelayService.h"
#include "common/SetupGui.h"
#include "common/SetupLog.h"
#include "redact/LogLine.h"

#include <QApplication>
#include <QFileInfo>
#include <QLockFile>
#include <QMessageBox>
#include <cstdio>
#include <memory>

namespace uninst {

namespace {

bool RealDisplay()
{
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (platform.startsWith(QLatin1String("offscreen")) || platform.startsWith(QLatin1String("minimal"))) {
        return false;
    }
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// Nothing done: the reason in a box when a window was asked for, and on
// standard error always.
int Refuse(int argc, char** argv, bool silent, const QString& text, int code)
{
    if (!silent && RealDisplay()) {
        setup::PrepareSetupGui(&setup::EndRunLog);
        QApplication app(argc, argv);
        QMessageBox::warning(nullptr, QStringLiteral("Tavlo"), text);
    }
    logline::Print(logline::Stream::Err, "%s\n", text.toUtf8().constData());
    return code;
}

} // namespace

int RunUninstall(int argc, char** argv)
{
    bool silent = false;
    for (int i = 1; i < argc; ++i) {
        silent = silent || QString::fromLocal8Bit(argv[i]) == QLatin1String("/S");
    }
    QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    const QString folder = QFileInfo(self).absolutePath();
    // A copy of the program away from its install, or an install whose
    // manifest cannot be read: nothing is stopped, cleared or removed.
    QString ownIni;
    {
        CQZUnInstallMgr probe(folder);
        ownIni = probe.CommonIni();
        if (!probe.HasManifest()) {
            const QString text =
                QStringLiteral("QZUninstall: nothing was uninstalled: %1").arg(probe.ManifestError());
            return Refuse(argc, argv, silent, text, 2);
        }
    }
    // A machine-wide install in use by other users: their programs would
    // lose their files under them, and they are not this user's to end.
    {
        const QStringList named = setup::OtherUsersOpenPrograms(folder);
        if (!named.isEmpty()) {
            const QString text =
                QStringLiteral("QZUninstall: other users still run programs of %1: %2; nothing "
                               "was uninstalled, uninstall again once they are closed")
                    .arg(folder, named.join(QStringLiteral(", ")));
            return Refuse(argc, argv, silent, text, 3);
        }
    }
    AppPaths::EnsureDir(AppPaths::RuntimeDir());
    QLockFile lock(AppPaths::RuntimeDir() + '/' + kUninstallInstanceName + ".lock");
    lock.setStaleLockTime(0);
    if (!lock.tryLock(0)) {
        if (!silent && RealDisplay()) {
            setup::PrepareSetupGui(&setup::EndRunLog);
            QApplication app(argc, argv);
            QMessageBox::information(nullptr, QStringLiteral("提示"), QStringLiteral("卸载程序已经在运行!"));
        } else {
            logline::Print(logline::Stream::Err, "%s", "QZUninstall: 卸载程序已经在运行!\n");
        }
        return 0;
    }
    setup::StartRunLog(setup::RunLogPath(QStringLiteral("QZUninstall")), setup::kSetupLogCapMiB);
    setup::InitLanguages();
    int code = 0;
    if (silent) {
        CQZUnInstallMgr mgr(folder);
        mgr.BeginUnInstall();
    } else if (!RealDisplay() && qEnvironmentVariable("QT_QPA_PLATFORM").isEmpty()) {
        logline::Print(logline::Stream::Err, "%s",
                       "QZUninstall: no display for the window; use /S to uninstall without one\n");
    } else {
        QString language;
        if (QFileInfo(ownIni).isFile()) {
            setup::CrtProfileReadString("LANGUAGE", "userlang", language, setup::kMaxPath, ownIni);
        }
        setup::PrepareSetupGui(&setup::EndRunLog);
        QApplication app(argc, argv);
        app.setQuitOnLastWindowClosed(false);
        auto window = std::make_unique<CMainFrame>(folder, language);
        window->show();
        window->activateWindow();
        app.exec();
        window.reset();
    }
    setup::FinishReportInstallError(3000);
    setup::StopRunLog();
    return code;
}

} // namespace uninst
