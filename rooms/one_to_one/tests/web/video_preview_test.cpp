// The recorded video's preview page on the real engine under a virtual X
// server (a fixture video made by ffmpeg), and its upload through
// blobsender to the back-end stand-in over TLS: the file deleted and the
// video's record posted after a success, the file kept after a failure,
// another try and leaving the room.
#include "UploadProgressDialog.h"
#include "VideoPreviewWidget.h"
#include "config/IniManager.h"
#include "data/DataProvider.h"
#include "helpers/FixtureRecords.h"
#include "helpers/RecordsTestSupport.h"
#include "http/HttpSettings.h"
#include "log/LogManager.h"
#include "qzcef/IQZBrowser.h"
#include "qzcef/QZCefQt.h"
#include "room_ui/MessageDialog.h"
#include "standin/SettingsWriter.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestCa.h"
#include "testsupport/TestEnv.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTimer>
#include <cstring>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

constexpr int kPageMs = 60000; // a cold engine start on a loaded machine is slow

class WebEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        LogManager::InitInstance({LogManager::LOG_MAIN, LogManager::LOG_CEF_BROWSER});
        IQZBrowser::InitBrowser(std::make_shared<SGlobalInitParam>());
    }
};

const ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new WebEnvironment());

// A two-second test picture made by ffmpeg; empty when ffmpeg failed.
QString MakeFixtureVideo(const QString& path)
{
    const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
    if (ffmpeg.isEmpty()) {
        return QString();
    }
    QDir().mkpath(QFileInfo(path).path());
    QProcess make;
    make.start(ffmpeg, {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                        "testsrc=size=160x120:rate=10", "-t", "2", "-c:v", "libx264", "-pix_fmt", "yuv420p",
                        "-movflags", "+faststart", path});
    if (!testsupport::Ended(make, 60000) || make.exitCode() != 0) {
        return QString();
    }
    return path;
}

QString TempPath(const QString& name)
{
    return testsupport::TempHome() + "/videos/" + name;
}

