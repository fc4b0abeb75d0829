// Signing in through the façade against the back-end stand-in on loopback:
// state 7 for a known user, 6 for an unknown one, 2 when the same account
// signs in elsewhere, the steps after a sign-in as the service sees them,
// the report log records on the statistics channel, the configured LBS as
// the only one tried, entering a class through the
// façade's class manager beside a second member, a kick-off from that
// class, and a receiver of the kick-off that waits in a nested event loop.
#include "bus/BroadcastSignalManager.h"
#include "config/HostTable.h"
#include "config/IniManager.h"
#include "http/NetworkManager.h"
#include "imora/ClassChatRecords.h"
#include "imora/ClassEntryRecords.h"
#include "imora/ConnectMgr.h"
#include "imora/IClassMgr.h"
#include "imora/SinkRegistration.h"
#include "logrecords/LogCollector.h"
#include "records/IQZUser.h"
#include "report/RealLogModel.h"
#include "strategy/STRUNAManager.h"
#include "strategy/StrunaSettings.h"
#include "svc/SVCManager.h"
#include "svc/SVCServer.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"
#include "utils/AbnormalStatus.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <vector>

namespace {

constexpr quint64 kClassId = 900001;
constexpr int kWaitMs = 15000;

// A second member of the class in a process of its own, signed in with the
// signalling library like any client.
class ClassPeer
{
public:
    // Signs in with the member's own token, or with token when given.
    bool Start(const testsupport::BackendProcess& backend, quint64 uid,
               const QByteArray& token = QByteArray())
    {
        m_process.setProgram(testsupport::BinDir() + "/imora_class_peer");
        m_process.setArguments({"--port", QString::number(backend.SignallingPort()), "--uid",
                                QString::number(uid), "--class", QString::number(kClassId)});
        backend.GiveProbeToken(m_process, uid);
        if (!token.isNull()) {
            QProcessEnvironment env = m_process.processEnvironment();
            env.insert(testsupport::BackendProcess::kProbeTokenVariable, QString::fromUtf8(token));
            m_process.setProcessEnvironment(env);
        }
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start();
        return m_process.waitForStarted(testsupport::Patience(5000));
    }
    // One request line ({"op": ...}).
    void Send(const QJsonObject& request)
    {
        m_process.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    }
    // Waits for one line whose "event" is name.
    bool WaitFor(const QString& name)
    {
        return testsupport::WaitFor(
            [&] {
                m_process.waitForReadyRead(testsupport::Patience(10));
                while (m_process.canReadLine()) {
                    const QJsonObject line = QJsonDocument::fromJson(m_process.readLine()).object();
                    m_events.push_back(line.value("event").toString());
                }
                return std::find(m_events.begin(), m_events.end(), name) != m_events.end();
            },
            kWaitMs);
    }
    ~ClassPeer()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.closeWriteChannel();
            if (!testsupport::Ended(m_process, 3000)) {
                m_process.kill();
                testsupport::Ended(m_process, 3000);
            }
        }
    }

private:
    QProcess m_process;
    std::vector<QString> m_events;
};

// Entry replies and notices the façade's own class manager delivers.
class EntrySink : public IClassSink
{
public:
    int OnEnterClass(const ClassEnter_S2C* r) override
    {
        entries.push_back(*r);
        return 0;
    }
    int OnRecvChatMsg(const ClassChatMsg* r) override
    {
        chats.push_back(r->chatText);
        return 0;
    }
    std::vector<ClassEnter_S2C> entries;
    std::vector<std::wstring> chats;
};

class FacadeBackendTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testsupport::BackendProcess::Options options;
        options.keysFile = testsupport::SourceDir() + "/signalling/keys/default_keys.txt";
        ASSERT_TRUE(m_backend.Start(options)) << m_backend.Error().toStdString();
        // Only the stand-in, as the deployment's settings name it.
        IniManager::SetCommonConfigIniValue("/HTTPHOST/LbsHost", "127.0.0.1");
        IniManager::SetCommonConfigIniValue("/HTTPHOST/LbsPorts",
                                            QString::number(m_backend.SignallingPort()));
        IniManager::SetCommonConfigIniValue("/HTTPHOST/LbsFallbacks", "");

        QObject::connect(BroadcastSignalManager::GetInstance(),
                         &BroadcastSignalManager::signal_IServiceLoginCallback_OnLoginStateChanged,
                         &m_receiver,
                         [this](QZLoginState state, const QString&) { m_states.push_back(state); });
    }

    static SVCManager* facade() { return SVCManager::GetInstance(); }

    // With the member's own sign-in token, as the HTTP sign-in hands it.
    void FillUser(quint64 relId) const
    {
        const QJsonObject json{
            {"nickName", "student"},  {"userImg", ""},
            {"type", "stu"},          {"chatToken", QString::fromUtf8(m_backend.MemberToken(relId))},
            {"relId", qint64(relId)}, {"roleStyle", 0}};
        ASSERT_TRUE(facade()->GetEditableQZUser()->ParseUserInfo(json));
    }

    bool WaitForState(int state)
    {
        return testsupport::WaitFor(
            [&] { return std::find(m_states.begin(), m_states.end(), state) != m_states.end(); }, kWaitMs);
    }

    static void EnterClass(IClassMgr* classMgr, quint64 uid)
    {
        ClassEnter3_C2S enter;
        enter.firstId = static_cast<int64_t>(uid);
        enter.classId = static_cast<int64_t>(kClassId);
        enter.nickName = L"student1";
        classMgr->EnterClass3(&enter);
    }

    bool SignIn(quint64 relId)
    {
        FillUser(relId);
        return facade()->LoginQZServer(false) && WaitForState(QZ_LOGIN_SIGNED_IN);
    }

    testsupport::BackendProcess m_backend;
    QObject m_receiver;
    std::vector<int> m_states;
};

TEST_F(FacadeBackendTest, KnownUserSignsInAndOut)
{
    ASSERT_TRUE(SignIn(20001));
    EXPECT_EQ(facade()->GetCurrentUserUID(), 20001u);
    EXPECT_TRUE(facade()->GetServer()->IsLogin());
    EXPECT_TRUE(facade()->LastSignInReachedServer());

    facade()->LogoutQZServer();
    EXPECT_EQ(m_states, (std::vector<int>{QZ_LOGIN_SIGNED_IN, QZ_LOGIN_SIGNED_OUT}));
    EXPECT_EQ(facade()->GetCurrentUserUID(), 0u);
}

TEST_F(FacadeBackendTest, UnknownUserIsRefused)
{
    FillUser(99999);
    ASSERT_TRUE(facade()->LoginQZServer(false));
    ASSERT_TRUE(WaitForState(QZ_LOGIN_SVC_FAILED));
    EXPECT_EQ(m_states, std::vector<int>{QZ_LOGIN_SVC_FAILED});
    EXPECT_FALSE(facade()->GetServer()->IsLogin());
    // Refused by a server that answered: the status strip's retries back off.
    EXPECT_TRUE(facade()->LastSignInReachedServer());
}

// The service accepts after the client gave up: the interface keeps the
// failure it was told, and no session stays up behind it.
TEST_F(FacadeBackendTest, AcceptanceAfterTheTimeOutLeavesNoSession)
{
    struct Watch : IConnectSink
    {
        void OnLogin(const CLoginInfoEx* info) override { accepted += info->onlineState != 255 ? 1 : 0; }
        void OnLogout() override { ++logouts; }
        int accepted = 0;
        int logouts = 0;
    } watch;
    IConnectMgr* connect = facade()->GetConnectMgr();
    ASSERT_NE(connect, nullptr);
    FillUser(20001);
    // Runs out before any network round trip can come back.
    facade()->GetServer()->SetLoginTimeoutMs(0);
    connect->AddSink(&watch);
    ASSERT_TRUE(facade()->LoginQZServer(false));
    ASSERT_TRUE(WaitForState(QZ_LOGIN_SVC_FAILED));
    ASSERT_TRUE(testsupport::WaitFor([&] { return watch.accepted == 1; }, kWaitMs));
    connect->RemoveSink(&watch);

    EXPECT_EQ(watch.logouts, 1);
    EXPECT_EQ(connect->GetOnlineState(), 255);
    EXPECT_EQ(m_states, std::vector<int>{QZ_LOGIN_SVC_FAILED});
    EXPECT_FALSE(facade()->GetServer()->IsLogin());
    EXPECT_EQ(facade()->GetCurrentUserUID(), 20001u);
}

