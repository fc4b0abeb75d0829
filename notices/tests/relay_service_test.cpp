// The relay service as a process: signed in to the back-end stand-in as
// the account the user's file holds, relaying pushed notices to the
// stand-in notice window it starts (a second process printing what it
// decoded), held back and restored by the main program's own senders, the
// window's usage reports as class event logs, and its control socket.
#include "ServiceProcess.h"
#include "classes/AssistantSuppression.h"
#include "common/IPCInterface.h"
#include "config/IniManager.h"
#include "config/SecretSettings.h"
#include "helpers/RelayNotice.h"
#include "ipc/LocalSocketServer.h"
#include "records/IQZUser.h"
#include "standin/SettingsWriter.h"
#include "svc/RelayUser.h"
#include "svc/SVCManager.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/SocketPath.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

namespace {

// With role 0 the service's user number is the plain uid, so the log text "configured user 20001"
// and the session list both show this value. It has to match the uid that SetUp stores, because
// StartSignedIn looks for that number in the log.
constexpr quint64 kStudent = 20001;
// A limit in milliseconds for the waits on what another process does. It is not a pause.
constexpr int kWaitMs = 20000;

// Push puts a notice into its item as text, so the notice travels as JSON inside a JSON string.
// The compact form adds no spaces or line breaks.
QString Compact(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// The tests reach the service's command socket through this path, both with the main program's
// senders and with a plain QLocalSocket. It is worked out in the test's process, so it must come
// out the same there as in the service.
QString MainFramePath()
{
    return LocalSocketServer::ServerPath(QStringLiteral("OrvaneAssistant"));
}

// A notice as the back-end sends it (type 20).
QJsonObject Notice(const QString& id, const QJsonObject& payload = {})
{
    // The window later shows these fields under other names: id as messageId, business_scene as
    // businessScene and win.content as content. The win.pos_type of 2 arrives as position 1. The
    // content ends in the id, so each notice can be told apart by it as well.
    return QJsonObject{{"type", 20},
                       {"id", id},
                       {"business_scene", "homework"},
                       {"message_type", 2},
                       {"payload", payload},
                       {"win", QJsonObject{{"content", "https://example.test/" + id}, {"pos_type", 2}}}};
}

// Each test gets a fresh fixture, with its own back-end process and settings. SetUp leaves the
// service unstarted, so a test can still change a setting or choose environment variables before
// it calls StartSignedIn or m_service.Start.
class RelayServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The tests compare exact counts and positions of the window's messages, so lines printed
        // during an earlier test must be gone before this one begins.
        QFile::remove(ServiceProcess::PanelOutPath());
        testsupport::BackendProcess::Options options;
        options.keysFile = testsupport::SourceDir() + "/signalling/keys/default_keys.txt";
        // The back-end comes up before the settings are written, because its ports and data folder
        // are read back from the running process. A failed assertion here ends SetUp, and the test
        // framework then skips the test's body.
        ASSERT_TRUE(m_backend.Start(options)) << m_backend.Error().toStdString();
        standin::Settings settings;
        settings.ports.signalling = m_backend.SignallingPort();
        settings.ports.http = m_backend.HttpPort();
        settings.dataDir = m_backend.DataDir();
        // Half a second between sign-in attempts keeps the retry tests short. Their waits for
        // silence are chosen from it: 2500 ms covers five intervals and 1500 ms covers three.
        settings.testMode = {{"AssistantReconnectMs", "500"}};
        settings.assistantPanel = ServiceProcess::PanelPath();
        QString error;
        ASSERT_TRUE(standin::Write(settings, &error)) << error.toStdString();
        // This comes last because StoreUser asks the running back-end for a token and writes into
        // the settings made just above.
        StoreUser("20001", "0");
    }

    // The periodic-check test sets this value in an ini file, which outlives the fixture. Clearing
    // it here rather than in that test also covers the case where an assertion ends the test
    // early.
    void TearDown() override { IniManager::SetTestmodeIniValue("/TestMode/AssistantUserCheckMs", ""); }

    // As the main program hands its user over: the member's token first.
    void StoreUser(const QString& uid, const QString& role) const
    {
        // A running service may read the account at any moment, for example in its periodic check.
        // With the token written first, a service that sees the new uid also finds that uid's
        // token. The token is asked for by the bare uid, without the role; text that is no number,
        // such as "abc", converts to 0.
        ASSERT_TRUE(RelayUser::WriteToken(QString::fromUtf8(m_backend.MemberToken(uid.toULongLong()))));
        IniManager::SetConfigIniValues({{"/UserInfo/uid", uid}, {"/UserInfo/role", role}});
    }

    // An answer other than 200 counts as "not listed". A wait for a session to appear therefore
    // just tries again, while a wait for one to go is met by such an answer too.
    bool SessionListed(quint64 uid) const
    {
        QByteArray body;
        if (m_backend.Get("/_backend/signalling/sessions", &body) != 200) {
            return false;
        }
        // The word boundaries keep 20001 from matching inside a longer number such as 120001 or
        // 200015.
        const QRegularExpression number(QStringLiteral("\\b%1\\b").arg(uid));
        return QString::fromUtf8(body).contains(number);
    }
    // With listed set to false this waits for the session to disappear, which is how the tests see
    // a sign-out from the back-end's side.
    bool WaitSession(quint64 uid, bool listed = true) const
    {
        return testsupport::WaitFor([&] { return SessionListed(uid) == listed; }, kWaitMs);
    }

    // Returns the HTTP status, which callers compare with 200. The notices of one call go out in a
    // single request, so a test can have several arrive close together. The item ids come from
    // m_pushId, which keeps counting over the calls of one test, so no two items share an id.
    int Push(quint64 uid, const QList<QJsonObject>& notices)
    {
        QJsonArray items;
        for (const QJsonObject& notice : notices) {
            items.append(QJsonObject{{"id", ++m_pushId}, {"type", 4}, {"content", Compact(notice)}});
        }
        // The uid as text in the body: a JSON double would round it.
        const QByteArray body = "{\"uid\": " + QByteArray::number(uid) +
                                ", \"items\": " + QJsonDocument(items).toJson(QJsonDocument::Compact) + "}";
        return m_backend.Post("/_backend/signalling/push", body);
    }

