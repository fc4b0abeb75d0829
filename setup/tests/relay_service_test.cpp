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
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

bool WriteFile(const QString& path, const QByteArray& bytes, bool executable = false)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
        return false;
    }
    f.close();
    return !executable || QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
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
        QFile::copy("/bin/sleep", real);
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
