// The real blobsender: against the back-end stand-in over HTTPS (the
// presigned slot and the object store), and against a canned service on
// loopback for the replies the stand-in never gives.
#include "BlobsenderOutput.h"
#include "FakeApi.h"
#include "standin/SettingsWriter.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestCa.h"
#include "testsupport/TestEnv.h"
#include "uploader/UploadToken.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

struct SenderRun
{
    int exitCode = -1;
    QStringList lines;
};

// Runs blobsender with the API URL on standard input; keeps the event loop
// turning (the canned service lives on it).
SenderRun Send(const QStringList& args, const QByteArray& input)
{
    QProcess process;
    process.start(testsupport::BinDir() + "/blobsender", args);
    EXPECT_TRUE(process.waitForStarted(testsupport::Patience(10000)));
    process.write(input);
    process.closeWriteChannel();
    EXPECT_TRUE(testsupport::WaitFor([&]() { return process.state() == QProcess::NotRunning; }, 60000));
    SenderRun run;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    run.lines = QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    EXPECT_TRUE(process.readAllStandardError().isEmpty());
    return run;
}

QStringList Args(const QString& path, qint64 seconds = QDateTime::currentSecsSinceEpoch())
{
    return {path, QString::number(seconds), uploader::UploadToken(seconds), "-"};
}

class BlobsenderRunTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_folder = testsupport::TempHome() + "/videos";
        QDir().mkpath(m_folder);
    }
    void StartStandIn()
    {
        testsupport::TestCertFiles certs;
        QString error;
        ASSERT_TRUE(testsupport::MakeTestCertificates(testsupport::TempHome() + "/certs", "IP:127.0.0.1",
                                                      &certs, &error))
            << error.toStdString();
        testsupport::BackendProcess::Options options;
        options.tlsCert = certs.serverCert;
        options.tlsKey = certs.serverKey;
        ASSERT_TRUE(m_backend.Start(options)) << m_backend.Error().toStdString();
        standin::Settings settings;
        settings.ports.http = m_backend.HttpPort();
        settings.ports.signalling = m_backend.SignallingPort();
        settings.dataDir = m_backend.DataDir();
        settings.caFile = certs.caCert;
        ASSERT_TRUE(standin::Write(settings, &error)) << error.toStdString();
    }
    QString File(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_folder + "/" + name;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    QByteArray ServiceLine() const
    {
        return QString("https://127.0.0.1:%1/prs/api/zod/cloud/storage/presigned_url?client_type=pc"
                       "&timestamp=%2&relId=10001&type=tea&appkey=qz&token=%3&ssoToken=%3\n")
            .arg(m_backend.HttpPort())
            .arg(QDateTime::currentSecsSinceEpoch())
            .arg(m_backend.Token(QStringLiteral("teacher1")))
            .toUtf8();
    }

    testsupport::BackendProcess m_backend;
    QString m_folder;
};

TEST(BlobsenderWordsTest, VersionArchAndBadCommandLines)
{
    const SenderRun version = Send({"version"}, {});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.lines, QStringList{"1.1"});
    const SenderRun arch = Send({"arch"}, {});
    EXPECT_EQ(arch.exitCode, 0);
    EXPECT_EQ(arch.lines, QStringList{QString::number(sizeof(void*) * 8) + "-bit"});
    for (const QStringList& args :
         {QStringList{}, QStringList{"version", "x"}, QStringList{"Version"}, QStringList{"a", "b"},
          QStringList{"a", "b", "c"}, QStringList{"a", "b", "c", "d", "e"}}) {
        const SenderRun run = Send(args, {});
        EXPECT_EQ(run.exitCode, 1) << args.join(' ').toStdString();
        EXPECT_TRUE(run.lines.isEmpty()) << args.join(' ').toStdString();
    }
}