    // The class event logs of event 9037 the uid sent, oldest first.
    QList<QJsonObject> EventLogs(quint64 uid) const
    {
        // The answer is decoded in two stages: the outer object lists the logs, and each log's
        // text is itself a JSON document. Text that does not parse gives an empty object, whose
        // event reads as 0, so it is passed over.
        QList<QJsonObject> out;
        QByteArray body;
        // A failed request gives an empty list, the same as no logs yet. Callers that expect
        // records therefore poll this inside WaitFor.
        if (m_backend.Get(QStringLiteral("/_backend/signalling/textlogs?uid=%1").arg(uid), &body) != 200) {
            return out;
        }
        for (const QJsonValue& log : QJsonDocument::fromJson(body).object().value("logs").toArray()) {
            const QJsonObject record =
                QJsonDocument::fromJson(log.toObject().value("text").toString().toUtf8()).object();
            if (record.value("event").toInt() == 9037) {
                out << record;
            }
        }
        return out;
    }

    // The record's own fields, such as action, are plain JSON, but "reserved" is a string holding
    // another JSON document. When it is missing or unreadable the result is an empty object, whose
    // fields read as "" or 0.
    static QJsonObject Reserved(const QJsonObject& record)
    {
        return QJsonDocument::fromJson(record.value("reserved").toString().toUtf8()).object();
    }

    // Turns the window's messages into short names so that a test can compare a whole sequence at
    // once. A notice (commType 0) gives its messageId, and a control message gives its two
    // numbers: commType 1 with action 9 becomes "comm1.9". A control message without an action
    // also ends in ".0", as in "comm2.0".
    static QStringList Ids(const QList<QJsonObject>& messages)
    {
        QStringList ids;
        for (const QJsonObject& m : messages) {
            ids << (m.value("commType").toInt() == 0
                        ? m.value("notice").toObject().value("messageId").toString()
                        : QStringLiteral("comm%1.%2")
                              .arg(m.value("commType").toInt())
                              .arg(m.value("action").toInt()));
        }
        return ids;
    }

    // The steps run in order and stop at the first that fails, so callers print the service's log
    // when this returns false. It fits only the account that SetUp stores, since both the log text
    // and the awaited session are those of 20001.
    bool StartSignedIn()
    {
        // Signed in is the service's own word for it: a first attempt that
        // the stand-in dropped (its retry signs in later) leaves the session
        // listed before that.
        return m_service.Start() && m_service.WaitLog("Logging in to SVC for configured user 20001") &&
               WaitSession(kStudent) && m_service.WaitLog("SVC connection state changed: 7");
    }

    // Declared before m_service and so destroyed after it: the service object goes first, while
    // the back-end it talks to still exists.
    testsupport::BackendProcess m_backend;
    ServiceProcess m_service;
    int m_pushId = 0;
};

// The service proves the stored member with that member's own sign-in
// token, which it takes from the owner-only secret settings: the token is
// in no file others may read, not on its command line and not in its log.
TEST_F(RelayServiceTest, SignsInWithTheMembersTokenKeptOwnerOnly)
{
    ASSERT_TRUE(StartSignedIn()) << m_service.Log().toStdString();
    const QByteArray token = m_backend.MemberToken(kStudent);
    // An empty token would count as contained in any file, and the check that the secret file
    // holds it would then prove nothing.
    ASSERT_FALSE(token.isEmpty());
    QString common;
    IniManager::GetInstance()->GetConfigIniPath(common);
    QFile config(common);
    ASSERT_TRUE(config.open(QIODevice::ReadOnly));
    EXPECT_FALSE(config.readAll().contains(token));
    QFile secret(SecretSettings::Path());
    ASSERT_TRUE(secret.open(QIODevice::ReadOnly));
    EXPECT_TRUE(secret.readAll().contains(token));
    // The mask takes away the owner's read and write bits, which Qt reports both as Owner and as
    // User flags. Any bit left over, be it for the group, for others or for execution, makes the
    // result differ from the empty set.
    EXPECT_EQ(secret.permissions() & ~(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                       QFileDevice::ReadUser | QFileDevice::WriteUser),
              QFileDevice::Permissions());
    // The arguments in this file are separated by NUL bytes. The search runs over the whole byte
    // array, so it does not stop after the first argument.
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(m_service.Process().processId()));
    ASSERT_TRUE(cmdline.open(QIODevice::ReadOnly));
    EXPECT_FALSE(cmdline.readAll().contains(token));
    EXPECT_FALSE(m_service.Log().contains(QString::fromUtf8(token)));
}

