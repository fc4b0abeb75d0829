/*
 * Drives a whole network test as a chain of phases: allocate a server, measure upload, then
 * download, then latency. Each phase is started by the handler of the one before, and m_phase
 * decides whether an arriving signal still belongs to the test or is ignored. Results gather in
 * m_results and go out once, through OnLatency on success or Fail on error; a stop sends none.
 * m_serverId marks the held server, which is given back on each of these ways out.
 */
#include "perf_tests/network/TestCoordinator.h"

#include "log/LogManager.h"
#include "perf_tests/network/NetworkTester.h"

namespace {

// Matches the highest Phase value, so the phase itself can serve as the step number in
// progressChanged.
constexpr int kPhases = 4;

} // namespace

TestCoordinator::TestCoordinator(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<TestCoordinator::TestResults>("TestCoordinator::TestResults");
    m_tester = new NetworkTester(this);
    m_api = new ApiClient(this);
    m_iperf = new IperfClient(this);
    connect(m_api, &ApiClient::serverAllocated, this, &TestCoordinator::OnAllocated);
    connect(m_api, &ApiClient::errorOccurred, this, &TestCoordinator::OnAllocationError);
    // Only resultReady is used from the bandwidth client: its failures arrive there as results
    // without success, and listening to its errorOccurred as well would report them twice.
    connect(m_iperf, &IperfClient::resultReady, this, &TestCoordinator::OnBandwidth);
    connect(m_iperf, &IperfClient::ReportSvcMsgSignal, this, &TestCoordinator::ReportSvcMsgSignal);
    connect(m_tester, &NetworkTester::testFinished, this, &TestCoordinator::OnLatency);
    connect(m_tester, &NetworkTester::errorOccurred, this, &TestCoordinator::OnLatencyError);
    connect(m_tester, &NetworkTester::statusMessage, this, &TestCoordinator::statusMessage);
}

TestCoordinator::~TestCoordinator()
{
    // Done here while the child objects still exist; QObject deletes them only after this body.
    if (m_phase != Idle) {
        stopTest();
    }
}

void TestCoordinator::setLatencyTiming(int packets, int intervalMs, int replyTimeoutMs)
{
    // Read when the latency phase begins, so a change during the earlier phases still takes
    // effect.
    m_latencyPackets = packets;
    m_latencyIntervalMs = intervalMs;
    m_latencyTimeoutMs = replyTimeoutMs;
}

void TestCoordinator::startTest(const TestConfig& config)
{
    if (m_phase != Idle) {
        emit errorOccurred(QStringLiteral("Test is already running"));
        return;
    }
    // A server still held from an earlier test goes back first.
    releaseServer();
    // Replaced only after the release above, which needs the service root the old server came
    // from.
    m_config = config;
    m_results = TestResults();
    m_results.startTime = QDateTime::currentDateTime();
    m_results.duration = config.duration;
    emit statusMessage(QStringLiteral("Starting network test..."));
    m_phase = Allocating;
    emit progressChanged(Allocating, kPhases, QStringLiteral("Allocating a test server"));
    // The comparison is case-sensitive. A refusal emits errorOccurred and testFinished before
    // startTest returns, so callers must be connected beforehand.
    if (!config.serviceRoot.startsWith(QLatin1String("https://")) &&
        !config.serviceRoot.startsWith(QLatin1String("http://"))) {
        QZ_LOG_FN(QStringLiteral("TestCoordinator::startTest"), LogLevel::Plain,
                  QStringLiteral("refused: the service root is not an http(s) address"));
        Fail(QStringLiteral("Server allocation failed: %1").arg(QStringLiteral("invalid service address")));
        return;
    }
    m_api->allocateIperfServer(config.serviceRoot);
}

void TestCoordinator::OnAllocated(const ApiClient::ServerInfo& info)
{
    if (m_phase != Allocating) {
        // Allocated after a stop: given back at once.
        m_api->releaseIperfServer(m_config.serviceRoot, info.iperf3_id);
        return;
    }
    // From here on each way out must go through releaseServer, or the server would stay held.
    m_serverId = info.iperf3_id;
    m_iperfHost = info.iperf3_ip;
    m_iperfPort = info.iperf3_port;
    // The latency endpoint comes from the allocation and replaces whatever the caller put in the
    // config.
    m_config.latencyHost = info.latency_ip;
    m_config.latencyPort = static_cast<quint16>(info.latency_port);
    m_results.server = QStringLiteral("%1:%2").arg(info.iperf3_ip).arg(info.iperf3_port);
    RunBandwidth(0);
}