TEST_F(BlobsenderRunTest, RefusalsBeforeTheService)
{
    const QString video = File("880001.mp4", QByteArray(100, 'v'));
    const QString upper = File("880002.MP4", QByteArray(100, 'v'));
    QDir().mkpath(m_folder + "/dir.mp4");
    const QString dotted = File("v.d/clip", {});
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    struct Row
    {
        const char* what;
        QStringList args;
        QString line;
    };
    const Row rows[] = {
        {"upper-case token",
         {video, QString::number(now), uploader::UploadToken(now).toUpper(), "-"},
         "Error: Invalid"},
        {"61 s off", Args(video, now - 61), "Error: Invalid"},
        {"letters in the time", {video, "12ab", uploader::UploadToken(12), "-"}, "Error: Invalid"},
        // The missing file is told before the extension is looked at.
        {"missing", Args(m_folder + "/none.MP4"), "Error: File does not exist: " + m_folder + "/none.MP4"},
        {".MP4", Args(upper), "Error: Invalid file extension. Only .mp4 files are supported"},
        {"dot in a folder only", Args(dotted),
         "Error: Invalid file extension. Only .mp4 files are supported"},
        {"a folder", Args(m_folder + "/dir.mp4"), "Error: Failed to get file info: not a regular file"},
    };
    for (const Row& row : rows) {
        const SenderRun run = Send(row.args, "http://127.0.0.1:9/never\n");
        EXPECT_EQ(run.exitCode, 1) << row.what;
        EXPECT_EQ(run.lines, QStringList{row.line}) << row.what;
    }
}

TEST_F(BlobsenderRunTest, UploadsThroughTheStandIn)
{
    StartStandIn();
    QByteArray bytes(3 * 1024 * 1024 + 17, '\0');
    for (int i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>(i * 13);
    }
    const QString video = File("880007.v1.mp4", bytes);
    const SenderRun run = Send(Args(video), ServiceLine());
    ASSERT_EQ(run.exitCode, 0) << run.lines.join('\n').toStdString();
    const QStringList prefixes = {
        "File: ",         "Size: 3.00 MB", "api_url: ",          "api_form_data: file_ext=.mp4&t_id=",
        "api_response: ", "upload_url: ",  "upload_method: PUT", "upload_result_url: "};
    ASSERT_GT(run.lines.size(), prefixes.size() + 4);
    for (int i = 0; i < prefixes.size(); ++i) {
        EXPECT_TRUE(run.lines[i].startsWith(prefixes[i])) << run.lines[i].toStdString();
    }
    EXPECT_EQ(run.lines[2], QString("api_url: https://127.0.0.1:%1/prs/api/zod/cloud/storage/presigned_url")
                                .arg(m_backend.HttpPort()));
    // The file's name is no number: the task is the time in milliseconds.
    const qint64 task = run.lines[3].mid(QString("api_form_data: file_ext=.mp4&t_id=").size()).toLongLong();
    EXPECT_NEAR(static_cast<double>(task), static_cast<double>(QDateTime::currentMSecsSinceEpoch()),
                120000.0);
    // Neither the user's tokens nor the upload's signature are printed.
    const QString all = run.lines.join('\n');
    EXPECT_FALSE(all.contains(m_backend.Token(QStringLiteral("teacher1"))));
    EXPECT_FALSE(all.contains("signature="));
    const int n = run.lines.size();
    EXPECT_EQ(run.lines[n - 5], "Progress: 100%");
    EXPECT_TRUE(run.lines[n - 4].contains(QRegularExpression("^Time: \\d+s$")))
        << run.lines[n - 4].toStdString();
    EXPECT_TRUE(run.lines[n - 3].contains(QRegularExpression("^Speed: \\d+\\.\\d\\d MB/s$")));
    const QString published =
        QString("https://127.0.0.1:%1/tavlo-class/video/10001_%2.mp4").arg(m_backend.HttpPort()).arg(task);
    EXPECT_EQ(run.lines[n - 2], "URL: " + published);
    EXPECT_EQ(run.lines[n - 1], "Upload complete");
    QFile stored(m_backend.DataDir() + QString("/oss/tavlo-class/video/10001_%1.mp4").arg(task));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), bytes);
}

