// One main program per user, between real processes: a second start hands
// over to a first one, also one still starting, never ends a copy that took
// its connection, ends only a copy of itself nothing listens for, takes a
// stale lock, and never ends another program.
#include "ClientTestSupport.h"
#include "app/ClientMain.h"
#include "instance/HandOver.h"
#include "instance/SingleInstance.h"
#include "testsupport/Programs.h"
#include "testsupport/TestEnv.h"
#include "utils/ProcessUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <sys/file.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using clienttest::Client;

namespace {

// A first instance that is up: holds the lock and has its window.
void StartFirst(Client& first)
{
    ASSERT_TRUE(first.Start());
    ASSERT_TRUE(first.WaitForLog(QStringLiteral("Tavlo name")));
    ASSERT_TRUE(testsupport::WaitFor(
        [&]() { return SingleInstance::LockHolder(clienttest::LockPath()) == first.Pid(); }));
}

} // namespace

TEST(InstanceProcess, SecondStartHandsItsPayloadToTheHealthyInstance)
{
    Client first;
    ASSERT_NO_FATAL_FAILURE(StartFirst(first));
    const QString payload = clienttest::EnterRoomPayload("20001", "900001");

    struct Case
    {
        QStringList arguments;
        int exitCode;
        bool handedOver;
    };
    const Case cases[] = {
        {{}, 0, false},
        {{QStringLiteral("tavlo://shellopen/data=") + payload}, 0, true},
        {{QStringLiteral("tavlo://shellopen/data=") + QString(300, 'A')}, 2, false},
    };
    int activations = 0;
    for (const Case& c : cases) {
        Client second(c.arguments);
        EXPECT_EQ(second.Run(), c.exitCode)
            << c.arguments.join(' ').left(60).toStdString() << "\n"
            << second.StdErr().toStdString() << "\nthe first's errors: "
            << QString::fromLocal8Bit(first.Process().readAllStandardError()).right(6000).toStdString();
        ++activations;
        // Answered on arrival, handled on the window's thread right after.
        EXPECT_TRUE(testsupport::WaitFor(
            [&]() { return first.MainLog().count(QStringLiteral("WM_ACTIVE_QZCLIENT")) == activations; }));
    }
    ASSERT_TRUE(first.WaitForLog(QStringLiteral("MainFrame::nativeEvent ") + payload));
    const QString log = first.MainLog();
    EXPECT_EQ(log.count(QStringLiteral("MainFrame::nativeEvent ") + payload), 1);
    EXPECT_FALSE(log.contains(QStringLiteral("MainFrame::nativeEvent AAAA")));
    EXPECT_EQ(first.Process().state(), QProcess::Running);
    EXPECT_EQ(SingleInstance::LockHolder(clienttest::LockPath()), first.Pid());
}

TEST(InstanceProcess, SecondStartInQuickSuccessionHandsOverAndLeavesTheFirstRunning)
{
    Client first;
    ASSERT_TRUE(first.Start());
    ASSERT_TRUE(testsupport::WaitFor(
        [&]() { return SingleInstance::LockHolder(clienttest::LockPath()) == first.Pid(); }));
    // The first is still starting: its window comes seconds later.
    const QString payload = clienttest::EnterRoomPayload("20001", "900001");
    Client second({QStringLiteral("tavlo://shellopen/data=") + payload});
    EXPECT_EQ(second.Run(), 0) << second.StdErr().toStdString();
    EXPECT_TRUE(first.WaitForLog(QStringLiteral("MainFrame::nativeEvent ") + payload, 20000));
    EXPECT_EQ(first.Process().state(), QProcess::Running);
    EXPECT_EQ(SingleInstance::LockHolder(clienttest::LockPath()), first.Pid());
}

