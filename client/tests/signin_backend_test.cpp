// Signing in against the back-end stand-in: by password and by phone code
// through HTTP and signalling to state 7, silently from the token file
// after that, and the failures each road announces: wrong password, bad
// replies, no network, a number still to be registered, rejected tokens.
#include "ClientTestSupport.h"
#include "StandInSettings.h"
#include "bus/BroadcastSignalManager.h"
#include "common/AppPaths.h"
#include "config/IniManager.h"
#include "data/DataProvider.h"
#include "log/LogManager.h"
#include "signin/LoginManager.h"
#include "signin/SigninFiles.h"
#include "svc/SVCManager.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"
#include "ui/MainUIOperation.h"
#include "utils/AESDecoder.h"
#include "utils/DiskQueue.h"
#include "utils/Tools.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>
#include <vector>

namespace {

constexpr int kWaitMs = 15000;
// Readable and writable by the owner, by nobody else.
bool OwnerOnly(const QString& path)
{
    const QFileDevice::Permissions p = QFileInfo(path).permissions();
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteOther | QFileDevice::ExeOther;
    return QFileInfo::exists(path) && (p & QFileDevice::ReadOwner) && (p & QFileDevice::WriteOwner) &&
           (p & others) == 0;
}

QString Md5(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

// Answers every request with one fixed body, then closes.
class FixedReplyServer : public QTcpServer
{
public:
    explicit FixedReplyServer(QByteArray body) : m_body(std::move(body))
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    m_request += socket->readAll();
                    if (!m_request.contains("\r\n\r\n")) {
                        return;
                    }
                    m_request.clear();
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n"
                                  "Content-Length: " +
                                  QByteArray::number(m_body.size()) + "\r\n\r\n" + m_body);
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        listen(QHostAddress::LocalHost);
    }

private:
    QByteArray m_body;
    QByteArray m_request;
};

