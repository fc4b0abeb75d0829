// Push-to-Notify: a toast notice pushed at the back-end stand-in until the
// notification server (the bench's own, on a private session bus) receives
// Notify from the notice program the relay service runs, beside the same
// push reaching a bare program that holds the signalling façade
// (notices-bare-receiver), in one run and interleaved. Prints the p50 and
// p95 of both, the p50 ratio (target at most 3) and, as a counter, the cold
// start: the first toast, with no notice program running yet.
//
// Run under a virtual X server, pinned: xvfb-run -a taskset -c 13,14
// build/bin/notices_push_bench. TAVLO_BENCH_ROUNDS sets the rounds (30).
#include "NotificationServer.h"
#include "ServiceProcess.h"
#include "common/AppPaths.h"
#include "config/IniManager.h"
#include "standin/SettingsWriter.h"
#include "svc/RelayUser.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/SocketPath.h"
#include "testsupport/TestCa.h"
#include "testsupport/TestEnv.h"
#include "testsupport/Turns.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr quint64 kPanelUser = 20001;
constexpr quint64 kBareUser = 20002;
constexpr int kWaitMs = 60000;
const char* const kPath = "/org/freedesktop/Notifications";
const char* const kInterface = "org.freedesktop.Notifications";

// Sleeps in the event loop until the condition holds or the time is up (a
// time-limited processEvents would poll and take a core from the programs
// measured).
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = kWaitMs)
{
    QDeadlineTimer deadline(timeoutMs);
    QTimer wake;
    wake.start(20);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void Pause(int ms)
{
    QElapsedTimer timer;
    timer.start();
    WaitUntil([&] { return timer.elapsed() >= ms; }, ms + 1000);
}

double Percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const size_t at =
        std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size())));
    return values[at];
}

