#include "UninstallEntry.h"

#include "UninstallWindow.h"
#include "common/AppPaths.h"
#include "common/Crt.h"
#include "common/InstallTelemetry.h"
#include "common/Languages.h"
#include "common/SetupLog.h"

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

} // namespace

int RunUninstall(int argc, char** argv)
{
    bool silent = false;
    for (int i = 1; i < argc; ++i) {
        silent = silent || QString::fromLocal8Bit(argv[i]) == QLatin1String("/S");
    }
    AppPaths::EnsureDir(AppPaths::RuntimeDir());
    QLockFile lock(AppPaths::RuntimeDir() + '/' + kUninstallInstanceName + ".lock");
    lock.setStaleLockTime(0);
    if (!lock.tryLock(0)) {
        if (!silent && RealDisplay()) {
            QApplication app(argc, argv);
            QMessageBox::information(nullptr, QStringLiteral("提示"), QStringLiteral("卸载程序已经在运行!"));
        } else {
            std::fputs("QZUninstall: 卸载程序已经在运行!\n", stderr);
        }
        return 0;
    }
    setup::CLogBase::GetInstance().Start(setup::RunLogPath(QStringLiteral("QZUninstall")),
                                         setup::kSetupLogCapMiB);
    setup::InitLanguages();
    QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    const QString folder = QFileInfo(self).absolutePath();
    int code = 0;
    if (silent) {
        CQZUnInstallMgr mgr(folder);
        mgr.BeginUnInstall();
    } else if (!RealDisplay() && qEnvironmentVariable("QT_QPA_PLATFORM").isEmpty()) {
        std::fputs("QZUninstall: no display for the window; use /S to uninstall without one\n", stderr);
    } else {
        QString language;
        const QString ini = AppPaths::InstalledCommonIniPath();
        if (QFileInfo(ini).isFile()) {
            setup::CrtProfileReadString("LANGUAGE", "userlang", language, setup::kMaxPath, ini);
        }
        QApplication app(argc, argv);
        app.setQuitOnLastWindowClosed(false);
        auto window = std::make_unique<CMainFrame>(folder, language);
        window->show();
        window->activateWindow();
        app.exec();
        window.reset();
    }
    setup::FinishReportInstallError(3000);
    setup::CLogBase::GetInstance().Stop();
    return code;
}

} // namespace uninst
