// Signing in through the façade against the back-end stand-in on loopback:
// state 7 for a known user, 6 for an unknown one, 2 when the same account
// signs in elsewhere, entering a class through the façade's class manager
// beside a second member, and a kick-off from that class.
#include "bus/BroadcastSignalManager.h"
#include "config/IniManager.h"
#include "imora/ClassEntryRecords.h"
#include "imora/ConnectMgr.h"
#include "imora/IClassMgr.h"
#include "records/IQZUser.h"
#include "svc/SVCManager.h"
#include "svc/SVCServer.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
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
    bool Start(quint16 port, quint64 uid)
    {
        m_process.setProgram(testsupport::BinDir() + "/imora_class_peer");
        m_process.setArguments({"--port", QString::number(port), "--uid", QString::number(uid), "--class",
                                QString::number(kClassId)});
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start();
        return m_process.waitForStarted(5000);
    }
    // Waits for one line whose "event" is name.
    bool WaitFor(const QString& name)
    {
        return testsupport::WaitFor(
            [&] {
                m_process.waitForReadyRead(10);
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
            if (!m_process.waitForFinished(3000)) {
                m_process.kill();
                m_process.waitForFinished(3000);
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
    std::vector<ClassEnter_S2C> entries;
};

class FacadeBackendTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testsupport::BackendProcess::Options options;
        options.keysFile = testsupport::SourceDir() + "/signalling/keys/default_keys.txt";
        ASSERT_TRUE(m_backend.Start(options)) << m_backend.Error().toStdString();
        // Only the stand-in: no built-in hosts, its port as the LBS port.
        setenv("TAVLO_SVC_LBS_FALLBACKS", "", 1);
        setenv("TAVLO_SVC_LBS_PORTS", QByteArray::number(m_backend.SignallingPort()).constData(), 1);
        IniManager::SetTestmodeIniValue("/TestMode/QZHostName", "127.0.0.1");

        QObject::connect(BroadcastSignalManager::GetInstance(),
                         &BroadcastSignalManager::signal_IServiceLoginCallback_OnLoginStateChanged,
                         &m_receiver,
                         [this](QZLoginState state, const QString&) { m_states.push_back(state); });
    }

    static SVCManager* facade() { return SVCManager::GetInstance(); }

    static void FillUser(quint64 relId)
    {
        const QJsonObject json{{"nickName", "student"}, {"userImg", ""},          {"type", "stu"},
                               {"chatToken", "chat"},   {"relId", qint64(relId)}, {"roleStyle", 0}};
        ASSERT_TRUE(facade()->GetEditableQZUser()->ParseUserInfo(json));
    }

    bool WaitForState(int state)
    {
        return testsupport::WaitFor(
            [&] { return std::find(m_states.begin(), m_states.end(), state) != m_states.end(); }, kWaitMs);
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

TEST_F(FacadeBackendTest, SignInElsewhereForcesThisClientOut)
{
    ASSERT_TRUE(SignIn(20002));
    ClassPeer other;
    ASSERT_TRUE(other.Start(m_backend.SignallingPort(), 20002));
    ASSERT_TRUE(WaitForState(QZ_LOGIN_KICKED_BY_OTHER_DEVICE));
    EXPECT_EQ(m_states, (std::vector<int>{QZ_LOGIN_SIGNED_IN, QZ_LOGIN_KICKED_BY_OTHER_DEVICE}));
    // The user record stays for the next sign-in.
    EXPECT_EQ(facade()->GetCurrentUserUID(), 20002u);
}

TEST_F(FacadeBackendTest, EnteringAClassShowsItsMembersAndItsKickOffEndsTheSession)
{
    ClassPeer peer;
    ASSERT_TRUE(peer.Start(m_backend.SignallingPort(), 20002));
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

} // namespace
