// A client's end as the two-client harness takes it: when the client's end
// never finishes, the stop gives up on it after its limit and names where
// the client is held: the main thread's stack from the crash capture's
// report in its ordered end, every thread before it; when the client ends
// while a test waits on it, the wait ends at once and names that end.
#include "harness/TwoClients.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/CheckerReports.h"
#include "testsupport/Preload.h"
#include "testsupport/TestEnv.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace {

constexpr int kStepMs = 20000;

// The stand-in and a signed-in student client on its first page, as the
// two-client suites start one.
class StopRoad : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_data.isValid());
        ASSERT_TRUE(m_backend.Start()) << m_backend.Error().toStdString();
    }

    // A test library that holds or breaks the client where the test asks,
    // loaded beside what the run already preloads.
    void Preload(const char* library)
    {
        QString why;
        const QProcessEnvironment preload = testsupport::PreloadVariables(
            QProcessEnvironment::systemEnvironment(), QFile::decodeName(library), &why);
        ASSERT_FALSE(preload.isEmpty()) << why.toStdString();
        for (const QString& key : preload.keys()) {
            student.AddEnvironment(key, preload.value(key));
        }
    }

    bool StartOnly()
    {
        return student.Start(m_backend, m_data.path() + "/student", "student1",
                             m_backend.Password(QStringLiteral("student1")), {});
    }

    void StartStudent()
    {
        ASSERT_TRUE(StartOnly()) << student.Error().toStdString();
        ASSERT_TRUE(student.WaitShown(QStringLiteral("button_device_setting_"), kStepMs))
            << student.Logs().right(4000).toStdString();
    }

    QString DataPath() const { return m_data.path(); }

private:
    QTemporaryDir m_data;
    testsupport::BackendProcess m_backend;

protected:
    // Made after the stand-in and its folder, so it ends before them.
    roomharness::RoomClient student;
};

TEST_F(StopRoad, AClientHeldInItsEndIsNamedWithTheStackWhereItIsHeld)
{
#ifndef TAVLO_CRASH_AT_EXIT_LIB
    GTEST_SKIP() << "a checkers' build preloads nothing into the programs";
#else
    ASSERT_NO_FATAL_FAILURE(Preload(TAVLO_CRASH_AT_EXIT_LIB));
    student.AddEnvironment(QStringLiteral("TAVLO_TEST_HANG_AT_EXIT"), QStringLiteral("1"));
    StartStudent();
    if (HasFatalFailure()) {
        return;
    }

    EXPECT_EQ(student.Quit(5000), -1);
    const QString error = student.Error();
    EXPECT_TRUE(error.startsWith(QStringLiteral("QZClient did not end within"))) << error.toStdString();
    EXPECT_TRUE(error.contains(QRegularExpression(QStringLiteral(R"(\[crash\] signal 6 .* thread \d+ )"))))
        << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("/libtavlo_crash_at_exit.so+0x"))) << error.toStdString();
#endif
}

// The client bounds its own end: held there past its limit (the harness's,
// under the stop's), it ends by itself, with the stack where it is held in
// its log, and the stop's error has every thread as it was just before.
TEST_F(StopRoad, AClientHeldInItsEndEndsItselfAtItsLimitWithTheStackWhereItIsHeld)
{
#ifndef TAVLO_CRASH_AT_EXIT_LIB
    GTEST_SKIP() << "a checkers' build preloads nothing into the programs";
#else
    ASSERT_NO_FATAL_FAILURE(Preload(TAVLO_CRASH_AT_EXIT_LIB));
    student.AddEnvironment(QStringLiteral("TAVLO_TEST_HANG_AT_EXIT"), QStringLiteral("1"));
    StartStudent();
    if (HasFatalFailure()) {
        return;
    }

    const qint64 pid = student.Pid();
    EXPECT_EQ(student.Quit(30000), -1);
    const QString error = student.Error();
    EXPECT_TRUE(error.startsWith(QStringLiteral("QZClient ended by signal 6"))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("/libtavlo_crash_at_exit.so+0x"))) << error.toStdString();
    EXPECT_TRUE(student.Logs().contains(QStringLiteral("[end] the program's end is held past its limit")))
        << student.Logs().right(3000).toStdString();
    const int look =
        error.indexOf(QRegularExpression(QStringLiteral("\\nits threads \\d+ ms after its stop:\\n")));
    EXPECT_GT(look, 0) << error.toStdString();
    EXPECT_GT(error.indexOf(QStringLiteral("\n%1 \"QZClient\" ").arg(pid)), look) << error.toStdString();
