// The network test coordinator: every phase failing, a stop mid-phase, the
// held server given back, with scripted bandmeter programs against a local
// service; and one whole run against the back-end stand-in's real iperf3.
#include "DeviceCheckTestSupport.h"
#include "log/LogManager.h"
#include "perf_tests/network/TestCoordinator.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/Programs.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// Upper limit for the polled waits below; a wait ends as soon as its condition holds, so the value
// costs time only when a test is failing.
constexpr int kWaitMs = 20000;

// Puts a shell script into the test's temporary HOME. A failed write is recorded by EXPECT_TRUE
// and the path still goes back, so the test carries on and fails again at the start of the
// program.
QString Script(const QString& name, const QByteArray& body)
{
    const QString path = QDir(testsupport::TempHome()).filePath(name);
    QString why;
    EXPECT_TRUE(testsupport::WriteProgram(path, "#!/bin/sh\n" + body, &why)) << why.toStdString();
    return path;
}

// Prints a result for the upload and fails the download ("-R").
const QByteArray kUploadOnly = "case \"$*\" in *-R*) exit 1;; esac\n"
                               "printf '{\"end\":{\"sum_sent\":{\"bits_per_second\":3000000}}}'\n";
// Ignores its arguments, so the upload and the download run both read 3000000 bits per second and
// exit code 0; a row with this program can only fail outside those two phases.
const QByteArray kBoth = "printf '{\"end\":{\"sum_sent\":{\"bits_per_second\":3000000}}}'\n";

// The rows break the run one phase later each time, so the expected progress grows from {1} to {1,
// 2, 3, 4}: a failure has to end the run where it happens.
TEST(TestCoordinator, EachPhaseFailsToItsOwnErrorAndGivesTheServerBack)
{
    dctest::ReplyServer service;
    // The %1 is the latency address, which the last row fills with a name that does not resolve.
    // QByteArray::replace changes its object in place, so the rows work on copies of this
    // template.
    const QByteArray allocated =
        R"({"success":true,"iperf3_id":4,"iperf3_ip":"127.0.0.1","iperf3_port":5999,"latency_ip":"%1","latency_port":9})";
    struct Case
    {
        QByteArray allocation;
        QByteArray program;
        QString error;
        // A refused allocation leaves no server to give back, hence 0 in the first row; the later
        // rows hold server 4 and owe one release.
        int releases;
        QList<int> phases;
    };
    const QList<Case> cases = {
        {R"({"success":false,"message":"busy"})", kBoth, "Server allocation failed: busy", 0, {1}},
        {QByteArray(allocated).replace("%1", "127.0.0.1"),
         "exit 2\n",
         "Upload test failed: network exited abnormally (code: 2)",
         1,
         {1, 2}},
        {QByteArray(allocated).replace("%1", "127.0.0.1"),
         kUploadOnly,
         "Download test failed: network exited abnormally (code: 1)",
         1,
         {1, 2, 3}},
        {QByteArray(allocated).replace("%1", "no-such-address"),
         kBoth,
         "Latency test failed: Failed to send packet 0",
         1,
         {1, 2, 3, 4}},
    };
    // Numbers the scripts phase-0 to phase-3, so that no case runs the program of another.
    int n = 0;
    for (const Case& c : cases) {
        service.SetReply("/api/iperf3/allocate", c.allocation);
        // The service lives through all the cases and its counts keep growing, so a case compares
        // the difference from here and not the total.
        const int releasesBefore = service.Count("/api/iperf3/release");
        TestCoordinator coordinator;
        coordinator.iperfClient()->setProgram(Script(QString("phase-%1").arg(n++), c.program));
        // The spies are in place before startTest, because an error can be emitted inside that
        // call, as the refused service root at the end shows.
        QSignalSpy finished(&coordinator, &TestCoordinator::testFinished);
        QSignalSpy errors(&coordinator, &TestCoordinator::errorOccurred);
        QSignalSpy progress(&coordinator, &TestCoordinator::progressChanged);
        TestCoordinator::TestConfig config;
        config.serviceRoot = service.Base();
        config.duration = 1;
        coordinator.startTest(config);
        ASSERT_TRUE(testsupport::WaitFor([&] { return finished.size() == 1; }, kWaitMs))
            << c.error.toStdString();
        // testFinished also ends a failed run; the success flag in its results tells the two
        // apart.
        EXPECT_FALSE(finished.at(0).at(0).value<TestCoordinator::TestResults>().success);
        ASSERT_EQ(errors.size(), 1);
        EXPECT_EQ(errors.at(0).at(0).toString(), c.error);
        QList<int> phases;
        // A spy entry is the argument list of one emission: the phase first, then the number of
        // phases, which stays 4 even when the run stops early.
        for (const auto& p : progress) {
            phases << p.at(0).toInt();
            EXPECT_EQ(p.at(1).toInt(), 4);
        }
        EXPECT_EQ(phases, c.phases);
        // The release is a request of its own and may reach the service after testFinished, so its
        // count is waited for.
        ASSERT_TRUE(testsupport::WaitFor(
            [&] { return service.Count("/api/iperf3/release") - releasesBefore == c.releases; }, kWaitMs));
        EXPECT_FALSE(coordinator.isRunning());
        // -1 means that no server is held.
        EXPECT_EQ(coordinator.heldServerId(), -1);
    }
    // A service root that is not http(s) is refused before any request.
    TestCoordinator coordinator;
    QSignalSpy errors(&coordinator, &TestCoordinator::errorOccurred);
    TestCoordinator::TestConfig config;
    config.serviceRoot = "file:///etc";
    const int allocations = service.Count("/api/iperf3/allocate");
    coordinator.startTest(config);
    // No wait comes before this check: the refusal is emitted within startTest itself.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(service.Count("/api/iperf3/allocate"), allocations);
}

