// Browser enter-room requests against the back-end stand-in: held until
// sign-in and sent once, refused for another account, answered to the
// class manager's bridge signal with enter mode 2.
#include "ClientTestSupport.h"
#include "common/AppPaths.h"
#include "common/MainCommonBridge.h"
#include "data/DataProvider.h"
#include "data/IQZUserSource.h"
#include "records/QZUser.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"
#include "ui/BrowserCallClient.h"
#include "utils/Tools.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

// Acts as the signed-in account. GetQZUser hands out a pointer to the member itself, so it stays
// valid only as long as this object lives.
class Student : public IQZUserSource
{
public:
    Student(quint64 relId, const QString& token)
    {
        // The ssoToken holds '&' and '=' so that the body test can see them escaped as s%26o%3D1.
        // The relId is cast because QJsonValue has no constructor for quint64 and the call would
        // be ambiguous.
        m_user.ParseUserInfo(QJsonObject{{"nickName", "student1"},
                                         {"loginName", "student1"},
                                         {"userImg", ""},
                                         {"type", "stu"},
                                         {"chatToken", token},
                                         {"ssoToken", "s&o=1"},
                                         {"relId", qint64(relId)},
                                         {"roleStyle", 0}});
    }
    quint64 GetCurrentUserID() const override { return m_user.GetRelId(); }
    const IQZUser* GetQZUser() const override { return &m_user; }

private:
    QZUser m_user;
};

// One emission of the enter-class signal, with the mode kept as a plain int so that a test can
// compare it with 2.
struct Entered
{
    QString json;
    int mode = 0;
};

class BrowserCallTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here skips the test body, but TearDown still runs. It then disconnects
        // an empty connection, which Qt merely answers with false. The port used below is read
        // after this start has succeeded.
        ASSERT_TRUE(backend.Start()) << backend.Error().toStdString();
        // The client's settings before anything reads them: the stand-in is
        // the main host, over plain HTTP on loopback.
        const QString testMode = AppPaths::TestModeIniPath();
        AppPaths::EnsureDir(AppPaths::UserDataDir());
        Tools::WriteIni(testMode, QStringLiteral("TestMode/PlainHttp"), QStringLiteral("1"));
        const QString host = QStringLiteral("127.0.0.1:%1").arg(backend.HttpPort());
        Tools::WriteIni(testMode, QStringLiteral("TestMode/MainApiHost"), host);
        Tools::WriteIni(testMode, QStringLiteral("TestMode/MainWebHost"), host);
        // The signal is overloaded, so QOverload picks the form with the mode. No context object
        // is given, so Qt will not drop the connection when the fixture dies, and the handle has
        // to be kept for TearDown.
        connection = QObject::connect(
            MainCommonBridge::GetInstance(),
            QOverload<const QString&, EEnterRoomMode>::of(&MainCommonBridge::SignalEnterClassCourseJson),
            [this](const QString& json, EEnterRoomMode mode) {
                entered.append({json, int(mode)});
            });
        clienttest::InstallEnglish();
        // The two notices go to separate lists, so a test can tell a wrong account from a bad or
        // refused link.
        client.SetAccountNotice([this](const QString& text) { notices.append(text); });
        client.SetLinkNotice([this](const QString& text) { linkNotices.append(text); });
    }
    void TearDown() override
    {
        // The bridge is a singleton that outlives the fixture. Left connected, its next signal
        // would run a lambda whose captured this is gone.
        QObject::disconnect(connection);
        // Puts back the signed-out state that the held-request test starts from.
        DataProvider::GetInstance()->SetUserSource(nullptr);
    }

    testsupport::BackendProcess backend;
    // Declared after the back end, so it is destroyed first, while the process it talks to still
    // exists.
    BrowserCall::BrowserCallClient client;
    QList<Entered> entered;
    QStringList notices;
    QStringList linkNotices;
    QMetaObject::Connection connection;
};

} // namespace

TEST_F(BrowserCallTest, HeldUntilSignInThenSentOnce)
{
    const QString payload = clienttest::EnterRoomPayload("20001", "900001");
    // No user source is set yet, so the call returns false and the request waits as pending.
    EXPECT_FALSE(client.HandleLaunchPayload(payload));
    EXPECT_TRUE(client.IsPending());

    Student student(20001, backend.Token(QStringLiteral("student1")));
    DataProvider::GetInstance()->SetUserSource(&student);
    client.ReplayPendingRequest();
    // The pending mark is cleared by the replay call itself, before the answer that the next line
    // waits for.
    EXPECT_FALSE(client.IsPending());
    // Fatal on time-out, because first() on an empty list would be undefined.
    ASSERT_TRUE(testsupport::WaitFor([&]() { return !entered.isEmpty(); }, 10000));
    EXPECT_EQ(entered.first().mode, 2);
    const QJsonObject course = QJsonDocument::fromJson(entered.first().json.toUtf8()).object();
    // Going through QVariant accepts the id as a JSON number or as a string, so the check does not
    // depend on how the answer writes it.
    EXPECT_EQ(course.value("id").toVariant().toULongLong(), 900001u);
    EXPECT_EQ(course.value("1v1").toObject().value("stuId").toVariant().toULongLong(), 20001u);

    // A later sign-in does not send it again: the next request answered is
    // the next one made.
    client.ReplayPendingRequest();
    // The third argument is the style. This payload carries 2, which CourseStyle() must report
    // below.
    client.HandleLaunchPayload(clienttest::EnterRoomPayload("20001", "900001", 2));
    ASSERT_TRUE(testsupport::WaitFor([&]() { return entered.size() >= 2; }, 10000));
    EXPECT_EQ(entered.size(), 2);
    EXPECT_EQ(client.CourseStyle(), 2);
}