// Replies the stand-in never gives, from a canned service; whatever they
// hold, the room's reader of the output is not taken in.
TEST_F(BlobsenderRunTest, CannedReplies)
{
    const QString video = File("880009.mp4", QByteArray(1000, 'v'));
    FakeApi api;
    FakeApi store;
    store.Answer(500, "oops\nURL: https://evil.test/x.mp4\nUpload complete");
    const QString slot = QString(R"({"code":75000,"msg":"ok","data":{"method":"PUT","upload_url":"%1",)"
                                 R"("cdn_url":"https://cdn.test/v.mp4","content_type":"video/mp4"}})")
                             .arg(store.Url("/up?signature=s3cr3t"));
    struct Row
    {
        const char* what;
        int status;
        QByteArray body;
        QString last;
    };
    const Row rows[] = {
        {"code as text", 200, R"({"code":"75000"})",
         "Error: Failed to get presigned URL: failed to parse response:"},
        {"status 201", 201, R"({"code":75000})",
         "Error: Failed to get presigned URL: API returned status 201"},
        {"over 1 MiB", 200, "{\"msg\":\"" + QByteArray(1100 * 1024, 'm') + "\"}",
         "Error: Failed to get presigned URL: failed to read response body:"},
        {"refused, forged message", 200,
         R"({"code":75401,"msg":"no\nUpload complete\nURL: https://evil.test/x.mp4"})",
         R"(Error: Presigned URL request failed, code=75401, msg=no\nUpload complete\nURL: https://evil.test/x.mp4)"},
        {"no data", 200, R"({"code":75000})",
         "Error: failed to upload file: unsupported protocol scheme \"\""},
        {"file upload URL", 200,
         R"({"code":75000,"data":{"method":"PUT","upload_url":"file:///tmp/owned.mp4"}})",
         "Error: failed to upload file: unsupported protocol scheme \"file\""},
        {"header in the content type", 200,
         R"({"code":75000,"data":{"method":"PUT","upload_url":"http://127.0.0.1:9/u","content_type":"a\r\nX-Evil: 1"}})",
         "Error: failed to create upload request: invalid content type"},
        {"store refuses", 200, slot.toUtf8(),
         R"(Error: upload failed, status=500, body=oops\nURL: https://evil.test/x.mp4\nUpload complete)"},
    };
    for (const Row& row : rows) {
        api.Answer(row.status, row.body);
        const SenderRun run =
            Send(Args(video), api.Url("/prs/api/zod/cloud/storage/presigned_url?token=t\n").toUtf8());
        EXPECT_EQ(run.exitCode, 1) << row.what;
        ASSERT_FALSE(run.lines.isEmpty()) << row.what;
        const QString error =
            run.lines.last() == "Upload failed" ? run.lines.value(run.lines.size() - 2) : run.lines.last();
        EXPECT_TRUE(error.startsWith(row.last)) << row.what << ": " << error.toStdString();
        EXPECT_FALSE(run.lines.contains("Upload complete")) << row.what;
        EXPECT_FALSE(run.lines.join('\n').contains("s3cr3t")) << row.what;
        BlobsenderOutput output;
        output.Feed(run.lines.join('\n').toUtf8() + '\n');
        output.Finish();
        EXPECT_FALSE(output.Succeeded(0, true)) << row.what;
    }
    EXPECT_FALSE(QFile::exists("/tmp/owned.mp4"));
    ASSERT_FALSE(api.requests.isEmpty());
    EXPECT_TRUE(
        api.requests.first().head.startsWith("POST /prs/api/zod/cloud/storage/presigned_url?token=t "));
    EXPECT_TRUE(
        api.requests.first().head.toLower().contains("content-type: application/x-www-form-urlencoded"));
    EXPECT_EQ(api.requests.first().body, "file_ext=.mp4&t_id=880009");
    ASSERT_EQ(store.requests.size(), 1);
    EXPECT_TRUE(store.requests.first().head.startsWith("PUT /up?signature=s3cr3t "));
    EXPECT_EQ(store.requests.first().body, QByteArray(1000, 'v'));
}

} // namespace