class Bench
{
public:
    bool SetUp()
    {
        m_daemon.start("/usr/bin/dbus-daemon",
                       {"--session", "--nofork", "--print-address=1",
                        "--address=" + testsupport::BusAddress(testsupport::SocketPath(
                                           testsupport::TempHome(), QStringLiteral("bus")))});
        if (!m_daemon.waitForStarted(5000) || !WaitUntil([&] { return m_daemon.canReadLine(); }, 5000)) {
            return Fail("no session bus");
        }
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        m_bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(m_address, "notifications"));
        if (!m_bus->registerObject(kPath, &m_server,
                                   QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties) ||
            !m_bus->registerService(kInterface)) {
            return Fail("no notification server");
        }
        if (!testsupport::MakeTestCertificates(testsupport::TempHome() + "/tls", "IP:127.0.0.1", &m_certs)) {
            return Fail("no certificates");
        }
        testsupport::BackendProcess::Options options;
        options.tlsCert = m_certs.serverCert;
        options.tlsKey = m_certs.serverKey;
        options.keysFile = testsupport::SourceDir() + "/signalling/keys/default_keys.txt";
        if (!m_backend.Start(options)) {
            return Fail("stand-in: " + m_backend.Error());
        }
        standin::Settings settings;
        settings.ports.signalling = m_backend.SignallingPort();
        settings.ports.http = m_backend.HttpPort();
        settings.dataDir = m_backend.DataDir();
        settings.assistantPanel = testsupport::BinDir() + "/AssistPanel";
        settings.caFile = m_certs.caCert;
        QString error;
        if (!standin::Write(settings, &error)) {
            return Fail(error);
        }
        if (!RelayUser::WriteToken(QString::fromUtf8(m_backend.MemberToken(kPanelUser)))) {
            return Fail("the panel user's sign-in token could not be kept");
        }
        IniManager::SetConfigIniValue("/UserInfo/uid", QString::number(kPanelUser));
        IniManager::SetConfigIniValue("/UserInfo/role", "0");
        if (!m_service.Start({"DISPLAY=" + qEnvironmentVariable("DISPLAY"), "QT_QPA_PLATFORM=xcb",
                              "DBUS_SESSION_BUS_ADDRESS=" + m_address}) ||
            !m_service.WaitLog("Logging in to SVC for configured user 20001", kWaitMs)) {
            return Fail("the relay service did not start");
        }
        m_bare.setProgram(testsupport::BinDir() + "/notices-bare-receiver");
        m_bare.setArguments({"--uid", QString::number(kBareUser)});
        m_backend.GiveProbeToken(m_bare, kBareUser);
        QObject::connect(&m_bare, &QProcess::readyReadStandardOutput, [this] {
            while (m_bare.canReadLine()) {
                m_bareLines += m_bare.readLine().startsWith("push ") ? 1 : 0;
            }
        });
        m_bare.start();
        if (!m_bare.waitForStarted(5000)) {
            return Fail("no bare receiver");
        }
        const bool both = WaitUntil([&] {
            QByteArray body;
            Http("GET", "/_backend/signalling/sessions", {}, &body);
            return body.contains(QByteArray::number(kPanelUser)) &&
                   body.contains(QByteArray::number(kBareUser));
        });
        return both || Fail("the sessions did not sign in");
    }
    void TearDown()
    {
        m_bare.terminate();
        m_bare.waitForFinished(5000);
        m_service.Stop();
        QDBusConnection::disconnectFromBus("notifications");
        m_daemon.terminate();
        m_daemon.waitForFinished(5000);
    }

    // Milliseconds from the push to the notification server's Notify; -1
    // when none came. The toast is dismissed afterwards, freeing the slot.
    double ToastToNotify(int round)
    {
        const int before = m_server.Snapshot().size();
        QElapsedTimer timer;
        timer.start();
        Push(kPanelUser, Toast(round));
        if (!WaitUntil([&] { return m_server.Snapshot().size() > before; })) {
            return -1;
        }
        const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        QDBusMessage closed = QDBusMessage::createSignal(kPath, kInterface, "NotificationClosed");
        closed.setArguments({m_server.Snapshot().value(before).id, 2u});
        m_bus->send(closed);
        return ms;
    }
    // Milliseconds from the same push to the bare program's line.
    double ToastToBare(int round)
    {
        const int before = m_bareLines;
        QElapsedTimer timer;
        timer.start();
        Push(kBareUser, Toast(round));
        if (!WaitUntil([&] { return m_bareLines > before; })) {
            return -1;
        }
        return static_cast<double>(timer.nsecsElapsed()) / 1e6;
    }
    // A web notice that stays on screen keeps the notice program running.
    bool OpenWebNotice()
    {
        const QByteArray html = "<html><body><h1>Bench</h1></body></html>";
        Push(kPanelUser,
             QJsonObject{
                 {"type", 20},
                 {"id", "bench-web"},
                 {"business_scene", "bench"},
                 {"message_type", 2},
                 {"title", "Bench"},
                 {"win",
                  QJsonObject{{"pos_type", 2},
                              {"content", QJsonObject{{"type", "html"},
                                                      {"content", QString::fromLatin1(html.toBase64())}}}}}});
        return WaitUntil([] { return PanelLog().contains("web window displayed, message_id=bench-web"); });
    }