TEST_F(BrowserCallTest, AnotherAccountIsToldAndNothingIsSent)
{
    Student student(20001, backend.Token(QStringLiteral("student1")));
    DataProvider::GetInstance()->SetUserSource(&student);
    // The payload names 20002 while 20001 is signed in. True comes back although the request is
    // refused, so the result means "not held for sign-in" and not "sent".
    EXPECT_TRUE(client.HandleLaunchPayload(clienttest::EnterRoomPayload("20002", "900001")));
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices.first().contains(QStringLiteral("student1"))) << notices.first().toStdString();
    // The account name must have replaced the placeholder in the translated text.
    EXPECT_FALSE(notices.first().contains(QStringLiteral("%1")));

    // Refused by the stand-in (not a member's class): nothing is entered.
    // The valid request made after it is the first one answered.
    client.HandleLaunchPayload(clienttest::EnterRoomPayload("20001", "900002"));
    // Never dropped without a word: the user is told the class is not theirs.
    ASSERT_TRUE(testsupport::WaitFor([&]() { return !linkNotices.isEmpty(); }, 10000));
    EXPECT_TRUE(linkNotices.first().contains(QStringLiteral("900002"))) << linkNotices.first().toStdString();
    EXPECT_TRUE(entered.isEmpty());
    client.HandleLaunchPayload(clienttest::EnterRoomPayload("20001", "900001"));
    ASSERT_TRUE(testsupport::WaitFor([&]() { return !entered.isEmpty(); }, 10000));
    const QJsonObject course = QJsonDocument::fromJson(entered.first().json.toUtf8()).object();
    // An id of 900001 shows that the answer belongs to the last request and not to the refused
    // 900002.
    EXPECT_EQ(course.value("id").toVariant().toULongLong(), 900001u);
}

TEST_F(BrowserCallTest, GarbledPayloadsAreDroppedAndTheBodyIsEncoded)
{
    Student student(20001, "to&ken=x+y");
    DataProvider::GetInstance()->SetUserSource(&student);
    const QString notJson = QString::fromLatin1(QByteArray("not json").toBase64());
    // Three kinds of damage: characters outside base64, valid base64 whose content is not JSON,
    // and an empty payload.
    for (const QString& payload : {QStringLiteral("%%%"), notJson, QString()}) {
        client.HandleLaunchPayload(payload);
        EXPECT_TRUE(notices.isEmpty());
        // Nothing of a damaged payload may stay behind in the client's fields.
        EXPECT_TRUE(client.CourseId().isEmpty());
    }
    // Each damaged link is told, not dropped silently.
    ASSERT_EQ(linkNotices.size(), 3);
    EXPECT_TRUE(linkNotices.first().contains(QStringLiteral("damaged"))) << linkNotices.first().toStdString();
    // A string style reads as 0; the extra text and the tokens keep their
    // '&', '=' and '+' through the form.
    QJsonObject request{{"cstyle", "3"}, {"cid", "900001"}, {"uid", "20001"}, {"extrab64json", "a&b=c+d"}};
    client.ParseInfoReqEnterRoom(
        QString::fromLatin1(QJsonDocument(request).toJson(QJsonDocument::Compact).toBase64()));
    EXPECT_EQ(client.CourseStyle(), 0);
    const QByteArray body = client.RequestBody();
    // The token to&ken=x+y must become to%26ken%3Dx%2By. A bare '+' would be read back as a space,
    // and a bare '&' would end the field early. The cstyle of "3" arrives as a string and so gives
    // style=0.
    EXPECT_TRUE(
        body.startsWith("id=900001&style=0&relId=20001&role=0&token=to%26ken%3Dx%2By&version=5.2.0.16"))
        << body.toStdString();
    // Fields without a value are still sent, with their names and nothing after the '='.
    EXPECT_TRUE(body.contains(
        "&ssoToken=s%26o%3D1&extra=a%26b%3Dc%2Bd&courseType=&appointId=&stuId=&teaId=&lessonId="))
        << body.toStdString();
}
