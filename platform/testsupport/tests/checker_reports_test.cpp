// A checker's report of a program a test started fails that test, with the
// report in its output, whether or not the test looked at the program's end.
// The planted cases run only in a copy of this program that the table
// starts, and must fail there.
#include "testsupport/BackendProcess.h"
#include "testsupport/CheckerReports.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

const char kPlanted[] = "TAVLO_TEST_PLANTED_REPORT";

bool Planted(const char* which)
{
    return testsupport::Planted(kPlanted, which);
}

QString FakeReporter()
{
    return QDir(testsupport::BinDir()).filePath(QStringLiteral("tavlo-fake-checker-report"));
}

QString EnginePage()
{
    return QDir(testsupport::BinDir()).filePath(QStringLiteral("tavlo-engine-page"));
}

QStringList EnginePageArguments()
{
    return {QString::number(testsupport::Patience(60000))};
}

TEST(CheckerReportPlanted, ChildProgram)
{
    if (!Planted("child")) {
        GTEST_SKIP() << "planted case, run by CheckerReports";
    }
    // The test checks nothing of the program's end.
    QProcess::execute(FakeReporter(), QStringList());
}

TEST(CheckerReportPlanted, StandInExitLeak)
{
    if (!Planted("standin")) {
        GTEST_SKIP() << "planted case, run by CheckerReports";
    }
    qputenv("TAVLO_TEST_EXIT_LEAK", "1");
    testsupport::BackendProcess backend;
    ASSERT_TRUE(backend.Start()) << backend.Error().toStdString();
    // Its exit code is not looked at, as most tests that start it do not.
    backend.Stop();
}

TEST(CheckerReportPlanted, EngineCallbackLeak)
{
    if (!Planted("engine_callback")) {
        GTEST_SKIP() << "planted case, run by CheckerReports";
    }
    // The page loads and the program ends as it should; only its leak check
    // has something to say.
    QProcess::execute(EnginePage(), EnginePageArguments());
}

// A block of this program itself that no one frees: its report comes at the
// program's end, after every case, on its own standard error.
void* volatile g_plantedBlock = nullptr;

__attribute__((noinline)) void PlantedOwnExitLeak()
{
    g_plantedBlock = std::malloc(4096);
    g_plantedBlock = nullptr;
}