TEST(TestCoordinator, StopMidPhaseEndsOurChildAndReportsNothing)
{
    dctest::ReplyServer service;
    service.SetReply(
        "/api/iperf3/allocate",
        R"({"success":true,"iperf3_id":9,"iperf3_ip":"127.0.0.1","iperf3_port":5999,"latency_ip":"127.0.0.1","latency_port":9})");
    TestCoordinator coordinator;
    // The 30 s sleep outlasts the 20 s wait limit, so the child cannot pass the test by ending on
    // its own. With exec the sleep takes over the shell's pid, so ending that pid leaves no sleep
    // behind.
    coordinator.iperfClient()->setProgram(Script("slow-bandmeter", "exec sleep 30\n"));
    QSignalSpy finished(&coordinator, &TestCoordinator::testFinished);
    QSignalSpy errors(&coordinator, &TestCoordinator::errorOccurred);
    QSignalSpy status(&coordinator, &TestCoordinator::statusMessage);
    TestCoordinator::TestConfig config;
    config.serviceRoot = service.Base();
    coordinator.startTest(config);
    ASSERT_TRUE(testsupport::WaitFor([&] { return coordinator.iperfClient()->isRunning(); }, kWaitMs));
    // Read while the child runs, since the check after the stop needs the number of this very
    // process.
    const qint64 child = coordinator.iperfClient()->processId();
    // A second start during a run is answered with an error and leaves the first run going.
    coordinator.startTest(config);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors.at(0).at(0).toString(), "Test is already running");
    coordinator.stopTest();
    EXPECT_EQ(status.last().at(0).toString(), "Test stopped by user");
    ASSERT_TRUE(testsupport::WaitFor([&] { return !coordinator.iperfClient()->isRunning(); }, kWaitMs));
    // The entry in /proc stays while an ended child has not been reaped, so its absence shows both
    // the end and the reaping.
    EXPECT_FALSE(QFile::exists(QString("/proc/%1").arg(child))) << "our child ended by its pid";
    ASSERT_TRUE(testsupport::WaitFor([&] { return service.Count("/api/iperf3/release") == 1; }, kWaitMs));
    // The condition is never true, so this simply lets 200 ms pass for a late signal to show up;
    // its result does not matter.
    testsupport::WaitFor([] { return false; }, 200);
    EXPECT_EQ(finished.size(), 0);
    // Still the single error of the refused second start; the stop has added none.
    EXPECT_EQ(errors.size(), 1);
}

TEST(TestCoordinator, WholeRunAgainstTheStandIn)
{
    if (!QFile::exists("/usr/bin/iperf3")) {
        GTEST_SKIP() << "iperf3 is not installed";
    }
    LogManager::InitInstance({LogManager::LOG_MAIN});
    testsupport::BackendProcess backend;
    ASSERT_TRUE(backend.Start()) << backend.Error().toStdString();
    TestCoordinator coordinator;
    coordinator.setLatencyTiming(10, 5, 200);
    QSignalSpy finished(&coordinator, &TestCoordinator::testFinished);
    QSignalSpy reports(&coordinator, &TestCoordinator::ReportSvcMsgSignal);
    TestCoordinator::TestConfig config;
    config.serviceRoot = backend.HttpUrl().section('/', 0, 2);
    config.duration = 1;
    coordinator.startTest(config);
    ASSERT_TRUE(testsupport::WaitFor([&] { return finished.size() == 1; }, 30000))
        << backend.StdErr().toStdString();
    const auto results = finished.at(0).at(0).value<TestCoordinator::TestResults>();
    EXPECT_TRUE(results.success) << results.error.toStdString();
    // The real speed depends on the machine, so only a low floor is checked for both directions.
    EXPECT_GT(results.uploadSpeed, 1.0);
    EXPECT_GT(results.downloadSpeed, 1.0);
    EXPECT_DOUBLE_EQ(results.packetLoss, 0.0);
    EXPECT_TRUE(results.server.startsWith("127.0.0.1:"));
    int starts = 0;
    for (const auto& report : reports) {
        // Counts the reports whose second argument is 61; two are expected, one for each
        // direction.
        starts += report.at(1).toInt() == 61 ? 1 : 0;
    }
    EXPECT_EQ(starts, 2) << "an upload and a download run";
    EXPECT_TRUE(testsupport::WaitFor([&] { return backend.StdErr().contains("released"); }, kWaitMs));
    LogManager::UninitInstance();
}

} // namespace
