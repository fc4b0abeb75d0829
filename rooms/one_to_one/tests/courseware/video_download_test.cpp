// The courseware video list and downloads of the one-to-one room against
// the back-end stand-in over TLS: files present are skipped, the others
// fetched in list order and kept only when their content is their MD5.
#include "config/IniManager.h"
#include "helpers/NullRoomService.h"
#include "helpers/RoomRecords.h"
#include "http/HttpSettings.h"
#include "room_ui/QZPMedia.h"
#include "room_ui/RoomBridge.h"
#include "room_ui/VideoFileDownload.h"
#include "standin/SettingsWriter.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestCa.h"
#include "testsupport/TestEnv.h"
#include "urls/QZUrlManager.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

QString Md5(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

bool Write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

class VideoDownload : public ::testing::Test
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
        QString caBundle;
        IniManager::GetCommonConfigIniValue("/HTTPHOST/CaBundle", QString(), caBundle);
        HttpSettings::SetCaBundlePath(caBundle.trimmed());
        QDir(QZPDownloadFolder()).removeRecursively();
        // The stand-in's host setting names its port: the list goes there.
        QString list;
        QZUrlManager::GetInstance()->GetQueryQZPVideoFileInfoActionUrl(list);
        ASSERT_EQ(list, QStringLiteral("https://127.0.0.1:%1/queryid").arg(m_backend.HttpPort()));
        m_course.SetCourseId(771);
        m_course.ints[10003] = 1;
        m_user.uid = (quint64(1) << 56) | 10001;
        m_user.roleStyle = 1;
        m_context = std::make_unique<TestContext>(&m_course, &m_user);
        m_context->UseRoomService(std::make_shared<NullRoomService>());
    }

    QString Served(const QString& md5) const { return m_backend.DataDir() + "/qzp/" + md5 + ".mp4"; }
    QString Url(const QString& md5) const
    {
        return QStringLiteral("https://127.0.0.1:%1/qzp/%2.mp4").arg(m_backend.HttpPort()).arg(md5);
    }

    testsupport::BackendProcess m_backend;
    TestCourse m_course;
    TestUser m_user;
    std::unique_ptr<TestContext> m_context;
};

TEST_F(VideoDownload, PresentSkippedMissingFetchedFailedAndWrongLeftOut)
{
    const QByteArray present = "present video";
    const QByteArray served = "served video bytes";
    const QString presentMd5 = Md5(present);
    const QString servedMd5 = Md5(served);
    const QString failedMd5 = Md5("never served");
    const QString wrongMd5 = Md5("another content");
    ASSERT_TRUE(Write(Served(servedMd5), served));
    const QString folder = QZPDownloadFolder();
    ASSERT_TRUE(Write(folder + "/" + presentMd5 + ".mp4", present));
    const QString list =
        QStringLiteral(R"({"result":0,"files":[)"
                       R"({"name":"present","origin_md5":"%1","origin_url":"%2"},)"
                       R"({"name":"no url","origin_md5":"%3","origin_url":""},)"
                       R"({"name":"plain http","origin_md5":"%3","origin_url":"http://127.0.0.1:1/x.mp4"},)"
                       R"({"name":"no md5","origin_md5":"../../x","origin_url":"%4"},)"
                       R"({"name":"missing","origin_md5":"%3","origin_url":"%4"},)"
                       R"({"name":"failed","origin_md5":"%5","origin_url":"%6"},)"
                       R"({"name":"wrong","origin_md5":"%7","origin_url":"%4"}]})")
            .arg(presentMd5, Url(presentMd5), servedMd5, Url(servedMd5), failedMd5, Url(failedMd5), wrongMd5);
    ASSERT_TRUE(Write(m_backend.DataDir() + "/qzp/771.json", list.toUtf8()));

    ModelVideoFileDownload model(m_context.get());
    QSignalSpy done(&model, &ModelVideoFileDownload::downloadsFinished);
    model.InitModel();
    ASSERT_TRUE(done.wait(20000));
    EXPECT_EQ(done.count(), 1);
    EXPECT_TRUE(model.PendingFiles().isEmpty());

    QFile kept(folder + "/" + presentMd5 + ".mp4");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), present);
    QFile fetched(folder + "/" + servedMd5 + ".mp4");
    ASSERT_TRUE(fetched.open(QIODevice::ReadOnly));
    EXPECT_EQ(fetched.readAll(), served);
    EXPECT_FALSE(QFileInfo::exists(folder + "/" + failedMd5 + ".mp4"));
    EXPECT_FALSE(QFileInfo::exists(folder + "/" + wrongMd5 + ".mp4"));
    EXPECT_TRUE(QDir(folder).entryList({"*.part"}, QDir::Files).isEmpty());

    QString url;
    emit RoomBridge::GetInstance()->signalGetQZPFileUrl(servedMd5, url);
    EXPECT_EQ(url, Url(servedMd5));
    emit RoomBridge::GetInstance()->signalGetQZPFileUrl(Md5("unknown"), url);
    EXPECT_TRUE(url.isEmpty());
}

// A list the server refuses ("result" 1, here for another course) keeps
// nothing and downloads nothing; the stand-in's own sample video is listed
// for its one-to-one classes and fetched whole.
TEST_F(VideoDownload, RefusedListAndTheStandInsSample)
{
    {
        ModelVideoFileDownload model(m_context.get());
        QSignalSpy done(&model, &ModelVideoFileDownload::downloadsFinished);
        model.InitModel();
        EXPECT_FALSE(done.wait(3000));
        EXPECT_TRUE(model.PendingFiles().isEmpty());
    }
    m_course.SetCourseId(900001);
    ModelVideoFileDownload model(m_context.get());
    QSignalSpy done(&model, &ModelVideoFileDownload::downloadsFinished);
    model.InitModel();
    ASSERT_TRUE(done.wait(20000));
    const QStringList videos = QDir(QZPDownloadFolder()).entryList({"*.mp4"}, QDir::Files);
    ASSERT_EQ(videos.size(), 1);
    EXPECT_TRUE(IsQZPVideoMd5(videos[0].section('.', 0, 0)));
}

} // namespace
