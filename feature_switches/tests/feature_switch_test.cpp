// The remote feature switches: the request body, the replies of every shape
// from a loopback server, and the stand-in's switches for the signed-in user
// of the moment.
#include "common/AppPaths.h"
#include "config/IniManager.h"
#include "data/DataProvider.h"
#include "data/IQZUserSource.h"
#include "feature_switches/QZVaultorConfig.h"
#include "http/NetworkManager.h"
#include "logrecords/LogCollector.h"
#include "records/QZUser.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"
#include "utils/Tools.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>

namespace {

class UserSource : public IQZUserSource
{
public:
    quint64 GetCurrentUserID() const override { return user ? user->GetUID() : 0; }
    const IQZUser* GetQZUser() const override { return user.get(); }
    std::unique_ptr<QZUser> user;
};

struct Answer
{
    int calls = 0;
    bool ok = false;
    bool onAskersThread = false;
    QMap<QString, QZVaultorConfig::SConfigInfo> map;
};

// Asks and waits for the one answer.
Answer Ask(const QStringList& keys)
{
    auto answer = std::make_shared<Answer>();
    QObject asker;
    QZVaultorConfig::instance().requireConfig(
        &asker, keys,
        QZVaultorConfig::MapCallback(
            [answer, &asker](bool ok, const QMap<QString, QZVaultorConfig::SConfigInfo>& map) {
                ++answer->calls;
                answer->ok = ok;
                answer->map = map;
                answer->onAskersThread = QThread::currentThread() == asker.thread();
            }));
    EXPECT_EQ(answer->calls, 0) << "never inside the request";
    EXPECT_TRUE(testsupport::WaitFor([&] { return answer->calls > 0; }, 15000));
    return *answer;
}

// A loopback server answering every request with the next canned body.
class CannedServer
{
public:
    CannedServer()
    {
        server.listen(QHostAddress::LocalHost);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    request += socket->readAll();
                    const int end = request.indexOf("\r\n\r\n");
                    if (end < 0) {
                        return;
                    }
                    const QByteArray head = request.left(end).toLower();
                    const int at = head.indexOf("content-length:");
                    const int length =
                        at < 0 ? 0 : head.mid(at + 15, head.indexOf('\r', at) - at - 15).trimmed().toInt();
                    if (request.size() < end + 4 + length) {
                        return;
                    }
                    lastBody = request.mid(end + 4, length);
                    request.clear();
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n"
                                  "Content-Length: " +
                                  QByteArray::number(reply.size()) + "\r\n\r\n" + reply);
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString Host() const { return QStringLiteral("127.0.0.1:%1").arg(server.serverPort()); }

    QTcpServer server;
    QByteArray request;
    QByteArray reply;
    QByteArray lastBody;
};

void UseHost(const QString& host)
{
    Tools::WriteIni(AppPaths::TestModeIniPath(), QStringLiteral("TestMode/PlainHttp"), QStringLiteral("1"));
    IniManager::SetCommonConfigIniValue(QStringLiteral("/HTTPHOST/FuncConfigHost"), host);
}

} // namespace

// Runs first in its process: the client is made before anybody signed in.
TEST(FeatureSwitchBody, PairsGoWhereTheirKeysSay)
{
    // As in the client, the device record exists before the first request.
    ns_qz_assistant::LogCollector::SetCollectorModeFlag(ns_qz_assistant::LogCollector::ModeDevInfo);
    ns_qz_assistant::LogCollector::Instance();
    QZVaultorConfig& config = QZVaultorConfig::instance();
    config.addPostKeyAndValue(QStringLiteral("cid"), QStringLiteral("900001"));
    config.addPostKeyAndValue(QStringLiteral("CID"), QStringLiteral("upper"));
    config.addPostKeyAndValue(QStringLiteral("course_type"), 3);
    config.addPostKeyAndValue(QStringLiteral("cpu_cores"), QStringLiteral("2"));
    config.addPostKeyAndValue(QStringLiteral("cpu_cores"), QStringLiteral("3"));
    config.addPostKeyAndValue(QStringLiteral("flag"), true);
    config.addPostKeyAndValue(QStringLiteral("big"), QVariant::fromValue<qulonglong>(1ull << 40));
    config.addPostKeyAndValue(QStringLiteral("ratio"), 1.5);
    config.addPostKeyAndValue(QStringLiteral("unsigned"), QVariant::fromValue<uint>(7));
    const QByteArray body =
        config.PostBodyFor({QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("b")});
    const QJsonObject top = QJsonDocument::fromJson(body).object();
    EXPECT_FALSE(body.contains('\n') || body.contains("\": ")) << body.toStdString();
    EXPECT_EQ(top.keys(), QStringList({"cid", "device_info", "key_lists"})) << body.toStdString();
    EXPECT_EQ(top.value("cid").toString(), "900001");
    EXPECT_EQ(top.value("key_lists").toVariant().toStringList(), QStringList({"b", "a", "b"}));
    const QJsonObject device = top.value("device_info").toObject();
    EXPECT_EQ(device.value("CID").toString(), "upper");
    EXPECT_EQ(device.value("course_type").toInt(), 3);
    EXPECT_EQ(device.value("cpu_cores").toString(), "3");
    EXPECT_EQ(device.value("flag").toBool(), true);
    EXPECT_EQ(device.value("big").toDouble(), double(1ull << 40));
    EXPECT_EQ(device.value("ratio").toDouble(), 1.5);
    EXPECT_EQ(device.value("unsigned").toString(), "");
    // The machine's description from the device record.
    for (const char* key : {"os", "os_arch", "memory", "device_dpi", "system_manifacturer"}) {
        EXPECT_TRUE(device.contains(QLatin1String(key))) << key << " " << body.toStdString();
    }
}