#endif
}

// The window's thread held before the stop came (a reply of the display
// server that never comes, as seen under load): the stop signal itself
// starts the end's bound, and the client ends at it with that thread's
// stack.
TEST_F(StopRoad, AClientWhoseWindowThreadIsHeldEndsAtItsLimitWithThatThreadsStack)
{
#ifndef TAVLO_CRASH_AT_EXIT_LIB
    GTEST_SKIP() << "a checkers' build preloads nothing into the programs";
#else
    ASSERT_NO_FATAL_FAILURE(Preload(TAVLO_CRASH_AT_EXIT_LIB));
    const QString hold = DataPath() + QStringLiteral("/hold");
    student.AddEnvironment(QStringLiteral("TAVLO_TEST_HOLD_WINDOW_THREAD"), hold);
    student.AddTestModeValue(QStringLiteral("EndLimitMs"), QString::number(testsupport::Patience(3000)));
    StartStudent();
    if (HasFatalFailure()) {
        return;
    }
    QFile(hold).open(QIODevice::WriteOnly);
    ASSERT_TRUE(testsupport::WaitFor([&] { return QFile::exists(hold + QStringLiteral(".held")); }, kStepMs));

    EXPECT_EQ(student.Quit(30000), -1);
    const QString error = student.Error();
    EXPECT_TRUE(error.startsWith(QStringLiteral("QZClient ended by signal 6"))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("/libtavlo_crash_at_exit.so+0x"))) << error.toStdString();
    EXPECT_TRUE(student.Logs().contains(QStringLiteral("[end] the program's end is held past its limit")))
        << student.Logs().right(3000).toStdString();
#endif
}

// Held before its ordered end began (here: stopped, as a debugger or the
// machine's owner may): the stop's error names the threads and where each
// waits.
TEST_F(StopRoad, AClientHeldBeforeItsEndBeganIsNamedWithItsThreads)
{
    StartStudent();
    if (HasFatalFailure()) {
        return;
    }

    ASSERT_EQ(::kill(pid_t(student.Pid()), SIGSTOP), 0);
    const qint64 pid = student.Pid();
    EXPECT_EQ(student.Quit(3000), -1);
    const QString error = student.Error();
    EXPECT_TRUE(error.contains(QStringLiteral("its ordered end never began"))) << error.toStdString();
    EXPECT_TRUE(error.contains(QRegularExpression(QStringLiteral("\\n%1 \"QZClient\" T in ").arg(pid))))
        << error.toStdString();
}

// A client that ends under a test's wait (a checker's report ends it, a
// crash, a kill): every wait on it ends at once, false, naming the end,
// rather than at its limit minutes later with nothing said.
TEST_F(StopRoad, AClientThatEndsWhileATestWaitsOnItEndsTheWaitNamingItsEnd)
{
    StartStudent();
    if (HasFatalFailure()) {
        return;
    }
    ASSERT_EQ(::kill(pid_t(student.Pid()), SIGKILL), 0);

    // Each wait's own limit is far longer than the time it may take.
    constexpr int kLongMs = 2 * kStepMs;
    struct Case
    {
        const char* what;
        std::function<bool()> wait;
    };
    const std::vector<Case> cases{
        {"a window to show", [&] { return student.WaitShown(QStringLiteral("no_such_window"), kLongMs); }},
        {"a window to go",
         [&] { return student.WaitGone(QStringLiteral("button_device_setting_"), kLongMs); }},
        {"a condition", [&] { return student.WaitFor([] { return false; }, kLongMs); }},
    };
    for (const Case& c : cases) {
        QElapsedTimer clock;
        clock.start();
        EXPECT_FALSE(c.wait()) << c.what;
        EXPECT_LT(clock.elapsed(), testsupport::Patience(kStepMs) / 2) << c.what;
        EXPECT_EQ(student.Error().toStdString(), "QZClient ended by signal 9") << c.what;
    }
    EXPECT_TRUE(student.Ended());
}

