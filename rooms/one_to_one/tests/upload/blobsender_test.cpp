// blobsender on its own against the back-end stand-in over TLS, the room's
// reading of its output, and one upload run as the preview window starts it.
#include "BlobsenderOutput.h"
#include "RecordingUpload.h"
#include "UploadProgressDialog.h"
#include "VideoPreviewWidget.h"
#include "data/DataProvider.h"
#include "helpers/FixtureRecords.h"
#include "standin/SettingsWriter.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestCa.h"
#include "testsupport/TestEnv.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

TEST(BlobsenderOutputTest, ProgressLines)
{
    struct Row
    {
        const char* line;
        bool read;
        int percent;
    };
    const Row rows[] = {
        {"Progress: 40%", true, 40},   {"Progress:  40 %", true, 40},      {"Progress: 40", true, 40},
        {"Progress: abc", false, 0},   {"Progress: 4a%", false, 0},        {"progress: 40%", false, 0},
        {"Progress: 130%", true, 130}, {"Error: Progress: 40%", false, 0},
    };
    for (const Row& row : rows) {
        int percent = -1;
        EXPECT_EQ(BlobsenderOutput::ParseProgress(row.line, &percent), row.read) << row.line;
        if (row.read) {
            EXPECT_EQ(percent, row.percent) << row.line;
        }
    }
    UploadProgressDialog dialog;
    dialog.SetProgress(130);
    EXPECT_EQ(dialog.Progress(), 100);
    dialog.SetProgress(-4);
    EXPECT_EQ(dialog.Progress(), 0);
}

// A line cut between two reads waits for its end, so its value is not lost.
TEST(BlobsenderOutputTest, LinesSplitAcrossReads)
{
    BlobsenderOutput output;
    EXPECT_TRUE(output.Feed("Progress: 1").isEmpty());
    EXPECT_EQ(output.Feed("0%\nProgress: 20%\n\nProg"), (QStringList{"Progress: 10%", "Progress: 20%"}));
    EXPECT_EQ(output.Feed("ress: 30%\r\nURL: https://cdn.test/v"), QStringList{"Progress: 30%"});
    EXPECT_EQ(output.Feed("ideo/1.mp4\nUpload complete"), QStringList{"URL: https://cdn.test/video/1.mp4"});
    EXPECT_EQ(output.Finish(), QStringList{"Upload complete"});
    EXPECT_TRUE(output.Finish().isEmpty());
    EXPECT_TRUE(output.Succeeded(0, true));
    EXPECT_EQ(output.Address(), "https://cdn.test/video/1.mp4");
}

TEST(BlobsenderOutputTest, OnlyACompleteUploadWithAnHttpsAddressSucceeds)
{
    const QByteArray done = "Progress: 100%\nURL: https://cdn.test/video/1.mp4\nUpload complete\n";
    struct Row
    {
        const char* what;
        QByteArray output;
        int exitCode;
        bool normalExit;
        bool success;
    };
    const Row rows[] = {
        {"complete", done, 0, true, true},
        {"no end line", "Progress: 100%\nURL: https://cdn.test/v.mp4\n", 0, true, false},
        {"exit code 1", done, 1, true, false},
        {"crashed", done, 0, false, false},
        {"another scheme", "URL: http://cdn.test/v.mp4\nUpload complete\n", 0, true, false},
        {"no address", "Progress: 100%\nUpload complete\n", 0, true, false},
        {"no host", "URL: https:///v.mp4\nUpload complete\n", 0, true, false},
        {"end line inside an error", "URL: https://cdn.test/v.mp4\nError: Upload complete?\n", 0, true,
         false},
    };
    for (const Row& row : rows) {
        BlobsenderOutput output;
        output.Feed(row.output);
        output.Finish();
        EXPECT_EQ(output.Succeeded(row.exitCode, row.normalExit), row.success) << row.what;
    }
}

TEST(BlobsenderOutputTest, TokensAreMasked)
{
    const QString masked = BlobsenderOutput::Masked(
        "https://gw.test/p?client_type=pc&token=chat-secret&relId=5&ssoToken=sso-secret\nnext token=x");
    EXPECT_FALSE(masked.contains("chat-secret"));
    EXPECT_FALSE(masked.contains("sso-secret"));
    EXPECT_TRUE(masked.contains("relId=5"));
    EXPECT_TRUE(masked.contains("&token=***&"));
    EXPECT_TRUE(masked.endsWith("next token=***"));
}