TEST(InstanceProcess, BusyCopyThatTookTheConnectionIsNeverEnded)
{
    Client first;
    ASSERT_NO_FATAL_FAILURE(StartFirst(first));
    // Stopped is as busy as it gets: the kernel still takes the connection.
    ASSERT_TRUE(first.Signal(SIGSTOP));
    Client second({QStringLiteral("tavlo://shellopen/data=QUJD")});
    EXPECT_EQ(second.Run(), 1);
    EXPECT_TRUE(second.StdErr().contains(QStringLiteral("left running"))) << second.StdErr().toStdString();
    ASSERT_TRUE(first.Signal(SIGCONT));
    EXPECT_EQ(first.Process().state(), QProcess::Running);
    EXPECT_EQ(SingleInstance::LockHolder(clienttest::LockPath()), first.Pid());
    // Still itself once it runs again: a later start is answered.
    Client third;
    EXPECT_EQ(third.Run(), 0) << third.StdErr().toStdString();
}

TEST(InstanceProcess, CopyWhoseSocketCannotBeConnectedIsEndedAndTheNewStartTakesOver)
{
    Client first;
    ASSERT_NO_FATAL_FAILURE(StartFirst(first));
    ASSERT_TRUE(first.Signal(SIGSTOP));
    ASSERT_TRUE(QFile::remove(handover::SocketPathIn(clienttest::RuntimeFolder())));

    Client second;
    ASSERT_TRUE(second.Start());
    EXPECT_TRUE(first.WaitForExit(15000));
    EXPECT_EQ(first.Process().exitStatus(), QProcess::CrashExit);
    EXPECT_TRUE(testsupport::WaitFor(
        [&]() { return SingleInstance::LockHolder(clienttest::LockPath()) == second.Pid(); }, 10000));
    EXPECT_TRUE(second.WaitForLog(QStringLiteral("ended the silent copy %1").arg(first.Pid()), 30000));
}

namespace {

// A child that holds the lock and the socket the way a running copy does,
// by plain system calls only (it is forked from a threaded program), then
// runs then() and ends.
pid_t ForkHolder(void (*then)())
{
    if (!QDir().mkpath(clienttest::RuntimeFolder())) {
        return -1;
    }
    const QByteArray lockPath = QFile::encodeName(clienttest::LockPath());
    const QByteArray socketPath = QFile::encodeName(handover::SocketPathIn(clienttest::RuntimeFolder()));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (size_t(socketPath.size()) >= sizeof address.sun_path) {
        return -1;
    }
    std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
    const pid_t child = ::fork();
    if (child != 0) {
        return child;
    }
    const int lock = ::open(lockPath.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    char text[32];
    const int length = std::snprintf(text, sizeof text, "%d\nQZClient\n\n", int(::getpid()));
    if (lock < 0 || ::write(lock, text, size_t(length)) != length || ::flock(lock, LOCK_EX | LOCK_NB) != 0) {
        ::_exit(3);
    }
    ::unlink(socketPath.constData());
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 8) != 0) {
        ::_exit(4);
    }
    then();
    ::_exit(0);
}

// Reaps the child, traced or not (bounded: waited for on the test's loop).
bool Reaped(pid_t child, int* status = nullptr)
{
    return testsupport::WaitFor([&]() {
        int got = 0;
        const pid_t done = ::waitpid(child, &got, WNOHANG | __WALL);
        if (done == child && (WIFEXITED(got) || WIFSIGNALED(got))) {
            if (status) {
                *status = got;
            }
            return true;
        }
        return done < 0;
    });
}

} // namespace

