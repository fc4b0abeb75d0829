// Toasts as desktop notifications against a notification server of the
// test's own, served from its own thread on a private session bus.
#include "NotificationServer.h"
#include "window/DesktopToasts.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

const char* const kPath = "/org/freedesktop/Notifications";
const char* const kInterface = "org.freedesktop.Notifications";

bool WaitFor(const std::function<bool()>& pred, int timeoutMs = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// The server's own thread: its connection and object live there.
class ServerThread : public QThread
{
public:
    explicit ServerThread(QString address) : m_address(std::move(address)) {}
    NotificationServer* server = nullptr;
    std::atomic<bool> ready{false};

protected:
    void run() override
    {
        NotificationServer s;
        QDBusConnection bus = QDBusConnection::connectToBus(m_address, "server");
        bus.registerObject(kPath, &s, QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties);
        bus.registerService(kInterface);
        server = &s;
        ready = true;
        exec();
        server = nullptr;
        bus.unregisterObject(kPath);
        bus.unregisterService(kInterface);
        QDBusConnection::disconnectFromBus("server");
    }

private:
    QString m_address;
};

struct Event
{
    int action;
    QString buttonId;
    QString result;
};

class DesktopToastsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir();
        s_daemon = new QProcess();
        s_daemon->start("/usr/bin/dbus-daemon", {"--session", "--nofork", "--print-address=1",
                                                 "--address=unix:path=" + s_dir->path() + "/bus"});
        ASSERT_TRUE(s_daemon->waitForStarted(5000));
        ASSERT_TRUE(s_daemon->waitForReadyRead(5000));
        s_address = QString::fromUtf8(s_daemon->readLine()).trimmed();
        // Before the first use of the session bus in this process.
        qputenv("DBUS_SESSION_BUS_ADDRESS", s_address.toUtf8());
    }
    static void TearDownTestSuite()
    {
        s_daemon->terminate();
        s_daemon->waitForFinished(5000);
        delete s_daemon;
        delete s_dir;
    }
    void StartServer()
    {
        thread = std::make_unique<ServerThread>(s_address);
        thread->start();
        ASSERT_TRUE(WaitFor([&] { return thread->ready.load(); }));
        ASSERT_TRUE(WaitFor([&] { return DesktopToasts::ReadEnabled() == 1; }));
    }
    void TearDown() override
    {
        if (thread) {
            thread->quit();
            thread->wait();
            WaitFor([] { return DesktopToasts::ReadEnabled() == -1; });
        }
    }
    MetricCallback Recorder()
    {
        return [this](int action, const QString&, const QString&, const QString& buttonId, const QString&,
                      const QString&, const QString&, const QString& result) {
            events.push_back({action, buttonId, result});
        };
    }
    void Signal(const char* name, const QVariantList& args)
    {
        QDBusMessage m = QDBusMessage::createSignal(kPath, kInterface, QString::fromLatin1(name));
        m.setArguments(args);
        // From the name's owner: receivers match on it.
        ASSERT_TRUE(QDBusConnection(QStringLiteral("server")).send(m));
    }
    std::vector<int> Actions() const
    {
        std::vector<int> out;
        for (const Event& e : events) {
            out.push_back(e.action);
        }
        return out;
    }

    static QString s_address;
    static QProcess* s_daemon;
    static QTemporaryDir* s_dir;
    std::unique_ptr<ServerThread> thread;
    std::vector<Event> events;
};
QString DesktopToastsTest::s_address;
QProcess* DesktopToastsTest::s_daemon = nullptr;
QTemporaryDir* DesktopToastsTest::s_dir = nullptr;

AssistantNotice Toast(const QString& detail)
{
    AssistantNotice n;
    n.messageId = "m";
    n.messageType = 1;
    n.detail = detail;
    return n;
}

TEST_F(DesktopToastsTest, NoServerFailsTheToastAndTheNextOneIsStillHandedOver)
{
    EXPECT_EQ(DesktopToasts::ReadEnabled(), -1);
    DesktopToasts toasts;
    toasts.show(Toast("a"), Recorder());
    EXPECT_EQ(Actions(), std::vector<int>{DesktopToasts::kToastFailed});
    StartServer();
    toasts.show(Toast("b"), Recorder());
    ASSERT_TRUE(WaitFor([&] { return events.size() == 2; }));
    EXPECT_EQ(events.back().action, 1);
}

TEST_F(DesktopToastsTest, NotifyArguments)
{
    StartServer();
    AssistantNotice six = Toast("first line\nsecond");
    for (int i = 0; i < 6; ++i) {
        six.buttons.append({QString("b%1").arg(i), "post", QString("L%1").arg(i), "https://x.test/"});
    }
    AssistantNotice timed = Toast("");
    timed.autoClose = 1;
    timed.closeTimeMs = 7001;
    timed.audioStatus = 1;
    AssistantNotice input = Toast("with input");
    input.hasInput = true;
    input.inputButton = {"send", "post", "Send", "https://x.test/"};
    DesktopToasts toasts;
    for (const AssistantNotice& n : {six, timed, input}) {
        toasts.show(n, Recorder());
    }
    ASSERT_TRUE(WaitFor([&] { return thread->server->Snapshot().size() == 3; }));
    const QList<NotificationServer::Shown> shown = thread->server->Snapshot();
    EXPECT_EQ(shown[0].app, "Orvane Notice");
    EXPECT_EQ(shown[0].summary, "first line");
    EXPECT_EQ(shown[0].actions.size(), 12) << "default and five buttons";
    EXPECT_EQ(shown[0].actions.at(11), "L4");
    EXPECT_EQ(shown[0].timeout, 25000);
    EXPECT_TRUE(shown[0].hints.value("suppress-sound").toBool());
    EXPECT_EQ(shown[1].summary, ". ");
    EXPECT_EQ(shown[1].timeout, 7001);
    EXPECT_EQ(shown[1].hints.value("sound-name").toString(), "alarm-clock-elapsed");
    EXPECT_FALSE(shown[1].hints.contains("suppress-sound"));
    EXPECT_FALSE(shown[2].actions.contains("inline-reply")) << "the server has no inline-reply";
}

