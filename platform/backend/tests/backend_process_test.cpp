// The built tavlo-backend program: ready line, seed, signals, refusals.
#include "BackendHttpTest.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"

#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QUuid>
#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

QString NewDir(const QString& name)
{
    const QString dir =
        QDir(testsupport::TempHome()).filePath(name + '-' + QUuid::createUuid().toString(QUuid::Id128));
    QDir().mkpath(dir);
    return dir;
}

using backendtest::Reply;
using backendtest::Request;

// Runs the program to its end with these arguments; its exit code.
int RunToEnd(const QStringList& args)
{
    QProcess p;
    p.start(testsupport::BackendProcess::ProgramPath(), args);
    if (!testsupport::Ended(p, 10000)) {
        p.kill();
        testsupport::Ended(p, 30000);
        return -1;
    }
    EXPECT_TRUE(p.readAllStandardOutput().isEmpty());
    return p.exitCode();
}

TEST(BackendProcess, StartsOnEphemeralPortsAndStopsOnSigterm)
{
    testsupport::BackendProcess backend;
    testsupport::BackendProcess::Options options;
    options.dataDir = NewDir("be");
    ASSERT_TRUE(backend.Start(options)) << backend.Error().toStdString();
    EXPECT_GT(backend.HttpPort(), 0);
    EXPECT_NE(backend.SignallingPort(), backend.HttpPort());
    EXPECT_TRUE(QFile::exists(options.dataDir + "/seed.json"));

    const Reply missing = Request(backend.HttpPort(), "GET", "/no/such/endpoint");
    EXPECT_EQ(missing.status, 404);
    EXPECT_NE(missing.body.find("\"code\":404"), std::string::npos);

    EXPECT_TRUE(backend.Stop());
    EXPECT_FALSE(backend.IsRunning());
}

// The checkers' builds start the stand-in seven to eighteen times slower:
// every wait of the fixtures, the ready line's among them, grows with the
// build's figure.
TEST(BackendProcess, ItsWaitsGrowWithTheBuildsSlowdown)
{
    const QByteArray before = qgetenv("TAVLO_TEST_SLOWDOWN");
    struct Restore
    {
        QByteArray value;
        ~Restore() { qputenv("TAVLO_TEST_SLOWDOWN", value); }
    } restore{before};

    // No stand-in answers within 1 ms, nor a condition met after 200 ms
    // within 10 ms: only the slowdown lets either wait hold.
    qputenv("TAVLO_TEST_SLOWDOWN", "60000");
    testsupport::BackendProcess backend;
    testsupport::BackendProcess::Options options;
    options.startTimeoutMs = 1;
    ASSERT_TRUE(backend.Start(options)) << backend.Error().toStdString();
    EXPECT_GT(backend.HttpPort(), 0);
    EXPECT_TRUE(backend.Stop(1));
    QElapsedTimer since;
    since.start();
    EXPECT_TRUE(testsupport::WaitFor([&] { return since.elapsed() >= 200; }, 10));

    // A figure that is not a positive number leaves the build's own.
    qunsetenv("TAVLO_TEST_SLOWDOWN");
    const int built = testsupport::Patience(1000);
    EXPECT_GE(built, 1000);
    for (const char* bad : {"0", "-3", "slow"}) {
        qputenv("TAVLO_TEST_SLOWDOWN", bad);
        EXPECT_EQ(testsupport::Patience(1000), built) << bad;
    }
}

// A test program that ends at once (a checker's report, a crash, ctest's
// time-out) takes its stand-in with it: one left running would keep its
// ports and folder, and ctest's output pipe open.
TEST(BackendProcess, EndsWithATestProgramThatEndsWithoutStoppingIt)
{
    QProcess parent;
    parent.start(testsupport::BinDir() + "/backend-abandoner", {NewDir("abandoned")});
    ASSERT_TRUE(testsupport::Ended(parent, 60000)) << parent.errorString().toStdString();
    ASSERT_EQ(parent.exitCode(), 66) << parent.readAllStandardError().constData();
    const qint64 pid = parent.readAllStandardOutput().trimmed().toLongLong();
    ASSERT_GT(pid, 0);
    // Gone, or a zombie its new parent has not reaped yet.
    const auto ended = [pid] {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) {
            return true;
        }
        const QByteArray line = stat.readAll();
        return line.mid(line.lastIndexOf(')') + 2, 1) == "Z";
    };
    const bool gone = testsupport::WaitFor(ended, 10000);
    if (!gone) {
        ::kill(pid_t(pid), SIGKILL);
    }
    EXPECT_TRUE(gone) << "the stand-in outlived its test program";
}

