// Toasts as desktop notifications against a notification server of the
// test's own, served from its own thread on a private session bus.
#include "NotificationServer.h"
#include "common/NoticeSalt.h"
#include "config/IniManager.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/PulseServer.h"
#include "testsupport/Responsive.h"
#include "testsupport/Semaphore.h"
#include "testsupport/SocketPath.h"
#include "testsupport/TestCa.h"
#include "testsupport/TestEnv.h"
#include "window/DesktopToasts.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMediaPlayer>
#include <QMediaPlaylist>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Shows notices through DesktopToasts over a private dbus-daemon and checks both what a
// notification server on its own thread received and which metric events came back. The suite
// setup puts the daemon's address into the environment, and StartServer then claims the
// notification name on that bus. Tests poll with WaitFor, read the server's calls through
// Snapshot, send signals as the server would, and compare the event codes that Recorder gathered.
// TearDown waits for the name to be free again, so that a test can begin with no server. A derived
// fixture adds a sound server and a TLS object store for pictures and sounds.
const char* const kPath = "/org/freedesktop/Notifications";
const char* const kInterface = "org.freedesktop.Notifications";

// Gives the tests a shared limit of 5000 ms; waits on media, playback or call timeouts pass a
// longer one.
bool WaitFor(const std::function<bool()>& pred, int timeoutMs = 5000)
{
    return testsupport::WaitFor(pred, timeoutMs);
}

// The notification server's answer on whether it holds toasts back.
int ReadEnabledNow()
{
    // -2 means "no answer yet". It lies outside the answers the tests expect: 1 for enabled, 0 for
    // inhibited, -1 when no server answers. If the wait runs out, -2 is returned and matches none
    // of them.
    int value = -2;
    QObject context;
    DesktopToasts::ReadEnabled(&context, [&value](int enabled) { value = enabled; });
    WaitFor([&] { return value != -2; }, 10000);
    return value;
}

// The server's own thread: its connection and object live there.
class ServerThread : public QThread
{
public:
    explicit ServerThread(QString address) : m_address(std::move(address)) {}
    // Points at an object on the stack of run(), so it holds only between ready turning true and
    // the loop's end. Test code changes that object through a blocking queued call, not directly.
    NotificationServer* server = nullptr;
    std::atomic<bool> ready{false};

protected:
    void run() override
    {
        // Created inside run() so that it belongs to this thread; calls queued to it are then
        // handled by the exec() below and not by the test's loop.
        NotificationServer s;
        // The connection's name is known process-wide: Signal looks up "server" to send from the
        // same bus connection.
        QDBusConnection bus = QDBusConnection::connectToBus(m_address, "server");
        // The object is exported before the name is taken, so a caller that finds the name also
        // finds the object behind it.
        bus.registerObject(kPath, &s, QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties);
        bus.registerService(kInterface);
        server = &s;
        // Set last: a test that has seen ready as true also sees the pointer stored before it and
        // a bus set-up that is finished.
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

// What the tests keep of a metric callback: three of its eight arguments.
struct Event
{
    // As the tests use them: 1 is a toast shown, 2 a button pressed, 3 a dismissal by the user and
    // 4 a failed button post. Failure and expiry have the named codes kToastFailed and
    // kToastExpired.
    int action;
    QString buttonId;
    QString result;
};

// One daemon serves the whole suite, while the server thread and the list of events belong to a
// single test, since googletest makes a new fixture object for each.
class DesktopToastsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir();
        s_daemon = new QProcess();
        s_daemon->start("/usr/bin/dbus-daemon",
                        {"--session", "--nofork", "--print-address=1",
                         "--address=" + testsupport::BusAddress(
                                            testsupport::SocketPath(s_dir->path(), QStringLiteral("bus")))});
        ASSERT_TRUE(s_daemon->waitForStarted(testsupport::Patience(5000)));
        // The daemon prints its address on descriptor 1 once it is set up, so this wait also tells
        // that it can be connected to.
        ASSERT_TRUE(s_daemon->waitForReadyRead(testsupport::Patience(5000)));
        s_address = QString::fromUtf8(s_daemon->readLine()).trimmed();
        // Before the first use of the session bus in this process.
        qputenv("DBUS_SESSION_BUS_ADDRESS", s_address.toUtf8());
    }
    static void TearDownTestSuite()
    {
        s_daemon->terminate();
        testsupport::Ended(*s_daemon, 5000);
        delete s_daemon;
        delete s_dir;
    }
    // Waits twice: first for the server thread to hold the name, then for the client side to get
    // the answer 1 over the bus. Only after the second can a toast be expected to reach the
    // server.
    void StartServer()
    {
        thread = std::make_unique<ServerThread>(s_address);
        thread->start();
        ASSERT_TRUE(WaitFor([&] { return thread->ready.load(); }));
        ASSERT_TRUE(WaitFor([&] { return ReadEnabledNow() == 1; }));
    }
    void TearDown() override
    {
        // A test that never called StartServer has no thread to stop.
        if (thread) {
            thread->quit();
            thread->wait();
            // The next test may count on an empty bus, so this polls until the client side reports
            // -1 again.
            WaitFor([] { return ReadEnabledNow() == -1; });
        }
    }
    // The callback holds this fixture and appends without a lock. It must therefore run on the
    // test's thread, and the DesktopToasts it is given to must go before the fixture does, as a
    // local of the test body does.
    MetricCallback Recorder()
    {
        return [this](int action, const QString&, const QString&, const QString& buttonId, const QString&,
                      const QString&, const QString&, const QString& result) {
            events.push_back({action, buttonId, result});
        };
    }
    // Plays the server's part from the test's thread: the QDBusConnection made here is a handle to
    // the connection ServerThread opened, so StartServer must have run. The arguments' C++ types
    // decide the D-Bus signature, which is why callers pass ids and reasons as unsigned values.
    void Signal(const char* name, const QVariantList& args)
    {
        QDBusMessage m = QDBusMessage::createSignal(kPath, kInterface, QString::fromLatin1(name));
        m.setArguments(args);
        // From the name's owner: receivers match on it.
        ASSERT_TRUE(QDBusConnection(QStringLiteral("server")).send(m));
    }
    // The codes in order of arrival, so that one comparison covers missing, surplus and misplaced
    // events alike.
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

// The least a notice needs here. The message id is the same for all of them, so tests tell toasts
// apart by summary or by the id the server gave.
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
    EXPECT_EQ(ReadEnabledNow(), -1);
    DesktopToasts toasts;
    toasts.show(Toast("a"), Recorder());
    ASSERT_TRUE(WaitFor([&] { return !events.empty(); }));
    EXPECT_EQ(Actions(), std::vector<int>{DesktopToasts::kToastFailed});
    StartServer();
    // The same DesktopToasts object is used again on purpose: a failure must not stop it from
    // reaching a server that appears later.
    toasts.show(Toast("b"), Recorder());
    ASSERT_TRUE(WaitFor([&] { return events.size() == 2; }));
    EXPECT_EQ(events.back().action, 1);
}

