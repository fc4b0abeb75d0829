// QZNetToolDetect: the classic device setting dialog's network tool. It
// takes a test server from the bandwidth test service, measures the
// download band width with bandmeter (iperf3 -R, UDP at a set rate), then round trip and loss
// with the UDP echo, gives the server back and answers once on the
// dialog's local socket, then exits.
//
//   QZNetToolDetect --reply SOCKET --service https://host:port
//
// Threads: the main thread's event loop only.

#include "config/IniManager.h"
#include "log/LogManager.h"
#include "perf_tests/nettool/NetToolAnswer.h"
#include "perf_tests/network/ApiClient.h"
#include "perf_tests/network/IperfClient.h"
#include "perf_tests/network/NetworkTester.h"
#include "redact/LogLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QLocalSocket>
#include <QTimer>
#include <cmath>
#include <cstdio>

namespace {

void Log(const QString& text)
{
    QZ_LOG_FN(QStringLiteral("NetToolDetect"), LogLevel::Info, text);
}

// A value that is not a number, or is zero or negative, gives the fallback, so with a positive
// fallback callers can count on a positive result.
int Setting(const char* key, int fallback)
{
    QString value;
    IniManager::GetCommonConfigIniValue(QLatin1String(key), QString::number(fallback), value);
    bool ok = false;
    const int n = value.toInt(&ok);
    return ok && n > 0 ? n : fallback;
}

// Runs one measurement as a chain of signals: Start, OnAllocated, OnBandwidth, OnLatency, Answer.
// Fail can cut in at any step and also ends in Answer. m_done is the guard that keeps a late
// signal or the deadline from answering a second time.
class Detector : public QObject
{
public:
    Detector(QString reply, QString service) : m_reply(std::move(reply)), m_service(std::move(service))
    {
        connect(&m_api, &ApiClient::serverAllocated, this, &Detector::OnAllocated);
        connect(&m_api, &ApiClient::errorOccurred, this, [this](const QString& error) {
            // Only an error before a server is held ends the run; later ones, such as a failed
            // release, must not spoil a measurement.
            if (m_serverId < 0) {
                Fail(QStringLiteral("no test server: ") + error);
            }
        });
        connect(&m_iperf, &IperfClient::resultReady, this, &Detector::OnBandwidth);
        connect(&m_tester, &NetworkTester::testFinished, this, &Detector::OnLatency);
        // A failed latency test does not fail the run, since the band width is already known: it
        // is answered with wParam 0, round trip 0 and 100 percent loss.
        connect(&m_tester, &NetworkTester::errorOccurred, this, [this](const QString& error) {
            Log(QStringLiteral("latency test failed: ") + error.left(256));
            OnLatency(0, 100);
        });
        // The dialog's count is 30 s: never keep a server longer than that.
        m_deadline.setSingleShot(true);
        m_deadline.setInterval(Setting("/PerfTest/NetToolDeadlineSeconds", 28) * 1000);
        connect(&m_deadline, &QTimer::timeout, this, [this] { Fail(QStringLiteral("out of time")); });
    }

    void Start()
    {
        // The clock covers the whole run, allocation included, and is stopped only in Answer.
        m_deadline.start();
        if (!m_service.startsWith(QLatin1String("https://")) &&
            !m_service.startsWith(QLatin1String("http://"))) {
            // Still answered, so the dialog shows its failure at once.
            Fail(QStringLiteral("refused: the service is not an http(s) address"));
            return;
        }
        Log(QStringLiteral("allocating a test server"));
        m_api.allocateIperfServer(m_service);
    }

private:
    void OnAllocated(const ApiClient::ServerInfo& info)
    {
        // The deadline may pass while the allocation is still pending. Answer then had no id to
        // release, so a server that arrives late is given back here.
        if (m_done) {
            m_api.releaseIperfServer(m_service, info.iperf3_id);
            return;
        }
        if (!info.success) {
            Fail(QStringLiteral("allocation refused: ") + info.message.left(256));
            return;
        }
        // Set before the test starts, so that whatever fails from now on finds a server to
        // release. The latency address is kept for OnBandwidth, which runs after the info is gone.
        m_serverId = info.iperf3_id;
        m_latencyHost = info.latency_ip;
        m_latencyPort = static_cast<quint16>(info.latency_port);
        IperfClient::TestConfig config = IperfClient::Measurement();
        config.server = info.iperf3_ip;
        config.port = info.iperf3_port;
        // In reverse mode the iperf3 server sends and this side receives, which makes it a
        // download test.
        config.reverse = 1;
        Log(QStringLiteral("download test against %1:%2").arg(config.server).arg(config.port));
        m_iperf.startTest(config);
    }