TEST_F(RelayServiceTest, NoticeReachesAStartedWindowDecodedAndIsLogged)
{
    ASSERT_TRUE(StartSignedIn()) << m_service.Log().toStdString();
    // The bar is the mark that ends a message on the local sockets, so this payload shows whether
    // a bar inside a notice survives the way to the window.
    ASSERT_EQ(Push(kStudent, {Notice("n1", QJsonObject{{"text", "a|b"}})}), 200);
    ASSERT_TRUE(m_service.WaitPanel([](const QList<QJsonObject>& m) { return m.size() >= 1; }))
        << m_service.Log().toStdString();
    const QJsonObject first = m_service.PanelMessages().first();
    // The values checked below are the decoded ones: relId is the signed-in account, and position
    // is 1 for the pos_type of 2 that was sent.
    const QJsonObject notice = first.value("notice").toObject();
    EXPECT_EQ(first.value("commType").toInt(), 0);
    EXPECT_EQ(notice.value("messageId").toString(), "n1");
    EXPECT_EQ(notice.value("relId").toString(), "20001");
    EXPECT_EQ(notice.value("requestType").toString(), "0");
    EXPECT_EQ(notice.value("businessScene").toString(), "homework");
    EXPECT_EQ(notice.value("content").toString(), "https://example.test/n1");
    EXPECT_EQ(notice.value("position").toInt(), 1);
    // A bar inside the notice arrives whole.
    EXPECT_EQ(notice.value("payload").toObject().value("text").toString(), "a|b");
    // The window can print the notice before the service has logged the
    // send.
    for (const char* step :
         {"ASSISTANT FLOW 1/5", "ASSISTANT FLOW 2/5", "ASSISTANT FLOW 3/5: starting AssistPanel",
          "AssistPanel IPC client registered", "ASSISTANT FLOW 4/5: pending message IPC send succeeded"}) {
        EXPECT_TRUE(m_service.WaitLog(step)) << step;
    }
    // This comes after the waits for the flow's steps, so the log already covers the notice's
    // whole way to the window when it is searched.
    EXPECT_FALSE(m_service.Log().contains("a|b")) << "the notice's payload reached the log";

    // The record reaches the back-end separately from the window's message, so it needs its own
    // wait. In it the payload is JSON text, while the window received the same payload as an
    // object.
    ASSERT_TRUE(testsupport::WaitFor([&] { return !EventLogs(kStudent).isEmpty(); }, kWaitMs));
    const QJsonObject record = EventLogs(kStudent).first();
    EXPECT_EQ(record.value("action").toInt(), 0);
    EXPECT_EQ(record.value("module").toInt(), 2);
    EXPECT_EQ(Reserved(record), (QJsonObject{{"message_id", "n1"},
                                             {"business_scene", "homework"},
                                             {"message_type", 2},
                                             {"payload", "{\"text\":\"a|b\"}"}}));

    // The running window gets the next one; killed, the one after starts
    // a new window.
    const qint64 pid = first.value("pid").toVariant().toLongLong();
    ASSERT_EQ(Push(kStudent, {Notice("n2")}), 200);
    ASSERT_TRUE(m_service.WaitPanel([](const QList<QJsonObject>& m) { return m.size() >= 2; }));
    // The same process id shows that the second notice went to the running window and started no
    // other.
    EXPECT_EQ(m_service.PanelMessages().at(1).value("pid").toVariant().toLongLong(), pid);
    EXPECT_TRUE(m_service.WaitLog("ASSISTANT FLOW 4/5: AssistPanel IPC send succeeded, message_id=n2"));
    // SIGKILL gives the window no chance to close its connection in an orderly way or to tell the
    // service.
    ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGKILL), 0);
    // Signal 0 delivers nothing and only asks whether the process exists. An ended child that its
    // parent has not yet collected still exists in this sense, so the wait lasts until it has been
    // collected as well. Only then is the next notice pushed, so it cannot be sent to a window
    // that is still going down.
    ASSERT_TRUE(testsupport::WaitFor([&] { return ::kill(static_cast<pid_t>(pid), 0) != 0; }, kWaitMs));
    ASSERT_EQ(Push(kStudent, {Notice("n3")}), 200);
    ASSERT_TRUE(m_service.WaitPanel([](const QList<QJsonObject>& m) { return m.size() >= 3; }))
        << m_service.Log().toStdString();
    const qint64 second = m_service.PanelMessages().at(2).value("pid").toVariant().toLongLong();
    EXPECT_NE(second, pid);
    EXPECT_EQ(Ids(m_service.PanelMessages()), (QStringList{"n1", "n2", "n3"}));

    // Stopping the service ends its window and signs out.
    ASSERT_TRUE(m_service.Stop());
    // The window is the service's child and not the test's, so its end is observed by process id.
    EXPECT_TRUE(testsupport::WaitFor([&] { return ::kill(static_cast<pid_t>(second), 0) != 0; }, kWaitMs));
    EXPECT_TRUE(WaitSession(kStudent, false));
}

// Without a graphical session nothing signs in, and the service waits.
TEST_F(RelayServiceTest, NoSessionNoSignIn)
{
    // The account is stored as usual, so the emptied display variables are what keeps the service
    // from signing in.
    ASSERT_TRUE(m_service.Start({"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="}));
    ASSERT_TRUE(m_service.WaitLog("SVC login skipped: UserInfo uid/role is unavailable"));
    // Taken after the later of the expected lines has appeared, so the earlier ones are in this
    // copy too.
    const QString log = m_service.Log();
    EXPECT_TRUE(log.contains("Failed to get active user token"));
    EXPECT_LT(log.indexOf("SVC login skipped: active user token is unavailable"),
              log.indexOf("SVC login skipped: UserInfo uid/role is unavailable"));
    EXPECT_FALSE(log.contains("Logging in to SVC"));
}

// Both notices go out in one push while no window runs. Until the starting window registers, the
// service keeps a single pending notice and the newer one replaces the older, unlike the queue
// used during suppression. The window is started once, not once per notice.
TEST_F(RelayServiceTest, TwoNoticesWhileTheWindowStartsDeliverTheSecond)
{
    ASSERT_TRUE(StartSignedIn()) << m_service.Log().toStdString();
    ASSERT_EQ(Push(kStudent, {Notice("first"), Notice("second")}), 200);
    ASSERT_TRUE(m_service.WaitPanel([](const QList<QJsonObject>& m) { return !m.isEmpty(); }));
    ASSERT_TRUE(m_service.WaitLog("pending message IPC send succeeded"));
    EXPECT_EQ(Ids(m_service.PanelMessages()), QStringList{"second"});
    EXPECT_EQ(m_service.CountLog("AssistPanel started for SVC notice"), 1);
}

// The main program's own sender: a classroom opens, three notices are held,
// it closes: the window is shown again and gets them in order.
TEST_F(RelayServiceTest, SuppressionHoldsNoticesAndRestoresThemInOrder)
{
    ASSERT_TRUE(StartSignedIn()) << m_service.Log().toStdString();
    ASSERT_EQ(Push(kStudent, {Notice("n0")}), 200);
    // The window has to be running before the suppression starts. Only then is there one to
    // receive the hide message that the next step waits for.
    ASSERT_TRUE(m_service.WaitPanel([](const QList<QJsonObject>& m) { return m.size() == 1; }));

    ASSERT_TRUE(assistant::NotifyServiceAssistantSuppression(true, MainFramePath(), 1000));
    // The second message is the hide control, "comm1.9" in the list compared at the end.
    ASSERT_TRUE(m_service.WaitPanel([](const QList<QJsonObject>& m) { return m.size() == 2; }));
    ASSERT_EQ(Push(kStudent, {Notice("n1"), Notice("n2"), Notice("n3")}), 200);
    // Once the log reports three held notices, all of them have been handled. The window's count
    // of two is then a real result and not just a look taken too early.
    ASSERT_TRUE(m_service.WaitLog("assistant messages are suppressed: count=3"));
    EXPECT_EQ(m_service.PanelMessages().size(), 2);

    ASSERT_TRUE(assistant::NotifyServiceAssistantSuppression(false, MainFramePath(), 1000));
    // Six messages: the first notice, the hide, the restore and the three held notices.
    ASSERT_TRUE(m_service.WaitPanel([](const QList<QJsonObject>& m) { return m.size() == 6; }));
    EXPECT_EQ(Ids(m_service.PanelMessages()), (QStringList{"n0", "comm1.9", "comm2.0", "n1", "n2", "n3"}));
    EXPECT_TRUE(m_service.WaitLog("comm_type=2, result=1, cached=3"));
}