TEST_F(DesktopToastsTest, NotifyArguments)
{
    StartServer();
    // Two lines of detail, of which only the first is expected as the summary.
    AssistantNotice six = Toast("first line\nsecond");
    // Six buttons are one more than a toast carries, so the last one must be dropped.
    for (int i = 0; i < 6; ++i) {
        six.buttons.append({QString("b%1").arg(i), "post", QString("L%1").arg(i), "https://x.test/"});
    }
    // An empty detail still has to give a summary, which is expected to be ". ".
    AssistantNotice timed = Toast("");
    timed.autoClose = 1;
    // An odd value that no default would give: with autoClose set it must come back as the
    // timeout, while the first notice, without autoClose, gets 25000.
    timed.closeTimeMs = 7001;
    // Sound is on but no address is given, so the toast must name the server's alarm sound and
    // leave out suppress-sound. The first notice has no sound and must carry suppress-sound.
    timed.audioStatus = 1;
    AssistantNotice input = Toast("with input");
    input.hasInput = true;
    input.inputButton = {"send", "post", "Send", "https://x.test/"};
    DesktopToasts toasts;
    for (const AssistantNotice& n : {six, timed, input}) {
        toasts.show(n, Recorder());
    }
    ASSERT_TRUE(WaitFor([&] { return thread->server->Snapshot().size() == 3; }));
    // The three calls may reach the server in any order: each is found by
    // its summary.
    QList<NotificationServer::Shown> shown = thread->server->Snapshot();
    const QStringList order{"first line", ". ", "with input"};
    // Puts the calls in the order of the list above. An unexpected summary has index -1 and sorts
    // to the front, where the checks on shown[0] fail.
    std::sort(shown.begin(), shown.end(),
              [&](const NotificationServer::Shown& a, const NotificationServer::Shown& b) {
                  return order.indexOf(a.summary) < order.indexOf(b.summary);
              });
    EXPECT_EQ(shown[0].app, "Orvane Notice");
    EXPECT_EQ(shown[0].summary, "first line");
    // Actions are a flat list of key and label pairs: default plus five buttons is 6 pairs, or 12
    // strings.
    EXPECT_EQ(shown[0].actions.size(), 12) << "default and five buttons";
    // Index 11 is the label of the sixth pair, which is the fifth button, L4; L5 is the one left
    // out.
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
    // The change runs on the server's own thread, and the blocking call returns only once it is
    // done, so the capability is there before the toast asks. Called from the server's thread
    // itself, this would deadlock.
    QMetaObject::invokeMethod(
        thread->server, [s = thread->server]() { s->capabilities << "inline-reply"; },
        Qt::BlockingQueuedConnection);
    AssistantNotice input = Toast("with input");
    input.hasInput = true;
    input.inputButton = {"send", "post", "Send", ""};
    DesktopToasts toasts;
    toasts.show(input, Recorder());
    ASSERT_TRUE(WaitFor([&] { return thread->server->Snapshot().size() == 1; }));
    // Skips the default key and its label; what is left is the single reply pair.
    EXPECT_EQ(thread->server->Snapshot()[0].actions.mid(2), (QStringList{"inline-reply", "Send"}));
}