    void OnBandwidth(const IperfClient::TestResult& result)
    {
        if (m_done) {
            return;
        }
        // Written as a negated comparison so that a NaN band width is refused too; "<= 0" would
        // let it through.
        if (!result.success || !(result.bandwidthMbps > 0)) {
            Fail(QStringLiteral("download test failed: ") + result.errorMessage.left(256));
            return;
        }
        // Mbit/s to whole kbit/s: 93.4567 becomes 93457.
        m_record.kbps = static_cast<quint32>(std::lround(qMin(result.bandwidthMbps * 1000.0, 4.0e9)));
        LatencyTestConfig config;
        config.host = m_latencyHost;
        config.port = m_latencyPort;
        config.packetCount = Setting("/PerfTest/NetToolPackets", 20);
        config.intervalMs = 100;
        config.replyTimeoutMs = 500;
        m_tester.startTest(config);
    }

    // The echo yields one round trip and one loss for both directions, so upload and download get
    // the same figures. Values are bounded before the cast to unsigned: a latency of -1 becomes 0,
    // a loss of 120 becomes 100, and 12.6 rounds to 13.
    void OnLatency(double latency, double loss)
    {
        if (m_done) {
            return;
        }
        const quint32 rtt = static_cast<quint32>(std::lround(qBound(0.0, latency, 1.0e6)));
        const quint32 lost = static_cast<quint32>(std::lround(qBound(0.0, loss, 100.0)));
        m_record.uploadLoss = lost;
        m_record.downloadLoss = lost;
        m_record.uploadRtt = rtt;
        m_record.downloadRtt = rtt;
        Answer(0);
    }

    // Only the first failure counts. Both tests are told to stop, whichever is running, before
    // Answer gives the server back.
    void Fail(const QString& why)
    {
        if (m_done) {
            return;
        }
        Log(why);
        m_iperf.stopTest();
        m_tester.stopTest();
        Answer(1);
    }

    void Answer(quint32 wParam)
    {
        // Set first, so that callbacks arriving from here on turn back at their m_done check.
        m_done = true;
        m_deadline.stop();
        if (m_serverId >= 0) {
            // The release is asynchronous: its reply is handled only once control is back in the
            // event loop, after the blocking socket calls below. Resetting the id marks the server
            // as no longer held.
            m_api.releaseIperfServer(m_service, m_serverId);
            m_serverId = -1;
        }
        QLocalSocket socket;
        socket.connectToServer(m_reply);
        if (socket.waitForConnected(3000)) {
            // The record goes out as far as it was filled. If time runs out during the latency
            // test, wParam is 1 but the measured band width is still in it, with loss and round
            // trip 0.
            socket.write(nettool::EncodeFrame(wParam, nettool::EncodeRecord(m_record)));
            socket.waitForBytesWritten(3000);
            socket.disconnectFromServer();
            Log(QStringLiteral("answered %1, %2 kbit/s").arg(wParam).arg(m_record.kbps));
        } else {
            Log(QStringLiteral("no dialog to answer: ") + socket.errorString());
        }
        // The release goes out before the end.
        connect(&m_api, &ApiClient::serverReleased, qApp, &QCoreApplication::quit);
        // Ends the program when no release was requested or its reply takes too long. quit() exits
        // with code 0 after a failure as well; the dialog learns of it through wParam.
        QTimer::singleShot(2000, qApp, &QCoreApplication::quit);
    }

    QString m_reply;
    QString m_service;
    ApiClient m_api;
    IperfClient m_iperf;
    NetworkTester m_tester;
    QTimer m_deadline;
    // -1 means no server is held; 0 counts as a real id.
    int m_serverId = -1;
    QString m_latencyHost;
    quint16 m_latencyPort = 0;
    nettool::Record m_record;
    bool m_done = false;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption reply(QStringLiteral("reply"), QStringLiteral("the dialog's socket"),
                                   QStringLiteral("name"));
    const QCommandLineOption service(QStringLiteral("service"), QStringLiteral("the bandwidth test service"),
                                     QStringLiteral("url"));
    parser.addOption(reply);
    parser.addOption(service);
    // parse() reports errors without ending the program, so the usage line and exit code 2 are
    // chosen here. A missing service is let through: Start refuses the empty address and still
    // answers the dialog.
    if (!parser.parse(app.arguments()) || !parser.isSet(reply) || parser.value(reply).isEmpty()) {
        logline::Print(logline::Stream::Err, "QZNetToolDetect: usage: --reply SOCKET --service URL\n");
        return 2;
    }
    // Declared after app, so its sockets and timers are destroyed while the application object
    // still exists.
    Detector detector(parser.value(reply), parser.value(service));
    // Queued so that the run begins inside the event loop its signals and timers depend on.
    QTimer::singleShot(0, &detector, [&detector] { detector.Start(); });
    return app.exec();
}
