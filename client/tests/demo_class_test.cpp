// The mock-classroom dialog by role and user type, and its observer's
// replies: a success hands on the lesson with a 64-bit demo id, a refusal
// shows the reminder, a reply after the dialog is gone enters nothing; the
// lesson request's form body as a server reads it.
#include "ClientTestSupport.h"
#include "classes/DemoClass.h"
#include "common/AppPaths.h"
#include "common/MainCommonBridge.h"
#include "config/ConfigManager.h"
#include "config/IniManager.h"
#include "data/DataProvider.h"
#include "data/IQZUserSource.h"
#include "records/IQZCourse.h"
#include "records/QZUser.h"
#include "svc/SVCManager.h"
#include "testsupport/TestEnv.h"
#include "urls/QZUrlManager.h"
#include "utils/Tools.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace {

struct Entered
{
    QString json;
    int mode = 0;
};

class DemoClassTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The façade makes itself the user source when first used.
        SVCManager::GetInstance();
        connection = QObject::connect(
            MainCommonBridge::GetInstance(),
            QOverload<const QString&, EEnterRoomMode>::of(&MainCommonBridge::SignalEnterClassCourseJson),
            [this](const QString& json, EEnterRoomMode mode) {
                entered.append({json, int(mode)});
            });
    }
    void TearDown() override
    {
        QObject::disconnect(connection);
        DataProvider::GetInstance()->SetUserSource(nullptr);
    }
    void SignIn(int roleStyle, const QString& type, quint64 relId = 20001)
    {
        user = std::make_unique<clienttest::TestUser>(relId, QStringLiteral("u"), QStringLiteral("t"),
                                                      roleStyle, type);
        DataProvider::GetInstance()->SetUserSource(user.get());
    }

    std::unique_ptr<clienttest::TestUser> user;
    QList<Entered> entered;
    QMetaObject::Connection connection;
};

} // namespace

TEST_F(DemoClassTest, RoleAndTypeShapeTheDialog)
{
    struct Sent
    {
        QString material;
        bool h5 = false;
    };
    QList<Sent> sent;
    auto callback = [&sent](const QString& material, bool h5) { sent.append({material, h5}); };

    // Role 4: the fixed material, H5 only.
    SignIn(4, QStringLiteral("tea"));
    {
        DemoClassWidget dialog;
        dialog.SetEnterCallback(callback);
        EXPECT_FALSE(dialog.RadioPdf()->isEnabled());
        EXPECT_TRUE(dialog.RadioH5()->isChecked());
        EXPECT_TRUE(dialog.LabelErrorTip()->isHidden());
        dialog.BtnEnter()->click();
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent.first().material, QStringLiteral("863021"));
        EXPECT_TRUE(sent.first().h5);
    }

    // An "open" user starts with Enter off; choosing PDF turns it on.
    sent.clear();
    SignIn(1, QStringLiteral("tea_open"));
    {
        DemoClassWidget dialog;
        dialog.SetEnterCallback(callback);
        EXPECT_FALSE(dialog.BtnEnter()->isEnabled());
        EXPECT_FALSE(dialog.RadioH5()->isEnabled());
        dialog.RadioPdf()->click();
        EXPECT_TRUE(dialog.BtnEnter()->isEnabled());
        // No id typed and no material list: nothing is sent.
        dialog.BtnEnter()->click();
        EXPECT_TRUE(sent.isEmpty());
        dialog.LineEditMaterialID()->setText(QStringLiteral("4711"));
        dialog.BtnEnter()->click();
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent.first().material, QStringLiteral("4711"));
        EXPECT_FALSE(sent.first().h5);
    }
}