// Here no window exists when the suppression starts, so no hide message is sent. Lifting it starts
// a window, which gets the restore first and the held notice after it.
TEST_F(RelayServiceTest, RestoreWithoutAWindowWaitsForItsRegistration)
{
    ASSERT_TRUE(StartSignedIn()) << m_service.Log().toStdString();
    ASSERT_TRUE(assistant::NotifyServiceAssistantSuppression(true, MainFramePath(), 1000));
    ASSERT_TRUE(m_service.WaitLog("Received assistant notification suppression command: 1"));
    ASSERT_EQ(Push(kStudent, {Notice("held")}), 200);
    ASSERT_TRUE(m_service.WaitLog("count=1")) << m_service.Log().toStdString();
    ASSERT_TRUE(assistant::NotifyServiceAssistantSuppression(false, MainFramePath(), 1000));
    ASSERT_TRUE(m_service.WaitPanel([](const QList<QJsonObject>& m) { return m.size() == 2; }))
        << m_service.Log().toStdString();
    EXPECT_EQ(Ids(m_service.PanelMessages()), (QStringList{"comm2.0", "held"}));
    EXPECT_TRUE(m_service.WaitLog("AssistPanel is not running; starting it before classroom restore"));
}

TEST_F(RelayServiceTest, UsageReportsBecomeClassEventLogs)
{
    ASSERT_TRUE(StartSignedIn()) << m_service.Log().toStdString();
    QJsonArray metrics;
    for (int action : {1, 2, 4, 6, 7, 8, 10}) {
        metrics.append(QJsonObject{{"action", action},
                                   {"button_id", "b"},
                                   {"button_label", "Open"},
                                   {"button_url", "https://u"},
                                   {"button_action", "go"},
                                   {"result", action == 6 ? "1" : "done"}});
    }
    ASSERT_EQ(Push(kStudent, {Notice("m1", QJsonObject{{"fake_metrics", metrics}})}), 200);
    ASSERT_TRUE(m_service.WaitLog("Ignoring invalid AssistPanel metric action"))
        << m_service.Log().toStdString();
    // Seven records are due: the one with action 0 for the notice itself and one for each of the
    // six accepted actions. The wait accepts more than seven so that the exact check after it can
    // show an extra one.
    ASSERT_TRUE(testsupport::WaitFor([&] { return EventLogs(kStudent).size() >= 7; }, kWaitMs));
    const QList<QJsonObject> logs = EventLogs(kStudent);
    ASSERT_EQ(logs.size(), 7);
    const QStringList base = {"business_scene", "message_id", "message_type", "payload"};
    const QStringList buttons = {"button_action", "button_id", "button_label", "button_url"};
    // The keys in extra are those a record's reserved part holds besides the four in base. Keys
    // are compared as a complete set, so an additional key fails the test just as a missing one
    // does.
    struct Row
    {
        int action;
        QStringList extra;
    };
    const std::vector<Row> rows = {
        {1, {}},      {2, buttons}, {4, buttons + QStringList{"res"}}, {6, {"toast_enabled"}},
        {7, buttons}, {8, {"res"}}};
    for (size_t i = 0; i < rows.size(); ++i) {
        // Record 0 belongs to the notice itself, so the rows are shifted by one: rows[0], action
        // 1, is compared with logs.at(1).
        const QJsonObject record = logs.at(static_cast<int>(i) + 1);
        EXPECT_EQ(record.value("action").toInt(), rows[i].action);
        const QJsonObject reserved = Reserved(record);
        QStringList keys = base + rows[i].extra;
        // QJsonObject returns its keys in sorted order, so the expected list has to be sorted
        // before the two can be equal.
        keys.sort();
        EXPECT_EQ(reserved.keys(), keys) << rows[i].action;
        EXPECT_EQ(reserved.value("message_id").toString(), "m1");
        EXPECT_EQ(reserved.value("message_type").toInt(), 2);
        // The window reported the text "1" for this action. The record holds it as the number 1,
        // under a key of its own instead of "res".
        if (rows[i].action == 6) {
            EXPECT_EQ(reserved.value("toast_enabled").toInt(), 1);
        }
        if (rows[i].extra.contains("res")) {
            EXPECT_EQ(reserved.value("res").toString(), "done");
        }
    }
    // Only 2 and 4 carry the button's action from the window.
    EXPECT_EQ(Reserved(logs.at(2)).value("button_action").toString(), "go");
    // This is the record of action 7. The window sent "go" here as well, yet the record keeps the
    // key with an empty value.
    EXPECT_EQ(Reserved(logs.at(5)).value("button_action").toString(), "");
    EXPECT_TRUE(m_service.WaitLog("===== ASSISTANT ACTION 1: InsertLog completed, message_id=m1 ====="));
}

// The stored account, read again on the main program's user-change notice.
TEST_F(RelayServiceTest, StoredAccountsOnUserChange)
{
    ASSERT_TRUE(StartSignedIn()) << m_service.Log().toStdString();
    // The role sits in the top byte, above the uid: 64 shifted by 56 bits plus 30001 gives
    // 4611686018427417905. That is the number the service logs and the back-end lists.
    const quint64 consultant = (quint64(64) << 56) | 30001;
    struct Case
    {
        QString uid;
        QString role;
        quint64 signedIn; // 0: refused with the warning
    };
    // The cases run in this order against one running service. Four are refused: uid 0, a uid that
    // is no number, role 256, which does not fit in one byte, and uid 72057594037927936. That last
    // uid is 2 to the power of 56, the lowest bit of the role's byte. The final case brings the
    // first account back, so the consultant's session must be gone at the end.
    const std::vector<Case> cases = {
        {"30001", "64", consultant},   {"0", "0", 0},
        {"20001", "256", 0},           {"abc", "0", 0},
        {"72057594037927936", "0", 0}, {"20001", "0", kStudent},
    };
    for (const Case& c : cases) {
        // Both counts are taken before the account changes. The same warning is logged in several
        // cases, so only a rise above the earlier count shows that this case caused it.
        const int skipped = m_service.CountLog("SVC login skipped: UserInfo uid/role is unavailable");
        const int logins =
            m_service.CountLog(QStringLiteral("Logging in to SVC for configured user %1").arg(c.signedIn));
        StoreUser(c.uid, c.role);
        bool done = false;
        bool written = false;
        // The outcome arrives later through the callback, which writes to this round's local
        // variables. The round therefore must not end before done is set. The notice is sent after
        // StoreUser, so the service reads the new account when it acts on it.
        RelayNotice::Send(MainFramePath(), [&](bool ok, const QString&) {
            done = true;
            written = ok;
        });
        ASSERT_TRUE(testsupport::WaitFor([&] { return done; }, kWaitMs));
        ASSERT_TRUE(written) << c.uid.toStdString();
        if (c.signedIn == 0) {
            EXPECT_TRUE(testsupport::WaitFor(
                [&] {
                    return m_service.CountLog("SVC login skipped: UserInfo uid/role is unavailable") >
                           skipped;
                },
                kWaitMs))
                << c.uid.toStdString() << "/" << c.role.toStdString();
        } else {
            EXPECT_TRUE(testsupport::WaitFor(
                [&] {
                    return m_service.CountLog(
                               QStringLiteral("Logging in to SVC for configured user %1").arg(c.signedIn)) >
                           logins;
                },
                kWaitMs))
                << c.uid.toStdString() << "\n"
                << m_service.Log().toStdString();
            // The log line only says that a sign-in was begun. The session list shows that the
            // back-end accepted it.
            EXPECT_TRUE(WaitSession(c.signedIn)) << c.uid.toStdString();
        }
    }
    EXPECT_TRUE(WaitSession(consultant, false));
}

