// The relay service's set-up against a test daemon: a script in the version
// folder that heads the lock file with its pid and becomes a program named
// HostServiceModule (a copy of sleep inside the install folder, so the
// forced kill's scope holds it). No user manager is reachable in the test's
// session, so starting and stopping go directly.
#include "common/Crt.h"
#include "common/Firewall.h"
#include "common/InstallLayout.h"
#include "common/InstallTelemetry.h"
#include "common/ProcessCleanup.h"
#include "common/RelayService.h"
#include "testsupport/Programs.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

namespace {

bool WriteFile(const QString& path, const QByteArray& bytes, bool executable = false)
{
    QDir().mkpath(QFileInfo(path).path());
    if (executable) {
        QString why;
        const bool written = testsupport::WriteProgram(path, bytes, &why);
        EXPECT_TRUE(written) << why.toStdString();
        return written;
    }
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
        return false;
    }
    f.close();
    return true;
}

class RelayServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_install = m_dir.filePath("p/tavlo/");
        m_times.pollMs = 50;
        m_times.polls = 6;
        m_times.termWaitMs = 300;
        m_times.killWaitMs = 3000;
    }
    void TearDown() override
    {
        setup::CleanupTimes t;
        t.scope = m_install;
        t.termWaitMs = 200;
        setup::KillProcessByName(setup::kRelayProgramName, t);
        setup::FinishReportInstallError(5000);
    }

    // The test daemon; ignoreTerm makes it deaf to the stop request.
    setup::CRelayServiceSetup Make(bool ignoreTerm = false)
    {
        setup::CRelayServiceSetup s(m_install, "5.2.0.16", m_times);
        const QString real = m_install + "5.2.0.16/bin/real/" + setup::kRelayProgramName;
        QDir().mkpath(QFileInfo(real).path());
        testsupport::CopyProgram("/bin/sleep", real);
        const QByteArray script =
            "#!/bin/sh\nmkdir -p \"$(dirname \"$0\")\" \"" +
            QFile::encodeName(QFileInfo(setup::CRelayServiceSetup::LockPath()).path()) + "\"\necho $$ > \"" +
            QFile::encodeName(setup::CRelayServiceSetup::LockPath()) + "\"\n" +
            (ignoreTerm ? "trap '' TERM\n" : "") + "exec \"" + QFile::encodeName(real) + "\" 600\n";
        EXPECT_TRUE(WriteFile(s.ProgramPath(), script, true));
        return s;
    }

    int Copies()
    {
        std::vector<setup::RunningProcess> found;
        setup::ListProcessesNamed(setup::kRelayProgramName, &found, m_install);
        return static_cast<int>(found.size());
    }

    QTemporaryDir m_dir;
    QString m_install;
    setup::RelayTimes m_times;
};

TEST_F(RelayServiceTest, RegistersStartsReRegistersWithoutASecondStartAndStops)
{
    setup::CRelayServiceSetup s = Make();
    ASSERT_FALSE(setup::CRelayServiceSetup::UserManagerReachable());
    EXPECT_EQ(s.State(), setup::RelayState::Missing);
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(s.StopRazezururoriDorizaz()); // none registered
    EXPECT_LT(timer.elapsed(), m_times.pollMs);

    ASSERT_TRUE(s.InstallRazezururoriDorizaz());
    QFile unit(setup::CRelayServiceSetup::UnitPath());
    ASSERT_TRUE(unit.open(QIODevice::ReadOnly));
    EXPECT_TRUE(unit.readAll().contains("ExecStart=\"" + QFile::encodeName(s.ProgramPath()) + "\"\n"));
    EXPECT_TRUE(QFileInfo(QFileInfo(setup::CRelayServiceSetup::UnitPath()).path() +
                          "/default.target.wants/RazezururoriDorizaz.service")
                    .isSymLink());
    ASSERT_TRUE(testsupport::WaitFor([&] { return s.State() == setup::RelayState::Running; }, 10000));
    const int pid = s.RunningPid();

    EXPECT_TRUE(s.InstallRazezururoriDorizaz()); // running: updated, not started again
    EXPECT_EQ(s.RunningPid(), pid);
    EXPECT_EQ(Copies(), 1);

    EXPECT_TRUE(s.StopRazezururoriDorizaz());
    EXPECT_EQ(s.State(), setup::RelayState::Stopped);
    EXPECT_EQ(Copies(), 0);
}