TEST_F(DesktopToastsTest, InlineReplyOnlyWithTheCapability)
{
    StartServer();
    QMetaObject::invokeMethod(
        thread->server, [s = thread->server]() { s->capabilities << "inline-reply"; },
        Qt::BlockingQueuedConnection);
    AssistantNotice input = Toast("with input");
    input.hasInput = true;
    input.inputButton = {"send", "post", "Send", ""};
    DesktopToasts toasts;
    toasts.show(input, Recorder());
    ASSERT_TRUE(WaitFor([&] { return thread->server->Snapshot().size() == 1; }));
    EXPECT_EQ(thread->server->Snapshot()[0].actions.mid(2), (QStringList{"inline-reply", "Send"}));
}

TEST_F(DesktopToastsTest, EventsOfAShownToast)
{
    StartServer();
    AssistantNotice n = Toast("events");
    n.buttons.append({"b0", "", "Zero", ""});
    DesktopToasts toasts;
    struct Case
    {
        const char* name;
        std::function<void(uint)> act;
        std::vector<int> actions;
    };
    const std::vector<Case> cases = {
        {"body without address",
         [&](uint id) {
             Signal("ActionInvoked", {id, QString("default")});
         },
         {1}},
        {"button",
         [&](uint id) {
             Signal("ActionInvoked", {id, QString("btn0")});
         },
         {1, 2}},
        {"no such button",
         [&](uint id) {
             Signal("ActionInvoked", {id, QString("btn3")});
         },
         {1}},
        {"expired",
         [&](uint id) {
             Signal("NotificationClosed", {id, 1u});
         },
         {1, DesktopToasts::kToastExpired}},
        {"dismissed",
         [&](uint id) {
             Signal("NotificationClosed", {id, 2u});
         },
         {1, 3}},
        {"closed by us",
         [&](uint id) {
             Signal("NotificationClosed", {id, 3u});
         },
         {1}},
    };
    for (const Case& c : cases) {
        events.clear();
        const int before = thread->server->Snapshot().size();
        toasts.show(n, Recorder());
        ASSERT_TRUE(WaitFor([&] { return events.size() == 1; })) << c.name;
        const uint id = thread->server->Snapshot().at(before).id;
        c.act(id);
        WaitFor([&] { return events.size() == c.actions.size(); }, 1000);
        QCoreApplication::processEvents();
        EXPECT_EQ(Actions(), c.actions) << c.name;
    }
    toasts.clear();
    EXPECT_TRUE(WaitFor([&] { return !thread->server->Closed().isEmpty(); }))
        << "clear closes what is still open";
}

TEST_F(DesktopToastsTest, ButtonPostsGoOnlyToHttpsAndReportTheirFailure)
{
    StartServer();
    AssistantNotice n = Toast("post");
    n.relId = "20001";
    n.buttons.append({"plain", "submit", "Plain", "http://127.0.0.1:1/action"});
    n.buttons.append({"gone", "submit", "Gone", "https://127.0.0.1:1/action"});
    DesktopToasts toasts;
    toasts.show(n, Recorder());
    ASSERT_TRUE(WaitFor([&] { return events.size() == 1; }));
    const uint id = thread->server->Snapshot().at(0).id;
    Signal("ActionInvoked", {id, QString("btn0")});
    Signal("ActionInvoked", {id, QString("btn1")});
    ASSERT_TRUE(WaitFor([&] { return events.size() == 4; }, 10000));
    EXPECT_EQ(Actions(), (std::vector<int>{1, 2, 2, 4})) << "the http button is refused after its report";
    EXPECT_EQ(events[3].buttonId, "gone");
    const QJsonObject result = QJsonDocument::fromJson(events[3].result.toUtf8()).object();
    EXPECT_EQ(result.value("http_status").toInt(), 0);
    EXPECT_NE(result.value("network_error").toInt(), 0);
}

TEST(DesktopToastsSigning, UserIdAndTypeKeepTheirKind)
{
    const QJsonObject numbers = DesktopToasts::SignedBody({}, "20001", "0", 1700000000, "salt");
    EXPECT_TRUE(numbers.value("user_id").isDouble());
    EXPECT_TRUE(numbers.value("user_type").isDouble());
    EXPECT_EQ(numbers.value("sign").toString(),
              QString::fromLatin1(
                  QCryptographicHash::hash("2000101700000000salt", QCryptographicHash::Md5).toHex()));
    const QJsonObject texts = DesktopToasts::SignedBody({}, "u-7", "teacher", 1, "s");
    EXPECT_EQ(texts.value("user_id").toString(), "u-7");
    EXPECT_EQ(texts.value("user_type").toString(), "teacher");
}

TEST_F(DesktopToastsTest, AnErrorReplyFailsTheToastAndInhibitedReadsZero)
{
    StartServer();
    QMetaObject::invokeMethod(
        thread->server,
        [s = thread->server]() {
            s->failNotify = true;
            s->inhibit = true;
        },
        Qt::BlockingQueuedConnection);
    EXPECT_EQ(DesktopToasts::ReadEnabled(), 0);
    DesktopToasts toasts;
    toasts.show(Toast("x"), Recorder());
    ASSERT_TRUE(WaitFor([&] { return !events.empty(); }));
    EXPECT_EQ(Actions(), std::vector<int>{DesktopToasts::kToastFailed});
}

} // namespace