TEST_F(DemoClassTest, RepliesEnterCloseOrExplain)
{
    const quint64 relId = 0x12345678;
    SignIn(1, QStringLiteral("tea"), relId);
    auto reply = [](int code, const QJsonObject& res) {
        return QJsonDocument(QJsonObject{{"code", code}, {"res", res}}).toJson();
    };

    DemoClassWidget dialog;
    dialog.show();
    // A refusal shows its reminder and keeps the dialog open.
    auto* refused = new DemoClassRequestObserver(907, &dialog, &dialog);
    refused->OnNetworkResponse(907, 0, reply(0, {{"remindMsg", "no such material"}}), {});
    EXPECT_EQ(dialog.LabelErrorTip()->text(), QStringLiteral("no such material"));
    EXPECT_FALSE(dialog.LabelErrorTip()->isHidden());
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(entered.isEmpty());

    // A success closes the dialog and hands the lesson on as a demo class
    // whose id keeps all 64 bits.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    auto* accepted = new DemoClassRequestObserver(907, &dialog, &dialog);
    QFile fixture(testsupport::SourceDir() +
                  QStringLiteral("/base/tests/data/records/teacher_style0_1v1.json"));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    accepted->OnNetworkResponse(907, 0, reply(1, QJsonDocument::fromJson(fixture.readAll()).object()), {});
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    EXPECT_FALSE(dialog.isVisible());
    ASSERT_EQ(entered.size(), 1);
    EXPECT_EQ(entered.first().mode, 1);
    const QJsonObject lesson = QJsonDocument::fromJson(entered.first().json.toUtf8()).object();
    EXPECT_EQ(lesson.value("isDemoClassRoom").toInt(), 1);
    // The course record made from the text carries the id bit for bit.
    QSharedPointer<IQZCourse> course = DataProvider::GetInstance()->CreateNewCourse();
    ASSERT_TRUE(course->ParseEnterClassJson(lesson));
    const quint64 id = course->GetId();
    EXPECT_GT(id, quint64(1) << 53);
    EXPECT_EQ(id & 0xFFFFF, relId & 0xFFFFF);
    EXPECT_GE(qint64(id >> 20), before);
    EXPECT_LE(qint64(id >> 20), after);

    // A non-empty override file replaces the text; an empty one does not.
    QString base;
    IniManager::GetCommonConfigPath(base);
    QFile overrideFile(base + QStringLiteral("/demoRoomInfo.txt"));
    for (const QByteArray& content : {QByteArray(), QByteArray("{\"id\": 5}")}) {
        ASSERT_TRUE(overrideFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
        overrideFile.write(content);
        overrideFile.close();
        entered.clear();
        auto* observer = new DemoClassRequestObserver(907, nullptr, &dialog);
        observer->OnNetworkResponse(907, 0, reply(1, {{"courseName", "Mock"}}), {});
        ASSERT_EQ(entered.size(), 1);
        EXPECT_EQ(entered.first().json == QStringLiteral("{\"id\": 5}"), !content.isEmpty());
    }
}

TEST_F(DemoClassTest, ReplyAfterTheDialogIsGoneEntersNothing)
{
    SignIn(1, QStringLiteral("tea"));
    auto* dialog = new DemoClassWidget;
    QPointer<DemoClassRequestObserver> observer = new DemoClassRequestObserver(907, dialog, dialog);
    delete dialog;
    observer->OnNetworkResponse(907, 0, R"({"code":1,"res":{}})", {});
    EXPECT_TRUE(entered.isEmpty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(observer.isNull());
}

TEST(DemoClassRequest, LessonRequestBodyKeepsEveryValueWhole)
{
    // Every request reads the hosts of the test-mode file but the teacher's main one.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    ASSERT_TRUE(AppPaths::EnsureDir(AppPaths::UserDataDir()));
    const QString host = QStringLiteral("127.0.0.1:%1").arg(server.serverPort());
    Tools::WriteIni(AppPaths::TestModeIniPath(), "TestMode/PlainHttp", "1");
    Tools::WriteIni(AppPaths::TestModeIniPath(), "TestMode/MainApiHost", host);
    Tools::WriteIni(AppPaths::TestModeIniPath(), "TestMode/MainWebHost", host);
    // An earlier test of this process may have made the configuration with
    // the teacher's main host fixed: set it as a sign-in's host list does,
    // and give the earlier one back afterwards.
    struct MainHost
    {
        ConfigManager* config = ConfigManager::GetInstance();
        QString before;
        MainHost()
        {
            const bool teacher = config->IsTeacherRole();
            config->SetUserRole(true);
            before = config->GetHostName(HOST_MAIN);
            config->SetUserRole(teacher);
        }
        ~MainHost() { config->SetMainHostName(before); }
    } mainHost;
    mainHost.config->SetMainHostName(host);
    ASSERT_TRUE(
        QZUrlManager::GetInstance()->GetConfigUrl(QStringLiteral("LessonDetail"), HOST_MAIN).contains(host));
    // Form separators in values must not add or split fields.
    const QString token = QStringLiteral("t&role=9+x %");
    clienttest::TestUser user(20001, QStringLiteral("u"), token, 1, QStringLiteral("tea"));
    SVCManager::GetInstance(); // before ours: it makes itself the user source
    DataProvider::GetInstance()->SetUserSource(&user);

    DemoClassWidget dialog;
    democlass::RequestLessonDetail(&dialog, QStringLiteral("book&isH5room=0"), true);

    ASSERT_TRUE(testsupport::WaitFor([&]() { return server.hasPendingConnections(); }, 10000));
    QTcpSocket* peer = server.nextPendingConnection();
    QByteArray request;
    auto complete = [&]() {
        const int end = request.indexOf("\r\n\r\n");
        if (end < 0) {
            return false;
        }
        const int at = request.toLower().indexOf("content-length:");
        const int length =
            at < 0 ? 0 : request.mid(at + 15, request.indexOf("\r\n", at) - at - 15).trimmed().toInt();
        return request.size() >= end + 4 + length;
    };
    ASSERT_TRUE(testsupport::WaitFor(
        [&]() {
            request += peer->readAll();
            return complete();
        },
        10000))
        << request.constData();
    // An answer that enters nothing lets the request end here.
    peer->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
    peer->disconnectFromHost();
    ASSERT_TRUE(request.startsWith("POST /Mock/getLessonDetail ")) << request.left(80).constData();
    const QUrlQuery form(QString::fromUtf8(request.mid(request.indexOf("\r\n\r\n") + 4)));
    EXPECT_EQ(form.queryItems().size(), 8);
    EXPECT_EQ(form.queryItemValue("bookId", QUrl::FullyDecoded), "book&isH5room=0");
    EXPECT_EQ(form.queryItemValue("isH5room"), "1");
    EXPECT_EQ(form.queryItemValue("role"), "1");
    EXPECT_EQ(form.queryItemValue("relId"), "20001");
    EXPECT_EQ(form.queryItemValue("type"), "tea");
    EXPECT_EQ(form.queryItemValue("token", QUrl::FullyDecoded), token);
    EXPECT_EQ(form.queryItemValue("ssoToken", QUrl::FullyDecoded), token);
    DataProvider::GetInstance()->SetUserSource(nullptr);
}
