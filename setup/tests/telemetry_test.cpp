#include "ScriptedPeer.h"
#include "common/AppPaths.h"
#include "common/InstallTelemetry.h"
#include "common/LogDecoder.h"
#include "common/SetupIni.h"
#include "common/SetupLog.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestCa.h"
#include "testsupport/TestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace setup;

namespace {

// A loopback port of the kernel's that only listens: whether a connection
// came.
struct ListeningSocket
{
    ListeningSocket()
    {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(fd, 4) == 0 && ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            port = ntohs(address.sin_port);
        }
    }
    ~ListeningSocket()
    {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    bool HasConnection() const
    {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, 0) > 0;
    }
    int fd = -1;
    int port = 0;
};

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The stand-in over HTTPS with a CA of the test's, and the setup settings
// pointing at it the way a tester's TestMode.ini does.
class TelemetryTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        certs = new QTemporaryDir;
        ASSERT_TRUE(testsupport::MakeTestCertificates(certs->path(), "IP:127.0.0.1", &files));
        backend = new testsupport::BackendProcess;
        testsupport::BackendProcess::Options options;
        options.tlsCert = files.serverCert;
        options.tlsKey = files.serverKey;
        options.extraArgs = QStringList{"--plain-http-port", "0"};
        ASSERT_TRUE(backend->Start(options)) << backend->Error().toStdString();
    }
    static void TearDownTestSuite()
    {
        delete backend;
        delete certs;
    }

    void SetUp() override
    {
        const QString ini = AppPaths::TestModeIniPath();
        const QString base = QStringLiteral("https://127.0.0.1:%1/").arg(backend->HttpPort());
        WriteIniText(ini, "Setup", "MqUrl", base + "message/");
        WriteIniText(ini, "Setup", "ErrorUrl", base);
        WriteIniText(ini, "Setup", "CaBundle", files.caCert);
        logPath =
            QDir::temp().filePath(QStringLiteral("telemetry-%1.log").arg(QCoreApplication::applicationPid()));
        QFile::remove(logPath);
        ASSERT_EQ(StartRunLog(logPath, 10), 0);
    }
    void TearDown() override
    {
        CancelReportInstallError();
        StopRunLog();
        QFile::remove(logPath);
    }

    QString LogText()
    {
        StopRunLog();
        QVector<DecodedRecord> records;
        DecodeRunLog(logPath, &records);
        QString text;
        for (const DecodedRecord& r : records) {
            text += r.text;
        }
        return text;
    }

    static QTemporaryDir* certs;
    static testsupport::TestCertFiles files;
    static testsupport::BackendProcess* backend;
    QString logPath;
};

QTemporaryDir* TelemetryTest::certs = nullptr;
testsupport::TestCertFiles TelemetryTest::files;
testsupport::BackendProcess* TelemetryTest::backend = nullptr;

TEST(InstallStatBody, FieldsInOrder)
{
    EXPECT_EQ(
        BuildInstallStatBody("0123456789abcdef0123456789abcdef", "debian12-64", "D:\\Apps\\Tavlo\\", 0, 0),
        "&Table_id=10&Client_id=0123456789abcdef0123456789abcdef&OS=debian12-64&Version=5.2.0.16"
        "&Version_build=2019.05.15.001&path='D:\\Apps\\Tavlo\\'&C_ul=&Setup_type=0&Rtl_code=0");
    EXPECT_EQ(
        BuildInstallStatBody("", "other", "/opt/x", 1, 1),
        "&Table_id=10&Client_id=&OS=other&Version=5.2.0.16&Version_build=2019.05.15.001&path='/opt/x'&C_ul="
        "&Setup_type=1&Rtl_code=1");
}

TEST(InstallErrorRecord, StepNamesAndMemberOrder)
{
    const std::pair<int, const char*> steps[] = {
        {0, "begin"},     {1, "begin"}, {10, "kill_process"}, {20, "extract"},           {125, "extract"},
        {126, "unknown"}, {50, "copy"}, {90, "write_reg"},    {131, "operator service"}, {999, "unknown"}};
    for (const auto& [code, name] : steps) {
        EXPECT_EQ(InstallStepName(code), name) << code;
    }
    const QByteArray record = BuildInstallErrorRecord(125, QString(), 1700000000);
    EXPECT_TRUE(record.endsWith("}\n"));
    const QJsonObject o = QJsonDocument::fromJson(record).object();
    EXPECT_EQ(o.size(), 11);
    EXPECT_EQ(o.value("install_error_msg").toString(), "");
    EXPECT_EQ(o.value("timestamp").toString(), "1700000000000");
    // Compact, members in byte order of their names.
    EXPECT_TRUE(
        record.startsWith("{\"app_version\":\"5.2.0.16\",\"client_os\":\"WIN\",\"client_type\":\"QZ\","
                          "\"event\":\"install error\",\"install_error_code\":\"125\","
                          "\"install_error_msg\":\"\",\"intall_step\":\"extract\",\"log_time\":\""))
        << record.constData();
}

