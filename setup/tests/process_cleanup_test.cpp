// Ending the system's programs: real processes, copies of sleep under names
// of this test's own (longer than the 15 characters of a process's comm, so
// only the executable's name can match them, and unique so that nothing else
// on the machine is touched).
#include "common/ProcessCleanup.h"
#include "testsupport/Programs.h"
#include "testsupport/TestEnv.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

class ProcessCleanupTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    void TearDown() override
    {
        for (auto& p : m_processes) {
            p->kill();
            testsupport::Ended(*p, 5000);
        }
    }

    QString Name(const char* stem) const
    {
        return QStringLiteral("%1Cleanup%2").arg(stem).arg(QCoreApplication::applicationPid());
    }

    // A copy of sleep named file, started (SIGTERM ignored when asked).
    QProcess* Start(const QString& file, bool ignoreTerm = false)
    {
        const QString path = m_dir.filePath(file);
        if (!QFile::exists(path)) {
            EXPECT_TRUE(testsupport::CopyProgram("/bin/sleep", path));
        }
        m_processes.push_back(std::make_unique<QProcess>());
        QProcess* p = m_processes.back().get();
        if (ignoreTerm) {
            // An ignored signal stays ignored across exec.
            p->start("/bin/sh", {"-c", "trap '' TERM; exec \"$0\" 600", path});
        } else {
            p->start(path, {"600"});
        }
        EXPECT_TRUE(p->waitForStarted(testsupport::Patience(5000)));
        // Past the shell's exec.
        const QString exe = QStringLiteral("/proc/%1/exe").arg(p->processId());
        EXPECT_TRUE(testsupport::WaitFor([&] { return QFile::symLinkTarget(exe) == path; }, 5000));
        return p;
    }

    bool Running(const QString& name)
    {
        bool running = false;
        EXPECT_TRUE(setup::IsProcessRunning(name, &running));
        return running;
    }

    QTemporaryDir m_dir;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

TEST_F(ProcessCleanupTest, EndsEveryCopyWhateverItsLetterCase)
{
    const QString name = Name("TavloProbeClient");
    QProcess* a = Start(name);
    QProcess* b = Start(name);
    QProcess* lower = Start(name.toLower() + "x"); // another name: untouched
    QProcess* upper = Start(name.toUpper());
    ASSERT_TRUE(setup::FindRunningProcess(name));
    std::vector<setup::RunningProcess> found;
    ASSERT_TRUE(setup::ListProcessesNamed(name, &found));
    EXPECT_EQ(found.size(), 3u);

    EXPECT_TRUE(setup::KillProcessByName(name));
    for (QProcess* p : {a, b, upper}) {
        EXPECT_TRUE(testsupport::Ended(*p, 5000));
        EXPECT_EQ(p->exitStatus(), QProcess::CrashExit); // by the signal
    }
    EXPECT_FALSE(Running(name));
    EXPECT_EQ(lower->state(), QProcess::Running);
    EXPECT_TRUE(setup::KillProcessByName(name)); // none left: nothing to fail

    // Scoped to a folder: a copy elsewhere stays.
    QTemporaryDir other;
    ASSERT_TRUE(testsupport::CopyProgram("/bin/sleep", other.filePath(name)));
    QProcess elsewhere;
    elsewhere.start(other.filePath(name), {"600"});
    ASSERT_TRUE(elsewhere.waitForStarted(testsupport::Patience(5000)));
    Start(name);
    setup::CleanupTimes scoped;
    scoped.scope = m_dir.path();
    EXPECT_TRUE(setup::KillProcessByName(name, scoped));
    EXPECT_TRUE(setup::FindRunningProcess(name));
    bool running = false;
    EXPECT_TRUE(setup::IsProcessRunning(name, &running, m_dir.path()));
    EXPECT_FALSE(running);
    EXPECT_EQ(elsewhere.state(), QProcess::Running);
    elsewhere.kill();
    testsupport::Ended(elsewhere, 5000);
}

TEST_F(ProcessCleanupTest, OneIgnoringTermIsKilledWithinTheBound)
{
    const QString name = Name("TavloProbeStubborn");
    QProcess* p = Start(name, true);
    ASSERT_TRUE(setup::FindRunningProcess(name));
    setup::CleanupTimes times;
    times.termWaitMs = 300;
    times.killWaitMs = 3000;
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(setup::KillProcessByName(name, times));
    EXPECT_GE(timer.elapsed(), 300);
    EXPECT_TRUE(testsupport::Ended(*p, 5000));
    EXPECT_FALSE(Running(name));
}

TEST_F(ProcessCleanupTest, WindowedCleanupFailsWhenAProgramComesBack)
{
    const QString first = Name("TavloProbeLauncher");
    const QString second = Name("TavloProbeClientB");
    Start(first);
    Start(second);
    setup::CleanupTimes times;
    times.graceMs = 100;
    QString message;
    EXPECT_TRUE(setup::KillRunningProcesses({first, second}, times, &message));
    EXPECT_TRUE(message.isEmpty());

    // Started again after the kill walk: still there after the grace period.
    Start(first);
    int restarts = 0;
    EXPECT_FALSE(setup::KillRunningProcesses({first, second}, times, &message, [&] {
        Start(second);
        ++restarts;
    }));
    EXPECT_EQ(restarts, 1);
    EXPECT_TRUE(message == "QZ installation failed, try to reinstall after restarting the computer." ||
                message == "QZ安装失败，请重启电脑后尝试重新安装。")
        << message.toStdString();
}

} // namespace