TEST(CheckerReportPlanted, OwnExitLeak)
{
    if (!Planted("own_exit")) {
        GTEST_SKIP() << "planted case, run by CheckerReports";
    }
    PlantedOwnExitLeak();
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kLeakChecker = true;
#else
constexpr bool kLeakChecker = false;
#endif

TEST(CheckerReports, APlantedReportFailsTheTestThatStartedIt)
{
    struct Case
    {
        const char* planted;
        const char* test;
        const char* report;
        bool needsLeakChecker;
        // The case itself fails; a report at the program's end comes after.
        bool failsTheCase = true;
    };
    const Case cases[] = {
        {"child", "CheckerReportPlanted.ChildProgram", "planted checker report of a started program", false},
        {"standin", "CheckerReportPlanted.StandInExitLeak", "ERROR: LeakSanitizer: detected memory leaks",
         true},
        // The engine's own blocks at its end are in the same report: its
        // frames below ours do not hide ours.
        {"engine_callback", "CheckerReportPlanted.EngineCallbackLeak", "interceptRequest", true},
        // The program's own report, though its test main hands every child
        // a place of its own for theirs.
        {"own_exit", "CheckerReportPlanted.OwnExitLeak", "PlantedOwnExitLeak", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.planted);
        if (c.needsLeakChecker && !kLeakChecker) {
            continue;
        }
        QProcess copy;
        testsupport::StartPlantedCopy(copy, kPlanted, c.planted, c.test);
        ASSERT_TRUE(copy.waitForStarted(testsupport::Patience(30000)));
        const qint64 pid = copy.processId();
        ASSERT_TRUE(testsupport::Ended(copy, 60000));
        // The copy's own checker writes where this program's test main told
        // every child to.
        const std::string output =
            copy.readAll().toStdString() + testsupport::ClaimCheckerReport(pid).toStdString();
        EXPECT_EQ(copy.exitStatus(), QProcess::NormalExit) << output;
        EXPECT_NE(copy.exitCode(), 0) << output;
        if (c.failsTheCase) {
            EXPECT_NE(output.find(std::string("[  FAILED  ] ") + c.test), std::string::npos) << output;
        }
        EXPECT_NE(output.find(c.report), std::string::npos) << output;
        // Nothing left over for this test: the copy's folder was its own.
        EXPECT_TRUE(testsupport::PendingCheckerReports().isEmpty());
    }
}

// A program that starts the browser engine, loads a page (through a call
// the engine makes into its code) and ends cleanly leaves no report: the
// blocks the engine itself keeps at its end are not a leak of ours.
TEST(CheckerReports, AnEngineThatEndsCleanlyLeavesNoReport)
{
    QProcess page;
    page.start(EnginePage(), EnginePageArguments());
    ASSERT_TRUE(page.waitForStarted(testsupport::Patience(10000))) << page.errorString().toStdString();
    const qint64 pid = page.processId();
    ASSERT_TRUE(testsupport::Ended(page, 90000));
    const QString output = QString::fromLocal8Bit(page.readAllStandardOutput()).trimmed();
    const std::string errors = page.readAllStandardError().toStdString();
    EXPECT_EQ(page.exitStatus(), QProcess::NormalExit) << errors;
    EXPECT_EQ(page.exitCode(), 0) << output.toStdString() << errors;
    // The page and its picture went through the interceptor.
    const QRegularExpressionMatch loaded =
        QRegularExpression(QStringLiteral("^loaded (\\d+) ok$")).match(output);
    ASSERT_TRUE(loaded.hasMatch()) << output.toStdString();
    EXPECT_GE(loaded.captured(1).toInt(), 2) << output.toStdString();
    EXPECT_TRUE(testsupport::CheckerReportOf(pid).isEmpty())
        << testsupport::CheckerReportOf(pid).toStdString();
}

// What a program leaves where the checkers write is there for the test to
// claim (a fault planted on purpose), and then counted.
TEST(CheckerReports, AClaimedReportIsCounted)
{
    QProcess reporter;
    reporter.start(FakeReporter(), QStringList());
    ASSERT_TRUE(testsupport::Ended(reporter, 10000));
    ASSERT_EQ(reporter.exitCode(), 0) << reporter.readAllStandardError().toStdString();
    const qint64 pid = reporter.readAllStandardOutput().trimmed().toLongLong();
    EXPECT_TRUE(testsupport::PendingCheckerReports().contains(QStringLiteral("checker-report.%1").arg(pid)));
    EXPECT_TRUE(testsupport::ClaimCheckerReport(pid).contains(QStringLiteral("planted checker report")));
    EXPECT_TRUE(testsupport::PendingCheckerReports().isEmpty());
}

// The thread checker's count of its matched suppressions at a program's
// end is shown, not taken for a report; a report beside it still is one.
TEST(CheckerReports, AMatchedSuppressionsCountIsNoReport)
{
    const QByteArray summary = "ThreadSanitizer: Matched 2 suppressions (pid=41):\n"
                               "3 race:QWeakPointer<QObject>::~QWeakPointer\n"
                               "1 called_from_lib:libdbus-1.so.3\n";
    struct Case
    {
        qint64 pid;
        QByteArray text;
        bool report;
    };
    const Case cases[] = {
        {999999001, summary, false},
        {999999002, "WARNING: ThreadSanitizer: data race (pid=42)\n  #0 Mine\n" + summary, true},
        {999999003, summary + "SUMMARY: ThreadSanitizer: data race x.cpp:1 in Mine\n", true},
    };
    for (const Case& c : cases) {
        QFile file(
            QStringLiteral("%1/checker-report.%2").arg(testsupport::CheckerReportsFolder()).arg(c.pid));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.text);
        file.close();
        const QString pending = testsupport::PendingCheckerReports();
        EXPECT_EQ(pending.contains(QStringLiteral("checker-report.%1").arg(c.pid)), c.report) << c.pid;
        EXPECT_FALSE(pending.contains(QStringLiteral("Matched"))) << pending.toStdString();
        // One program's report, looked at or claimed, reads the same way.
        const QString one = testsupport::CheckerReportOf(c.pid);
        EXPECT_EQ(!one.trimmed().isEmpty(), c.report) << c.pid << one.toStdString();
        EXPECT_FALSE(one.contains(QStringLiteral("Matched"))) << one.toStdString();
        const QString claimed = testsupport::ClaimCheckerReport(c.pid);
        EXPECT_EQ(claimed, one);
        EXPECT_TRUE(testsupport::PendingCheckerReports().isEmpty());
    }
}

} // namespace
