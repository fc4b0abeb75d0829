// The façade as the rest of the program sees it: its three signals fed by
// the bus, a sign-in without a user, and the base library's seams that it
// fills (user source, event log, course origin, real-time log channel,
// local socket statistics).
#include "bus/BroadcastSignalManager.h"
#include "data/DataProvider.h"
#include "helpers/SvcRecordingManagers.h"
#include "ipc/LocalSocketServer.h"
#include "ping/ClassEventLog.h"
#include "records/CourseOrigin.h"
#include "records/IQZUser.h"
#include "report/RealLogModel.h"
#include "report/ReportRealLogManager.h"
#include "svc/SVCManager.h"
#include "testsupport/TestEnv.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <gtest/gtest.h>
#include <thread>

using svcfacadetest::RecordingStatis;

namespace {

class FacadeBusTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        svcfacadetest::InstallRecordingClassManagers();
        SVCManager::GetInstance();
    }
    SVCManager* facade() { return SVCManager::GetInstance(); }

    void FillUser(quint64 relId)
    {
        const QJsonObject json{{"nickName", "student1"}, {"userImg", ""},          {"type", "stu"},
                               {"chatToken", "chat"},    {"relId", qint64(relId)}, {"roleStyle", 0}};
        ASSERT_TRUE(facade()->GetEditableQZUser()->ParseUserInfo(json));
    }
};