// A crashed copy ends slowly on a loaded machine: its main thread is gone
// (no executable to read, not alive any more) while its last thread still
// holds the lock and the socket. The copy the crash restarted waits for it
// instead of asking it and giving up.
TEST(InstanceProcess, TheCrashRestartedCopyWaitsForACopyThatIsStillEnding)
{
    static constexpr int kEndingMs = 2500;
    const pid_t ending = ForkHolder([] {
        std::thread last([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(kEndingMs));
            ::_exit(0);
        });
        last.detach();
        // The main thread alone ends (no unwinding through the test).
        ::syscall(SYS_exit, 0);
    });
    ASSERT_GE(ending, 0);
    std::shared_ptr<void> reaper(nullptr, [&](void*) {
        ::kill(ending, SIGKILL);
        ::waitpid(ending, nullptr, 0);
    });
    ASSERT_TRUE(testsupport::WaitFor([&]() {
        return SingleInstance::LockHolder(clienttest::LockPath()) == ending && !proctools::IsAlive(ending);
    }));

    qputenv("TAVLO_CRASH_RESTARTS", "");
    Client restarted;
    const bool started = restarted.Start();
    qunsetenv("TAVLO_CRASH_RESTARTS");
    ASSERT_TRUE(started);
    EXPECT_TRUE(testsupport::WaitFor(
        [&]() { return SingleInstance::LockHolder(clienttest::LockPath()) == restarted.Pid(); }, 20000))
        << restarted.StdErr().toStdString();
    EXPECT_TRUE(restarted.WaitForLog(QStringLiteral("Tavlo name"), 30000));
    EXPECT_EQ(restarted.Process().state(), QProcess::Running) << restarted.StdErr().toStdString();
}

// A copy killed a moment ago holds its lock and its socket until the
// kernel's teardown of it is over, seconds on a busy machine. The user who
// starts the program again right then gets a running program: the start
// waits for the old copy's end instead of asking it and giving up.
TEST(InstanceProcess, AStartRightAfterACopyWasKilledWaitsForItsEndAndRuns)
{
    const pid_t killed = ForkHolder([] {
        for (;;) {
            ::pause();
        }
    });
    ASSERT_GE(killed, 0);
    std::shared_ptr<void> reaper(nullptr, [&](void*) {
        ::kill(killed, SIGKILL);
        Reaped(killed);
    });
    ASSERT_TRUE(
        testsupport::WaitFor([&]() { return SingleInstance::LockHolder(clienttest::LockPath()) == killed; }));
    EXPECT_FALSE(proctools::IsEnding(killed));
    // Its teardown held at the start of its exit, lock and socket still
    // open: this test traces it and lets it go on later.
    ASSERT_EQ(::ptrace(PTRACE_SEIZE, killed, nullptr, reinterpret_cast<void*>(PTRACE_O_TRACEEXIT)), 0)
        << std::strerror(errno);
    ASSERT_EQ(::kill(killed, SIGKILL), 0);
    int stop = 0;
    ASSERT_TRUE(testsupport::WaitFor([&]() { return ::waitpid(killed, &stop, WNOHANG | __WALL) == killed; }));
    ASSERT_TRUE(WIFSTOPPED(stop) && (stop >> 8) == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) << stop;
    EXPECT_TRUE(proctools::IsEnding(killed));
    ASSERT_EQ(SingleInstance::LockHolder(clienttest::LockPath()), killed);

    Client again;
    ASSERT_TRUE(again.Start());
    // Asked, the old copy never answers: a start that asked it would have
    // given up by the end of its answer wait.
    ASSERT_TRUE(testsupport::StaysFalse([&]() { return again.Process().state() == QProcess::NotRunning; },
                                        testsupport::Quiet(SingleInstance::kAnswerTimeoutMs + 2000)))
        << again.StdErr().toStdString();
    EXPECT_EQ(SingleInstance::LockHolder(clienttest::LockPath()), killed);

    ASSERT_EQ(::ptrace(PTRACE_CONT, killed, nullptr, nullptr), 0) << std::strerror(errno);
    int status = 0;
    ASSERT_TRUE(Reaped(killed, &status));
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_TRUE(testsupport::WaitFor(
        [&]() { return SingleInstance::LockHolder(clienttest::LockPath()) == again.Pid(); }, 20000))
        << again.StdErr().toStdString();
    EXPECT_TRUE(again.WaitForLog(QStringLiteral("Tavlo name"), 30000));
    const QString said = again.StdErr();
    EXPECT_EQ(again.Process().state(), QProcess::Running) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("once the ending copy %1 had gone").arg(killed)))
        << said.toStdString();
}

