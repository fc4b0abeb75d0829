// The network check page with scripted bandmeter programs against the
// back-end stand-in's bandwidth test service, short timings injected.
#include "DeviceCheckTestSupport.h"
#include "config/IniManager.h"
#include "data/DataProvider.h"
#include "device_check/DeviceCheckManager.h"
#include "device_check/NetPage.h"
#include "log/LogManager.h"
#include "tests/ClientTestSupport.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/Programs.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStackedWidget>
#include <gtest/gtest.h>

namespace {

// This limit sits between the two time-outs given to the page: above the 1500 ms that must run out
// during a wait, and far below the 300000 ms used where a failure must have another cause.
constexpr int kWaitMs = 20000;

// The name is resolved under the temporary home because the page refuses a program path that is
// not absolute. A failed write is only an EXPECT, so the path comes back even then and the test
// goes on to fail at its own checks.
QString Script(const QString& name, const QByteArray& body)
{
    const QString path = QDir(testsupport::TempHome()).filePath(name);
    QString why;
    EXPECT_TRUE(testsupport::WriteProgram(path, "#!/bin/sh\n" + body, &why)) << why.toStdString();
    return path;
}

// The log, the configuration value, the user source and the stored figures are process-wide, so
// SetUp puts each in a known state, and what would outlive the fixture's members is undone in
// TearDown.
class NetPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LogManager::InitInstance({LogManager::LOG_MAIN});
        // A fatal failure here skips the test body, but gtest still runs TearDown, which must
        // therefore cope with a half-finished SetUp.
        ASSERT_TRUE(backend.Start()) << backend.Error().toStdString();
        user = clienttest::TestUser{10001, QStringLiteral("teacher1"),
                                    backend.Token(QStringLiteral("teacher1")), 1};
        IniManager::SetCommonConfigIniValue("/PerfTest/ServiceRoot", backend.HttpUrl().section('/', 0, 2));
        dctest::UseUser(&user);
        // Figures left by an earlier test could otherwise satisfy the checks on the stored speeds.
        MergeDeviceSettingDataContent::GetInstance()->Reset();
    }
    void TearDown() override
    {
        IniManager::SetCommonConfigIniValue("/PerfTest/ServiceRoot", "");
        // The source was set from the address of the fixture's own user, which dies with the
        // fixture.
        DataProvider::GetInstance()->SetUserSource(nullptr);
        LogManager::UninitInstance();
    }
    testsupport::BackendProcess backend;
    clienttest::TestUser user{10001, QStringLiteral("teacher1"), QString(),
                              1}; // its token once the stand-in runs
};

TEST_F(NetPageTest, CompletesWithTheFiguresStoredAndTheReportsAsEvents)
{
    dctest::EventRecorder events;
    MergeDeviceSettingNetPage page;
    page.coordinator()->setLatencyTiming(5, 5, 200);
    // The script ignores its arguments and prints the same result for upload and download. Its
    // 3000000 bits per second are shown as 3.0 Mbit/s and stored as 3.0 * 1024 = 3072.
    page.coordinator()->iperfClient()->setProgram(
        Script("bandmeter-ok", "printf '{\"end\":{\"sum_sent\":{\"bits_per_second\":3000000}}}'\n"));
    QSignalSpy states(&page, &MergeDeviceSettingNetPage::stateChanged);
    page.startNetworkTest();
    // No wait comes before these two checks, so the state and the visible view must change inside
    // startNetworkTest itself.
    EXPECT_EQ(page.state(), MergeDeviceSettingNetPage::Testing);
    EXPECT_EQ(page.views()->currentIndex(), 1);
    ASSERT_TRUE(
        testsupport::WaitFor([&] { return page.state() == MergeDeviceSettingNetPage::Completed; }, kWaitMs))
        << backend.StdErr().toStdString();
    EXPECT_EQ(page.testingView()->percentLabel()->text(), "100%");
    EXPECT_EQ(page.testingView()->titleLabel()->text(), "Test Complete");
    // The figures under it, as measured (the scripted program sends 3 Mbit/s
    // both ways).
    EXPECT_TRUE(QRegularExpression(R"(^Upload 3\.0 Mbit/s, download 3\.0 Mbit/s, delay \d+ ms, loss \d+%$)")
                    .match(page.testingView()->textLabel()->text())
                    .hasMatch())
        << page.testingView()->textLabel()->text().toStdString();
    auto* data = MergeDeviceSettingDataContent::GetInstance();
    EXPECT_DOUBLE_EQ(data->m_uploadSpeed, 3.0 * 1024);
    EXPECT_DOUBLE_EQ(data->m_downloadSpeed, 3.0 * 1024);
    EXPECT_DOUBLE_EQ(data->m_packetLoss, 0.0);
    // Comparing the whole list checks the text and also that the event came exactly once.
    EXPECT_EQ(events.TextsOf(3), QStringList{R"({"online":true})"});
    EXPECT_EQ(events.CountOf(61), 2);
    // The classic check's measurement, not capped at the class's required
    // rate (5M), which only judges the result.
    EXPECT_TRUE(events.TextsOf(61).at(0).contains("-t 10 -u -b 50M -l 1350 -J"))
        << events.TextsOf(61).at(0).toStdString();
    EXPECT_EQ(events.CountOf(64), 2);
    EXPECT_EQ(events.CountOf(58), 0);
    // The same state again emits nothing.
    const int changes = states.size();
    page.setState(MergeDeviceSettingNetPage::Completed);
    EXPECT_EQ(states.size(), changes);
}