class BlobsenderTest : public ::testing::Test
{
protected:
    void SetUp() override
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
        m_folder = testsupport::TempHome() + "/videos";
        QDir().mkpath(m_folder);
    }

    QString MakeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_folder + "/" + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    QString Service() const { return Service(m_backend.Token(QStringLiteral("teacher1"))); }
    QString Service(const QString& token) const
    {
        return QString("https://127.0.0.1:%1/prs/api/zod/cloud/storage/presigned_url?client_type=pc"
                       "&timestamp=%2&relId=10001&type=tea&appkey=qz&token=%3&ssoToken=%3")
            .arg(m_backend.HttpPort())
            .arg(QDateTime::currentSecsSinceEpoch())
            .arg(token);
    }

    struct Run
    {
        int exitCode = -1;
        QStringList lines;
    };

    static Run Send(const QStringList& args, const QByteArray& input)
    {
        QProcess process;
        process.start(testsupport::BinDir() + "/blobsender", args);
        EXPECT_TRUE(process.waitForStarted(testsupport::Patience(10000)));
        process.write(input);
        process.closeWriteChannel();
        EXPECT_TRUE(testsupport::Ended(process, 60000));
        Run run;
        run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
        run.lines = QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        return run;
    }

    static QStringList Args(const QString& path, qint64 seconds, const QString& address = "-")
    {
        return {path, QString::number(seconds), VideoPreviewWidget::MakeUploadToken(seconds), address};
    }

    testsupport::BackendProcess m_backend;
    QString m_folder;
};

TEST_F(BlobsenderTest, RefusesWhatItCannotTrust)
{
    const QString video = MakeFile("880001.mp4", QByteArray(1000, 'v'));
    const QString upper = MakeFile("880002.MP4", QByteArray(1000, 'v'));
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QByteArray service = Service().toUtf8() + "\n";
    struct Row
    {
        const char* what;
        QStringList args;
        QByteArray input;
    };
    // A command line of another shape ends at once, silently.
    const Run three = Send(Args(video, now).mid(0, 3), service);
    EXPECT_EQ(three.exitCode, 1);
    EXPECT_TRUE(three.lines.isEmpty());
    const Row rows[] = {
        {"another token",
         {video, QString::number(now), VideoPreviewWidget::MakeUploadToken(now + 1), "-"},
         service},
        {"two minutes old", Args(video, now - 120), service},
        {"seconds that are no number",
         {video, "12ab", VideoPreviewWidget::MakeUploadToken(12), "-"},
         service},
        {"another suffix", Args(upper, now), service},
        {"a missing file", Args(m_folder + "/none.mp4", now), service},
        {"a folder", Args(m_folder + "/", now), service},
        {"no address", Args(video, now), "\n"},
        {"a plain http address", Args(video, now), Service().replace("https:", "http:").toUtf8() + "\n"},
        {"the service refuses the tokens", Args(video, now),
         Service(m_backend.Token(QStringLiteral("student1"))).toUtf8() + "\n"},
    };
    for (const Row& row : rows) {
        const Run run = Send(row.args, row.input);
        EXPECT_EQ(run.exitCode, 1) << row.what;
        ASSERT_FALSE(run.lines.isEmpty()) << row.what;
        EXPECT_TRUE(run.lines.last().startsWith("Error: "))
            << row.what << ": " << run.lines.last().toStdString();
        EXPECT_FALSE(run.lines.join('\n').contains(m_backend.Token(QStringLiteral("teacher1")))) << row.what;
        EXPECT_FALSE(run.lines.contains("Upload complete")) << row.what;
    }
    EXPECT_FALSE(QDir(m_backend.DataDir() + "/oss/tavlo-class/video").exists());
}