TEST(InstanceProcess, StaleLockOfADeadProcessIsTaken)
{
    // The lock of a copy that died without removing it.
    QProcess gone;
    gone.start(QStringLiteral("true"), QStringList());
    ASSERT_TRUE(gone.waitForStarted(testsupport::Patience(30000)));
    const qint64 deadPid = gone.processId();
    ASSERT_TRUE(testsupport::Ended(gone, 30000));
    QDir().mkpath(clienttest::RuntimeFolder());
    QFile lock(clienttest::LockPath());
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.write(QByteArray::number(deadPid) + "\nQZClient\n\n");
    lock.close();

    Client first;
    ASSERT_NO_FATAL_FAILURE(StartFirst(first));
}

TEST(InstanceProcess, AnotherProgramHoldingTheLockIsNeverEnded)
{
    // This test program holds the lock and answers nothing.
    QDir().mkpath(clienttest::RuntimeFolder());
    QLockFile held(clienttest::LockPath());
    held.setStaleLockTime(0);
    ASSERT_TRUE(held.tryLock(0));

    Client second;
    EXPECT_EQ(second.Run(), 1);
    EXPECT_TRUE(second.StdErr().contains(QStringLiteral("not a copy of this program")));
    EXPECT_TRUE(held.isLocked());
    EXPECT_EQ(SingleInstance::LockHolder(clienttest::LockPath()), QCoreApplication::applicationPid());
}

TEST(InstanceProcess, SelfRestartLeavesTheLockToTheNewProcess)
{
    auto instance = std::make_unique<SingleInstance>(clienttest::RuntimeFolder(),
                                                     QCoreApplication::applicationFilePath());
    QString note;
    ASSERT_EQ(instance->Acquire(QString(), &note), SingleInstance::Outcome::First);

    testsupport::ProgramLog restartedLog = clienttest::MainLogOfNextStart();
    ASSERT_TRUE(client::ClientSession::RestartSelf(instance.get(), clienttest::ClientPath()));
    qint64 restarted = 0;
    // The restarted program is not our child: never leave it behind.
    std::shared_ptr<void> reaper(nullptr, [&](void*) {
        if (restarted > 0 && proctools::IsAlive(restarted)) {
            ::kill(static_cast<pid_t>(restarted), SIGKILL);
        }
    });
    EXPECT_TRUE(testsupport::WaitFor(
        [&]() {
            restarted = SingleInstance::LockHolder(clienttest::LockPath());
            return restarted > 0 && restarted != QCoreApplication::applicationPid() &&
                   proctools::ExecutableName(restarted) == QLatin1String("QZClient");
        },
        10000));
    ASSERT_GT(restarted, 0);
    restartedLog.SetPid(restarted);
    // Stop it the way a user's session would, and wait for its ordered end.
    EXPECT_TRUE(restartedLog.Wait(QStringLiteral("Tavlo name")));
    ::kill(static_cast<pid_t>(restarted), SIGTERM);
    EXPECT_TRUE(testsupport::WaitFor([&]() { return !proctools::IsAlive(restarted); }, 15000));
}

// A user whose runtime folder lies deep (a long home or profile) keeps the
// one-instance hand-over: a second start hands its link to the running copy.
TEST(InstanceProcess, ADeepRuntimeFolderStillHandsASecondStartsLinkOver)
{
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    const QString deep = testsupport::TempHome() + QStringLiteral("/") + QString(100, QLatin1Char('r'));
    ASSERT_TRUE(QDir().mkpath(deep));
    testsupport::SetFolderMode(deep, 0700);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(deep));
    Client first;
    ASSERT_NO_FATAL_FAILURE(StartFirst(first));
    if (!HasFatalFailure()) {
        EXPECT_FALSE(first.StdErr().contains(QStringLiteral("cannot be bound")))
            << first.StdErr().toStdString();
        const QString payload = clienttest::EnterRoomPayload("20001", "900001");
        Client second({QStringLiteral("tavlo://shellopen/data=") + payload});
        EXPECT_EQ(second.Run(), 0) << second.StdErr().toStdString();
        EXPECT_TRUE(first.WaitForLog(QStringLiteral("MainFrame::nativeEvent ") + payload));
        EXPECT_EQ(first.Process().state(), QProcess::Running);
        EXPECT_EQ(SingleInstance::LockHolder(clienttest::LockPath()), first.Pid());
    }
    qputenv("XDG_RUNTIME_DIR", saved);
}