TEST_F(RelayServiceTest, OneIgnoringStopIsEndedAndStartedAgainLater)
{
    setup::CRelayServiceSetup s = Make(true);
    ASSERT_TRUE(s.InstallRazezururoriDorizaz());
    ASSERT_TRUE(testsupport::WaitFor([&] { return s.State() == setup::RelayState::Running; }, 10000));
    EXPECT_FALSE(s.StopRazezururoriDorizaz()); // did not stop in time: forced kill
    EXPECT_EQ(Copies(), 0);
    EXPECT_EQ(s.State(), setup::RelayState::Stopped);

    ASSERT_TRUE(s.InstallRazezururoriDorizaz());
    EXPECT_TRUE(testsupport::WaitFor([&] { return s.State() == setup::RelayState::Running; }, 10000));
}

TEST_F(RelayServiceTest, SilentUpdateDropsTheOldTopProgramAndKeepsTheNewOne)
{
    setup::CRelayServiceSetup s = Make();
    ASSERT_TRUE(WriteFile(m_install + setup::kRelayProgramName, "old relay", true));
    ASSERT_TRUE(setup::CrtRegSetString(setup::HKEY_LOCAL_MACHINE, setup::kUninstallKey, "InstallPath",
                                       m_install.chopped(1)));
    EXPECT_EQ(setup::CRelayServiceSetup::GetRegisteredInstallPath(), m_install);
    QFile program(s.ProgramPath());
    ASSERT_TRUE(program.open(QIODevice::ReadOnly));
    const QByteArray before = program.readAll();
    program.close();

    EXPECT_TRUE(s.PrepareServiceUpdate());
    EXPECT_FALSE(QFileInfo::exists(m_install + setup::kRelayProgramName));
    ASSERT_TRUE(program.open(QIODevice::ReadOnly));
    EXPECT_EQ(program.readAll(), before);
    EXPECT_TRUE(QFileInfo(s.ProgramPath()).isExecutable());
    EXPECT_FALSE(QFileInfo::exists(s.ProgramPath() + ".new"));

    // Without the relay program nothing is registered.
    QFile::remove(s.ProgramPath());
    QFile::remove(setup::CRelayServiceSetup::UnitPath());
    EXPECT_FALSE(s.InstallRazezururoriDorizaz());
    EXPECT_FALSE(QFileInfo::exists(setup::CRelayServiceSetup::UnitPath()));
}

// The relay the installer starts keeps none of the installer's files open:
// `QZSetup /S | tail` ends when the installer does, not with the relay.
TEST_F(RelayServiceTest, TheStartedRelayKeepsNoneOfTheInstallersFiles)
{
    setup::CRelayServiceSetup s = Make();
    int out[2] = {-1, -1};
    ASSERT_EQ(::pipe(out), 0); // inherited, as a shell's pipe is
    const int saved = ::dup(STDOUT_FILENO);
    ASSERT_GE(saved, 0);
    ::dup2(out[1], STDOUT_FILENO);
    const bool started = s.InstallRazezururoriDorizaz();
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    ::close(out[1]);
    ASSERT_TRUE(started);
    ASSERT_TRUE(testsupport::WaitFor([&] { return s.State() == setup::RelayState::Running; }, 10000));
    pollfd ready{out[0], POLLIN, 0};
    char byte = 0;
    EXPECT_EQ(::poll(&ready, 1, testsupport::Patience(5000)), 1);
    EXPECT_EQ(::read(out[0], &byte, 1), 0) << "the relay holds the installer's output open";
    ::close(out[0]);
    EXPECT_TRUE(s.StopRazezururoriDorizaz());
}