private:
    bool Fail(const QString& why)
    {
        std::fprintf(stderr, "notices_push_bench: %s\n", qPrintable(why));
        return false;
    }
    static QJsonObject Toast(int round)
    {
        return {
            {"type", 20},
            {"id", QStringLiteral("bench-%1").arg(round)},
            {"business_scene", "bench"},
            {"message_type", 1},
            {"payload", QJsonObject{}},
            {"assistant_request_context", QJsonObject{{"relId", QString::number(kPanelUser)}, {"type", 0}}},
            {"win", QJsonObject{{"content", QJsonObject{{"detail", "Bench toast"}}}}}};
    }
    static QString PanelLog()
    {
        QString text;
        const QDir folder(AppPaths::UserDataDir() + "/temp_assistant");
        for (const QString& name : folder.entryList({"AssistPanel*.log"}, QDir::Files, QDir::Name)) {
            QFile file(folder.filePath(name));
            if (file.open(QIODevice::ReadOnly)) {
                text += QString::fromUtf8(file.readAll());
            }
        }
        return text;
    }
    // Sends the push without waiting for the stand-in's reply.
    void Push(quint64 uid, const QJsonObject& notice)
    {
        const QJsonArray items{QJsonObject{
            {"id", ++m_pushId},
            {"type", 4},
            {"content", QString::fromUtf8(QJsonDocument(notice).toJson(QJsonDocument::Compact))}}};
        const QByteArray body = "{\"uid\": " + QByteArray::number(uid) +
                                ", \"items\": " + QJsonDocument(items).toJson(QJsonDocument::Compact) + "}";
        QNetworkReply* reply = m_network.post(Request("/_backend/signalling/push"), body);
        QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    }
    QNetworkRequest Request(const QString& path) const
    {
        QNetworkRequest request(
            QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(m_backend.HttpPort()).arg(path)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        request.setRawHeader(testsupport::BackendProcess::AdminHeader(), m_backend.AdminSecret());
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.setCaCertificates(QSslCertificate::fromPath(m_certs.caCert));
        request.setSslConfiguration(ssl);
        return request;
    }
    int Http(const QByteArray& method, const QString& path, const QByteArray& body, QByteArray* out)
    {
        QNetworkReply* reply = m_network.sendCustomRequest(Request(path), method, body);
        WaitUntil([&] { return reply->isFinished(); }, 10000);
        *out = reply->readAll();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        delete reply;
        return status;
    }

    testsupport::TestCertFiles m_certs;
    QProcess m_daemon;
    QString m_address;
    std::unique_ptr<QDBusConnection> m_bus;
    NotificationServer m_server;
    testsupport::BackendProcess m_backend;
    ServiceProcess m_service;
    QProcess m_bare;
    int m_bareLines = 0;
    int m_pushId = 0;
    QNetworkAccessManager m_network;
};

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home(QDir::tempPath() + "/tavlo-bench-XXXXXX");
    if (!home.isValid()) {
        return 2;
    }
    testsupport::UsePrivateHome(home.path());
    QCoreApplication app(argc, argv);
    const int rounds = qEnvironmentVariableIntValue("TAVLO_BENCH_ROUNDS") > 0
                           ? qEnvironmentVariableIntValue("TAVLO_BENCH_ROUNDS")
                           : benchturns::Rounds(30);
    int code = 0;
    {
        Bench bench;
        if (!bench.SetUp()) {
            bench.TearDown();
            return 2;
        }
        const double cold = bench.ToastToNotify(0);
        if (cold < 0 || !bench.OpenWebNotice()) {
            std::fprintf(stderr, "notices_push_bench: the notice program did not show the toast\n");
            bench.TearDown();
            return 2;
        }
        std::vector<double> panel;
        std::vector<double> bare;
        for (int round = 1; round <= rounds; ++round) {
            // A moment between rounds: the dismissal reaches the notice
            // program before the next toast asks for the slot.
            Pause(200);
            const double p = bench.ToastToNotify(round);
            Pause(200);
            const double b = bench.ToastToBare(round);
            if (p < 0 || b < 0) {
                std::fprintf(stderr, "notices_push_bench: round %d lost its push\n", round);
                code = 2;
                break;
            }
            panel.push_back(p);
            bare.push_back(b);
        }
        bench.TearDown();
        if (code == 0 && !panel.empty()) {
            const double ratio = Percentile(panel, 0.5) / Percentile(bare, 0.5);
            std::printf("push to Notify with the notice program: p50 %.1f ms, p95 %.1f ms (%zu rounds)\n",
                        Percentile(panel, 0.5), Percentile(panel, 0.95), panel.size());
            std::printf("push to the bare façade program:        p50 %.1f ms, p95 %.1f ms\n",
                        Percentile(bare, 0.5), Percentile(bare, 0.95));
            std::printf("cold start (no notice program running) %.1f ms\n", cold);
            code = benchturns::Judge("push to Notify against the bare program, p50 ratio", ratio,
                                     benchturns::AtMost(3));
        }
    }
    return code;
}
