// The notice program as the relay service starts it, under a virtual X
// server with the real browser engine: a private session bus holds the
// test's own notification server, the service signs in to the back-end
// stand-in as student1 and starts AssistPanel for the pushed notices.
#include "NotificationServer.h"
#include "ServiceProcess.h"
#include "common/AppPaths.h"
#include "common/NoticeSalt.h"
#include "config/IniManager.h"
#include "standin/SettingsWriter.h"
#include "svc/RelayUser.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/SocketPath.h"
#include "testsupport/TestCa.h"
#include "testsupport/TestEnv.h"
#include "window/DesktopToasts.h"

#include <QCryptographicHash>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <gtest/gtest.h>

namespace {

constexpr quint64 kStudent = 20001;
// The limit for waits that depend on the service or the panel. A wait ends as soon as its
// condition holds, so the length costs time when something fails.
constexpr int kWaitMs = 60000;
const char* const kPath = "/org/freedesktop/Notifications";
// Serves twice: as the bus name the test claims and as the interface its signals are sent on. Both
// are fixed by the desktop notification specification.
const char* const kInterface = "org.freedesktop.Notifications";

// A pushed notice travels as JSON text inside a JSON field, so Push needs the inner object as a
// string.
QString Compact(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

class PanelProcessTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_daemon.setProgram("/usr/bin/dbus-daemon");
        // With --nofork the daemon stays the direct child of m_daemon, so terminate() in TearDown
        // reaches it. --print-address=1 writes the address to standard output, where it is read
        // below.
        m_daemon.setArguments(
            {"--session", "--nofork", "--print-address=1",
             "--address=" + testsupport::BusAddress(testsupport::SocketPath(
                                testsupport::TempHome(), QStringLiteral("session_bus_socket")))});
        m_daemon.start();
        ASSERT_TRUE(m_daemon.waitForStarted(testsupport::Patience(5000)));
        // readLine() does not wait for data, so a whole line must have arrived first; otherwise
        // the address would come back empty.
        ASSERT_TRUE(testsupport::WaitFor([&] { return m_daemon.canReadLine(); }, 5000));
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        // A connection with its own name, separate from the shared session bus connection of this
        // process. TearDown closes it by that name.
        m_bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(m_address, "notifications"));
        ASSERT_TRUE(m_bus->isConnected());
        // The object is exported before the bus name is claimed, so a program that sees the name
        // also finds the object behind it.
        ASSERT_TRUE(m_bus->registerObject(
            kPath, &m_server, QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties));
        ASSERT_TRUE(m_bus->registerService(kInterface));