class SigninStandIn : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testsupport::BackendProcess::Options options;
        options.keysFile = testsupport::SourceDir() + "/signalling/keys/default_keys.txt";
        ASSERT_TRUE(backend.Start(options)) << backend.Error().toStdString();
        // Settings before the façade reads them.
        ASSERT_TRUE(clienttest::PointAtStandIn(backend));
        PointHttpAt(backend.HttpPort());
        clienttest::InstallEnglish();
        LogManager::InitInstance({LogManager::LOG_MAIN, LogManager::LOG_NET_REQUEST});
        QObject::connect(
            BroadcastSignalManager::GetInstance(),
            &BroadcastSignalManager::signal_IServiceLoginCallback_OnLoginStateChanged, &receiver,
            [this](QZLoginState state, const QString& notice) { states.emplace_back(state, notice); });
    }

    void TearDown() override
    {
        SVCManager::GetInstance()->LogoutQZServer();
        LogManager::UninitInstance();
    }

    static void PointHttpAt(quint16 port)
    {
        const QString host = QStringLiteral("127.0.0.1:%1").arg(port);
        for (const char* key : {"TestMode/MainApiHost", "TestMode/MainWebHost", "TestMode/LoginHost",
                                "TestMode/LoginHostTeacher"}) {
            Tools::WriteIni(AppPaths::TestModeIniPath(), QString::fromLatin1(key), host);
        }
    }

    // Waits for the first state other than -1 after the ones seen so far.
    std::pair<int, QString> NextResult()
    {
        const size_t seen = m_seen;
        std::pair<int, QString> result{0, QString()};
        testsupport::WaitFor(
            [&] {
                for (size_t i = seen; i < states.size(); ++i) {
                    if (states[i].first != QZ_LOGIN_INPUT_REFUSED) {
                        result = states[i];
                        m_seen = i + 1;
                        return true;
                    }
                }
                return false;
            },
            kWaitMs);
        return result;
    }

    // The code the stand-in "sent" to a mobile.
    QString Inbox(const QString& mobile)
    {
        QString code;
        testsupport::WaitFor(
            [&] {
                QFile file(backend.DataDir() + "/sms/" + mobile);
                code = file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll().trimmed())
                                                      : QString();
                return !code.isEmpty();
            },
            kWaitMs);
        QFile::remove(backend.DataDir() + "/sms/" + mobile);
        return code;
    }

    // After student1's sign-in that began where the stand-in's log stood at
    // logged: the task ends as student1, the file is there when written,
    // and the stand-in's student service logged the sign-in exactly when
    // viaStudentService; then signs out.
    void ExpectStudent1SignedIn(const LoginManager& manager, int logged, const QString& file, bool written,
                                bool viaStudentService)
    {
        EXPECT_TRUE(testsupport::WaitFor([&] { return !manager.HasTask(); }));
        EXPECT_EQ(SVCManager::GetInstance()->GetQZUser()->GetRelId(), 20001u);
        EXPECT_EQ(QFile::exists(file), written);
        // The stand-in's line for a sign-in on its student service.
        const auto onStudentService = [&] {
            return backend.StdErr().mid(logged).contains("student signed in: ");
        };
        if (viaStudentService) {
            EXPECT_TRUE(testsupport::WaitFor(onStudentService, kWaitMs))
                << backend.StdErr().mid(logged).toStdString();
        } else {
            EXPECT_FALSE(onStudentService());
        }
        SVCManager::GetInstance()->LogoutQZServer();
        NextResult(); // signed out
    }

    QString Logs()
    {
        LogManager::Flush();
        QString text;
        for (auto type : {LogManager::LOG_MAIN, LogManager::LOG_NET_REQUEST}) {
            QFile file(LogManager::LogFilePath(type));
            if (file.open(QIODevice::ReadOnly)) {
                text += QString::fromUtf8(file.readAll());
            }
        }
        return text;
    }

    static QString SavedField(const QString& key)
    {
        QString value;
        Tools::ReadIni(signin::AccIniPath(), key, QString(), value);
        return value;
    }

    // A token file with a fresh sign-in's user object from the stand-in.
    void WriteIssuedTokenFile(const QString& ssoOverride = QString())
    {
        QByteArray body;
        ASSERT_EQ(backend.Get("/Login/login?user_name=student1&password=" + Md5(backend.Password("student1")),
                              &body),
                  200);
        QJsonObject user = QJsonDocument::fromJson(body).object()["res"].toObject()["userInfo"].toObject();
        ASSERT_FALSE(user.isEmpty()) << body.toStdString();
        if (!ssoOverride.isEmpty()) {
            user["ssoToken"] = ssoOverride;
        }
        ASSERT_TRUE(signin::WriteTokenFile(user, "student1"));
        ASSERT_TRUE(diskqueue::Drain(10000));
    }

    testsupport::BackendProcess backend;
    QObject receiver;
    std::vector<std::pair<int, QString>> states;

private:
    size_t m_seen = 0;
};

} // namespace