// The three parts share one page and one recorder, so their order matters: event 58 must still be
// at 0 after the time-out for the failing program to bring it to 1.
TEST_F(NetPageTest, ProgressStepsTimeOutAndFailures)
{
    dctest::EventRecorder events;
    MergeDeviceSettingNetPage page;
    // With exec the shell becomes the sleep, so ending the child leaves no orphan behind. Its 30
    // seconds outlast kWaitMs, so a child seen to end within a wait was ended by the page.
    page.coordinator()->iperfClient()->setProgram(Script("bandmeter-slow", "exec sleep 30\n"));
    // Nine steps of 10 ms reach 90 long before the 1500 ms time-out, so the bar has to hold at 90
    // until the page fails.
    page.setTimings(10, 1500);
    QStringList shown;
    // QProgressBar emits valueChanged only for a new value, so holding at 90 adds no further
    // entries.
    QObject::connect(page.testingView()->progressBar(), &QProgressBar::valueChanged,
                     [&](int value) { shown << QString::number(value); });
    page.startNetworkTest();
    // A re-test while the first one runs starts over; the page does not fail.
    page.startNetworkTest();
    EXPECT_EQ(events.CountOf(58), 0);
    EXPECT_EQ(page.state(), MergeDeviceSettingNetPage::Testing);
    ASSERT_TRUE(
        testsupport::WaitFor([&] { return page.state() == MergeDeviceSettingNetPage::Failed; }, kWaitMs));
    EXPECT_EQ(page.views()->currentIndex(), 2);
    EXPECT_EQ(page.progress(), 90) << shown.join(',').toStdString();
    // Only the end of the list is compared, since the starts may record values of their own before
    // the steps.
    EXPECT_TRUE(shown.join(',').endsWith("10,20,30,40,50,60,70,80,90")) << shown.join(',').toStdString();
    EXPECT_FALSE(page.coordinator()->isRunning()) << "the time-out stops the test";
    // The coordinator stops at once, but the process ends asynchronously and needs a wait.
    EXPECT_TRUE(
        testsupport::WaitFor([&] { return !page.coordinator()->iperfClient()->isRunning(); }, kWaitMs))
        << "our child is ended";
    // Counted only after the child is gone, so that a late report of its exit would show up here.
    EXPECT_EQ(events.CountOf(58), 0) << "the stopped test reports nothing";

    // A failing program: its error becomes event 58 and the page fails.
    page.coordinator()->iperfClient()->setProgram(Script("bandmeter-fail", "exit 3\n"));
    page.setTimings(10, 300000);
    page.startNetworkTest();
    // The time-out is now 300000 ms, so within this wait only the program's exit code can cause
    // the failure.
    ASSERT_TRUE(testsupport::WaitFor([&] { return events.CountOf(58) == 1; }, kWaitMs));
    EXPECT_EQ(events.TextsOf(58).at(0), "Upload test failed: network exited abnormally (code: 3)");
    EXPECT_EQ(page.state(), MergeDeviceSettingNetPage::Failed);
    // The runs ended by the stop and the time-out report their ends too.
    EXPECT_TRUE(events.TextsOf(63).last().contains("(code: 3)"))
        << events.TextsOf(63).join('|').toStdString();

    // Leaving the page mid-test keeps its state and stops the test.
    page.coordinator()->iperfClient()->setProgram(Script("bandmeter-slow2", "exec sleep 30\n"));
    page.startNetworkTest();
    // The stop has to meet a live child, not one that is still starting.
    ASSERT_TRUE(
        testsupport::WaitFor([&] { return page.coordinator()->iperfClient()->isRunning(); }, kWaitMs));
    page.stopDetection();
    // Unlike the time-out, which moves the page to Failed, stopDetection leaves the state as it
    // was.
    EXPECT_EQ(page.state(), MergeDeviceSettingNetPage::Testing);
    EXPECT_FALSE(page.coordinator()->isRunning());
}

// A bandwidth program that is missing or cannot run fails the step at once
// with its reason, reported as event 58; the page does not wait for its
// time-out.
TEST_F(NetPageTest, MissingBandwidthProgramFailsAtOnce)
{
    const QString notExecutable = QDir(testsupport::TempHome()).filePath("bandmeter-plain");
    {
        // QFile creates the file without execute permission, which is the point of this case. The
        // inner block closes it, and so flushes it, before a case uses it.
        QFile file(notExecutable);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\nexit 0\n");
    }
    struct Case
    {
        QString program;
        QString error;
    };
    // The directory is a case of its own because directories normally carry execute permission, so
    // a permission test alone would accept it. The bare "iperf3" must be refused even where the
    // search path has such a program.
    const Case cases[] = {
        {"/nonexistent/iperf3", "bandwidth program not found: /nonexistent/iperf3"},
        {notExecutable, "bandwidth program cannot be run: " + notExecutable},
        {testsupport::TempHome(), "bandwidth program cannot be run: " + testsupport::TempHome()},
        {"iperf3", "bandwidth program is not an absolute path: iperf3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program.toStdString());
        // A new recorder and page for each case keep the count of event 58 at exactly one per
        // case.
        dctest::EventRecorder events;
        MergeDeviceSettingNetPage page;
        page.setTimings(10, 300000);
        page.coordinator()->iperfClient()->setProgram(c.program);
        page.startNetworkTest();
        ASSERT_TRUE(
            testsupport::WaitFor([&] { return page.state() == MergeDeviceSettingNetPage::Failed; }, kWaitMs));
        EXPECT_EQ(page.views()->currentIndex(), 2);
        // This must be fatal, since reading the first text of an empty list would abort the
        // program.
        ASSERT_EQ(events.CountOf(58), 1);
        EXPECT_EQ(events.TextsOf(58).at(0), "Upload test failed: " + c.error);
        EXPECT_TRUE(events.TextsOf(63).join('|').contains(c.error))
            << events.TextsOf(63).join('|').toStdString();
        EXPECT_FALSE(page.coordinator()->isRunning());
    }
}

} // namespace