        ASSERT_TRUE(
            testsupport::MakeTestCertificates(testsupport::TempHome() + "/tls", "IP:127.0.0.1", &m_certs));
        testsupport::BackendProcess::Options options;
        options.tlsCert = m_certs.serverCert;
        options.tlsKey = m_certs.serverKey;
        options.keysFile = testsupport::SourceDir() + "/signalling/keys/default_keys.txt";
        ASSERT_TRUE(m_backend.Start(options)) << m_backend.Error().toStdString();
        standin::Settings settings;
        settings.ports.signalling = m_backend.SignallingPort();
        settings.ports.http = m_backend.HttpPort();
        settings.dataDir = m_backend.DataDir();
        settings.assistantPanel = testsupport::BinDir() + "/AssistPanel";
        settings.caFile = m_certs.caCert;
        QString error;
        ASSERT_TRUE(standin::Write(settings, &error)) << error.toStdString();
        // The token, user id and role have to be in place before the service starts, since it
        // signs in as the configured user.
        ASSERT_TRUE(RelayUser::WriteToken(QString::fromUtf8(m_backend.MemberToken(20001))));
        IniManager::SetConfigIniValue("/UserInfo/uid", "20001");
        IniManager::SetConfigIniValue("/UserInfo/role", "0");
        // The private bus address takes the place of the desktop's own, so the panel's toasts
        // arrive at m_server and not on the screen of whoever runs the test.
        ASSERT_TRUE(m_service.Start({"DISPLAY=" + qEnvironmentVariable("DISPLAY"), "QT_QPA_PLATFORM=xcb",
                                     "DBUS_SESSION_BUS_ADDRESS=" + m_address}));
        ASSERT_TRUE(m_service.WaitLog("Logging in to SVC for configured user 20001", kWaitMs));
        ASSERT_TRUE(testsupport::WaitFor(
            [&] {
                QByteArray body;
                return Http("GET", "/_backend/signalling/sessions", {}, &body) == 200 &&
                       QString::fromUtf8(body).contains(QRegularExpression("\\b20001\\b"));
            },
            kWaitMs));
    }
    void TearDown() override
    {
        // The service stops first, while the bus and the back end it talks to are still up.
        m_service.Stop();
        // googletest runs TearDown after a failed ASSERT in SetUp as well, and the connection may
        // not have been made by then.
        if (m_bus) {
            QDBusConnection::disconnectFromBus("notifications");
        }
        m_daemon.terminate();
        testsupport::Ended(m_daemon, 5000);
    }

    int Push(const QJsonObject& notice)
    {
        // The id rises with every push, starting at 1, so two notices of one test are separate
        // items.
        const QJsonArray items{QJsonObject{{"id", ++m_pushId}, {"type", 4}, {"content", Compact(notice)}}};
        // Builds {"uid": 20001, "items": [...]} by joining bytes; the array holds one item whose
        // content is the notice as text.
        const QByteArray body = "{\"uid\": " + QByteArray::number(kStudent) +
                                ", \"items\": " + QJsonDocument(items).toJson(QJsonDocument::Compact) + "}";
        return Http("POST", "/_backend/signalling/push", body);
    }
    // One request to the stand-in over TLS with the test CA; the status, -1 without an answer.
    int Http(const QByteArray& method, const QString& path, const QByteArray& body,
             QByteArray* reply = nullptr) const
    {
        QNetworkAccessManager network;
        QNetworkRequest request(
            QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(m_backend.HttpPort()).arg(path)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        request.setRawHeader(testsupport::BackendProcess::AdminHeader(), m_backend.AdminSecret());
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.setCaCertificates(QSslCertificate::fromPath(m_certs.caCert));
        request.setSslConfiguration(ssl);
        QNetworkReply* answer = network.sendCustomRequest(request, method, body);
        // The result of the wait is not needed: a request without an answer has no status
        // attribute, which reads as 0 and is returned as -1.
        testsupport::WaitFor([&] { return answer->isFinished(); }, 10000);
        const int status = answer->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply != nullptr) {
            *reply = answer->readAll();
        }
        delete answer;
        return status == 0 ? -1 : status;
    }
    // The actions of the class event logs of event 9037 the student sent.
    QList<int> LoggedActions() const
    {
        QList<int> out;
        QByteArray body;
        if (Http("GET", QStringLiteral("/_backend/signalling/textlogs?uid=%1").arg(kStudent), {}, &body) !=
            200) {
            // A failed request looks like no logs yet, so a caller that polls simply tries again.
            return out;
        }
        // A log's text is itself JSON and is parsed a second time. Text that does not parse gives
        // an empty object, whose event reads as 0, and is passed over.
        for (const QJsonValue& log : QJsonDocument::fromJson(body).object().value("logs").toArray()) {
            const QJsonObject record =
                QJsonDocument::fromJson(log.toObject().value("text").toString().toUtf8()).object();
            if (record.value("event").toInt() == 9037) {
                out << record.value("action").toInt();
            }
        }
        return out;
    }
    // Joins the panel's log files in name order and reads them afresh on each call, so a poll sees
    // new lines. A missing folder or a file that cannot be opened adds nothing.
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
    // The panel's log, whether it still runs and where each of its threads
    // waits (a hang or a crash look alike in the log alone), and the service's log.
    QString Diagnostics() const
    {
        const QString log = PanelLog();
        QString out = log;
        // The first starting line gives the process id: "[1234] [info] AssistPanel starting"
        // yields 1234, which leads to /proc/1234/task. If that folder lists no threads, the
        // process has ended.
        const QRegularExpressionMatch started =
            QRegularExpression("\\[(\\d+)\\] \\[info\\] AssistPanel starting").match(log);
        if (started.hasMatch()) {
            const QString task = "/proc/" + started.captured(1) + "/task";
            const QStringList threads = QDir(task).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
            out += threads.isEmpty() ? "\npanel " + started.captured(1) + " has exited\n"
                                     : "\npanel " + started.captured(1) + " runs:\n";
            // A thread can end between the listing and this read; its file then gives an empty
            // string.
            const auto read = [&](const QString& t, const char* name) {
                QFile f(task + "/" + t + name);
                return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
            };
            for (const QString& t : threads) {
                const QString stat = read(t, "/stat");
                // The thread's name stands in parentheses in the stat line and may contain some
                // itself, so the search is for the last one. Skipping it and the space leaves the
                // state letter: "12 (a (b)) S 1" gives S.
                out += read(t, "/comm") + " " + stat.mid(stat.lastIndexOf(')') + 2, 1) + " " +
                       read(t, "/wchan") + "\n";
            }
        }
        return out + "\nservice log:\n" + m_service.Log();
    }
    // Looks through the whole log, so a line written before the call counts too. The text should
    // name its notice where more than one could match.
    bool WaitPanelLog(const QString& text) const
    {
        return testsupport::WaitFor([&] { return PanelLog().contains(text); }, kWaitMs);
    }
    // Speaks as the notification server, over the connection that owns its name. The arguments
    // keep their C++ types on the bus, so ids and reasons have to be unsigned integers.
    void Signal(const char* name, const QVariantList& args)
    {
        QDBusMessage m = QDBusMessage::createSignal(kPath, kInterface, QString::fromLatin1(name));
        m.setArguments(args);
        ASSERT_TRUE(m_bus->send(m));
    }

    // Members are destroyed in reverse order, so the service goes before the back end, and the bus
    // connection before the daemon's process.
    testsupport::TestCertFiles m_certs;
    QProcess m_daemon;
    QString m_address;
    std::unique_ptr<QDBusConnection> m_bus;
    NotificationServer m_server;
    testsupport::BackendProcess m_backend;
    ServiceProcess m_service;
    int m_pushId = 0;
};