void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(VideoPreviewTest, ValidationTable)
{
    VideoPreviewWidget widget(nullptr, true, true);
    const QString good = TempPath("a b's \"clip\".MP4");
    WriteBytes(good, "not empty");
    WriteBytes(TempPath("empty.mp4"), QByteArray());
    WriteBytes(TempPath("notes.txt"), "text");
    WriteBytes(TempPath("locked.webm"), "bytes");
    QFile::setPermissions(TempPath("locked.webm"), QFileDevice::Permissions());
    QDir().mkpath(TempPath("folder.mp4"));
    struct Row
    {
        QString path;
        bool valid;
    };
    const Row rows[] = {
        {good, true},
        {TempPath("missing.mp4"), false},
        {TempPath("folder.mp4"), false},
        {TempPath("notes.txt"), false},
        {TempPath("empty.mp4"), false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(widget.ValidateVideoFile(row.path), row.valid) << row.path.toStdString();
    }
    if (geteuid() != 0) { // root reads everything
        EXPECT_FALSE(widget.ValidateVideoFile(TempPath("locked.webm")));
    }
    EXPECT_FALSE(widget.LoadVideo(QString()));
    EXPECT_FALSE(widget.LoadVideo(TempPath("empty.mp4")));
    EXPECT_EQ(widget.Browser(), nullptr); // nothing was shown
    EXPECT_EQ(VideoPreviewWidget::GetMimeType(good), "video/mp4");
    EXPECT_EQ(VideoPreviewWidget::GetMimeType("x.mkv"), "video/x-matroska");
    EXPECT_EQ(VideoPreviewWidget::GetMimeType("x.unknown"), "video/mp4");
}

TEST(VideoPreviewTest, VolumeIsClampedAndScriptsCarryNumbersOnly)
{
    VideoPreviewWidget widget(nullptr, false, false);
    EXPECT_EQ(widget.Volume(), 100);
    widget.SetVolume(150);
    EXPECT_EQ(widget.Volume(), 100);
    widget.SetVolume(-5);
    EXPECT_EQ(widget.Volume(), 0);
    EXPECT_EQ(VideoPreviewWidget::VolumeScript(50), "if(videoElement){videoElement.volume=0.5;}");
    EXPECT_EQ(VideoPreviewWidget::VolumeScript(100), "if(videoElement){videoElement.volume=1;}");
    EXPECT_EQ(VideoPreviewWidget::VolumeScript(150), "if(videoElement){videoElement.volume=1;}");
    EXPECT_EQ(VideoPreviewWidget::VolumeScript(-5), "if(videoElement){videoElement.volume=0;}");
}

// Spaces, quotes and markup in the file name stay inside the address.
TEST(VideoPreviewTest, PageAddressIsEncodedAndEscaped)
{
    const QString html = VideoPreviewWidget::BuildPreviewHtml("/tmp/x y/a\"b'<script>c.mp4");
    const int at = html.indexOf("<source id=\"source\" src=\"");
    ASSERT_GE(at, 0);
    const int start = at + int(strlen("<source id=\"source\" src=\""));
    const QString source = html.mid(start, html.indexOf('"', start) - start);
    EXPECT_TRUE(source.startsWith("file:///tmp/x%20y/a%22b")) << source.toStdString();
    EXPECT_TRUE(source.contains("?t=")) << source.toStdString();
    EXPECT_FALSE(source.contains('<'));
    EXPECT_EQ(html.count("<script"), 1) << "only the page's own script";
    EXPECT_TRUE(html.contains("type=\"video/mp4\""));
    EXPECT_TRUE(VideoPreviewWidget::BuildPreviewHtml(QString()).contains("No video loaded"));
}

// A video asked before the browser exists waits, creates the browser, and
// loads once the browser is ready; the page's events come back.
TEST(VideoPreviewTest, VideoAskedBeforeTheBrowserIsReady)
{
    const QString video = MakeFixtureVideo(TempPath("class one/880001.mp4"));
    ASSERT_FALSE(video.isEmpty()) << "ffmpeg could not make the fixture";
    VideoPreviewWidget widget(nullptr, true, false);
    widget.resize(640, 480);
    QSignalSpy ready(&widget, &VideoPreviewWidget::browserReady);
    QSignalSpy loaded(&widget, &VideoPreviewWidget::videoLoaded);
    QSignalSpy playing(&widget, &VideoPreviewWidget::playStateChanged);
    QSignalSpy errors(&widget, &VideoPreviewWidget::videoLoadError);
    EXPECT_TRUE(widget.LoadVideo(video));
    EXPECT_NE(widget.Browser(), nullptr);
    EXPECT_TRUE(widget.CurrentVideo().isEmpty()); // pending
    widget.show();
    ASSERT_TRUE(testsupport::WaitFor([&] { return !loaded.isEmpty(); }, kPageMs));
    EXPECT_EQ(ready.count(), 1);
    EXPECT_EQ(loaded.first().value(0).toString(), video);
    EXPECT_EQ(widget.CurrentVideo(), video);
    // It plays by itself; pausing is reported back.
    ASSERT_TRUE(testsupport::WaitFor([&] { return !playing.isEmpty(); }, kPageMs))
        << (errors.isEmpty() ? std::string("no event") : errors.first().value(0).toString().toStdString());
    EXPECT_TRUE(playing.first().value(0).toBool());
    widget.Pause();
    ASSERT_TRUE(testsupport::WaitFor([&] { return playing.size() >= 2 && !playing.last().value(0).toBool(); },
                                     kPageMs));
    EXPECT_TRUE(errors.isEmpty());

    // A file that is no video: the page says so through the bridge.
    const QString broken = TempPath("broken.mp4");
    WriteBytes(broken, QByteArray(4096, 'x'));
    ASSERT_TRUE(widget.LoadVideo(broken));
    ASSERT_TRUE(testsupport::WaitFor([&] { return !errors.isEmpty(); }, kPageMs));
    EXPECT_TRUE(errors.first().value(0).toString().startsWith("MEDIA_ERR_"))
        << errors.first().value(0).toString().toStdString();

    // Re-record deletes the file and shows the placeholder.
    QSignalSpy reRecord(&widget, &VideoPreviewWidget::reRecordClicked);
    widget.ReRecordButton()->click();
    ASSERT_TRUE(testsupport::WaitFor([&] { return !reRecord.isEmpty(); }, 10000));
    EXPECT_FALSE(QFile::exists(broken));
    EXPECT_TRUE(widget.CurrentVideo().isEmpty());
    EXPECT_FALSE(widget.IsVideoLoaded());
    widget.close();
}

// Answers each message box as it opens, in order; remembers their texts.
class BoxAnswers : public QObject
{
public:
    explicit BoxAnswers(QList<int> answers) : m_answers(std::move(answers))
    {
        connect(&m_timer, &QTimer::timeout, this, [this] { Poll(); });
        m_timer.start(50);
    }
    QStringList titles;

private:
    void Poll()
    {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<MessageDialog*>(top);
            if (box == nullptr || !box->isVisible() || box == m_last) {
                continue;
            }
            m_last = box;
            QStringList texts;
            for (QLabel* label : box->findChildren<QLabel*>()) {
                texts << label->text();
            }
            titles << texts.join('|');
            const int answer = m_answers.isEmpty() ? 0 : m_answers.takeFirst();
            QPushButton* button = answer == 1 ? box->rightButton() : box->leftButton();
            if (button != nullptr) {
                button->click();
            } else {
                box->rightButton()->click();
            }
        }
    }
    QList<int> m_answers;
    QPointer<MessageDialog> m_last;
    QTimer m_timer;
};