// The text logs the stand-in received, by their "log_type".
std::map<QString, QJsonObject> TextLogs(const QString& standInLog)
{
    std::map<QString, QJsonObject> logs;
    static const QRegularExpression line(QStringLiteral(R"(text log \d+ \(\d+ bytes\): (\{.*\})$)"),
                                         QRegularExpression::MultilineOption);
    for (auto it = line.globalMatch(standInLog); it.hasNext();) {
        const QJsonObject log = QJsonDocument::fromJson(it.next().captured(1).toUtf8()).object();
        logs[log.value("log_type").toString()] = log;
    }
    return logs;
}

// After a sign-in: the strategy engine's condition and login, the
// "login_qz" text log and the device information reach the service.
TEST_F(FacadeBackendTest, SignInIsFollowedByTheStrategyLoginAndTheLogs)
{
    QString folder;
    IniManager::GetCommonConfigPath(folder);
    ASSERT_TRUE(QDir().mkpath(folder + "/config"));
    QFile dxdiag(folder + "/config/dxdiag2.xml");
    ASSERT_TRUE(dxdiag.open(QIODevice::WriteOnly));
    const QByteArray facts = "<DxDiag><SystemInformation>\u4e2d 4 cores</SystemInformation></DxDiag>\n";
    dxdiag.write(facts);
    dxdiag.close();
    IniManager::SetCommonConfigIniValue(HostTable::SettingPath(HostKey::StrunaSyncHost), m_backend.HttpUrl());
    RealLogModel::GetInstance()->Init();

    ASSERT_TRUE(SignIn(20001));
    const QJsonObject condition =
        QJsonDocument::fromJson(STRUNAManager::GetInstance()->Condition().toLocal8Bit()).object();
    EXPECT_EQ(condition.value("getUserId").toString(), "20001");
    EXPECT_EQ(condition.value("getFrom").toString(), "pc");

    std::map<QString, QJsonObject> logs;
    EXPECT_TRUE(testsupport::WaitFor(
        [&] {
            logs = TextLogs(m_backend.StdErr());
            return logs.count("login_qz") != 0 && logs.count("device") != 0 &&
                   m_backend.StdErr().contains("[StrunaPush] sync from version");
        },
        kWaitMs))
        << m_backend.StdErr().toStdString();
    EXPECT_EQ(logs["login_qz"].value("log_message").toString(), "normal");
    EXPECT_EQ(logs["login_qz"].value("userid").toString(), "20001");
    EXPECT_EQ(logs["device"].value("device.dxinfo").toObject().value("dxdiag").toString(),
              QString::fromUtf8(facts));
    RealLogModel::GetInstance()->UnInit();
    NetworkManager::GetInstance()->waitForDone(10000);
}