TEST_F(PanelProcessTest, ToastThenWebNoticeFromThePushToTheScreenAndTheUsageLogs)
{
    const QString actionUrl =
        QStringLiteral("https://127.0.0.1:%1/assistant/toast/action").arg(m_backend.HttpPort());
    // The picture comes from the stand-in's object storage into the media cache.
    const QString bucket = m_backend.DataDir() + "/oss/tavlo-class/notices";
    ASSERT_TRUE(QDir().mkpath(bucket));
    QFile picture(bucket + "/pic.png");
    ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
    // The bytes need not be an image, because the test compares the path in the toast's hint and
    // not a drawn picture.
    picture.write("not really a png");
    picture.close();
    const QString pictureUrl =
        QStringLiteral("https://127.0.0.1:%1/tavlo-class/notices/pic.png").arg(m_backend.HttpPort());
    const QString cached =
        AppPaths::UserDataDir() + "/assistant/img/" +
        QString::fromLatin1(
            QCryptographicHash::hash(pictureUrl.toUtf8(), QCryptographicHash::Sha256).toHex()) +
        ".png";
    const QJsonObject content{
        {"detail", "Homework is due\nsecond line"},
        {"image", QJsonObject{{"src", pictureUrl}}},
        {"buttons", QJsonArray{QJsonObject{
                        {"id", "b1"}, {"label", "Later"}, {"action", "remind"}, {"url", actionUrl}}}}};
    const QJsonObject toast{{"type", 20},
                            {"id", "toast-1"},
                            {"business_scene", "homework"},
                            {"message_type", 1},
                            {"payload", QJsonObject{{"k", "v"}}},
                            {"assistant_request_context", QJsonObject{{"relId", "20001"}, {"type", 0}}},
                            {"auto_close", QJsonObject{{"status", 1}, {"close_time", 7}}},
                            {"win", QJsonObject{{"content", content}}}};
    ASSERT_EQ(Push(toast), 200);
    ASSERT_TRUE(testsupport::WaitFor([&] { return !m_server.Snapshot().isEmpty(); }, kWaitMs))
        << Diagnostics().toStdString();
    const NotificationServer::Shown shown = m_server.Snapshot().first();
    EXPECT_EQ(shown.app, "Orvane Notice");
    // The notice has no title, so the first line of the detail becomes the summary while the body
    // keeps both lines.
    EXPECT_EQ(shown.summary, "Homework is due");
    EXPECT_EQ(shown.body, "Homework is due\nsecond line");
    // Actions are a flat list of key and label pairs: the default action with an empty label, then
    // the first button as btn0.
    EXPECT_EQ(shown.actions, (QStringList{"default", "", "btn0", "Later"}));
    // The notice gives close_time 7 in seconds, and the notification server receives milliseconds.
    EXPECT_EQ(shown.timeout, 7000);
    EXPECT_EQ(shown.hints.value("desktop-entry").toString(), "tavlo-assistpanel");
    EXPECT_TRUE(shown.hints.value("suppress-sound").toBool());
    EXPECT_EQ(shown.hints.value("image-path").toString(), cached) << PanelLog().toStdString();

    // The button press comes first, then the closing. Reason 2 in the notification specification
    // means dismissed by the user, and both signals carry the id under which the toast was shown.
    Signal("ActionInvoked", {shown.id, QString("btn0")});
    Signal("NotificationClosed", {shown.id, 2u});
    ASSERT_TRUE(testsupport::WaitFor(
        [&] {
            // The list is fetched once per poll and tested as a whole. The logs come through the
            // service in their own time, so the order of the four actions is not checked.
            const QList<int> actions = LoggedActions();
            return actions.contains(1) && actions.contains(2) && actions.contains(3) && actions.contains(4);
        },
        kWaitMs))
        << Diagnostics().toStdString();
    // The button's signed POST was taken by the stand-in.
    QByteArray taken;
    ASSERT_EQ(Http("GET", "/_backend/assistant/actions", {}, &taken), 200);
    const QJsonArray actions = QJsonDocument::fromJson(taken).object().value("actions").toArray();
    // One press must lead to exactly one post, so a repeated one would fail here.
    ASSERT_EQ(actions.size(), 1) << taken.toStdString() << PanelLog().toStdString();
    EXPECT_EQ(actions.at(0).toObject().value("msg_id").toString(), "toast-1");
    EXPECT_EQ(actions.at(0).toObject().value("button_id").toString(), "b1");
    EXPECT_EQ(actions.at(0).toObject().value("user_id").toString(), "20001");
    EXPECT_TRUE(PanelLog().contains("Native toast POST completed")) << PanelLog().toStdString();
    EXPECT_TRUE(PanelLog().contains("http_status=200, network_error=0")) << PanelLog().toStdString();

    // A web notice whose page closes itself a moment after it loaded.
    const QByteArray html = "<html><body><h1>Class at five</h1><script>setTimeout(function(){"
                            "QzJs_get('cpp_CloseWin','');},1500);</script></body></html>";
    // The page is carried as Base64. The script's delay of 1500 ms keeps the window up for a
    // moment before the page asks to close it.
    const QJsonObject web{
        {"type", 20},
        {"id", "web-1"},
        {"business_scene", "homework"},
        {"message_type", 2},
        {"title", "Class"},
        {"win", QJsonObject{{"pos_type", 2},
                            {"content", QJsonObject{{"type", "html"},
                                                    {"content", QString::fromLatin1(html.toBase64())}}}}}};
    ASSERT_EQ(Push(web), 200);
    ASSERT_TRUE(WaitPanelLog("web window displayed, message_id=web-1")) << Diagnostics().toStdString();
    // The four numbers are left, top, width and height, so the first plus the third is the right
    // edge and the second plus the fourth the bottom. A 400x240 window in the corner would log
    // 880,560,400,240.
    const QRegularExpression geometry(
        "web window shown: message_id=web-1, geometry=(\\d+),(\\d+),(\\d+),(\\d+)");
    const QRegularExpressionMatch m = geometry.match(PanelLog());
    ASSERT_TRUE(m.hasMatch());
    // Bottom right of the 1280x800 virtual screen.
    EXPECT_EQ(m.captured(1).toInt() + m.captured(3).toInt(), 1280);
    EXPECT_EQ(m.captured(2).toInt() + m.captured(4).toInt(), 800);
    // With the toast gone and the web window closed nothing is left to show, so the panel ends by
    // itself.
    ASSERT_TRUE(WaitPanelLog("AssistPanel stopping")) << PanelLog().toStdString();
    // One 3 comes from the dismissed toast and the other from the page's own close.
    EXPECT_TRUE(testsupport::WaitFor([&] { return LoggedActions().count(3) == 2; }, kWaitMs))
        << "the page's close is reported like the close button";
}