TEST_F(FacadeBusTest, BusEventsBecomeTheFacadeSignals)
{
    std::vector<QString> seen;
    QObject receiver;
    QObject::connect(facade(), &SVCManager::emitOnlineState, &receiver,
                     [&](int state) { seen.push_back(QStringLiteral("online %1").arg(state)); });
    QObject::connect(facade(), &SVCManager::emitLoginState, &receiver,
                     [&](int state) { seen.push_back(QStringLiteral("login %1").arg(state)); });
    QObject::connect(facade(), &SVCManager::emitRecvAssistantServiceMsg, &receiver,
                     [&](const QString& text) { seen.push_back(QStringLiteral("notice ") + text); });

    BroadcastSignalManager* bus = BroadcastSignalManager::GetInstance();
    emit bus->signal_IServiceLoginCallback_OnLoginStateChanged(QZ_LOGIN_SIGNED_IN, QString());
    emit bus->signal_IServiceQZCallback_OnOnlineStateChanged(ONLINE_STATE_OFFLINE);
    emit bus->signal_IServiceQZCallback_OnOnlineStateChanged(ONLINE_STATE_ONLINE);
    emit bus->signal_IServicePushMsgCallback_OnNoticePushMessage(20, "{\"type\":20}");
    emit bus->signal_IServicePushMsgCallback_OnNoticePushMessage(21, "{\"type\":21}");
    EXPECT_EQ(seen,
              (std::vector<QString>{"online 7", "login 7", "online 0", "online 1", "notice {\"type\":20}"}));

    // Raised on another thread, they arrive on the façade's thread.
    seen.clear();
    std::thread raiser([bus] {
        emit bus->signal_IServiceLoginCallback_OnLoginStateChanged(QZ_LOGIN_SIGNED_OUT, QString());
    });
    raiser.join();
    ASSERT_TRUE(testsupport::WaitFor([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen, (std::vector<QString>{"online 3", "login 3"}));
}

TEST_F(FacadeBusTest, SignInWithoutAUserSendsNothing)
{
    int raised = 0;
    QObject receiver;
    QObject::connect(BroadcastSignalManager::GetInstance(),
                     &BroadcastSignalManager::signal_IServiceLoginCallback_OnLoginStateChanged, &receiver,
                     [&](QZLoginState, const QString&) { ++raised; });
    EXPECT_EQ(facade()->GetCurrentUserUID(), 0u);
    EXPECT_EQ(facade()->GetCurrentUserID(), 0u);
    EXPECT_FALSE(facade()->LoginQZServer(false));
    EXPECT_FALSE(facade()->LoginQZServer(true));
    QCoreApplication::processEvents();
    EXPECT_EQ(raised, 0);
}

TEST_F(FacadeBusTest, SeamsOfTheBaseLibraryReachTheFacade)
{
    FillUser(20001);
    // The data layer's user is the façade's.
    ASSERT_NE(DataProvider::GetInstance()->GetUserSource(), nullptr);
    EXPECT_EQ(DataProvider::GetInstance()->GetQZUser(), facade()->GetQZUser());
    EXPECT_EQ(DataProvider::GetInstance()->GetUserSource()->GetCurrentUserID(), 20001u);

    // The origin of course records goes into the façade's event logs.
    CourseOrigin::SetFromEnv("timetable");
    EXPECT_EQ(facade()->GetFromEnv(), "timetable");

    // The ping reporter's event log is the façade's.
    ASSERT_NE(ClassEventLog::Current(), nullptr);
    EXPECT_EQ(ClassEventLog::Current()->GetCurrentUserUID(), 20001u);
    ClassEventLog::Current()->InsertLog(9035, 1, 20001, 0, 900001, 0, 0, 0, "ping", {});
    ASSERT_EQ(RecordingStatis()->TextLogs().size(), 1u);
    const QJsonObject ping =
        QJsonDocument::fromJson(QString::fromStdWString(RecordingStatis()->TextLogs()[0].text).toUtf8())
            .object();
    EXPECT_EQ(ping.value("event").toInt(), 9035);
    EXPECT_EQ(ping.value("fromEnv").toString(), "timetable");

    // The real-time log channel sends through the façade's statistics log.
    RealLogModel::GetInstance()->Init();
    ASSERT_TRUE(RealLogModel::GetInstance()->SendTextLog("login_qz", "log_message", "normal", true));
    ASSERT_TRUE(testsupport::WaitFor([] { return RecordingStatis()->TextLogs().size() == 2; }));
    const UserTextLog_C2S realLog = RecordingStatis()->TextLogs()[1];
    EXPECT_EQ(realLog.logType, 1);
    EXPECT_NE(realLog.text.find(L"login_qz"), std::wstring::npos);
    RealLogModel::GetInstance()->UnInit();

    // The classroom report knows where it goes.
    ReportRealLogManager::GetInstance()->Init();
    EXPECT_TRUE(ReportRealLogManager::GetInstance()->ReportAddress().endsWith(
        "/teacher/v1/qa/classroom/report_data"));
}

TEST_F(FacadeBusTest, MonitorRecordsOfTheLocalSocketBecomeEventLogs)
{
    FillUser(20001);
    LocalSocketServer server;
    facade()->AttachLocalSocketServer(&server);
    ASSERT_TRUE(server.start("svc_facade_monitor"));

    QLocalSocket client;
    client.connectToServer(LocalSocketServer::ServerPath("svc_facade_monitor"));
    ASSERT_TRUE(client.waitForConnected(testsupport::Patience(3000)));
    client.write(
        LocalSocketServer::EncodeFrame(QJsonObject{{"cmd", "device_log"}, {"content", "{\"cpu\":3}"}}));
    client.write(LocalSocketServer::EncodeFrame(QJsonObject{{"cmd", "unknown"}, {"content", "x"}}));
    client.flush();
    ASSERT_TRUE(testsupport::WaitFor([] { return !RecordingStatis()->TextLogs().empty(); }));

    const std::vector<UserTextLog_C2S> logs = RecordingStatis()->TextLogs();
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].logType, 0);
    const QJsonObject record =
        QJsonDocument::fromJson(QString::fromStdWString(logs[0].text).toUtf8()).object();
    EXPECT_EQ(record.value("event").toInt(), 9033);
    EXPECT_EQ(record.value("action").toInt(), 7);
    EXPECT_EQ(record.value("operatorUid").toVariant().toULongLong(), 20001u);
    EXPECT_EQ(record.value("reserved").toString(), "{\"cpu\":3}");
}

} // namespace