TEST_F(DesktopToastsTest, EventsOfAShownToast)
{
    StartServer();
    AssistantNotice n = Toast("events");
    // The button has no address, so pressing it reports a 2 and no post can add a failure after
    // it.
    n.buttons.append({"b0", "", "Zero", ""});
    DesktopToasts toasts;
    struct Case
    {
        const char* name;
        std::function<void(uint)> act;
        // The full expected sequence, with the 1 for the showing itself in front.
        std::vector<int> actions;
    };
    // Action keys are "btn" and the button's index, so btn0 is the one button and btn3 names none
    // and must be ignored. Close reasons follow the desktop notification standard: 1 expired, 2
    // dismissed by the user, 3 closed by a call, which is not reported.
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
        // The server's list keeps growing over the cases, so its old size is the index of the
        // toast about to be shown.
        const int before = thread->server->Snapshot().size();
        toasts.show(n, Recorder());
        // The signal may go out only after the toast is reported as shown; by then the server's id
        // for it is known.
        ASSERT_TRUE(WaitFor([&] { return events.size() == 1; })) << c.name;
        const uint id = thread->server->Snapshot().at(before).id;
        c.act(id);
        // Where nothing is to follow, the size already fits and this returns at once. The result
        // is not checked, because the comparison of the sequences below decides; the extra turn of
        // the loop lets a surplus event arrive first.
        WaitFor([&] { return events.size() == c.actions.size(); }, 1000);
        QCoreApplication::processEvents();
        EXPECT_EQ(Actions(), c.actions) << c.name;
    }
    // The cases that only invoked an action sent no closing signal, so there are toasts left for
    // this to close.
    toasts.clear();
    EXPECT_TRUE(WaitFor([&] { return !thread->server->Closed().isEmpty(); }))
        << "clear closes what is still open";
}

TEST_F(DesktopToastsTest, ButtonPostsGoOnlyToHttpsAndReportTheirFailure)
{
    StartServer();
    // A build tree's program has no installed salt: its first action makes one.
    QFile::remove(NoticeSalt::Path());
    AssistantNotice n = Toast("post");
    n.relId = "20001";
    // The two buttons differ in scheme only. Both point at port 1 of the local host, where no
    // server is expected, so the https post fails quickly without leaving the machine.
    n.buttons.append({"plain", "submit", "Plain", "http://127.0.0.1:1/action"});
    n.buttons.append({"gone", "submit", "Gone", "https://127.0.0.1:1/action"});
    DesktopToasts toasts;
    toasts.show(n, Recorder());
    ASSERT_TRUE(WaitFor([&] { return events.size() == 1; }));
    const uint id = thread->server->Snapshot().at(0).id;
    Signal("ActionInvoked", {id, QString("btn0")});
    Signal("ActionInvoked", {id, QString("btn1")});
    // Four events: 1 for the toast, a 2 for each of the two presses, and one 4 for the https post.
    // The refused http button adds nothing beyond its 2.
    ASSERT_TRUE(WaitFor([&] { return events.size() == 4; }, 10000));
    EXPECT_EQ(Actions(), (std::vector<int>{1, 2, 2, 4})) << "the http button is refused after its report";
    EXPECT_EQ(events[3].buttonId, "gone");
    const QJsonObject result = QJsonDocument::fromJson(events[3].result.toUtf8()).object();
    // A status of 0 with a network error other than 0 tells a connection that failed from an
    // answer with an error status.
    EXPECT_EQ(result.value("http_status").toInt(), 0);
    EXPECT_NE(result.value("network_error").toInt(), 0);
    EXPECT_TRUE(NoticeSalt::IsSalt(NoticeSalt::Read(NoticeSalt::Path())));
}