// Root's install reads each signed-in user's relay lock: one that is a FIFO,
// a link or no file of theirs is skipped at once, never waited on. The
// users and /run are the case's own, in a private mount namespace where the
// case runs again.
TEST_F(RelayServiceTest, ALockThatIsNoFileOfTheUsersIsSkipped)
{
    const char* inside = "TAVLO_RELAY_LOCK_CASE";
    if (qEnvironmentVariableIsSet(inside)) {
        setup::CRelayServiceSetup s(m_install, "5.2.0.16", m_times);
        EXPECT_EQ(s.StopForSignedInUsers(), 0);
        return;
    }
    TAVLO_SKIP_UNLESS_ROOT("a private mount namespace needs root");
    // uid 4242: a FIFO of theirs; 4243: a link to it; 4244: root's FIFO.
    const QString script =
        QStringLiteral(
            "mount -t tmpfs run /run && mkdir -m 755 /run/user || exit 90\n"
            "cp /etc/passwd \"$2/passwd\" || exit 91\n"
            "for u in 4242 4243 4244; do\n"
            "  echo \"tavlo-lock$u:x:$u:$u::/nonexistent:/bin/sh\" >> \"$2/passwd\"\n"
            "  mkdir -m 700 /run/user/$u /run/user/$u/tavlo && chown -R $u:$u /run/user/$u || exit 92\n"
            "done\n"
            "mount --bind \"$2/passwd\" /etc/passwd || exit 93\n"
            "l=tavlo/%1.lock\n"
            "mkfifo /run/user/4242/$l /run/user/4244/$l && chown 4242 /run/user/4242/$l || exit 94\n"
            "ln -s /run/user/4242/$l /run/user/4243/$l && chown -h 4243 /run/user/4243/$l || exit 95\n"
            "exec \"$1\" --gtest_filter=RelayServiceTest.ALockThatIsNoFileOfTheUsersIsSkipped\n")
            .arg(setup::kRelayServiceName);
    QProcess inner;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(inside, "1");
    inner.setProcessEnvironment(env);
    inner.start("unshare", {"--mount", "--propagation", "private", "sh", "-c", script, "sh",
                            QFileInfo("/proc/self/exe").symLinkTarget(), m_dir.path()});
    const bool finished = testsupport::Ended(inner, 60000);
    if (!finished) {
        inner.kill();
        testsupport::Ended(inner, 10000);
    }
    EXPECT_TRUE(finished) << "the relay's look-up hung on a lock";
    EXPECT_EQ(inner.exitCode(), 0) << inner.readAllStandardOutput().toStdString()
                                   << inner.readAllStandardError().toStdString();
}

TEST(Firewall, EntriesOfThePresentProgramsAreSkipped)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString install = dir.filePath("tavlo/");
    ASSERT_TRUE(WriteFile(install + "QZLaunch", "x"));
    ASSERT_TRUE(WriteFile(install + "5.2.0.16/bin/QZClient", "x"));
    ASSERT_TRUE(WriteFile(install + "5.2.0.16/bin/QZEffect/voxmill", "x"));
    ASSERT_TRUE(WriteFile(install + "5.2.0.16/bin/HostServiceModule", "x"));
    QStringList skipped;
    EXPECT_TRUE(setup::AddFirewallRules(install, "5.2.0.16", &skipped));
    EXPECT_EQ(skipped, (QStringList{"orvaneQZ-Launch", "orvaneQZ-QZClient", "orvaneQZ-QZKrisp"}));
    EXPECT_EQ(setup::FirewallPrograms(install, "5.2.0.16").size(), 14u);
    EXPECT_FALSE(setup::AddFirewallRules(QString(), "5.2.0.16"));
}

} // namespace