// One record of each kind of the report log collector reaches the service
// over the statistics channel of a signed-in client, whole: the device
// survey (sent after the AV room is entered), the resource sample (once a
// minute after sign-in; here every pass is a minute apart), the abnormal
// events kept in the abnormal-status file and the update.
TEST_F(FacadeBackendTest, LogCollectorRecordsReachTheService)
{
    using namespace ns_qz_assistant;
    RealLogModel::GetInstance()->Init();
    ASSERT_TRUE(SignIn(20001));

    LogCollector::Options options;
    // The watcher's pings are the network's business, not this test's.
    options.mode = LogCollector::ModeDevInfo | LogCollector::ModeSysRes | LogCollector::ModeAbnormal;
    std::atomic<quint32> tick{0};
    options.samplerHooks.tickMs = [&tick] { return tick.fetch_add(60001); };
    LogCollector collector(options);
    collector.UpdateVADevIdFromDevToSysRes();
    collector.UploadDevInfoToElk();
    collector.GetLogTypeOf<SysResLogType>()->StartSysResUsedStatus();
    collector.LocalCrashInfo();
    collector.UploadCrashToElk();
    collector.UploadCrashRestartToElk();
    collector.UploadDumpUploadMsgToElk();
    AbnormalStatus::Write(AbnormalStatus::kSectionUpdate, AbnormalStatus::kKeyVersion, "5.1.0.1");
    collector.UploadUpdateInfoToElk();
    AbnormalStatus::Write(AbnormalStatus::kSectionNet, AbnormalStatus::kKeyDisconnectTime, "1700000000000");
    AbnormalStatus::Write(AbnormalStatus::kSectionNet, AbnormalStatus::kKeyNew, "1");
    collector.GetLogTypeOf<SysAbnormalLogType>()->SetQZLoginStatus(true);

    // Each kind by its "log_type", with the member its record must carry.
    const std::map<QString, QString> kinds{
        {"device_info", "log_version"},         {"system_resources", "log_version"},
        {"qz_crash", "qz_crash_timestamp"},     {"crash_restart_success", "restart_time"},
        {"upload_dump_success", "finish_time"}, {"update_success", "old_qz_version"},
        {"network_disconnect", "duration"}};
    std::map<QString, QJsonObject> received;
    const bool all = testsupport::WaitFor(
        [&] {
            QByteArray body;
            if (m_backend.Get("/_backend/statistics/logs", &body) != 200) {
                return false;
            }
            for (const QJsonValue& log : QJsonDocument::fromJson(body).object().value("logs").toArray()) {
                const QJsonObject entry = log.toObject();
                const QJsonObject envelope =
                    QJsonDocument::fromJson(entry.value("text").toString().toUtf8()).object();
                if (entry.value("uid").toVariant().toULongLong() == 20001u) {
                    received[envelope.value("log_type").toString()] = envelope;
                }
            }
            return std::all_of(kinds.begin(), kinds.end(),
                               [&](const auto& kind) { return received.count(kind.first) != 0; });
        },
        kWaitMs);
    for (const auto& [kind, member] : kinds) {
        const QJsonObject record = received[kind].value("log_message").toObject();
        EXPECT_TRUE(record.contains(member))
            << kind.toStdString()
            << " did not arrive whole: " << QJsonDocument(received[kind]).toJson().constData();
    }
    EXPECT_TRUE(all);
    EXPECT_EQ(received["update_success"].value("log_message").toObject().value("old_qz_version").toString(),
              "5.1.0.1");
    EXPECT_EQ(received["network_disconnect"]
                  .value("log_message")
                  .toObject()
                  .value("start_time")
                  .toVariant()
                  .toULongLong(),
              1700000000000u);
    collector.FreeWhenExist();
    RealLogModel::GetInstance()->UnInit();
}

// Nothing listens on the configured LBS port and no fallback is set: one
// attempt, then the failure, without a detour over other hosts.
TEST_F(FacadeBackendTest, TheConfiguredLbsIsTheOnlyOneTried)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    IniManager::SetCommonConfigIniValue("/HTTPHOST/LbsPorts", QString::number(port));
    struct Attempts : IConnectDetail
    {
        void OnLbsConnecting(const char* host, uint16_t p) override
        {
            seen.push_back(QStringLiteral("%1:%2").arg(host).arg(p));
        }
        std::vector<QString> seen;
    } attempts;
    IConnDetailMgr* details = facade()->GetConnectMgr()->GetConnDetailMgr();
    details->AddObserver(&attempts);
    FillUser(20001);
    ASSERT_TRUE(facade()->LoginQZServer(false));
    ASSERT_TRUE(WaitForState(QZ_LOGIN_SVC_FAILED));
    details->RemoveObserver(&attempts);
    EXPECT_EQ(attempts.seen, std::vector<QString>{QStringLiteral("127.0.0.1:%1").arg(port)});
    // Nothing listened: the status strip retries soon.
    EXPECT_FALSE(facade()->LastSignInReachedServer());
}