TEST(DesktopToastsSigning, UserIdAndTypeKeepTheirKind)
{
    // Texts made of digits must become JSON numbers, which Qt reports as doubles; other texts stay
    // strings.
    const QJsonObject numbers = DesktopToasts::SignedBody({}, "20001", "0", 1700000000, "salt");
    EXPECT_TRUE(numbers.value("user_id").isDouble());
    EXPECT_TRUE(numbers.value("user_type").isDouble());
    // The signature is the MD5 hex of user id, type, time and salt joined without separators:
    // 20001, 0, 1700000000 and salt give 2000101700000000salt.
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
    // Both switches are set before this returns, so the reading and the toast below meet a server
    // that is inhibited and answers Notify with an error.
    QMetaObject::invokeMethod(
        thread->server,
        [s = thread->server]() {
            s->failNotify = true;
            s->inhibit = true;
        },
        Qt::BlockingQueuedConnection);
    EXPECT_EQ(ReadEnabledNow(), 0);
    DesktopToasts toasts;
    toasts.show(Toast("x"), Recorder());
    ASSERT_TRUE(WaitFor([&] { return !events.empty(); }));
    EXPECT_EQ(Actions(), std::vector<int>{DesktopToasts::kToastFailed});
}

// A connection that holds the server's name and never answers: its object
// lives on a thread that never turns its loop.
class SilentHolder : public QThread
{
public:
    explicit SilentHolder(QString address) : m_address(std::move(address)) {}
    std::atomic<bool> ready{false};
    // Must be called before wait(), since run() stays blocked on the semaphore until then.
    void Release() { m_release.release(); }

protected:
    void run() override
    {
        NotificationServer s;
        QDBusConnection bus = QDBusConnection::connectToBus(m_address, "silent");
        bus.registerObject(kPath, &s, QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties);
        bus.registerService(kInterface);
        ready = true;
        // Blocks in place of exec(): calls for the object are queued to this thread and stay
        // unanswered, though the name has an owner.
        m_release.acquire();
        bus.unregisterObject(kPath);
        bus.unregisterService(kInterface);
        QDBusConnection::disconnectFromBus("silent");
    }

private:
    QString m_address;
    testsupport::Semaphore m_release;
};

// A toast against that holder: the loop keeps turning while the calls wait,
// and the toast fails once they run out; the next toast, with a server
// that answers, is shown.
TEST_F(DesktopToastsTest, AServerThatNeverAnswersHoldsNotTheLoop)
{
    SilentHolder holder(s_address);
    holder.start();
    ASSERT_TRUE(WaitFor([&] { return holder.ready.load(); }));
    DesktopToasts toasts;
    // Short enough for the test to sit out, yet well above the 300 ms gap allowed below, so a call
    // that blocked the loop for its whole wait would show.
    toasts.SetCallTimeoutMs(800);
    // Started before the calls, so that it measures this thread's loop for as long as they are
    // pending.
    testsupport::GuiPulse pulse;
    int enabled = -2;
    DesktopToasts::ReadEnabled(
        &toasts, [&enabled](int value) { enabled = value; }, 800);
    toasts.show(Toast("held"), Recorder());
    // The two answers may come in either order, so both are awaited before either is checked.
    ASSERT_TRUE(WaitFor([&] { return !events.empty() && enabled != -2; }, 10000));
    EXPECT_EQ(Actions(), std::vector<int>{DesktopToasts::kToastFailed});
    EXPECT_EQ(enabled, -1);
    EXPECT_LT(pulse.LongestGapMs(), 300);
    EXPECT_GT(pulse.Beats(), 10);
    holder.Release();
    // The holder has to give up the name before StartServer claims it.
    holder.wait();
    StartServer();
    toasts.show(Toast("answered"), Recorder());
    ASSERT_TRUE(WaitFor([&] { return events.size() == 2; }));
    EXPECT_EQ(events.back().action, 1);
}

// --- media of a toast, from the stand-in's object store over TLS ---

