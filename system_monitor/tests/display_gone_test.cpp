// The monitor whose X server goes (it crashes, or the session closes under
// it): Qt ends it with exit code 1 while the ball's threads run. It ends
// once within seconds with that code, not a signal, and says on standard
// error which display it lost and that it ended without its static ends;
// so too when the server goes while the ball's window is being made.
#include "common/AppPaths.h"
#include "testsupport/OwnedProcess.h"
#include "testsupport/TestEnv.h"
#include "testsupport/VirtualScreen.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

constexpr int kStartMs = 20000;
constexpr int kEndMs = 10000;

// Whether the monitor's window is on the screen.
bool BallShown(const QProcessEnvironment& env, qint64 pid)
{
    QProcess search;
    search.setProcessEnvironment(env);
    search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                             QStringLiteral("--pid"), QString::number(pid)});
    return testsupport::Ended(search, 5000) && search.exitCode() == 0 &&
           !search.readAllStandardOutput().trimmed().isEmpty();
}

TEST(DisplayGone, TheMonitorEndsOnceWithQtsCodeAndSaysWhichDisplayWent)
{
    struct Case
    {
        const char* when;
        bool shown; // killed once the ball is on screen, else as its lock is taken
    };
    // The lock comes just before the ball's window: the server goes while
    // Qt makes it, and its GL layer must not be in that making.
    const Case cases[] = {{"on screen", true}, {"as the window is made", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when);
        testsupport::VirtualScreen screen;
        QString error;
        ASSERT_TRUE(screen.Start(QStringLiteral("1280x800"), &error)) << error.toStdString();
        const QString lock = AppPaths::RuntimeDir() + QStringLiteral("/QZFloatingBall");
        QFile::remove(lock);
        const QProcessEnvironment env = screen.Environment(QProcessEnvironment::systemEnvironment());
        testsupport::OwnedProcess monitor;
        monitor.setProcessEnvironment(env);
        monitor.start(testsupport::BinDir() + QStringLiteral("/QZSystemMonitor"), QStringList());
        ASSERT_TRUE(monitor.waitForStarted(testsupport::Patience(kStartMs)))
            << monitor.errorString().toStdString();
        ASSERT_TRUE(testsupport::WaitFor(
            [&] {
                return monitor.state() == QProcess::NotRunning ||
                       (c.shown ? BallShown(env, monitor.processId()) : QFile::exists(lock));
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
        EXPECT_EQ(said.count(QStringLiteral("ended by an exit the program did not make")), 1)
            << said.toStdString();
        EXPECT_TRUE(
            said.contains(QStringLiteral("ended by an exit the program did not make, exit code 1: the "
                                         "display %1 is gone")
                              .arg(screen.Display())))
            << said.toStdString();
        EXPECT_FALSE(said.contains(QStringLiteral("XIO:"))) << said.toStdString();
    }
}

} // namespace
