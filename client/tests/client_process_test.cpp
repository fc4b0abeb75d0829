// The whole program as a user runs it: started against the back-end
// stand-in, stopped by SIGTERM, its start-up and shutdown read back from
// its main log in order.
#include "ClientTestSupport.h"
#include "common/AppPaths.h"
#include "config/IniManager.h"
#include "instance/SingleInstance.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"
#include "utils/Tools.h"

#include <QDir>
#include <csignal>
#include <gtest/gtest.h>

TEST(ClientProcess, StartsAndShutsDownInOrderWhenStopped)
{
    testsupport::BackendProcess backend;
    ASSERT_TRUE(backend.Start()) << backend.Error().toStdString();
    const QString common = testsupport::TempHome() + QStringLiteral("/common");
    QDir().mkpath(common);
    qputenv(AppPaths::kCommonDataEnv, common.toLocal8Bit());
    const QString ini = AppPaths::CommonIniPath();
    Tools::WriteIni(ini, QStringLiteral("HTTPHOST/LbsHost"), QStringLiteral("127.0.0.1"));
    Tools::WriteIni(ini, QStringLiteral("HTTPHOST/LbsPorts"), QString::number(backend.SignallingPort()));
    Tools::WriteIni(ini, QStringLiteral("HTTPHOST/MainApiHost"),
                    QStringLiteral("127.0.0.1:%1").arg(backend.HttpPort()));
    Tools::WriteIni(ini, QStringLiteral("LANGUAGE/userlang"), QStringLiteral("En"));

    clienttest::Client client;
    ASSERT_TRUE(client.Start());
    ASSERT_TRUE(clienttest::WaitForLog(client.Pid(), QStringLiteral("Tavlo name")));
    ASSERT_TRUE(testsupport::WaitFor(
        [&]() { return SingleInstance::LockHolder(clienttest::LockPath()) == client.Pid(); }));
    ::kill(static_cast<pid_t>(client.Pid()), SIGTERM);
    ASSERT_TRUE(client.WaitForExit()) << clienttest::ReadMainLog(client.Pid()).right(3000).toStdString();
    EXPECT_EQ(client.Process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(client.Process().exitCode(), 0);

    const QString log = clienttest::ReadMainLog(client.Pid());
    const QStringList order = {
        "start QZClient 5.2.0.16",
        "OnServerDead()::Run(QZReport.exe) Failed[2]",
        "CrashTrap::StartCapture",
        "CrashTrap::StartClient",
        "CrashTrap::NotifyQZReportBoot",
        "browser library absent (language En",
        "Tavlo name",
        "stop signal 15",
        "MainFrame::TrayQuitSlot",
        "qApp->exit()",
        "CrashTrap::SetCaptureDump",
        "exe exit loop",
        "start QZCefQt::UnitBrowser()",
        "MainFrame::~MainFrame start",
        "MainFrame::~MainFrame end",
        "mainframe shifang",
        "CrashTrap::SendQZClientExitMsg",
        "CrashTrap::StopCapture",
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
    // The lock went with the process.
    EXPECT_NE(SingleInstance::LockHolder(clienttest::LockPath()), client.Pid());
}
