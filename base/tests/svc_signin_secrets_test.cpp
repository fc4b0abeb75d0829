// Signing in against the back-end stand-in by every road the client has (the
// account, the phone with an SMS code, the signalling service, a student
// web-service request) and then looking through every file the client left
// under HOME: no password, token, ticket or code may be there in the clear.
#include "bus/BroadcastSignalManager.h"
#include "common/AppPaths.h"
#include "config/IniManager.h"
#include "data/DataProvider.h"
#include "http/NetworkManager.h"
#include "log/LogManager.h"
#include "records/IQZUser.h"
#include "svc/SVCManager.h"
#include "tests/helpers/FixtureSettings.h"
#include "tests/helpers/HttpTestSupport.h"
#include "tests/helpers/RecordsTestSupport.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"
#include "urls/EnterClassRoomTask.h"
#include "urls/QZUrlManager.h"
#include "utils/Tools.h"

#include "json/JsonHelper.h"
#include <QCoreApplication>
#include <QDirIterator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

namespace {

constexpr int kWaitMs = 15000;
const char* const kSalt = "0123456789abcdef";
const char* const kMobile = "13800000001";
const char* const kSmsCode = "731904";

class SignInSecrets : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LogManager::InitInstance({LogManager::LOG_MAIN, LogManager::LOG_NET_REQUEST, LogManager::LOG_SVC});
        fixtures::ResetSettingsFiles();
        testsupport::BackendProcess::Options options;
        options.keysFile = testsupport::SourceDir() + "/signalling/keys/default_keys.txt";
        ASSERT_TRUE(backend.Start(options)) << backend.Error().toStdString();
        for (const char* file : {"login_sign_salt", "student_sign_salt"}) {
            fixtures::WriteFile(backend.DataDir() + "/" + file, kSalt);
        }
        fixtures::WriteFile(backend.DataDir() + "/sms_code", kSmsCode);

        const QString host = QStringLiteral("127.0.0.1:%1").arg(backend.HttpPort());
        fixtures::WriteIni(AppPaths::TestModeIniPath(), "TestMode/PlainHttp", "1");
        for (const char* name : {"MainApiHost", "LoginHost", "StudentApiHost"}) {
            fixtures::WriteIni(AppPaths::TestModeIniPath(), QString("TestMode/") + name, host);
        }
        IniManager::SetCommonConfigIniValue("/SIGN/login_salt", kSalt);
        IniManager::SetCommonConfigIniValue("/HTTPHOST/LbsHost", "127.0.0.1");
        IniManager::SetCommonConfigIniValue("/HTTPHOST/LbsPorts", QString::number(backend.SignallingPort()));
        IniManager::SetCommonConfigIniValue("/HTTPHOST/LbsFallbacks", "");
    }

    // The "res" object of a reply to one request, after the reply came.
    QJsonObject Request(const QString& url, bool post, int expectedCode = 0)
    {
        // The replies come on this thread, and not after the return.
        QObject context;
        QByteArray reply;
        int done = 0;
        auto onReply = [&](const QString& text) {
            reply = text.toUtf8();
            done = 1;
        };
        auto onFailure = [&](const QString&) { done = 2; };
        NetworkManager* nm = NetworkManager::GetInstance();
        if (post) {
            nm->PostFor(&context, url, QByteArray(), onReply, onFailure, nullptr, 5000);
        } else {
            nm->GetFor(&context, url, onReply, onFailure, 5000);
        }
        EXPECT_TRUE(testsupport::WaitFor([&] { return done != 0; }, kWaitMs)) << url.toStdString();
        const QJsonObject json = QJsonDocument::fromJson(reply).object();
        EXPECT_EQ(json.value("code").toInt(-1), expectedCode) << reply.constData();
        return json.value("res").toObject();
    }

    // Hands a sign-in reply's user to the façade's record and keeps the
    // secrets it carried.
    void TakeUser(const QJsonObject& res)
    {
        const QJsonObject userInfo = res.value("userInfo").toObject();
        ASSERT_TRUE(SVCManager::GetInstance()->GetEditableQZUser()->ParseUserInfo(userInfo));
        for (const char* key : {"chatToken", "ssoToken", "pwdToken"}) {
            const QString value = userInfo.value(key).toString();
            ASSERT_FALSE(value.isEmpty()) << key;
            secrets << value;
        }
    }

    // Every file under HOME except the stand-in's own folder, with the
    // secrets each holds.
    QStringList FilesHoldingSecrets() const
    {
        LogManager::Flush();
        QStringList found;
        QDirIterator it(testsupport::TempHome(), QDir::Files | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        int files = 0;
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.startsWith(backend.DataDir() + "/")) {
                continue;
            }
            ++files;
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                continue;
            }
            const QByteArray bytes = file.readAll();
            for (const QString& secret : secrets) {
                if (bytes.contains(secret.toUtf8())) {
                    found << path + ": " + secret;
                }
            }
        }
        EXPECT_GT(files, 0);
        return found;
    }

    testsupport::BackendProcess backend;
    QStringList secrets{kSmsCode};
};