class VideoUploadTest : public ::testing::Test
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
        // As the client does at start-up.
        QString caBundle;
        IniManager::GetCommonConfigIniValue("/HTTPHOST/CaBundle", QString(), caBundle);
        HttpSettings::SetCaBundlePath(caBundle.trimmed());

        m_user.relId = 10001;
        m_user.roleStyle = 1;
        m_user.type = "tea";
        m_user.chatToken = m_backend.Token(QStringLiteral("teacher1"));
        m_user.ssoToken = m_backend.Token(QStringLiteral("teacher1"));
        m_source.user = &m_user;
        m_source.userId = m_user.relId;
        DataProvider::GetInstance()->SetUserSource(&m_source);
        QJsonObject json = recordstest::LoadFixture("teacher_style8_common.json");
        json.insert("recordConf", QJsonObject{{"isRecord", 1}});
        // The provider keeps the current course only while someone holds it.
        m_course = DataProvider::GetInstance()->CreateNewCourse();
        ASSERT_TRUE(m_course->ParseEnterClassJson(json));
        m_classId = m_course->GetId();
    }
    void TearDown() override { DataProvider::GetInstance()->SetUserSource(nullptr); }

    QList<QJsonObject> VideoRecords() const
    {
        QList<QJsonObject> out;
        QFile f(m_backend.DataDir() + "/uploads/demo_video_records.jsonl");
        if (f.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : f.readAll().split('\n')) {
                if (!line.isEmpty()) {
                    out.append(QJsonDocument::fromJson(line).object());
                }
            }
        }
        return out;
    }

    // The widget showing the recording, as the room dialog opens it.
    void ShowRecording(VideoPreviewWidget& widget, const QString& video)
    {
        QSignalSpy loaded(&widget, &VideoPreviewWidget::videoLoaded);
        widget.resize(480, 360);
        widget.show();
        ASSERT_TRUE(widget.LoadVideo(video));
        ASSERT_TRUE(testsupport::WaitFor([&] { return !loaded.isEmpty(); }, kPageMs));
    }

    testsupport::BackendProcess m_backend;
    fixtures::FixtureUser m_user;
    fixtures::RecordingUserSource m_source;
    QSharedPointer<IQZCourse> m_course;
    quint64 m_classId = 0;
};