// A mono 16-bit WAV of a tone.
QByteArray Wav(int ms)
{
    const int rate = 16000;
    const int samples = rate * ms / 1000;
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // WAV numbers are little-endian, while QDataStream writes big-endian by default.
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + samples * 2);
    out.writeRawData("WAVEfmt ", 8);
    // Format block of 16 bytes: PCM, one channel, the sample rate, bytes per second, 2 bytes per
    // sample frame, 16 bits per sample.
    out << quint32(16) << quint16(1) << quint16(1) << quint32(rate) << quint32(rate * 2) << quint16(2)
        << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(samples * 2);
    for (int i = 0; i < samples; ++i) {
        out << qint16(8000 * std::sin(2 * M_PI * 440 * i / rate));
    }
    return bytes;
}

class ToastMediaTest : public DesktopToastsTest
{
protected:
    static void SetUpTestSuite()
    {
        // The bus comes first and is taken down last; the fixture's own services are stacked on it
        // and removed in reverse.
        DesktopToastsTest::SetUpTestSuite();
        const QString home = testsupport::TempHome();
        s_certs = new testsupport::TestCertFiles();
        ASSERT_TRUE(testsupport::MakeTestCertificates(home + "/ca", "IP:127.0.0.1", s_certs));
        s_pulse = new testsupport::PulseServer();
        ASSERT_TRUE(s_pulse->Start(home + "/pulse", {{"toast_sink", "ToastSink"}}))
            << s_pulse->Error().toStdString();
        s_backend = new testsupport::BackendProcess();
        testsupport::BackendProcess::Options options;
        options.tlsCert = s_certs->serverCert;
        options.tlsKey = s_certs->serverKey;
        ASSERT_TRUE(s_backend->Start(options)) << s_backend->Error().toStdString();
        // The test certificates come from an authority made just above, so the client has to be
        // told of it before it fetches over TLS.
        IniManager::SetCommonConfigIniValue("/HTTPHOST/CaBundle", s_certs->caCert);
    }
    static void TearDownTestSuite()
    {
        delete s_backend;
        delete s_pulse;
        delete s_certs;
        DesktopToastsTest::TearDownTestSuite();
    }
    // A file in the stand-in's object store and its https address.
    static QString Put(const QString& key, const QByteArray& bytes)
    {
        const QString path = s_backend->DataDir() + "/oss/tavlo-class/" + key;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return s_backend->HttpUrl(("/tavlo-class/" + key).toUtf8().constData());
    }
    static AssistantNotice WithSound(const QString& url, int loop)
    {
        AssistantNotice n = Toast("sound");
        n.audioStatus = 1;
        n.audioUrl = url;
        n.audioLoop = static_cast<qint8>(loop);
        return n;
    }
    // Shows the notice and waits until the server has it.
    NotificationServer::Shown ShowAndWait(DesktopToasts& toasts, const AssistantNotice& n)
    {
        const int before = thread->server->Snapshot().size();
        toasts.show(n, Recorder());
        // The limit is long because the notice's media have to be fetched, or given up, before the
        // server sees the toast.
        EXPECT_TRUE(WaitFor([&] { return thread->server->Snapshot().size() > before; }, 20000));
        // value() gives an empty entry if the toast never came, so the test fails on its checks
        // and not on a bad index.
        return thread->server->Snapshot().value(before);
    }

    static testsupport::TestCertFiles* s_certs;
    static testsupport::PulseServer* s_pulse;
    static testsupport::BackendProcess* s_backend;
};
testsupport::TestCertFiles* ToastMediaTest::s_certs = nullptr;
testsupport::PulseServer* ToastMediaTest::s_pulse = nullptr;
testsupport::BackendProcess* ToastMediaTest::s_backend = nullptr;