TEST(FeatureSwitchReplies, EveryShapeOfReply)
{
    CannedServer server;
    UseHost(server.Host());
    struct Row
    {
        const char* reply;
        bool ok;
        const char* open; // keys open, comma-separated ("-" the empty key)
        const char* keys; // keys present
    };
    const Row rows[] = {
        {R"({"code":10000,"res":{"list":[{"func_key":"a","func_open":1,"params":"p"},{"func_key":"b","func_open":0}]}})",
         true, "a", "a,b"},
        {R"({"code":"10000","res":{"list":[{"func_key":"a","func_open":1}]}})", false, "", ""},
        {R"({"code":10000,"res":{}})", false, "", ""},
        {R"({"code":10000})", false, "", ""},
        {R"({"code":10000,"res":{"list":[]}})", true, "", ""},
        {R"({"code":10000,"res":{"list":[{"func_key":"t","func_open":true},{"func_key":"s","func_open":"1"},)"
         R"({"func_key":"two","func_open":2}]}})",
         true, "", "s,t,two"},
        {R"({"code":10000,"res":{"list":[{"func_key":"a","func_open":1},{"func_key":"a","func_open":0},)"
         R"({"func_open":1}]}})",
         true, "-", "-,a"},
        {R"({"code":10401,"msg":"no"})", false, "", ""},
        {"not json", false, "", ""},
    };
    for (const Row& row : rows) {
        server.reply = row.reply;
        const Answer answer = Ask({QStringLiteral("a")});
        EXPECT_EQ(answer.calls, 1) << row.reply;
        EXPECT_TRUE(answer.onAskersThread) << row.reply;
        EXPECT_EQ(answer.ok, row.ok) << row.reply;
        QStringList open;
        QStringList present;
        for (auto it = answer.map.constBegin(); it != answer.map.constEnd(); ++it) {
            const QString key = it.key().isEmpty() ? QStringLiteral("-") : it.key();
            present << key;
            if (it->isOpen) {
                open << key;
            }
        }
        EXPECT_EQ(open.join(','), QLatin1String(row.open)) << row.reply;
        EXPECT_EQ(present.join(','), QLatin1String(row.keys)) << row.reply;
    }
    server.reply = R"({"code":10000,"res":{"list":[{"func_key":"a","func_open":1,"params":"p"}]}})";
    EXPECT_EQ(Ask({QStringLiteral("a")}).map.value("a").params, "p");
    EXPECT_TRUE(server.lastBody.startsWith("{")) << server.lastBody.toStdString();

    // The text form hands the reply over whole.
    for (const auto& [reply, ok, text] :
         {std::make_tuple(QByteArray(R"({"code":10000,"res":{}})"), true,
                          QString(R"({"code":10000,"res":{}})")),
          std::make_tuple(QByteArray(R"({"code":1})"), false, QString(R"({"code":1})")),
          std::make_tuple(QByteArray("nope"), false, QString("JSON parse error"))}) {
        server.reply = reply;
        auto got = std::make_shared<std::pair<int, std::pair<bool, QString>>>();
        QZVaultorConfig::instance().requireConfig(
            QCoreApplication::instance(), {QStringLiteral("a")},
            QZVaultorConfig::TextCallback([got](bool k, const QString& t) {
                ++got->first;
                got->second = {k, t};
            }));
        ASSERT_TRUE(testsupport::WaitFor([&] { return got->first > 0; }, 15000));
        EXPECT_EQ(got->second.first, ok) << reply.toStdString();
        EXPECT_EQ(got->second.second, text) << reply.toStdString();
    }

    // Nobody listening: a failure, still answered once.
    server.server.close();
    const Answer failed = Ask({QStringLiteral("a")});
    EXPECT_EQ(failed.calls, 1);
    EXPECT_FALSE(failed.ok);
    // An empty callback is simply not called.
    QZVaultorConfig::instance().requireConfig(QCoreApplication::instance(), {QStringLiteral("a")},
                                              QZVaultorConfig::MapCallback());

    // An asker gone before the answer hears nothing.
    int late = 0;
    auto gone = std::make_unique<QObject>();
    QZVaultorConfig::instance().requireConfig(
        gone.get(), {QStringLiteral("a")},
        QZVaultorConfig::MapCallback(
            [&late](bool, const QMap<QString, QZVaultorConfig::SConfigInfo>&) { ++late; }));
    gone.reset();
    ASSERT_TRUE(NetworkManager::GetInstance()->waitForDone(testsupport::Patience(15000)));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(late, 0);
}