// The held notices stay within 200, the oldest dropped.
TEST_F(RelayServiceTest, HeldNoticesKeepTheNewest200)
{
    ASSERT_TRUE(StartSignedIn()) << m_service.Log().toStdString();
    ASSERT_TRUE(assistant::NotifyServiceAssistantSuppression(true, MainFramePath(), 1000));
    ASSERT_TRUE(m_service.WaitLog("Received assistant notification suppression command: 1"));
    QList<QJsonObject> notices;
    for (int i = 0; i < 201; ++i) {
        notices << Notice(QStringLiteral("c%1").arg(i));
    }
    ASSERT_EQ(Push(kStudent, notices), 200);
    // The line break in the text makes sure the logged count is exactly 200 and not the start of a
    // longer number.
    ASSERT_TRUE(m_service.WaitLog("count=200\n")) << m_service.Log().toStdString();
    // The count already reaches 200 with c199. The drop is logged when c200 comes in, so this wait
    // makes sure that the last notice is held before the suppression is lifted.
    ASSERT_TRUE(m_service.WaitLog("the oldest notice was dropped"));
    ASSERT_TRUE(assistant::NotifyServiceAssistantSuppression(false, MainFramePath(), 1000));
    // The restore message plus 200 notices. Of c0 to c200 only c0 is lost, so c1 directly follows
    // the restore.
    ASSERT_TRUE(m_service.WaitPanel([](const QList<QJsonObject>& m) { return m.size() == 201; }))
        << m_service.PanelMessages().size();
    const QStringList ids = Ids(m_service.PanelMessages());
    EXPECT_EQ(ids.first(), "comm2.0");
    EXPECT_EQ(ids.at(1), "c1");
    EXPECT_EQ(ids.last(), "c200");
}

// The periodic check (every 200 ms here) leaves an unchanged account
// alone and follows a changed one without being told.
TEST_F(RelayServiceTest, PeriodicCheckFollowsTheStoredAccount)
{
    // Written before the service is started, so the short interval is already in the settings when
    // it comes up.
    IniManager::SetTestmodeIniValue("/TestMode/AssistantUserCheckMs", "200");
    ASSERT_TRUE(StartSignedIn()) << m_service.Log().toStdString();
    // Stores the same account again. This must not cause another sign-in, which the count of
    // logins below would show.
    StoreUser("20001", "0");
    const quint64 consultant = (quint64(64) << 56) | 30001;
    StoreUser("30001", "64");
    ASSERT_TRUE(m_service.WaitLog(QStringLiteral("Logging in to SVC for configured user %1").arg(consultant)))
        << m_service.Log().toStdString();
    EXPECT_TRUE(WaitSession(consultant));
    const QString log = m_service.Log();
    // One sign-in at the start and one for the consultant. A third would mean that storing the
    // unchanged account had been taken for a change.
    EXPECT_EQ(log.count("Logging in to SVC"), 2);
    // The old account is signed out before the new one signs in.
    EXPECT_LT(log.indexOf("UserInfo changed; logging out from SVC"),
              log.indexOf(QStringLiteral("configured user %1").arg(consultant)));
    EXPECT_TRUE(WaitSession(kStudent, false));
}

// A window started for the classroom restore that has connected but not
// yet registered: a notice arriving then waits for the registration and
// comes after the restore (sent before it, the restore would hide it).
TEST_F(RelayServiceTest, ANoticeForAWindowNotYetRegisteredComesAfterItsRestore)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString go = dir.filePath("register");
    // The same steps as StartSignedIn, written out because the service needs the extra environment
    // variable for the window it will start.
    ASSERT_TRUE(m_service.Start({QStringLiteral("TAVLO_FAKE_PANEL_HOLD=") + go}) &&
                m_service.WaitLog("Logging in to SVC for configured user 20001") && WaitSession(kStudent) &&
                m_service.WaitLog("SVC connection state changed: 7"))
        << m_service.Log().toStdString();
    QLocalSocket socket;
    socket.connectToServer(MainFramePath());
    ASSERT_TRUE(socket.waitForConnected(testsupport::Patience(5000)));
    // Lifts a suppression that was never switched on. With no window running, this is enough to
    // make the service start one for the restore. The closing bar ends the message; without it the
    // reader would go on waiting for the rest.
    socket.write("{\"command\":\"assistant_notification_suppression\",\"enabled\":false}|");
    socket.flush();
    ASSERT_TRUE(m_service.WaitLog("AssistPanel is not running; starting it before classroom restore"));
    // The window's connection is taken: it is running, not registered.
    ASSERT_TRUE(m_service.WaitLog("OnRecvAssistPanelIPCData length=9")) << m_service.Log().toStdString();
    // The nine characters just logged fit the word "connected", which the relay's server side
    // reports for a new connection before any data. The notice is pushed in this gap between
    // connection and registration.
    ASSERT_EQ(Push(kStudent, {Notice("held")}), 200);
    // Waits until the service has dealt with the notice. If the window were released earlier, it
    // might register first and the test would miss the case it is about.
    ASSERT_TRUE(m_service.WaitLog("SVC message parsed, message_id=held,")) << m_service.Log().toStdString();
    QFile registering(go);
    // Creating the file is the signal, and its content does not matter.
    ASSERT_TRUE(registering.open(QIODevice::WriteOnly));
    registering.close();
    ASSERT_TRUE(m_service.WaitPanel([](const QList<QJsonObject>& m) { return m.size() >= 2; }))
        << m_service.Log().toStdString();
    const QList<QJsonObject> messages = m_service.PanelMessages();
    // The restore and one notice, so the notice was neither lost nor sent twice.
    EXPECT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0].value("commType").toInt(), 2);
    EXPECT_EQ(messages[1].value("commType").toInt(), 0);
    EXPECT_EQ(messages[1].value("notice").toObject().value("messageId").toString(), "held");
}