TEST(BackendProcess, StopsOnSigintToo)
{
    QProcess p;
    p.start(testsupport::BackendProcess::ProgramPath(), {"--data", NewDir("sigint")});
    ASSERT_TRUE(p.waitForStarted(testsupport::Patience(30000)));
    ASSERT_TRUE(
        testsupport::WaitFor([&] { return p.canReadLine() || p.state() != QProcess::Running; }, 10000));
    const QByteArray line = p.readLine();
    static const QRegularExpression ready(
        R"(^\{"signalling": \d+, "http": [1-9]\d*, "media": [1-9]\d*, "rtsig": [1-9]\d*, "rtsigMedia": [1-9]\d*\}\n$)");
    EXPECT_TRUE(ready.match(QString::fromUtf8(line)).hasMatch()) << line.constData();
    ::kill(pid_t(p.processId()), SIGINT);
    ASSERT_TRUE(testsupport::Ended(p, 5000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
}

TEST(BackendProcess, BadStartsEndWithoutAReadyLine)
{
    const QString dir = NewDir("bad");
    EXPECT_EQ(RunToEnd({}), 2);
    EXPECT_EQ(RunToEnd({"--data", dir, "--bogus", "1"}), 2);
    EXPECT_EQ(RunToEnd({"--data", dir, "--http-port", "70000"}), 2);
    EXPECT_EQ(RunToEnd({"--data", dir, "--media-port", "70000"}), 2);
    EXPECT_EQ(RunToEnd({"--data", dir, "--keys", dir + "/no-such-keys.txt"}), 1);

    QFile seed(dir + "/seed.json");
    ASSERT_TRUE(seed.open(QIODevice::WriteOnly));
    seed.write("{ not json");
    seed.close();
    EXPECT_EQ(RunToEnd({"--data", dir}), 1);

    testsupport::BackendProcess backend;
    testsupport::BackendProcess::Options options;
    options.dataDir = dir;
    EXPECT_FALSE(backend.Start(options));
    EXPECT_TRUE(backend.Error().contains("seed")) << backend.Error().toStdString();
}

// The default seed's passwords and tokens are drawn for each data folder
// and kept in it: a local user who reaches the ports guesses none of them,
// and the spelled-out ones of older seeds open nothing.
TEST(BackendProcess, EachDataFolderDrawsItsOwnSeedCredentials)
{
    const char* names[] = {"teacher1", "student1", "student2", "student3", "cc1"};
    testsupport::BackendProcess first;
    testsupport::BackendProcess second;
    ASSERT_TRUE(first.Start()) << first.Error().toStdString();
    ASSERT_TRUE(second.Start()) << second.Error().toStdString();
    ASSERT_NE(first.DataDir(), second.DataDir());
    QStringList seen;
    for (const char* name : names) {
        for (const testsupport::BackendProcess* backend : {&first, &second}) {
            const QString password = backend->Password(QLatin1String(name));
            const QString token = backend->Token(QLatin1String(name));
            EXPECT_GE(password.size(), 16) << name;
            EXPECT_GE(token.size(), 32) << name;
            EXPECT_FALSE(seen.contains(password)) << name << ": password drawn twice";
            EXPECT_FALSE(seen.contains(token)) << name << ": token drawn twice";
            seen << password << token;
        }
    }
    const quint16 port = first.HttpPort();
    auto signIn = [port](const std::string& password) {
        const std::string md5 =
            QCryptographicHash::hash(QByteArray::fromStdString(password), QCryptographicHash::Md5)
                .toHex()
                .toStdString();
        return Request(port, "POST", "/Login/usernameLogin?username=student1&password=" + md5 + "&tsign=X")
            .Json()
            ->getValue<int>("code");
    };
    EXPECT_EQ(signIn("student1-pass"), 10002) << "the spelled-out password of older seeds";
    EXPECT_EQ(signIn(second.Password(QStringLiteral("student1")).toStdString()), 10002);
    EXPECT_EQ(signIn(first.Password(QStringLiteral("student1")).toStdString()), 10000);
    for (const std::string& token : {std::string("token-student1"), second.Token("student1").toStdString()}) {
        EXPECT_EQ(Request(port, "GET", "/oss/sts?business_type=pd-classrecord&token=" + token).status, 401)
            << token;
    }

    // A second start in the same folder keeps what the first drew.
    const QString password = first.Password(QStringLiteral("student1"));
    const testsupport::BackendProcess::Options again = first.SamePlace();
    ASSERT_TRUE(first.Stop());
    ASSERT_TRUE(first.Start(again)) << first.Error().toStdString();
    EXPECT_EQ(first.Password(QStringLiteral("student1")), password);
}

TEST(BackendProcess, CredentialsNeedABusinessTypeAndAKnownToken)
{
    testsupport::BackendProcess backend;
    ASSERT_TRUE(backend.Start()) << backend.Error().toStdString();
    const quint16 port = backend.HttpPort();

    const std::string teacher = backend.Token("teacher1").toStdString();
    const std::string student = backend.Token("student1").toStdString();
    EXPECT_EQ(Request(port, "GET", "/oss/sts?token=" + teacher).status, 400);
    EXPECT_EQ(Request(port, "GET", "/oss/sts?business_type=pd-classrecord&token=guess").status, 401);
    EXPECT_EQ(Request(port, "GET", "/oss/sts?business_type=pd-classrecord").status, 401);
    EXPECT_EQ(Request(port, "POST", "/oss/sts").status, 405);

    const Reply ok = Request(port, "GET", "/oss/sts?business_type=pd-classrecord&token=" + student);
    ASSERT_EQ(ok.status, 200);
    Poco::JSON::Parser parser;
    const auto root = parser.parse(ok.body).extract<Poco::JSON::Object::Ptr>();
    EXPECT_EQ(root->getValue<int>("code"), 0);
    const auto res = root->getObject("res");
    ASSERT_TRUE(res);
    for (const char* member :
         {"access_key_id", "access_key_secret", "security_token", "bucket_name", "endpoint"}) {
        EXPECT_FALSE(res->getValue<std::string>(member).empty()) << member;
    }
    EXPECT_EQ(res->getValue<std::string>("endpoint"), "127.0.0.1:" + std::to_string(port));

    // Each request gets credentials of its own.
    const Reply again = Request(port, "GET", "/oss/sts?business_type=pd-classrecord&token=" + student);
    const auto res2 = parser.parse(again.body).extract<Poco::JSON::Object::Ptr>()->getObject("res");
    EXPECT_NE(res2->getValue<std::string>("access_key_id"), res->getValue<std::string>("access_key_id"));

    // Unsigned writes are refused with the store's error document.
    const Reply put = Request(port, "PUT", "/tavlo-class/x.txt");
    EXPECT_EQ(put.status, 403);
    EXPECT_NE(put.body.find("<Code>AccessDenied</Code>"), std::string::npos);
    EXPECT_EQ(Request(port, "GET", "/tavlo-class/none.txt").status, 404);
}

} // namespace

// The stand-in's own log after a sign-in by code and by password: none of
// what it issued (the SMS code, the tokens, the seed's passwords, its admin
// secret) stands in it, and the line that hands out the code shows it
// masked, as every program's log does.
TEST(BackendProcess, ItsOwnLogHoldsNoSecretItIssued)
{
    testsupport::BackendProcess backend;
    testsupport::BackendProcess::Options options;
    options.dataDir = NewDir("be-log");
    ASSERT_TRUE(backend.Start(options)) << backend.Error().toStdString();
    const quint16 port = backend.HttpPort();
    ASSERT_EQ(
        Request(port, "POST", "/Login/sendCode?mobile=13800000001&tsign=X").Json()->getValue<int>("code"),
        10000);
    QFile sms(options.dataDir + "/sms/13800000001");
    ASSERT_TRUE(sms.open(QIODevice::ReadOnly));
    const std::string code = sms.readAll().trimmed().toStdString();
    ASSERT_EQ(code.size(), 6u);
    const Reply byCode =
        Request(port, "POST", "/Login/register?mobile=13800000001&checkCode=" + code + "&tsign=X");
    EXPECT_EQ(byCode.Json()->getValue<int>("code"), 10000) << byCode.body;
    const QByteArray typed = backend.Password(QStringLiteral("student1")).toUtf8();
    const std::string md5 = QCryptographicHash::hash(typed, QCryptographicHash::Md5).toHex().toStdString();
    const Reply byPassword =
        Request(port, "POST", "/Login/usernameLogin?username=student1&password=" + md5 + "&tsign=X");
    EXPECT_EQ(byPassword.status, 200);

    QByteArray listed;
    ASSERT_EQ(backend.Get(QStringLiteral("/_backend/issued_secrets"), &listed), 200);
    const auto secrets = Poco::JSON::Parser()
                             .parse(listed.toStdString())
                             .extract<Poco::JSON::Object::Ptr>()
                             ->getArray("secrets");
    std::vector<std::string> all;
    for (size_t i = 0; i < secrets->size(); ++i) {
        all.push_back(secrets->getElement<std::string>(static_cast<unsigned>(i)));
    }
    EXPECT_NE(std::find(all.begin(), all.end(), code), all.end());
    EXPECT_NE(std::find(all.begin(), all.end(), backend.AdminSecret().toStdString()), all.end());
    EXPECT_GE(all.size(), 10u);
    ASSERT_TRUE(backend.Stop());
    const std::string log = backend.StdErr().toStdString();
    for (const std::string& secret : all) {
        const size_t at = log.find(secret);
        EXPECT_EQ(at, std::string::npos)
            << "\"" << secret << "\" in: " << log.substr(log.rfind('\n', at) + 1, 300);
    }
    EXPECT_NE(log.find("sms/13800000001: mobile_code=***"), std::string::npos) << log;
}