TEST_F(PanelProcessTest, TheStandInRefusesUnsignedOrForeignActions)
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QJsonObject base{
        {"msg_id", "m"}, {"button_id", "b"}, {"business_scene", "s"}, {"payload", QJsonObject{}}};
    // This profile's own salt, handed to the stand-in by the settings writer.
    const QString salt = NoticeSalt::Read(NoticeSalt::Path());
    // Without a valid salt the signed cases below would be refused for a reason they are not meant
    // to test.
    ASSERT_TRUE(NoticeSalt::IsSalt(salt));
    struct Case
    {
        const char* name;
        QByteArray body;
        int status;
    };
    // Signed like the good ones, so that its 400 comes from the missing field and not from the
    // signature.
    QJsonObject noButton = base;
    noButton.remove("button_id");
    // The refused cases each change one thing in a request that would pass, so the status points
    // at that check: 403 for a foreign salt, a time 301 seconds back or an unknown account, 400
    // for a body that is incomplete or not JSON. The fourth argument of SignedBody may be a number
    // or other text.
    const std::vector<Case> cases = {
        {"signed, number", QJsonDocument(DesktopToasts::SignedBody(base, "20001", "0", now, salt)).toJson(),
         200},
        {"signed, text", QJsonDocument(DesktopToasts::SignedBody(base, "20001", "x", now, salt)).toJson(),
         200},
        {"wrong salt", QJsonDocument(DesktopToasts::SignedBody(base, "20001", "0", now, "other")).toJson(),
         403},
        {"another install's salt",
         QJsonDocument(DesktopToasts::SignedBody(base, "20001", "0", now, NoticeSalt::Make())).toJson(), 403},
        {"the old built-in salt",
         QJsonDocument(DesktopToasts::SignedBody(base, "20001", "0", now, "Orv4neN0tice2024")).toJson(), 403},
        {"stale", QJsonDocument(DesktopToasts::SignedBody(base, "20001", "0", now - 301, salt)).toJson(),
         403},
        {"no account", QJsonDocument(DesktopToasts::SignedBody(base, "99999", "0", now, salt)).toJson(), 403},
        {"no button", QJsonDocument(DesktopToasts::SignedBody(noButton, "20001", "0", now, salt)).toJson(),
         400},
        {"not json", "[1,2", 400},
    };
    for (const Case& c : cases) {
        // Http() sends the admin header here as well, so the header does not get a badly signed
        // body through.
        EXPECT_EQ(Http("POST", "/assistant/toast/action", c.body), c.status) << c.name;
    }
    QByteArray taken;
    ASSERT_EQ(Http("GET", "/_backend/assistant/actions", {}, &taken), 200);
    EXPECT_EQ(QJsonDocument::fromJson(taken).object().value("actions").toArray().size(), 2);
}

// Without the service there is nothing to wait for: the program ends with 1.
TEST(PanelWithoutService, EndsWhenTheServiceCannotBeReached)
{
    QProcess panel;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // No bus listens at this address, so the panel cannot fall back on the bus of the desktop the
    // test runs on.
    env.insert("DBUS_SESSION_BUS_ADDRESS", testsupport::BusAddress(QStringLiteral("/nonexistent")));
    panel.setProcessEnvironment(env);
    panel.start(testsupport::BinDir() + "/AssistPanel", QStringList());
    ASSERT_TRUE(panel.waitForStarted(testsupport::Patience(5000)));
    ASSERT_TRUE(testsupport::Ended(panel, 30000));
    // An exit code has a meaning only after a normal exit, so a crash is ruled out before the code
    // is compared.
    EXPECT_EQ(panel.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(panel.exitCode(), 1);
}

} // namespace