TEST_F(SigninStandIn, AccountSignInReachesTheClassServiceAndKeepsTheHistory)
{
    struct Case
    {
        const char* account;
        QString password;
        quint64 relId;
    };
    // By e-mail as a student; by phone as a teacher, whose signalling uid
    // carries the role style.
    const Case cases[] = {{"student1@tavlo.test", backend.Password("student1"), 20001},
                          {"13800000010", backend.Password("teacher1"), 10001}};
    for (const Case& c : cases) {
        // An account sign-in leaves no token file behind.
        ASSERT_TRUE(signin::WriteTokenFile(QJsonObject{{"chatToken", "c"}}, QString()));
        ASSERT_TRUE(diskqueue::Drain(10000));
        LoginManager manager;
        manager.setStrAccount(c.account);
        manager.setStrPassWord(c.password);
        manager.setStrAreaCode("86");
        manager.setBAutoLogin(true);
        manager.startAccountLogin();
        EXPECT_TRUE(manager.b_click_login());
        const auto result = NextResult();
        ASSERT_EQ(result.first, QZ_LOGIN_SIGNED_IN) << c.account << " " << result.second.toStdString();
        EXPECT_EQ(manager.LastAccountSignInResult(), 1);
        EXPECT_FALSE(manager.b_click_login());
        EXPECT_TRUE(testsupport::WaitFor([&] { return !manager.HasTask(); }));
        EXPECT_EQ(SVCManager::GetInstance()->GetQZUser()->GetRelId(), c.relId);
        // The token file goes through the disk writer.
        ASSERT_TRUE(diskqueue::Drain(10000));
        EXPECT_FALSE(QFile::exists(signin::TokenFilePath()));

        EXPECT_EQ(SavedField("/LastLogin/ACC"), QLatin1String(c.account));
        EXPECT_EQ(SavedField(QStringLiteral("/AutoLogin/%1").arg(c.account)), "1");
        EXPECT_EQ(manager.getPasswordByAccount(c.account), c.password);
        EXPECT_TRUE(OwnerOnly(signin::AccIniPath()));
        QString uid;
        IniManager::GetConfigIniValue("/UserInfo/uid", QString(), uid);
        EXPECT_EQ(uid, QString::number(c.relId));

        QFile hosts(signin::HostListPath());
        ASSERT_TRUE(hosts.open(QIODevice::ReadOnly));
        const QJsonObject list = QJsonDocument::fromJson(hosts.readAll()).object();
        EXPECT_EQ(list["code"].toInt(), 1);
        EXPECT_EQ(list["hostlist"].toArray()[0].toObject()["hostname"].toString(),
                  QStringLiteral("127.0.0.1:%1").arg(backend.HttpPort()));
        SVCManager::GetInstance()->LogoutQZServer();
        NextResult(); // signed out
    }
    // Neither the password, its digest nor a token reaches a log.
    const QString logs = Logs();
    EXPECT_TRUE(logs.contains("res_code:0"));
    for (const QString& secret : {backend.Password("student1"), Md5(backend.Password("student1")),
                                  backend.Token("student1"), backend.Token("teacher1")}) {
        EXPECT_FALSE(logs.contains(secret)) << secret.toStdString();
    }
}

TEST_F(SigninStandIn, AccountSignInFailuresSaveNothing)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 closedPort = closed.serverPort();
    closed.close();
    struct Case
    {
        const char* what;
        QString password;
        QByteArray reply; // from a fixed-reply server; empty: the stand-in
        bool noServer;
        const char* notice;
    };
    const Case cases[] = {
        {"wrong password", "guess", {}, false, "wrong user name or password"},
        {"no server",
         backend.Password("student1"),
         {},
         true,
         "The server cannot be reached. Please check your network and try again."},
        {"not JSON", backend.Password("student1"), "<html>busy</html>", false, "Sorry,data error."},
        {"array", backend.Password("student1"), "[{\"res\":1}]", false, "Sorry,data error."},
        {"user of the wrong type", backend.Password("student1"), R"({"code":0,"res":{"userInfo":"x"}})",
         false, "Sorry,data error."},
        {"user refused", backend.Password("student1"),
         R"({"code":3,"res":{"userInfo":{"relId":"x"},"remindMsg":"Account locked"}})", false,
         "Account locked"},
    };
    for (const Case& c : cases) {
        FixedReplyServer fixed(c.reply);
        PointHttpAt(c.noServer ? closedPort : c.reply.isEmpty() ? backend.HttpPort() : fixed.serverPort());
        LoginManager manager;
        QSignalSpy hides(MainUIOperation::GetInstance(), &MainUIOperation::HideLoadingStatusSignal);
        manager.setStrAccount("student1");
        manager.setStrPassWord(c.password);
        manager.startAccountLogin();
        const auto result = NextResult();
        EXPECT_EQ(result.first, QZ_LOGIN_WEB_FAILED) << c.what;
        EXPECT_EQ(result.second, QLatin1String(c.notice)) << c.what;
        EXPECT_EQ(manager.LastAccountSignInResult(), 0);
        EXPECT_FALSE(manager.b_click_login());
        EXPECT_EQ(hides.size(), 1) << c.what;
    }
    EXPECT_FALSE(QFile::exists(signin::AccIniPath()));
    EXPECT_TRUE(backend.StdErr().contains("sign-in refused: unknown account or wrong password"));
}