// A refused upload keeps the file and offers another try; the retry sends
// it, deletes it and posts the video's record.
TEST_F(VideoUploadTest, FailureRetryAndSuccess)
{
    const QString video = TempPath(QString("%1.mp4").arg(m_classId));
    WriteBytes(video, QByteArray(512 * 1024, 'v'));
    VideoPreviewWidget widget(nullptr, true, false);
    ShowRecording(widget, video);
    QSignalSpy started(&widget, &VideoPreviewWidget::startUploadVideo);
    QSignalSpy clicked(&widget, &VideoPreviewWidget::uploadVideoClicked);
    QSignalSpy completed(&widget, &VideoPreviewWidget::uploadCompleted);
    QSignalSpy exitRoom(&widget, &VideoPreviewWidget::existRoom);

    m_user.ssoToken = "not-a-token"; // the service refuses the slot
    BoxAnswers answers({1, 1});
    // The retry goes out with good tokens.
    QObject::connect(&widget, &VideoPreviewWidget::uploadVideoClicked, &widget, [&] {
        if (clicked.size() == 1) {
            m_user.ssoToken = m_backend.Token(QStringLiteral("teacher1"));
        }
    });
    widget.SubmitButton()->click();
    ASSERT_TRUE(testsupport::WaitFor([&] { return completed.size() == 2; }, 120000));
    EXPECT_EQ(started.size(), 1);
    EXPECT_EQ(clicked.size(), 2);
    EXPECT_TRUE(exitRoom.isEmpty());
    // The failure is reported once its box is answered; the retry's success after.
    EXPECT_FALSE(completed[0].value(0).toBool());
    EXPECT_EQ(completed[0].value(1).toString(), "Upload failed");
    EXPECT_TRUE(completed[1].value(0).toBool());
    const QString published = QString("https://127.0.0.1:%1/tavlo-class/video/10001_%2.mp4")
                                  .arg(m_backend.HttpPort())
                                  .arg(m_classId);
    EXPECT_EQ(completed[1].value(1).toString(), published);
    ASSERT_EQ(answers.titles.size(), 2);
    EXPECT_TRUE(answers.titles[0].contains("Video Upload Failed")) << answers.titles[0].toStdString();
    EXPECT_TRUE(answers.titles[1].contains("Upload Successful")) << answers.titles[1].toStdString();

    EXPECT_FALSE(QFile::exists(video));
    EXPECT_TRUE(widget.CurrentVideo().isEmpty());
    QFile stored(m_backend.DataDir() + QString("/oss/tavlo-class/video/10001_%1.mp4").arg(m_classId));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.size(), 512 * 1024);
    ASSERT_TRUE(testsupport::WaitFor([&] { return VideoRecords().size() == 1; }, 20000))
        << m_backend.StdErr().toStdString();
    EXPECT_EQ(VideoRecords().first().value("video_url").toString(), published);
    EXPECT_EQ(VideoRecords().first().value("t_id").toString(), "10001");
    widget.close();
}

// Leaving after a failure keeps the file and asks the room to close.
TEST_F(VideoUploadTest, ExitAfterAFailureKeepsTheFile)
{
    const QString video = TempPath(QString("exit/%1.mp4").arg(m_classId));
    WriteBytes(video, QByteArray(4096, 'v'));
    VideoPreviewWidget widget(nullptr, true, false);
    ShowRecording(widget, video);
    QSignalSpy completed(&widget, &VideoPreviewWidget::uploadCompleted);
    QSignalSpy exitRoom(&widget, &VideoPreviewWidget::existRoom);
    m_user.chatToken = "not-a-token";
    BoxAnswers answers({0});
    widget.UploadVideo();
    ASSERT_TRUE(testsupport::WaitFor([&] { return !completed.isEmpty(); }, 60000));
    EXPECT_FALSE(completed.first().value(0).toBool());
    EXPECT_EQ(exitRoom.size(), 1);
    EXPECT_TRUE(QFile::exists(video));
    EXPECT_EQ(widget.CurrentVideo(), video);
    EXPECT_TRUE(VideoRecords().isEmpty());

    // Gone by other hands: a retry starts nothing.
    QFile::remove(video);
    QSignalSpy clicked(&widget, &VideoPreviewWidget::uploadVideoClicked);
    widget.UploadVideo();
    EXPECT_TRUE(clicked.isEmpty());
    widget.close();
}

} // namespace
