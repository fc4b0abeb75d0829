#pragma once

// The network test: a test server allocated from the bandwidth test
// service, the upload and the download test with bandmeter against it, then
// the UDP latency test against its echo endpoint. The held server is given
// back when a test ends, is stopped, and before a new allocation.
//
// Threads: the GUI thread.

#include "perf_tests/network/ApiClient.h"
#include "perf_tests/network/IperfClient.h"

#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QString>

class NetworkTester;

class TestCoordinator : public QObject
{
    Q_OBJECT
public:
    struct TestConfig
    {
        QString latencyHost;
        quint16 latencyPort = 0;
        QString serviceRoot;
        int duration = 10;
        QString bandwidth = QStringLiteral("5M");
        QString length;
        bool udp = false;
        bool verbose = false;
    };
    struct TestResults
    {
        double latency = 0;
        double packetLoss = 0;
        double uploadSpeed = 0;
        double downloadSpeed = 0;
        bool success = false;
        QDateTime startTime;
        QString server;
        int duration = 0;
        QString error;
    };
    enum Phase
    {
        Idle = 0,
        Allocating = 1,
        Upload = 2,
        Download = 3,
        Latency = 4,
    };

    explicit TestCoordinator(QObject* parent = nullptr);
    ~TestCoordinator() override;

    void startTest(const TestConfig& config);
    void stopTest();
    void releaseServer();
    bool isRunning() const { return m_phase != Idle; }
    int heldServerId() const { return m_serverId; }
    // The latency phase's datagrams (100, 100 ms apart, 500 ms to answer
    // unless set; tests shorten them).
    void setLatencyTiming(int packets, int intervalMs, int replyTimeoutMs);

    ApiClient* apiClient() const { return m_api; }
    IperfClient* iperfClient() const { return m_iperf; }
    NetworkTester* networkTester() const { return m_tester; }

signals:
    void testFinished(TestCoordinator::TestResults results);
    void errorOccurred(const QString& error);
    void progressChanged(int phase, int totalPhases, const QString& phaseDescription);
    void ReportSvcMsgSignal(QJsonObject obj, int action);
    void statusMessage(const QString& message);

private:
    void OnAllocated(const ApiClient::ServerInfo& info);
    void OnAllocationError(const QString& error);
    void OnBandwidth(const IperfClient::TestResult& result);
    void OnLatency(double latency, double loss);
    void OnLatencyError(const QString& error);
    void RunBandwidth(int reverse);
    void Fail(const QString& error);

    ApiClient* m_api = nullptr;
    IperfClient* m_iperf = nullptr;
    NetworkTester* m_tester = nullptr;
    TestConfig m_config;
    TestResults m_results;
    Phase m_phase = Idle;
    int m_serverId = -1;
    QString m_iperfHost;
    int m_iperfPort = 0;
    int m_latencyPackets = 100;
    int m_latencyIntervalMs = 100;
    int m_latencyTimeoutMs = 500;
};

Q_DECLARE_METATYPE(TestCoordinator::TestResults)