TEST_F(SigninStandIn, PhoneSignInThenSilentSignInUntilTheTokenExpires)
{
    const QString mobile = "13800000001";
    {
        LoginManager manager;
        manager.setStrAccount(mobile);
        manager.setStrAreaCode("86");
        manager.getPhoneVCode();
        const QString code = Inbox(mobile);
        ASSERT_EQ(code.size(), 6);
        // A wrong code ends that attempt and its task; the retry's new task
        // still carries the calling code the number needs.
        manager.setStrVerificationCode("000000x");
        manager.startPhoneLogin();
        const auto wrong = NextResult();
        EXPECT_EQ(wrong.first, QZ_LOGIN_WEB_FAILED);
        EXPECT_EQ(wrong.second, "wrong code");
        ASSERT_TRUE(testsupport::WaitFor([&] { return !manager.HasTask(); }));
        manager.setStrVerificationCode(code);
        manager.startPhoneLogin();
        const auto result = NextResult();
        ASSERT_EQ(result.first, QZ_LOGIN_SIGNED_IN) << result.second.toStdString();
    }
    EXPECT_EQ(SVCManager::GetInstance()->GetQZUser()->GetRelId(), 20001u);
    ASSERT_TRUE(diskqueue::Drain(10000));
    QFile token(signin::TokenFilePath());
    EXPECT_TRUE(OwnerOnly(signin::TokenFilePath()));
    ASSERT_TRUE(token.open(QIODevice::ReadOnly));
    const QByteArray cipher = token.readAll();
    token.close();
    EXPECT_EQ(cipher.size() % 16, 0);
    QByteArray plain = AESDecoder::Decrypt(cipher, "mowbrt");
    if (plain.indexOf('\0') >= 0) {
        plain.truncate(plain.indexOf('\0'));
    }
    const QJsonObject stored = QJsonDocument::fromJson(plain).object();
    ASSERT_FALSE(stored.isEmpty());
    EXPECT_EQ(stored["chatToken"].toString(), backend.Token("student1"));
    EXPECT_GT(stored["tokenRegTime"].toVariant().toLongLong(), 1700000000);
    QString areaCode;
    Tools::ReadIni(signin::AreaCodeIniPath(), "/LASTAREACODE/ACC", QString(), areaCode);
    EXPECT_EQ(areaCode, "86");
    EXPECT_FALSE(QFile::exists(signin::AccIniPath()));

    // The next start signs in silently from the file.
    SVCManager::GetInstance()->LogoutQZServer();
    NextResult();
    {
        LoginManager manager;
        manager.qmlCreateFinish();
        const auto result = NextResult();
        ASSERT_EQ(result.first, QZ_LOGIN_SIGNED_IN) << result.second.toStdString();
        EXPECT_TRUE(testsupport::WaitFor([&] { return !manager.HasTask(); }));
    }
    // Once the back-end lets the token expire, the file goes.
    SVCManager::GetInstance()->LogoutQZServer();
    NextResult();
    ASSERT_EQ(backend.Post("/_backend/login/token", R"({"relId": 20001, "state": "expired"})"), 200);
    LoginManager manager;
    manager.qmlCreateFinish();
    const auto expired = NextResult();
    EXPECT_EQ(expired.first, QZ_LOGIN_WEB_FAILED);
    EXPECT_EQ(expired.second, "Token expired, please login again");
    ASSERT_TRUE(diskqueue::Drain(10000));
    EXPECT_FALSE(QFile::exists(signin::TokenFilePath()));
    const QString logs = Logs();
    EXPECT_TRUE(logs.contains("Token invalid, error code: 20001, clearing token file"));
    EXPECT_FALSE(logs.contains(stored["ssoToken"].toString()));
    EXPECT_FALSE(logs.contains(backend.Token("student1")));
}

TEST_F(SigninStandIn, UnregisteredNumberEndsTheAttempt)
{
    const QString mobile = "13900000009";
    LoginManager manager;
    QSignalSpy hides(MainUIOperation::GetInstance(), &MainUIOperation::HideLoadingStatusSignal);
    manager.setStrAccount(mobile);
    manager.setStrAreaCode("86");
    manager.getPhoneVCode();
    manager.setStrVerificationCode(Inbox(mobile));
    manager.startPhoneLogin();
    const auto result = NextResult();
    EXPECT_EQ(result.first, QZ_LOGIN_WEB_FAILED);
    EXPECT_EQ(result.second, "This phone number is not registered yet. Please register it first.");
    EXPECT_TRUE(testsupport::WaitFor([&] { return !manager.HasTask(); }));
    EXPECT_EQ(hides.size(), 1);
    EXPECT_FALSE(QFile::exists(signin::TokenFilePath()));
}

