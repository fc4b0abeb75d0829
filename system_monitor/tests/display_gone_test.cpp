// The monitor whose X server goes (it crashes, or the session closes under
// it): Qt ends it with exit code 1 while the ball's threads run. It ends
// within seconds with that code, not a signal, and says on standard error
// which display it lost and that it ended without its static ends.
#include "testsupport/OwnedProcess.h"
#include "testsupport/TestEnv.h"
#include "testsupport/VirtualScreen.h"

#include <gtest/gtest.h>

namespace {

constexpr int kStartMs = 20000;
constexpr int kEndMs = 10000;

TEST(DisplayGone, TheMonitorEndsAtOnceWithQtsCodeAndSaysWhichDisplayWent)
{
    testsupport::VirtualScreen screen;
    QString error;
    ASSERT_TRUE(screen.Start(QStringLiteral("1280x800"), &error)) << error.toStdString();
    testsupport::OwnedProcess monitor;
    monitor.setProcessEnvironment(screen.Environment(QProcessEnvironment::systemEnvironment()));
    monitor.start(testsupport::BinDir() + QStringLiteral("/QZSystemMonitor"), QStringList());
    ASSERT_TRUE(monitor.waitForStarted(testsupport::Patience(kStartMs)))
        << monitor.errorString().toStdString();
    // The ball on the screen: a server that goes while Qt makes the first
    // window takes the GL layer down with it (Mesa's, no code of ours).
    const QProcessEnvironment env = screen.Environment(QProcessEnvironment::systemEnvironment());
    const QString pid = QString::number(monitor.processId());
    ASSERT_TRUE(testsupport::WaitFor(
        [&] {
            if (monitor.state() == QProcess::NotRunning) {
                return true;
            }
            QProcess search;
            search.setProcessEnvironment(env);
            search.start(
                QStringLiteral("xdotool"),
                {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), pid});
            return testsupport::Ended(search, 5000) && search.exitCode() == 0 &&
                   !search.readAllStandardOutput().trimmed().isEmpty();
        },
        kStartMs));
    ASSERT_EQ(monitor.state(), QProcess::Running) << monitor.readAllStandardError().toStdString();

    ASSERT_TRUE(screen.Kill());
    ASSERT_TRUE(testsupport::WaitFor([&] { return monitor.state() == QProcess::NotRunning; }, kEndMs))
        << "still running " << testsupport::Patience(kEndMs) << " ms after its display went";
    const QString said = QString::fromLocal8Bit(monitor.readAllStandardError());
    // A crash's code is its signal.
    ASSERT_EQ(monitor.exitStatus(), QProcess::NormalExit) << "signal " << monitor.exitCode() << "\n"
                                                          << said.toStdString();
    EXPECT_EQ(monitor.exitCode(), 1) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("ended by an exit the program did not make, exit code 1: the "
                                             "display %1 is gone")
                                  .arg(screen.Display())))
        << said.toStdString();
}

} // namespace
