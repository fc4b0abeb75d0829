// The desktop session's message bus as the client finds it: a desktop has
// one, and a session without one gets none launched; the client runs on
// without the bus's features and says so once. The client's own forks are
// counted by a preloaded tracer.
#include "ClientTestSupport.h"
#include "testsupport/Preload.h"
#include "testsupport/SocketPath.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>

namespace {

constexpr char kNoBusLine[] = "no session bus";

struct BusCase
{
    const char* name;
    // A bus at the runtime folder's usual place, as a desktop session
    // keeps it; named in DBUS_SESSION_BUS_ADDRESS too, or only found there.
    bool bus;
    bool named;
};

} // namespace

TEST(SessionBus, TheClientNeverForksForABusAndSaysOnceWhenThereIsNone)
{
#ifndef TAVLO_FORK_TRACE_LIB
    GTEST_SKIP() << "a checkers' build preloads nothing into the programs";
#else
    const BusCase cases[] = {
        {"no bus", false, false},
        {"the bus in the runtime folder", true, false},
        {"the bus named in the environment", true, true},
    };
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    ASSERT_FALSE(runtime.isEmpty());
    const QString socket = runtime + QStringLiteral("/bus");
    for (const BusCase& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(socket);
        std::unique_ptr<QProcess> daemon;
        std::shared_ptr<void> daemonEnd(nullptr, [&](void*) {
            if (daemon) {
                daemon->terminate();
                testsupport::Ended(*daemon, 5000);
            }
            QFile::remove(socket);
        });
        if (c.bus) {
            daemon = std::make_unique<QProcess>();
            daemon->start(QStringLiteral("dbus-daemon"),
                          {QStringLiteral("--session"), QStringLiteral("--nofork"),
                           QStringLiteral("--address=") + testsupport::BusAddress(socket),
                           QStringLiteral("--print-address=1")});
            ASSERT_TRUE(daemon->waitForStarted(testsupport::Patience(5000)));
            ASSERT_TRUE(testsupport::WaitFor([&] { return QFile::exists(socket); }, 5000));
        }
        const QString trace = testsupport::TempHome() + QStringLiteral("/forks-%1.txt").arg(&c - cases);
        QFile::remove(trace);

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The accessibility bridge, the first bus user, is the X platform's.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), qEnvironmentVariableIsEmpty("DISPLAY")
                                                          ? QStringLiteral("offscreen")
                                                          : QStringLiteral("xcb"));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        if (c.named) {
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), testsupport::BusAddress(socket));
        }
        QString why;
        const QProcessEnvironment preload =
            testsupport::PreloadVariables(env, QFile::decodeName(TAVLO_FORK_TRACE_LIB), &why);
        ASSERT_FALSE(preload.isEmpty()) << why.toStdString();
        env.insert(preload);
        env.insert(QStringLiteral("TAVLO_FORK_TRACE"), trace);
        clienttest::Client client;
        client.Process().setProcessEnvironment(env);
        ASSERT_TRUE(client.Start());
        // The window is up: every bus user of the start has had its turn.
        ASSERT_TRUE(client.WaitForLog(QStringLiteral("Tavlo name"), 30000)) << client.StdErr().toStdString();
        EXPECT_EQ(client.Process().state(), QProcess::Running);

        QFile forks(trace);
        const QString forked =
            forks.open(QIODevice::ReadOnly) ? QString::fromUtf8(forks.readAll()) : QString();
        // The browser engine launches its own helpers; the bus library's
        // thread never forks.
        EXPECT_FALSE(forked.split(QLatin1Char('\n')).contains(QStringLiteral("QDBusConnection")))
            << forked.toStdString();
        const QString log = client.MainLog();
        EXPECT_EQ(log.count(QLatin1String(kNoBusLine)), c.bus ? 0 : 1) << log.right(3000).toStdString();
        // Without a bus its features are off, and nothing else is.
        EXPECT_EQ(client.StdErr().count(QLatin1String(kNoBusLine)), c.bus ? 0 : 1);
        ::kill(static_cast<pid_t>(client.Pid()), SIGTERM);
        EXPECT_TRUE(client.WaitForExit(30000));
        EXPECT_EQ(client.Process().exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(client.Process().exitCode(), 0);
    }
#endif
}