TEST_F(RelayServiceTest, BadCommandsAreLoggedAndChangeNothing)
{
    ASSERT_TRUE(StartSignedIn()) << m_service.Log().toStdString();
    QLocalSocket socket;
    socket.connectToServer(MainFramePath());
    ASSERT_TRUE(socket.waitForConnected(testsupport::Patience(5000)));
    // Four messages in one write, split at the bars. In the last, "yes" is text and not a JSON
    // true, so it is logged as command 0. Messages of one connection are handled in order, so that
    // log line also means the three before it are done.
    socket.write(
        "not json|[1,2]|{\"command\":\"reboot\"}|{\"command\":\"assistant_notification_suppression\","
        "\"enabled\":\"yes\"}|");
    socket.flush();
    ASSERT_TRUE(m_service.WaitLog("Received assistant notification suppression command: 0"));
    EXPECT_EQ(m_service.CountLog("Ignoring invalid MainFrame IPC command"), 2);
    ASSERT_EQ(Push(kStudent, {Notice("after")}), 200);
    // Looks at the last message only. The command logged as 0 may already have started a window
    // and sent it a restore, so the notice need not be the first.
    ASSERT_TRUE(m_service.WaitPanel([](const QList<QJsonObject>& m) {
        return !m.isEmpty() && m.last().value("notice").toObject().value("messageId") == "after";
    })) << m_service.Log().toStdString();
    // Not a JSON object, or a notice the window cannot read: logged, dropped.
    ASSERT_EQ(Push(kStudent, {QJsonObject{{"type", 20}, {"id", QJsonArray{1}}}}), 200);
    // The id was an array, which does not become text, so the log shows an empty message_id.
    EXPECT_TRUE(m_service.WaitLog("message_id=, business_scene=")) << m_service.Log().toStdString();
    // A numeric id shows in the flow, not in the event record.
    ASSERT_EQ(Push(kStudent, {QJsonObject{{"type", 20}, {"id", 77}}}), 200);
    EXPECT_TRUE(m_service.WaitLog("SVC message parsed, message_id=77,"));
    // The exact count also serves as the starting point for the window commands below, which must
    // add no record.
    ASSERT_TRUE(testsupport::WaitFor([&] { return EventLogs(kStudent).size() == 3; }, kWaitMs));
    EXPECT_EQ(Reserved(EventLogs(kStudent).last()).value("message_id").toString(), "");
    // The window's channel: what is not a known JSON command is dropped.
    IPCInterface window(kIPCClient, "OrvaneNoticeUI");
    ASSERT_TRUE(window.start());
    for (const char* text : {"not json", "[1]", "{\"command\":\"format_disk\"}",
                             "{\"command\":\"assistant_metric\",\"action\":\"2\"}"}) {
        EXPECT_TRUE(window.send(text));
    }
    // The action was sent as the text "2" and not as a number, so it is read as -1 and gives no
    // record. It was the last of the four, so its line shows that the others have been handled
    // too.
    ASSERT_TRUE(m_service.WaitLog("AssistPanel metric received: action=-1"));
    EXPECT_EQ(EventLogs(kStudent).size(), 3);
}

// The client signed in as the same account stays beside the service, and
// both get the account's pushes; another service of the account forces it
// out: its window closes and nothing retries. (One test: the façade of this
// process keeps the stand-in it first met.)
TEST_F(RelayServiceTest, BesideTheClientForcedOutByAnotherService)
{
    ASSERT_TRUE(StartSignedIn()) << m_service.Log().toStdString();
    SVCManager* facade = SVCManager::GetInstance();
    // With user 0 the façade signs in as the ordinary client, using the user parsed below. Later
    // in the test it is given the student's number and token, which makes it a second relay
    // service.
    facade->SetServiceLoginUser(0, QString());
    const QJsonObject user{{"nickName", "student1"},
                           {"userImg", ""},
                           {"type", "stu"},
                           {"chatToken", QString::fromUtf8(m_backend.MemberToken(kStudent))},
                           {"relId", qint64(kStudent)},
                           {"roleStyle", 0}};
    ASSERT_TRUE(facade->GetEditableQZUser()->ParseUserInfo(user));
    bool signedIn = false;
    // The façade is a singleton and outlives this test, while the lambdas refer to local
    // variables. Both connections use this object as their context, so they end with it and cannot
    // be called after the test.
    QObject receiver;
    QObject::connect(facade, &SVCManager::emitLoginState, &receiver,
                     [&](int state) { signedIn = state == 7; });
    ASSERT_TRUE(facade->LoginQZServer(false));
    ASSERT_TRUE(testsupport::WaitFor([&] { return signedIn; }, kWaitMs));
    int clientNotices = 0;
    QObject::connect(facade, &SVCManager::emitRecvAssistantServiceMsg, &receiver,
                     [&](const QString&) { ++clientNotices; });
    ASSERT_EQ(Push(kStudent, {Notice("both")}), 200);
    EXPECT_TRUE(testsupport::WaitFor([&] { return clientNotices == 1; }, kWaitMs));
    ASSERT_TRUE(m_service.WaitPanel([](const QList<QJsonObject>& m) { return m.size() == 1; }));
    // Checked once the push has reached both sides, when the two sign-ins have demonstrably been
    // working next to each other.
    EXPECT_FALSE(m_service.Log().contains("kicked"));
    EXPECT_TRUE(signedIn);

    // Another relay service of the same account signs in (this process).
    facade->SetServiceLoginUser(kStudent, QString::fromUtf8(m_backend.MemberToken(kStudent)));
    ASSERT_TRUE(facade->LoginQZServer(false));
    ASSERT_TRUE(m_service.WaitLog("SVC login was kicked by another session"))
        << m_service.Log().toStdString();
    // The second message, "comm1.0", is the one that closes the window.
    ASSERT_TRUE(m_service.WaitPanel([](const QList<QJsonObject>& m) { return m.size() == 2; }));
    EXPECT_EQ(Ids(m_service.PanelMessages()), (QStringList{"both", "comm1.0"}));
    ASSERT_TRUE(m_service.WaitLog("AssistPanel acknowledged close control message"));
    // Retries would come every 500 ms here.
    EXPECT_FALSE(m_service.WaitLog("Retrying SVC login", 2500)) << m_service.Log().toStdString();
    // Leaves the process-wide façade signed out and without a service user, since it lives on
    // after this test.
    facade->LogoutQZServer();
    facade->SetServiceLoginUser(0, QString());
}