// The notice's own sound: cached under its address's digest, played once
// to its end or looped, and stopped when the user dismisses the toast; a
// stop before any sound makes no player.
TEST_F(ToastMediaTest, SoundPlaysOnceOrLoopsAndStopsOnDismissal)
{
    StartServer();
    DesktopToasts toasts;
    ShowAndWait(toasts, Toast("silent"));
    EXPECT_EQ(toasts.SoundPlayer(), nullptr) << "a silent toast's stop made a player";

    const QString once = Put("notice/once.wav", Wav(300));
    const NotificationServer::Shown first = ShowAndWait(toasts, WithSound(once, 0));
    EXPECT_FALSE(first.hints.contains("sound-name")) << "the server is given no file sound";
    QMediaPlayer* player = toasts.SoundPlayer();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->playlist()->playbackMode(), QMediaPlaylist::CurrentItemOnce);
    // The player is given a local file, so its playlist reveals where the download was cached.
    const QString cached = player->playlist()->media(0).request().url().toLocalFile();
    EXPECT_EQ(QFileInfo(cached).fileName(),
              QString::fromLatin1(
                  QCryptographicHash::hash(QUrl(once).toEncoded(), QCryptographicHash::Sha256).toHex()) +
                  ".wav");
    EXPECT_TRUE(cached.startsWith(DesktopToasts::MediaFolder() + "/audio/"));
    // Must come before the wait for the stopped state, because a player that has not started yet
    // is in that state too.
    ASSERT_TRUE(WaitFor([&] { return player->position() > 0; }, 10000)) << "it plays";
    EXPECT_TRUE(WaitFor([&] { return player->state() == QMediaPlayer::StoppedState; }, 10000))
        << "a single play ends by itself";

    const QString looped = Put("notice/loop.wav", Wav(300));
    const NotificationServer::Shown second = ShowAndWait(toasts, WithSound(looped, 1));
    // Fetched again after the second toast; the earlier pointer is not relied on to be the current
    // player.
    player = toasts.SoundPlayer();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->playlist()->playbackMode(), QMediaPlaylist::Loop);
    qint64 furthest = 0;
    bool wrapped = false;
    QObject::connect(player, &QMediaPlayer::positionChanged, player, [&](qint64 position) {
        // A restart is a fall of more than 100 ms from a position past 150 ms: after 280, a
        // position of 20 counts, while 250 is taken as jitter. Once set, the flag stays set.
        wrapped |= furthest > 150 && position < furthest - 100;
        furthest = std::max(furthest, position);
    });
    EXPECT_TRUE(WaitFor([&] { return wrapped; }, 10000)) << "the sound starts over";
    EXPECT_EQ(player->state(), QMediaPlayer::PlayingState);

    Signal("NotificationClosed", {second.id, 2u});
    EXPECT_TRUE(WaitFor([&] { return toasts.SoundPlayer() == nullptr; })) << "dismissal stops the sound";
}

// Media that cannot be had leave the toast without them: a picture that is
// missing or over 10 MiB shows no picture, a sound that is missing or over
// 20 MiB stays silent.
TEST_F(ToastMediaTest, MissingOrOversizedMediaAreLeftOut)
{
    StartServer();
    DesktopToasts toasts;
    // Only the 8-byte PNG signature and filler, not a picture that could be drawn; the test looks
    // at the path handed over, not at the image.
    const QString picture =
        Put("notice/picture.png", QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(64, 'p'));
    // One byte over the limit, as is the sound below, so a check that is off by one would show.
    const QString bigPicture = Put("notice/big.png", QByteArray(10 * 1024 * 1024 + 1, 'p'));
    const QString bigSound = Put("notice/big.wav", QByteArray(20 * 1024 * 1024 + 1, 's'));
    const QString missing = s_backend->HttpUrl("/tavlo-class/notice/none.png");
    struct Case
    {
        const char* name;
        QString image;
        QString sound;
        // Whether the toast is expected to carry an image-path hint.
        bool picture;
    };
    const Case cases[] = {
        {"picture", picture, {}, true},
        {"picture 404", missing, {}, false},
        {"picture over 10 MiB", bigPicture, {}, false},
        {"sound 404", {}, s_backend->HttpUrl("/tavlo-class/notice/none.wav"), false},
        {"sound over 20 MiB", {}, bigSound, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AssistantNotice n = Toast(c.name);
        n.imageSrc = c.image;
        // Replaces the whole notice, picture included, which is harmless as no case has both.
        if (!c.sound.isEmpty()) {
            n = WithSound(c.sound, 1);
        }
        const NotificationServer::Shown shown = ShowAndWait(toasts, n);
        EXPECT_EQ(shown.hints.contains("image-path"), c.picture);
        if (c.picture) {
            EXPECT_TRUE(shown.hints.value("image-path")
                            .toString()
                            .startsWith(DesktopToasts::MediaFolder() + "/img/"));
        }
        if (!c.sound.isEmpty()) {
            EXPECT_TRUE(shown.hints.value("suppress-sound").toBool()) << "silence, not the alarm";
            EXPECT_EQ(toasts.SoundPlayer(), nullptr);
        }
    }
    // One event per case, since the list is not cleared between them.
    EXPECT_TRUE(WaitFor([&] { return events.size() == std::size(cases); })) << "every toast was shown";
}

} // namespace