TEST_F(FacadeBackendTest, SignInElsewhereForcesThisClientOut)
{
    ASSERT_TRUE(SignIn(20002));
    ClassPeer other;
    ASSERT_TRUE(other.Start(m_backend, 20002));
    ASSERT_TRUE(WaitForState(QZ_LOGIN_KICKED_BY_OTHER_DEVICE));
    EXPECT_EQ(m_states, (std::vector<int>{QZ_LOGIN_SIGNED_IN, QZ_LOGIN_KICKED_BY_OTHER_DEVICE}));
    // The user record stays for the next sign-in.
    EXPECT_EQ(facade()->GetCurrentUserUID(), 20002u);
}

// A sign-in that names a signed-in member without that member's proof (no
// token, another member's, one the stand-in never gave) is refused and
// forces no one out: the member stays signed in and in its class, and the
// class's messages still reach it.
TEST_F(FacadeBackendTest, ASignInWithoutTheMembersProofLeavesTheMemberInPlace)
{
    ASSERT_TRUE(SignIn(20001));
    IClassMgr* classMgr = facade()->GetClassMgr();
    ASSERT_NE(classMgr, nullptr);
    EntrySink sink;
    auto registration = imora::RegisterSink<IClassSink>(classMgr, &sink);
    EnterClass(classMgr, 20001);
    ASSERT_TRUE(testsupport::WaitFor([&] { return sink.entries.size() == 1; }, kWaitMs));

    struct Case
    {
        const char* what;
        QByteArray token;
        const char* refusal;
    };
    const Case cases[] = {
        {"no token", QByteArray(""), "login as 20001 refused: it carries no sign-in token"},
        {"another member's token", m_backend.MemberToken(20002),
         "login as 20001 refused: its sign-in token is not that member's"},
        {"a made-up token", QByteArray("0123456789abcdef0123456789abcdef"),
         "login as 20001 refused: its sign-in token is not that member's"},
    };
    ASSERT_FALSE(cases[1].token.isEmpty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int refusals = m_backend.StdErr().count(QString::fromUtf8(c.refusal));
        ClassPeer intruder;
        ASSERT_TRUE(intruder.Start(m_backend, 20001, c.token));
        EXPECT_TRUE(intruder.WaitFor("error"));
        EXPECT_TRUE(testsupport::WaitFor(
            [&] { return m_backend.StdErr().count(QString::fromUtf8(c.refusal)) > refusals; }, kWaitMs))
            << m_backend.StdErr().toStdString();
    }
    EXPECT_EQ(m_states, std::vector<int>{QZ_LOGIN_SIGNED_IN});
    EXPECT_TRUE(facade()->GetServer()->IsLogin());
    EXPECT_FALSE(m_backend.StdErr().contains("forced out")) << m_backend.StdErr().toStdString();

    // The member still gets what the class sends it.
    ClassPeer other;
    ASSERT_TRUE(other.Start(m_backend, 20002));
    ASSERT_TRUE(other.WaitFor("ready"));
    other.Send(QJsonObject{{"op", "chat"}, {"text", "still here"}});
    ASSERT_TRUE(testsupport::WaitFor([&] { return !sink.chats.empty(); }, kWaitMs));
    EXPECT_EQ(sink.chats[0], L"still here");
    EXPECT_EQ(m_states, std::vector<int>{QZ_LOGIN_SIGNED_IN});
}