// A client whose start failed has no process to signal: the test's stop of
// it must fail the test, never stop the test's whole process group.
TEST(InstanceProcess, AClientThatNeverStartedIsSentNoSignal)
{
    Client never;
    never.SetProgram(testsupport::TempHome() + QStringLiteral("/no-such-program"));
    EXPECT_FALSE(never.Start());
    EXPECT_FALSE(never.Signal(SIGSTOP));
}

// A start that cannot write its lock file is no second copy: it says why
// (on standard error, in the log of the data folder where that folder can
// be written, and in a window that stays until it is closed) and ends only
// then. The full disk is a small tmpfs in a private mount namespace where
// the test may mount one, else a file-size limit of 0 (every write fails
// as on a full disk, the log's too).
TEST(InstanceProcess, ALockFileThatCannotBeWrittenIsSaidNotTakenForAnotherCopy)
{
    const bool mayMount =
        ::geteuid() == 0 &&
        QProcess::execute(QStringLiteral("unshare"), {QStringLiteral("-m"), QStringLiteral("true")}) == 0;
    struct Case
    {
        const char* what;
        bool fullDisk;
        const char* said;
    };
    const Case cases[] = {
        {"a file in the folder's place", false, "is a file, not a folder"},
        {"full disk", true, mayMount ? "the disk is full" : "cannot be written: the disk may be full"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString home = testsupport::TempHome() + QStringLiteral("/unwritable-") + c.what;
        QDir().mkpath(home + "/data");
        const QString runtime = home + QStringLiteral("/runtime");
        QDir().mkpath(runtime);
        testsupport::SetFolderMode(runtime, 0700);
        if (!c.fullDisk) {
            ASSERT_TRUE(clienttest::WriteFile(runtime + "/tavlo", "a file"));
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + "/data");
        Client client;
        client.Process().setProcessEnvironment(env);
        if (c.fullDisk) {
            const QString fill = mayMount
                                     ? QStringLiteral("mount -t tmpfs -o size=16k,mode=0700 tmpfs \"$1\" && "
                                                      "head -c 1048576 /dev/zero > \"$1/fill\"; ")
                                     : QStringLiteral("trap '' XFSZ; ulimit -f 0; ");
            const QStringList shell = {QStringLiteral("-c"), fill + QStringLiteral("exec \"$0\""),
                                       clienttest::ClientPath(), runtime};
            client.SetProgram(mayMount ? QStringLiteral("unshare") : QStringLiteral("sh"));
            client.SetArguments(mayMount ? QStringList{QStringLiteral("-m"), QStringLiteral("sh")} + shell
                                         : shell);
        }
        ASSERT_TRUE(client.Start());
        // The window waits for the user: the process stays.
        QString said;
        ASSERT_TRUE(testsupport::WaitFor(
            [&]() {
                said += client.StdErr();
                return said.contains(QLatin1String(c.said));
            },
            testsupport::Patience(20000)))
            << said.toStdString();
        EXPECT_FALSE(said.contains(QLatin1String("the lock holder cannot be told"))) << said.toStdString();
        if (!c.fullDisk || mayMount) {
            // The log of the data folder (another disk) has the reason too.
            EXPECT_TRUE(testsupport::WaitFor(
                [&]() {
                    QString logs;
                    QDirIterator it(home + "/data", {QStringLiteral("*.log")}, QDir::Files,
                                    QDirIterator::Subdirectories);
                    while (it.hasNext()) {
                        logs += QString::fromUtf8(clienttest::ReadFile(it.next()));
                    }
                    return logs.contains(QLatin1String("QZClient cannot start")) &&
                           logs.contains(QLatin1String(c.said));
                },
                testsupport::Patience(20000)));
        }
        EXPECT_EQ(client.Process().state(), QProcess::Running);
        EXPECT_TRUE(client.Signal(SIGTERM));
        EXPECT_TRUE(client.WaitForExit(testsupport::Patience(20000)));
    }
}