TEST_F(SignInSecrets, NoSecretOfASignInStaysInAnyFile)
{
    const QZUrlManager* urls = QZUrlManager::GetInstance();
    QString url;

    // The account sign-in: the password's digest travels in the address.
    const QString password = backend.Password(QStringLiteral("student1"));
    const QString digest = Tools::GetStringMd5Value(password);
    secrets << password << digest;
    urls->GetLoginQZUrl("student1", digest, url);
    TakeUser(Request(url, true));
    EXPECT_EQ(SVCManager::GetInstance()->GetQZUser()->GetRelId(), 20001u);

    // The phone sign-in: an access ticket per request, an SMS code, the
    // code, then stLogin with the session values that gave.
    urls->GetAccessTicketQZUrl(url);
    const QString at = Request(url, true, 10000).value("at").toString();
    ASSERT_FALSE(at.isEmpty());
    secrets << at;
    urls->GetMobileMessageQZUrl(at, kMobile, "86", url);
    Request(url, true, 10000);
    const QString sent =
        QString::fromUtf8(httptest::ReadFile(backend.DataDir() + "/sms/" + kMobile)).trimmed();
    ASSERT_EQ(sent, kSmsCode);
    urls->GetAccessTicketQZUrl(url);
    const QString at2 = Request(url, true, 10000).value("at").toString();
    secrets << at2;
    urls->GetRegAndLoginQZUrl(at2, kMobile, sent, "86", url);
    const QJsonObject session = Request(url, true, 10000);
    for (const char* key : {"sid", "st", "sign", "refresh_token"}) {
        ASSERT_FALSE(session.value(key).toString().isEmpty()) << key;
        secrets << session.value(key).toString();
    }
    url = urls->GetConfigUrl("CONFIG_KEY_URL_LOGIN_STLOGIN", HOST_MAIN) +
          "?sid=" + session.value("sid").toString() + "&st=" + session.value("st").toString() +
          "&sign=" + session.value("sign").toString() + "&uid=" + session.value("uid").toString();
    TakeUser(Request(url, false));

    // The signalling service with the record those replies made.
    std::vector<int> states;
    QObject receiver;
    QObject::connect(BroadcastSignalManager::GetInstance(),
                     &BroadcastSignalManager::signal_IServiceLoginCallback_OnLoginStateChanged, &receiver,
                     [&states](QZLoginState state, const QString&) { states.push_back(state); });
    ASSERT_TRUE(SVCManager::GetInstance()->LoginQZServer(false));
    ASSERT_TRUE(testsupport::WaitFor(
        [&] { return std::find(states.begin(), states.end(), QZ_LOGIN_SIGNED_IN) != states.end(); },
        kWaitMs));
    SVCManager::GetInstance()->LogoutQZServer();

    // A student web-service request carries the chat token in its address.
    DataProvider::GetInstance()->SetStudyCenter(true);
    {
        recordstest::SignedInUser student(
            QJsonObject{{"userId", 20001},
                        {"nickName", "Stu"},
                        {"chatToken", backend.Token(QStringLiteral("student1"))}});
        auto* task = new EnterClassRoomTask;
        QPointer<QObject> guard(task);
        bool gotCourse = false;
        QObject::connect(task, &EnterClassRoomTask::SignalFinishedRequestEnterClass,
                         [&gotCourse](QSharedPointer<IQZCourse> course) { gotCourse = !course.isNull(); });
        task->StartRequestEnterClass(900001, 1, 1614596400);
        ASSERT_TRUE(testsupport::WaitFor(
            [&] {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return guard.isNull();
            },
            kWaitMs));
        EXPECT_TRUE(gotCourse);
    }
    DataProvider::GetInstance()->SetStudyCenter(false);
    NetworkManager::GetInstance()->waitForDone(kWaitMs);

    // The requests were logged, with their secrets masked.
    const QString netLog = httptest::ReadNetLog();
    EXPECT_TRUE(netLog.contains("/Login/login?user_name=student1&password=***&"));
    EXPECT_TRUE(netLog.contains("\"chatToken\":\"***\""));
    EXPECT_TRUE(netLog.contains("mobile_code=***&"));
    // The phone number as every log masks it.
    EXPECT_TRUE(netLog.contains("mobile=***"));
    EXPECT_FALSE(netLog.contains(kMobile));
    EXPECT_TRUE(netLog.contains("/Lesson/getEnterClassDetail?"));
    const QStringList leaks = FilesHoldingSecrets();
    EXPECT_TRUE(leaks.isEmpty()) << leaks.join('\n').toStdString();
}

} // namespace