TEST_F(RelayServiceTest, RetriesWhileTheStandInIsAwayThenSignsInAgain)
{
    ASSERT_TRUE(StartSignedIn()) << m_service.Log().toStdString();
    // Kept because the running service goes on using the addresses it was given. The new back-end
    // must come up on the same two ports and with the same data folder for the service to find it
    // again.
    const quint16 signalling = m_backend.SignallingPort();
    const quint16 http = m_backend.HttpPort();
    const QString data = m_backend.DataDir();
    // The awaited lines may already be in the log from the first sign-in, so only a rise over an
    // earlier count tells something new.
    const auto more = [&](const QString& text, int before) {
        return testsupport::WaitFor([&] { return m_service.CountLog(text) > before; }, kWaitMs);
    };
    const QString offline = QStringLiteral("SVC is offline; starting reconnect timer");
    const QString retrying = QStringLiteral("Retrying SVC login");
    const QString signedIn = QStringLiteral("SVC connection state changed: 7");
    // All three counts are read before the back-end stops, so a line logged during the stop is
    // counted as new.
    const int offlineBefore = m_service.CountLog(offline);
    const int retriesBefore = m_service.CountLog(retrying);
    const int signInsBefore = m_service.CountLog(signedIn);
    // Gone is what counts here, however it ends.
    m_backend.Stop(10000);
    ASSERT_FALSE(m_backend.IsRunning());
    ASSERT_TRUE(more(offline, offlineBefore)) << m_service.Log().toStdString();
    ASSERT_TRUE(more(retrying, retriesBefore)) << m_service.Log().toStdString();
    testsupport::BackendProcess::Options options;
    options.keysFile = testsupport::SourceDir() + "/signalling/keys/default_keys.txt";
    options.dataDir = data;
    options.extraArgs = QStringList{QStringLiteral("--signalling-port"), QString::number(signalling),
                                    QStringLiteral("--http-port"), QString::number(http)};
    ASSERT_TRUE(m_backend.Start(options)) << m_backend.Error().toStdString();
    ASSERT_TRUE(WaitSession(kStudent)) << m_service.Log().toStdString();
    // The retry's outcome counts as a sign-in (state 7) and ends the retries.
    ASSERT_TRUE(more(signedIn, signInsBefore)) << m_service.Log().toStdString();
    // The last retry's outcome comes after its log line: wait for it, then
    // no further retry comes (they would every 500 ms).
    const auto onlineAfterRetry = [&] {
        // Both positions are looked up in one copy of the log. With two separate reads, a line
        // added between them could make the comparison wrong.
        const QString log = m_service.Log();
        return log.lastIndexOf("SVC is online; stopping reconnect timer") >
               log.lastIndexOf("Retrying SVC login");
    };
    ASSERT_TRUE(testsupport::WaitFor(onlineAfterRetry, kWaitMs)) << m_service.Log().toStdString();
    const int retries = m_service.CountLog("Retrying SVC login");
    // Three retry intervals of 500 ms without a new attempt show that the timer has stopped.
    EXPECT_TRUE(
        testsupport::StaysFalse([&] { return m_service.CountLog("Retrying SVC login") > retries; }, 1500))
        << m_service.Log().toStdString();
}

// systemd stops the unit with SIGTERM: the same stop, window included.
TEST_F(RelayServiceTest, TerminationSignalStopsCleanly)
{
    ASSERT_TRUE(StartSignedIn()) << m_service.Log().toStdString();
    ASSERT_EQ(Push(kStudent, {Notice("n1")}), 200);
    ASSERT_TRUE(m_service.WaitPanel([](const QList<QJsonObject>& m) { return m.size() == 1; }));
    const auto panel =
        static_cast<pid_t>(m_service.PanelMessages().first().value("pid").toVariant().toLongLong());
    ASSERT_EQ(::kill(static_cast<pid_t>(m_service.Process().processId()), SIGTERM), 0);
    ASSERT_TRUE(testsupport::Ended(m_service.Process(), 15000));
    // An exit code of 0 goes with the log lines below: the service caught the signal and went
    // through its own shutdown.
    EXPECT_EQ(m_service.Process().exitCode(), 0);
    EXPECT_TRUE(m_service.Log().contains("Logging out from SVC"));
    EXPECT_TRUE(m_service.Log().contains("HostService service stopped"));
    // The window's end is checked separately, because the service having exited does not by itself
    // mean that its child is gone.
    EXPECT_TRUE(testsupport::WaitFor([&] { return ::kill(panel, 0) != 0; }, kWaitMs));
}

TEST_F(RelayServiceTest, ControlRequestsAndOneInstance)
{
    ASSERT_TRUE(m_service.Start()) << m_service.Log().toStdString();
    ServiceProcess second;
    QByteArray out;
    // The service already runs, so a second instance gives up with code 1 instead of taking over.
    EXPECT_EQ(ServiceProcess::RunOnce({"-e"}), 1);
    EXPECT_EQ(ServiceProcess::RunOnce({"-v"}, &out), 0);
    EXPECT_TRUE(out.contains("ok running")) << out.constData();
    EXPECT_EQ(ServiceProcess::RunOnce({"-p"}), 0);
    EXPECT_EQ(ServiceProcess::RunOnce({"-v"}, &out), 0);
    EXPECT_TRUE(out.contains("ok paused")) << out.constData();
    EXPECT_EQ(ServiceProcess::RunOnce({"-r"}), 0);
    EXPECT_EQ(ServiceProcess::RunOnce({"-c", "12"}), 0);
    // Code 2 stands for an argument that cannot be used, here a command that is no number. Code 1
    // is for a request that does not fit the present state, as with -e above or the second -t
    // below.
    EXPECT_EQ(ServiceProcess::RunOnce({"-c", "x"}), 2);
    EXPECT_TRUE(m_service.WaitLog("HostService service paused"));
    EXPECT_TRUE(m_service.WaitLog("HostService service resumed"));
    EXPECT_TRUE(m_service.WaitLog("HostService received service command: 12"));
    EXPECT_EQ(ServiceProcess::RunOnce({"-t"}), 0);
    ASSERT_TRUE(testsupport::Ended(m_service.Process(), 15000));
    EXPECT_EQ(m_service.Process().exitCode(), 0);
    EXPECT_TRUE(m_service.Log().contains("HostService service stopped"));
    EXPECT_EQ(ServiceProcess::RunOnce({"-t"}), 1);
    // Asking for the state succeeds even when nothing runs: the answer is in the text and not in
    // the exit code.
    EXPECT_EQ(ServiceProcess::RunOnce({"-v"}, &out), 0);
    EXPECT_TRUE(out.contains("not running"));
}