void TestCoordinator::OnAllocationError(const QString& error)
{
    if (m_phase == Allocating) {
        Fail(QStringLiteral("Server allocation failed: %1").arg(error));
    }
}

void TestCoordinator::RunBandwidth(int reverse)
{
    // Set before the run starts, because OnBandwidth uses the phase to tell an upload result from
    // a download one.
    m_phase = reverse == 0 ? Upload : Download;
    emit progressChanged(m_phase, kPhases,
                         reverse == 0 ? QStringLiteral("Upload test") : QStringLiteral("Download test"));
    // json keeps its default of true, which the parsing of the result depends on.
    IperfClient::TestConfig run;
    run.server = m_iperfHost;
    run.port = m_iperfPort;
    run.duration = m_config.duration;
    run.bandwidth = m_config.bandwidth;
    run.length = m_config.length;
    run.udp = m_config.udp;
    run.verbose = m_config.verbose;
    run.reverse = reverse;
    m_iperf->startTest(run);
}

void TestCoordinator::OnBandwidth(const IperfClient::TestResult& result)
{
    // A child killed by stopTest still delivers a failed result later; the phase is Idle by then
    // and it is dropped here.
    if (m_phase != Upload && m_phase != Download) {
        return;
    }
    const bool upload = m_phase == Upload;
    if (!result.success) {
        Fail(QStringLiteral("%1 test failed: %2").arg(upload ? "Upload" : "Download", result.errorMessage));
        return;
    }
    if (upload) {
        m_results.uploadSpeed = result.bandwidthMbps;
        // Starts the second run from inside the first one's resultReady signal, which onFinished
        // of the bandwidth client allows for.
        RunBandwidth(1);
        return;
    }
    m_results.downloadSpeed = result.bandwidthMbps;
    // Set before the tester starts, since a failed first send calls OnLatencyError before
    // startTest returns.
    m_phase = Latency;
    emit progressChanged(Latency, kPhases, QStringLiteral("Latency test"));
    LatencyTestConfig latency;
    latency.host = m_config.latencyHost;
    latency.port = m_config.latencyPort;
    latency.packetCount = m_latencyPackets;
    latency.intervalMs = m_latencyIntervalMs;
    latency.replyTimeoutMs = m_latencyTimeoutMs;
    m_tester->startTest(latency);
}

void TestCoordinator::OnLatency(double latency, double loss)
{
    if (m_phase != Latency) {
        return;
    }
    m_results.latency = latency;
    m_results.packetLoss = loss;
    // Loss alone does not fail the test: with no reply at all it still succeeds, with latency 0
    // and loss 100.
    m_results.success = true;
    // Idle and released before the signal, so a handler of testFinished can start the next test
    // directly.
    m_phase = Idle;
    releaseServer();
    emit testFinished(m_results);
}

void TestCoordinator::OnLatencyError(const QString& error)
{
    if (m_phase == Latency) {
        Fail(QStringLiteral("Latency test failed: %1").arg(error));
    }
}

void TestCoordinator::Fail(const QString& error)
{
    // Values measured so far stay in the results: a failed download still carries the upload
    // speed. The phase is reset first, so later signals of this test are ignored.
    m_phase = Idle;
    m_results.success = false;
    m_results.error = error;
    releaseServer();
    emit errorOccurred(error);
    emit testFinished(m_results);
}

void TestCoordinator::stopTest()
{
    if (m_phase == Idle) {
        return;
    }
    // Must come before the two stops, so that what they set off is not taken for a failure of the
    // test. A pending allocation is not cancelled; OnAllocated gives its server back when the
    // answer comes.
    m_phase = Idle;
    m_tester->stopTest();
    m_iperf->stopTest();
    releaseServer();
    emit statusMessage(QStringLiteral("Test stopped by user"));
}

void TestCoordinator::releaseServer()
{
    // Makes repeated calls harmless; an id of 0 counts as held, only a negative one as none.
    if (m_serverId < 0) {
        return;
    }
    m_api->releaseIperfServer(m_config.serviceRoot, m_serverId);
    // Forgotten as soon as the release is asked for, without waiting for its outcome, so the same
    // id is not released twice.
    m_serverId = -1;
}