TEST_F(TelemetryTest, StatisticsReachTheQueueSignedOverHttps)
{
    const QString body =
        BuildInstallStatBody("id", "debian12-64", QString::fromUtf8("/home/学生/安装 目录"), 0, 0);
    ASSERT_GT(body.toUtf8().size(), body.size()); // Content-Length counts bytes
    EXPECT_TRUE(SendInstallStatBody(body));
    const QByteArray stored = ReadAll(backend->DataDir() + "/messages/va-vevu-vedureziv.log");
    EXPECT_EQ(stored, body.toUtf8() + "\n");

    // A wrong key is refused by the queue and nothing is stored.
    SetupSettings wrong = SetupSettings::Load();
    wrong.mqSecretKey = "not-the-secret-key-of-the-seed";
    EXPECT_FALSE(SendInstallStatBody(body, wrong));
    EXPECT_EQ(ReadAll(backend->DataDir() + "/messages/va-vevu-vedureziv.log"), stored);
    // Without the test's CA the peer is not trusted: nothing goes out.
    SetupSettings untrusted = SetupSettings::Load();
    untrusted.caBundle.clear();
    EXPECT_FALSE(SendInstallStatBody(body, untrusted));
    // The body names a folder of the machine: never over plain HTTP, so a
    // plain peer is not even connected to.
    ListeningSocket plainPeer;
    ASSERT_GT(plainPeer.port, 0);
    SetupSettings plain = SetupSettings::Load();
    plain.mqUrl = QStringLiteral("http://127.0.0.1:%1/message/").arg(plainPeer.port);
    EXPECT_FALSE(SendInstallStatBody(body, plain));
    EXPECT_FALSE(plainPeer.HasConnection());
    EXPECT_FALSE(LogText().contains(SetupSettings::Load().mqSecretKey));
}

TEST_F(TelemetryTest, ErrorReportsReachTheSink)
{
    ReportInstallError(131, QString::fromUtf8("服务未启动"));
    ReportInstallError(0, QString()); // waits for the first
    ASSERT_TRUE(FinishReportInstallError(10000));
    const QList<QByteArray> lines = ReadAll(backend->DataDir() + "/install_errors.jsonl").split('\n');
    ASSERT_GE(lines.size(), 2);
    const QJsonObject first = QJsonDocument::fromJson(lines[lines.size() - 3]).object();
    const QJsonObject second = QJsonDocument::fromJson(lines[lines.size() - 2]).object();
    EXPECT_EQ(first.value("intall_step").toString(), "operator service");
    EXPECT_EQ(first.value("install_error_msg").toString(), QString::fromUtf8("服务未启动"));
    EXPECT_EQ(second.value("intall_step").toString(), "begin");
    EXPECT_TRUE(LogText().contains("[ReportInstallError] send ok, HTTP status=200"));
}

TEST_F(TelemetryTest, CancelEndsAReportToASilentPeerWithinThreeSeconds)
{
    setuptest::ScriptedPeer silent;
    silent.AddSilent();
    WriteIniText(AppPaths::TestModeIniPath(), "Setup", "ErrorUrl",
                 QStringLiteral("https://127.0.0.1:%1/").arg(silent.Port()));
    ReportInstallError(20, "stuck");
    ASSERT_TRUE(testsupport::WaitFor([&] { return silent.Accepted() == 1; }, 5000));
    QElapsedTimer timer;
    timer.start();
    CancelReportInstallError();
    EXPECT_LT(timer.elapsed(), 3000);
    EXPECT_FALSE(InstallErrorReportRunning());
    const QString log = LogText();
    EXPECT_TRUE(log.contains("[CancelReportInstallError] handle closed"));
    EXPECT_TRUE(log.contains("[CancelReportInstallError] thread joined"));
}

} // namespace