// A private bus in place of the system bus, with logind's stand-in on it.
class PrivateSystemBus
{
public:
    ~PrivateSystemBus()
    {
        for (QProcess* p : {&m_logind, &m_daemon}) {
            if (p->state() != QProcess::NotRunning) {
                p->terminate();
                if (!testsupport::Ended(*p, 3000)) {
                    p->kill();
                    testsupport::Ended(*p, 3000);
                }
            }
        }
    }
    bool Start()
    {
        const QString socket =
            testsupport::SocketPath(testsupport::TempHome(), QStringLiteral("system_bus_socket"));
        m_daemon.setProgram("/usr/bin/dbus-daemon");
        // The session configuration lets an ordinary process take a name on the bus, which the
        // system bus's own rules refuse by default. With --nofork the daemon remains this object's
        // child, so the destructor can end it. The address goes to standard output, where it is
        // read back.
        m_daemon.setArguments(
            {"--session", "--nofork", "--print-address=1", "--address=" + testsupport::BusAddress(socket)});
        m_daemon.start();
        if (!m_daemon.waitForStarted(testsupport::Patience(5000)) || !WaitLine(m_daemon)) {
            return false;
        }
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DBUS_SYSTEM_BUS_ADDRESS", m_address);
        m_logind.setProcessEnvironment(env);
        m_logind.setProgram(testsupport::BinDir() + "/fake-logind");
        m_logind.start();
        return m_logind.waitForStarted(testsupport::Patience(5000)) && ReadLine() == "ready";
    }
    bool Command(const QString& line)
    {
        m_logind.write(line.toUtf8() + '\n');
        return ReadLine() == "ok";
    }
    QString Address() const { return m_address; }

private:
    // Waits for a complete line, since output may arrive in pieces. The short waits for new data
    // alternate with the check of the overall limit of 10000 ms.
    static bool WaitLine(QProcess& process)
    {
        return testsupport::WaitFor(
            [&] {
                if (!process.canReadLine()) {
                    process.waitForReadyRead(testsupport::Patience(10));
                }
                return process.canReadLine();
            },
            10000);
    }
    // A wait that ran out is not reported on its own. The text is then empty or incomplete and
    // matches neither "ready" nor "ok", so the caller fails.
    QString ReadLine()
    {
        WaitLine(m_logind);
        return QString::fromUtf8(m_logind.readLine()).trimmed();
    }
    QProcess m_daemon;
    QProcess m_logind;
    QString m_address;
};

// Logons and unlocks of this user's sessions (and of no other user's)
// read the session again.
TEST_F(RelayServiceTest, SessionLogonAndUnlockReadTheSessionAgain)
{
    PrivateSystemBus bus;
    ASSERT_TRUE(bus.Start());
    ASSERT_TRUE(m_service.Start({"DBUS_SYSTEM_BUS_ADDRESS=" + bus.Address()}))
        << m_service.Log().toStdString();
    EXPECT_FALSE(m_service.Log().contains("session logons are not reported"));
    // The other user's session comes first. Once the log shows the reaction to c1, a count of one
    // login means that c9 was passed over.
    ASSERT_TRUE(bus.Command(QStringLiteral("new c9 %1").arg(::getuid() + 1)));
    ASSERT_TRUE(bus.Command(QStringLiteral("new c1 %1").arg(::getuid())));
    ASSERT_TRUE(m_service.WaitLog("Reinitializing service session information"))
        << m_service.Log().toStdString();
    EXPECT_EQ(m_service.CountLog("HostService session login detected"), 1);
    ASSERT_TRUE(bus.Command("unlock c9"));
    ASSERT_TRUE(bus.Command("unlock c1"));
    // Three times: at the start, at the logon of c1 and at its unlock.
    ASSERT_TRUE(testsupport::WaitFor([&] { return m_service.CountLog("AssistPanel path initialized") == 3; },
                                     kWaitMs));
    // The logon and the unlock of c1 are counted alike, and the two events of c9 add nothing.
    EXPECT_EQ(m_service.CountLog("HostService session login detected"), 2);
}

TEST(RelayServiceUnit, InstallAndUninstallTheUserUnit)
{
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    ASSERT_FALSE(config.isEmpty());
    // Installing writes into the user's systemd folder. These checks stop the test before that
    // unless the folder lies in the test's temporary home, so a real configuration is never
    // touched.
    ASSERT_TRUE(config.startsWith(testsupport::TempHome()));
    const QString unit = config + "/systemd/user/RazezururoriDorizaz.service";
    const QString link = config + "/systemd/user/default.target.wants/RazezururoriDorizaz.service";
    ASSERT_EQ(ServiceProcess::RunOnce({"-i"}), 0);
    QFile file(unit);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains("Type=simple"));
    // The path is absolute and stands in quotes, because systemd splits the command at spaces.
    EXPECT_TRUE(
        text.contains("ExecStart=\"" + QFileInfo(ServiceProcess::ProgramPath()).absoluteFilePath() + "\""));
    EXPECT_TRUE(text.contains("Description=QZClient service manager"));
    // The link in default.target.wants is what enables the unit: the user's systemd manager starts
    // it along with its default target.
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), unit);
    ASSERT_EQ(ServiceProcess::RunOnce({"-u"}), 0);
    EXPECT_FALSE(QFileInfo::exists(unit));
    // Asks for the link itself. A test for existence follows the link, so it would not notice one
    // left behind that points to the deleted unit.
    EXPECT_FALSE(QFileInfo(link).isSymLink());
}

} // namespace