// A client the thread checker reports a race of ends by it, and the wait on
// it ends at once with the report's text beside the exit it caused, in the
// error and at the end of the client's logs (the text a failed step shows),
// not only in the test's own output among the other clients'.
TEST_F(StopRoad, AClientEndedByACheckersReportIsNamedWithTheReport)
{
#ifndef TAVLO_CHECKER_RACE_LIB
    GTEST_SKIP() << "a race is reported by the thread checker's build only";
#else
    ASSERT_NO_FATAL_FAILURE(Preload(TAVLO_CHECKER_RACE_LIB));
    student.AddEnvironment(QStringLiteral("TAVLO_TEST_CHECKER_RACE"), QStringLiteral("2000"));
    ASSERT_TRUE(StartOnly()) << student.Error().toStdString();

    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(student.WaitShown(QStringLiteral("no_such_window"), 2 * kStepMs));
    EXPECT_LT(clock.elapsed(), testsupport::Patience(kStepMs)) << student.Error().toStdString();
    const QString error = student.Error();
    EXPECT_TRUE(error.startsWith(QStringLiteral("QZClient ended with exit code 66"))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("WARNING: ThreadSanitizer: data race"))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("CheckerRace.cpp"))) << error.toStdString();
    EXPECT_TRUE(student.Logs().right(6000).contains(QStringLiteral("SUMMARY: ThreadSanitizer: data race")))
        << student.Logs().right(6000).toStdString();
    // Planted: the run counts it as this test's own.
    EXPECT_FALSE(testsupport::ClaimCheckerReport(student.Pid()).isEmpty());
#endif
}

// A program the client starts (its children get the client's own
// environment, which is the one the harness starts it with, as RunHelper
// does) writes its checker's report where the test main collects them, so
// the report fails the test (testsupport's CheckerReports tests) and shows
// at the end of the client's logs.
TEST_F(StopRoad, AReportOfAClientsChildIsCollectedForTheTest)
{
    ASSERT_TRUE(StartOnly()) << student.Error().toStdString();
    const QString logPath =
        QStringLiteral("log_path=%1/checker-report").arg(testsupport::CheckerReportsFolder());
    for (const QString& checker : {QStringLiteral("ASAN_OPTIONS"), QStringLiteral("TSAN_OPTIONS")}) {
        EXPECT_TRUE(student.Environment().value(checker).endsWith(logPath))
            << checker.toStdString() << "=" << student.Environment().value(checker).toStdString();
    }
    QByteArray out;
    ASSERT_TRUE(student.RunHelper(QStringLiteral("tavlo-fake-checker-report"), {}, &out))
        << student.Error().toStdString();
    const qint64 pid = out.trimmed().toLongLong();
    const QString name = QStringLiteral("checker-report.%1").arg(pid);
    EXPECT_TRUE(testsupport::PendingCheckerReports().contains(name));
    EXPECT_TRUE(student.Logs().contains(QStringLiteral("planted checker report of a started program")));
    // Planted: counted as this test's own.
    EXPECT_FALSE(testsupport::ClaimCheckerReport(pid).isEmpty());
    EXPECT_FALSE(testsupport::PendingCheckerReports().contains(name));
}

} // namespace