TEST_F(FacadeBackendTest, EnteringAClassShowsItsMembersAndItsKickOffEndsTheSession)
{
    ClassPeer peer;
    ASSERT_TRUE(peer.Start(m_backend, 20002));
    ASSERT_TRUE(peer.WaitFor("ready"));

    ASSERT_TRUE(SignIn(20001));
    EntrySink sink;
    IClassMgr* classMgr = facade()->GetClassMgr();
    ASSERT_NE(classMgr, nullptr);
    classMgr->AddSink(&sink);
    ClassEnter3_C2S enter;
    enter.firstId = 20001;
    enter.classId = static_cast<int64_t>(kClassId);
    enter.nickName = L"student1";
    classMgr->EnterClass3(&enter);
    ASSERT_TRUE(testsupport::WaitFor([&] { return !sink.entries.empty(); }, kWaitMs));
    classMgr->RemoveSink(&sink);

    const ClassEnter_S2C& entered = sink.entries[0];
    ASSERT_EQ(entered.result, 0);
    std::vector<int64_t> members;
    for (const ClassEnterMember& m : entered.memberList2) {
        members.push_back(m.uid);
    }
    EXPECT_NE(std::find(members.begin(), members.end(), 20002), members.end());
    EXPECT_NE(std::find(members.begin(), members.end(), 20001), members.end());
    EXPECT_EQ(facade()->GetServer()->CurrentClassId(), kClassId);

    // Removed from the class by the service: state 1.
    EXPECT_EQ(m_backend.Post("/_backend/class/kickoff", R"({"classId": 900001, "uid": 20001, "reason": 2})"),
              200);
    ASSERT_TRUE(WaitForState(QZ_LOGIN_REMOVED_FROM_CLASS));
    EXPECT_FALSE(facade()->GetServer()->IsLogin());
}

// A receiver of the kick-off that opens a modal notice must not hold up the
// library: while it waits in its own event loop, class packets keep
// arriving, and a sign-out made from inside it goes through.
TEST_F(FacadeBackendTest, KickOffReceiverWaitingInANestedLoopStallsNothing)
{
    ClassPeer peer;
    ASSERT_TRUE(peer.Start(m_backend, 20002));
    ASSERT_TRUE(peer.WaitFor("ready"));
    ASSERT_TRUE(SignIn(20001));
    IClassMgr* classMgr = facade()->GetClassMgr();
    IConnectMgr* connect = facade()->GetConnectMgr();
    ASSERT_NE(classMgr, nullptr);
    ASSERT_NE(connect, nullptr);
    EntrySink sink;
    auto registration = imora::RegisterSink<IClassSink>(classMgr, &sink);
    EnterClass(classMgr, 20001);
    ASSERT_TRUE(testsupport::WaitFor([&] { return sink.entries.size() == 1; }, kWaitMs));

    // The notice: enters the class again and waits for the reply, waits for
    // a chat line of the other member, then signs out, all in its own loop.
    bool waited = false;
    bool reentered = false;
    bool chatted = false;
    bool signedOut = false;
    QObject notice;
    QObject::connect(BroadcastSignalManager::GetInstance(),
                     &BroadcastSignalManager::signal_IServiceLoginCallback_OnLoginStateChanged, &notice,
                     [&](QZLoginState state, const QString&) {
                         if (state != QZ_LOGIN_REMOVED_FROM_CLASS || waited) {
                             return;
                         }
                         waited = true;
                         QEventLoop loop;
                         QTimer limit;
                         limit.setSingleShot(true);
                         QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
                         limit.start(kWaitMs);
                         QTimer step;
                         QObject::connect(&step, &QTimer::timeout, &loop, [&] {
                             if (!reentered && sink.entries.size() == 2) {
                                 reentered = true;
                                 peer.Send(QJsonObject{{"op", "chat"}, {"text", "still here"}});
                             } else if (reentered && !chatted && !sink.chats.empty()) {
                                 chatted = true;
                                 facade()->LogoutQZServer();
                                 signedOut = connect->GetOnlineState() == 255;
                                 loop.quit();
                             }
                         });
                         step.start(10);
                         EnterClass(classMgr, 20001);
                         loop.exec();
                     });

    EXPECT_EQ(m_backend.Post("/_backend/class/kickoff", R"({"classId": 900001, "uid": 20001, "reason": 2})"),
              200);
    ASSERT_TRUE(testsupport::WaitFor([&] { return waited; }, kWaitMs));
    EXPECT_TRUE(reentered);
    EXPECT_TRUE(chatted);
    EXPECT_TRUE(signedOut);
    ASSERT_FALSE(sink.chats.empty());
    EXPECT_EQ(sink.chats[0], L"still here");

    // Nothing stayed wedged behind the notice: the next sign-in goes through.
    registration.reset();
    m_states.clear();
    EXPECT_TRUE(SignIn(20001));
}

} // namespace
