// Crash mode's own steps: which files a crash package may take, the crash's
// bookkeeping for the main program, and the queue's end after a transfer
// that outlived the wait.
#include "CrashBookkeeping.h"
#include "CrashPackage.h"
#include "ReportMain.h"
#include "ReportSettings.h"
#include "ReportTestUtil.h"
#include "TaskQueueMgr.h"
#include "common/AppPaths.h"
#include "config/IniManager.h"
#include "testsupport/Programs.h"
#include "testsupport/TestEnv.h"
#include "utils/AbnormalStatus.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace qzreport;
using reporttest::FixtureDump;
using reporttest::WriteFile;

namespace {

class CrashModeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        reporttest::StartReportLog();
        // The report log lives in the logs folder too: only crash files go.
        QDir logs(Logs());
        for (const QFileInfo& f : logs.entryInfoList({"*.dmp", "*.txt"}, QDir::Files | QDir::System)) {
            QFile::remove(f.absoluteFilePath());
        }
        QDir(UploadDir()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(Logs()));
        ASSERT_TRUE(QDir().mkpath(UploadDir()));
    }
    static QString Logs() { return AppPaths::LogsDir(); }
    static QString InLogs(const QString& name) { return Logs() + "/" + name; }
    static QStringList Names(const QStringList& paths)
    {
        QStringList names;
        for (const QString& p : paths) {
            names << QFileInfo(p).fileName();
        }
        names.sort();
        return names;
    }
};

// A pid that no process has: a child that has ended and was reaped.
int GonePid()
{
    QProcess done;
    done.start(QStandardPaths::findExecutable("true"), QStringList());
    testsupport::Ended(done, 5000);
    return int(done.processId() > 0 ? done.processId() : 0x7ffffff0);
}

} // namespace

TEST_F(CrashModeTest, OnlyCrashFilesOfTheLogsFolderAreNamed)
{
    const QString outside = testsupport::TempHome() + "/keep.dmp";
    ASSERT_TRUE(WriteFile(outside, FixtureDump(11)));
    ASSERT_TRUE(WriteFile(InLogs("QZClient_1_x_20261217_101010.dmp"), FixtureDump(11)));
    ASSERT_TRUE(WriteFile(InLogs("QZClient_1_x_error_20261217_101010.txt"), "ExceptionCode:6"));
    ASSERT_TRUE(WriteFile(InLogs("QZClient_1_x.log"), "log"));
    ASSERT_TRUE(QFile::link(outside, InLogs("link.dmp")));
    ASSERT_TRUE(QDir().mkpath(InLogs("folder.dmp")));
    const struct
    {
        QString path;
        bool accepted;
    } cases[] = {
        {InLogs("QZClient_1_x_20261217_101010.dmp"), true},
        {InLogs("QZClient_1_x_error_20261217_101010.txt"), true},
        {Logs() + "/../logs/QZClient_1_x_20261217_101010.dmp", true},
        {InLogs("QZClient_1_x.log"), false},
        {outside, false},
        {InLogs("link.dmp"), false},
        {InLogs("folder.dmp"), false},
        {InLogs("../keep.dmp"), false},
        {InLogs("absent.dmp"), false},
        {QString(), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AcceptedCrashFile(c.path).isEmpty(), !c.accepted) << c.path.toStdString();
    }

    // A file elsewhere is refused and stays; the package takes the logs
    // folder's finished files instead.
    CrashPackage package;
    ASSERT_TRUE(BuildCrashPackage(5, outside, &package));
    EXPECT_EQ(Names(package.packed),
              (QStringList{"QZClient_1_x_20261217_101010.dmp", "QZClient_1_x_error_20261217_101010.txt"}));
    for (const QString& path : package.packed) {
        EXPECT_TRUE(path.startsWith(QFileInfo(Logs()).canonicalFilePath() + "/")) << path.toStdString();
    }
    EXPECT_TRUE(QFile::exists(outside));
    EXPECT_TRUE(reporttest::ReportLog().contains("UploadCrash() refused /dump="));
}

TEST_F(CrashModeTest, PackageTakesTheNamedDumpOrOnlyFinishedFiles)
{
    const int alive = int(getpid()); // a writer still at work
    const int gone = GonePid();
    ASSERT_TRUE(WriteFile(InLogs("A_20261217_101010.dmp"), FixtureDump(11, alive)));
    ASSERT_TRUE(WriteFile(InLogs("B_20261217_101011.dmp"), FixtureDump(6, gone)));
    ASSERT_TRUE(WriteFile(InLogs("C_20261217_101012.dmp"), FixtureDump(11, alive, false)));
    ASSERT_TRUE(WriteFile(InLogs("D_20261217_101013.dmp"), FixtureDump(11, gone, false)));
    ASSERT_TRUE(WriteFile(InLogs("E_error_20261217_101014.txt"), "ExceptionCode:11"));
    ASSERT_TRUE(WriteFile(InLogs("F_error_20261217_101015.txt"), ""));
    const struct
    {
        const char* named;
        QStringList packed;
    } cases[] = {
        {"A_20261217_101010.dmp", {"A_20261217_101010.dmp"}},
        {"E_error_20261217_101014.txt", {"E_error_20261217_101014.txt"}},
        // None named: the finished dumps, the one whose writer is gone, the
        // error text with its line; not the dump being written or the
        // error text still empty.
        {"",
         {"A_20261217_101010.dmp", "B_20261217_101011.dmp", "D_20261217_101013.dmp",
          "E_error_20261217_101014.txt"}},
    };
    for (const auto& c : cases) {
        CrashPackage package;
        const QString named = *c.named ? InLogs(c.named) : QString();
        ASSERT_TRUE(BuildCrashPackage(7, named, &package)) << c.named;
        EXPECT_EQ(Names(package.packed), c.packed) << c.named;
        QFile::remove(package.zipPath);
    }
}