TEST_F(BlobsenderTest, UploadsThroughThePresignedAddress)
{
    QByteArray bytes(3 * 1024 * 1024, '\0');
    for (int i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>(i * 7);
    }
    const QString video = MakeFile("880001.mp4", bytes);
    const Run run = Send(Args(video, QDateTime::currentSecsSinceEpoch()), Service().toUtf8() + "\n");
    ASSERT_EQ(run.exitCode, 0) << run.lines.join('\n').toStdString();
    QList<int> progress;
    for (const QString& line : run.lines) {
        int percent = 0;
        if (BlobsenderOutput::ParseProgress(line, &percent)) {
            progress << percent;
        }
    }
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last(), 100);
    EXPECT_EQ(progress.count(100), 1);
    // Each line at least ten points above the one before, 100 at the end.
    for (int i = 1; i + 1 < progress.size(); ++i) {
        EXPECT_GE(progress[i], progress[i - 1] + 10);
    }
    const QString published =
        QString("URL: https://127.0.0.1:%1/tavlo-class/video/10001_880001.mp4").arg(m_backend.HttpPort());
    ASSERT_GE(run.lines.size(), 2);
    EXPECT_EQ(run.lines[run.lines.size() - 2], published);
    EXPECT_EQ(run.lines.last(), "Upload complete");

    QFile stored(m_backend.DataDir() + "/oss/tavlo-class/video/10001_880001.mp4");
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), bytes);
    EXPECT_TRUE(QFile::exists(video)); // blobsender never deletes: the room does
}

// The run the preview window starts, driven without the window: the user's
// tokens reach the service through blobsender's standard input, progress
// climbs to 100 and a complete upload ends with the published address; a
// refused one ends without an address and with blobsender's error.
class RecordingUploadTest : public BlobsenderTest
{
protected:
    void SetUp() override
    {
        BlobsenderTest::SetUp();
        m_user.relId = 10001;
        m_user.roleStyle = 1;
        m_user.type = "tea";
        m_user.chatToken = m_backend.Token(QStringLiteral("teacher1"));
        m_source.user = &m_user;
        m_source.userId = m_user.relId;
        DataProvider::GetInstance()->SetUserSource(&m_source);
    }
    void TearDown() override { DataProvider::GetInstance()->SetUserSource(nullptr); }

    fixtures::FixtureUser m_user;
    fixtures::RecordingUserSource m_source;
};

TEST_F(RecordingUploadTest, OneRunEndsWithTheVerdictAndTheAddress)
{
    struct Row
    {
        const char* what;
        QString ssoToken;
        const char* file;
        bool succeeded;
    };
    const Row rows[] = {
        {"the service refuses the tokens", "not-a-token", "880004.mp4", false},
        {"good tokens", m_backend.Token(QStringLiteral("teacher1")), "880003.mp4", true},
    };
    for (const Row& row : rows) {
        m_user.ssoToken = row.ssoToken;
        const QString video = MakeFile(row.file, QByteArray(2 * 1024 * 1024, 'v'));
        RecordingUpload upload;
        QSignalSpy starting(&upload, &RecordingUpload::starting);
        QSignalSpy progress(&upload, &RecordingUpload::progress);
        QSignalSpy finished(&upload, &RecordingUpload::finished);
        QSignalSpy startFailed(&upload, &RecordingUpload::startFailed);
        upload.Start(video);
        EXPECT_EQ(starting.size(), 1) << row.what;
        ASSERT_TRUE(finished.wait(testsupport::Patience(60000))) << row.what;
        ASSERT_EQ(finished.size(), 1) << row.what;
        EXPECT_TRUE(startFailed.isEmpty()) << row.what;
        EXPECT_EQ(finished[0].value(0).toBool(), row.succeeded) << row.what;
        const QString output = finished[0].value(2).toString();
        EXPECT_EQ(output.contains("Upload complete"), row.succeeded) << row.what;
        if (row.succeeded) {
            EXPECT_EQ(
                finished[0].value(1).toString(),
                QString("https://127.0.0.1:%1/tavlo-class/video/10001_880003.mp4").arg(m_backend.HttpPort()));
            ASSERT_FALSE(progress.isEmpty());
            EXPECT_EQ(progress.last().value(0).toInt(), 100);
            EXPECT_TRUE(QFile::exists(m_backend.DataDir() + "/oss/tavlo-class/video/10001_880003.mp4"));
        } else {
            EXPECT_TRUE(finished[0].value(1).toString().isEmpty()) << row.what;
            EXPECT_TRUE(output.contains("Error: ")) << output.toStdString();
        }
        EXPECT_TRUE(QFile::exists(video)) << row.what; // the window deletes it, not the run
    }
}

} // namespace