TEST(FeatureSwitchBackend, TheSignedInUserOfTheMomentGetsItsSwitches)
{
    testsupport::BackendProcess backend;
    ASSERT_TRUE(backend.Start()) << backend.Error().toStdString();
    UseHost(QStringLiteral("127.0.0.1:%1").arg(backend.HttpPort()));
    UserSource source;
    DataProvider::GetInstance()->SetUserSource(&source);
    const auto signIn = [&](const char* name, const QString& password) {
        QByteArray body;
        const QString digest = QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Md5).toHex();
        EXPECT_EQ(
            backend.Get(QStringLiteral("/Login/login?user_name=%1&password=%2").arg(name, digest), &body),
            200);
        auto user = std::make_unique<QZUser>();
        EXPECT_TRUE(user->ParseUserInfo(
            QJsonDocument::fromJson(body).object().value("res").toObject().value("userInfo").toObject()))
            << body.toStdString();
        source.user = std::move(user);
        return source.user->GetSsoToken();
    };
    const QString teacherToken = signIn("teacher1", backend.Password("teacher1"));
    const QStringList keys{"open_qz_tea_vbg", "network_probe", "qz_gpu_compositing"};
    Answer teacher = Ask(keys);
    ASSERT_TRUE(teacher.ok);
    EXPECT_TRUE(teacher.map.value("open_qz_tea_vbg").isOpen);
    EXPECT_FALSE(teacher.map.value("network_probe").isOpen);
    EXPECT_TRUE(teacher.map.contains("qz_gpu_compositing"));

    // The deployment's table: the probe open for this teacher only.
    QFile table(backend.DataDir() + "/func_config.json");
    ASSERT_TRUE(table.open(QIODevice::WriteOnly));
    table.write(QStringLiteral(R"({"network_probe":{"open":1,"params":"every 60 s","uids":[%1]}})")
                    .arg(source.user->GetRelId())
                    .toUtf8());
    table.close();
    teacher = Ask(keys);
    EXPECT_TRUE(teacher.map.value("network_probe").isOpen);
    EXPECT_EQ(teacher.map.value("network_probe").params, "every 60 s");

    // Another user signs in: its own identity travels, its own answers come.
    signIn("student1", backend.Password("student1"));
    const Answer student = Ask(keys);
    ASSERT_TRUE(student.ok) << "the second user's token and uid went along";
    EXPECT_FALSE(student.map.value("open_qz_tea_vbg").isOpen);
    EXPECT_FALSE(student.map.value("network_probe").isOpen);

    // A token the stand-in never issued is refused.
    source.user->ParseUserInfo(QJsonObject{{"ssoToken", "forged"},
                                           {"relId", 20001},
                                           {"roleStyle", 0},
                                           {"chatToken", backend.Token("student1")},
                                           {"nickName", "x"},
                                           {"type", "stu"}});
    EXPECT_FALSE(Ask(keys).ok);

    // What the stand-in took: every request, never a token in the clear.
    QFile log(backend.DataDir() + "/func_config_requests.jsonl");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray taken = log.readAll();
    EXPECT_EQ(taken.count('\n'), 4);
    EXPECT_FALSE(taken.contains(teacherToken.toUtf8()));
    EXPECT_TRUE(taken.contains(R"("token":"***")"));
    EXPECT_TRUE(taken.contains(R"("key_lists":["open_qz_tea_vbg","network_probe","qz_gpu_compositing"])"));
    DataProvider::GetInstance()->SetUserSource(nullptr);
}