TEST_F(CrashModeTest, CrashOfTheMainProgramIsRecordedAndItsHelpersEndedByPid)
{
    // Stand-ins for the helpers: copies of sleep under the helpers' names.
    const QString bin = testsupport::TempHome() + "/helpers";
    QDir().mkpath(bin);
    const QString sleep = QStandardPaths::findExecutable("sleep");
    ASSERT_TRUE(testsupport::CopyProgram(sleep, bin + "/QZSystemMonitor"));
    ASSERT_TRUE(testsupport::CopyProgram(sleep, bin + "/QZNetworkProbe"));
    QProcess monitor;
    QProcess probe;
    monitor.start(bin + "/QZSystemMonitor", {"60"});
    probe.start(bin + "/QZNetworkProbe", {"60"});
    ASSERT_TRUE(monitor.waitForStarted(testsupport::Patience(5000)) &&
                probe.waitForStarted(testsupport::Patience(5000)));

    // The network probe is named wrongly: that pid runs another program.
    const QString helpers = QStringLiteral("%1:QZSystemMonitor,%2:QZCdnProbe,1:init,x:y,%3:../QZReport")
                                .arg(monitor.processId())
                                .arg(probe.processId())
                                .arg(probe.processId());
    const CrashFacts facts = ParseCrashFacts("31337", "yes", helpers);
    EXPECT_EQ(facts.pid, 31337);
    EXPECT_EQ(facts.restart, RestartOutcome::Started);
    ASSERT_EQ(facts.helpers.size(), 2);
    EXPECT_EQ(RecordCrash(facts), 1);
    EXPECT_TRUE(testsupport::WaitFor([&] { return monitor.state() == QProcess::NotRunning; }, 5000));
    EXPECT_EQ(probe.state(), QProcess::Running);
    probe.kill();
    testsupport::Ended(probe, 5000);

    EXPECT_TRUE(AbnormalStatus::IsFlagSet(AbnormalStatus::kSectionCrash));
    EXPECT_GT(AbnormalStatus::ReadTime(AbnormalStatus::kSectionCrash, AbnormalStatus::kKeyCrashTime), 0u);
    QString last;
    IniManager::GetSubConfigIniValue("Exception/LastCrashExe", "", last);
    EXPECT_EQ(last, "31337");

    // A refused restart is logged and leaves the last restarted pid alone.
    const struct
    {
        const char* word;
        RestartOutcome outcome;
        const char* line;
    } refusals[] = {
        {"uptime", RestartOutcome::TooYoung, "recorded; QZClient not restarted: it ran less than a"},
        {"later", RestartOutcome::TooSoon, "recorded; QZClient not restarted: three crash restarts"},
        {"off", RestartOutcome::NoneSet, "recorded; no restart"},
        {"maybe", RestartOutcome::Unknown, "recorded; no restart"}};
    for (const auto& r : refusals) {
        const CrashFacts refused = ParseCrashFacts("4000", r.word, QString());
        EXPECT_EQ(refused.restart, r.outcome) << r.word;
        RecordCrash(refused);
        EXPECT_TRUE(reporttest::ReportLog().contains(QStringLiteral("crash of 4000 ") + r.line)) << r.word;
    }
    IniManager::GetSubConfigIniValue("Exception/LastCrashExe", "", last);
    EXPECT_EQ(last, "31337");

    // No pid (a render sub-process's crash): nothing is recorded.
    QFile::remove(AbnormalStatus::FilePath());
    for (const char* pid : {"", "1", "-5", "12ab", "99999999999"}) {
        const CrashFacts none = ParseCrashFacts(pid, "yes", QString());
        EXPECT_EQ(none.pid, 0) << pid;
        EXPECT_EQ(RecordCrash(none), 0);
    }
    EXPECT_FALSE(QFile::exists(AbnormalStatus::FilePath()));
}

// The wait for the crash package can end before its transfer does; crash
// mode then ends the transfer before the queue thread it reports to.
TEST_F(CrashModeTest, QueueEndsAfterATransferThatOutlivedTheWait)
{
    QTcpServer silent; // takes the connection, never answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    ReportSettings settings;
    settings.ossBucket = "tavlo-class";
    settings.ossEndpoint = QString("localhost:%1").arg(silent.serverPort());
    settings.ossKeyId = "id";
    settings.ossKeySecret = "secret";
    ASSERT_TRUE(WriteFile(InLogs("QZClient_2_x_20261217_101010.dmp"), FixtureDump(11)));

    CTaskQueueMgr queue(settings);
    queue.StartThread();
    EXPECT_EQ(RunCrashUpload(queue, 3, QString(), 300), 1);
    EXPECT_EQ(queue.RequestCount(), 1u); // still in flight
    StopCrashQueue(queue);
    EXPECT_EQ(queue.RequestCount(), 0u);
    EXPECT_FALSE(queue.IsQueueThread());
}