TEST_F(SigninStandIn, RejectedTokensGoOtherFailuresKeepTheFile)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 closedPort = closed.serverPort();
    closed.close();
    struct Case
    {
        const char* what;
        const char* control; // body for the stand-in's token control, or null
        bool forged;
        bool noServer;
        const char* notice;
        bool kept;
    };
    const Case cases[] = {
        {"revoked", R"({"relId": 20001, "state": "revoked"})", false, false,
         "Token expired, please login again", false},
        {"never issued", nullptr, true, false, "Your sign-in was not accepted, please login again", true},
        {"no server", nullptr, false, true,
         "The server cannot be reached. Please check your network and try again.", true},
    };
    for (const Case& c : cases) {
        PointHttpAt(backend.HttpPort());
        WriteIssuedTokenFile(c.forged ? QStringLiteral("0123456789abcdef") : QString());
        if (c.control != nullptr) {
            ASSERT_EQ(backend.Post("/_backend/login/token", c.control), 200);
        }
        if (c.noServer) {
            PointHttpAt(closedPort);
        }
        LoginManager manager;
        manager.qmlCreateFinish();
        const auto result = NextResult();
        EXPECT_EQ(result.first, QZ_LOGIN_WEB_FAILED) << c.what;
        EXPECT_EQ(result.second, QLatin1String(c.notice)) << c.what;
        ASSERT_TRUE(diskqueue::Drain(10000));
        EXPECT_EQ(QFile::exists(signin::TokenFilePath()), c.kept) << c.what;
    }
}

// The student client signs in by phone through the student library's task
// on the student service (send code, register, user information), the main
// program's client through its own (ticket, register-and-login, stLogin,
// token file). The student task keeps no token file.
TEST_F(SigninStandIn, TheStudentClientSignsInByPhoneThroughTheStudentService)
{
    struct Case
    {
        bool studyCenter;
        bool tokenFile;
    };
    const QString mobile = "13800000001";
    for (const Case& c : {Case{true, false}, Case{false, true}}) {
        SCOPED_TRACE(c.studyCenter ? "student client" : "main client");
        QFile::remove(signin::TokenFilePath());
        const int logged = backend.StdErr().size();
        DataProvider::GetInstance()->SetStudyCenter(c.studyCenter);
        LoginManager manager;
        manager.setStrAccount(mobile);
        manager.setStrAreaCode("86");
        manager.getPhoneVCode();
        const QString code = Inbox(mobile);
        ASSERT_EQ(code.size(), 6);
        manager.setStrVerificationCode(code);
        manager.startPhoneLogin();
        const auto result = NextResult();
        DataProvider::GetInstance()->SetStudyCenter(false);
        ASSERT_EQ(result.first, QZ_LOGIN_SIGNED_IN) << result.second.toStdString();
        ExpectStudent1SignedIn(manager, logged, signin::TokenFilePath(), c.tokenFile, c.studyCenter);
    }
}

// Where sign-in by region is not supported, the account sign-in of the
// student client is the student library's task on the student service;
// otherwise the main program's, which also keeps the host list.
TEST_F(SigninStandIn, AccountSignInWithoutRegionSupportGoesThroughTheStudentService)
{
    for (const bool regions : {false, true}) {
        SCOPED_TRACE(regions ? "sign-in by region supported" : "not supported");
        QFile::remove(signin::HostListPath());
        const int logged = backend.StdErr().size();
        DataProvider::GetInstance()->SetSupportRegionLogin(regions);
        DataProvider::GetInstance()->SetStudyCenter(!regions);
        LoginManager manager;
        manager.setStrAccount("13800000001");
        manager.setStrPassWord(backend.Password("student1"));
        manager.setStrAreaCode("86");
        manager.startAccountLogin();
        const auto result = NextResult();
        DataProvider::GetInstance()->SetSupportRegionLogin(true);
        DataProvider::GetInstance()->SetStudyCenter(false);
        ASSERT_EQ(result.first, QZ_LOGIN_SIGNED_IN) << result.second.toStdString();
        ExpectStudent1SignedIn(manager, logged, signin::HostListPath(), regions, !regions);
    }
}
