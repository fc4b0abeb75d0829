// The courseware video list and downloads of the one-to-one room against
// the back-end stand-in over TLS: files present are skipped, the others
// fetched in list order and kept only when their content is their MD5.
#include "TeacherAssistant1V1.h"
#include "config/IniManager.h"
#include "helpers/NullRoomService.h"
#include "helpers/RoomRecords.h"
#include "http/HttpSettings.h"
#include "room_ui/QZPMedia.h"
#include "room_ui/RoomBridge.h"
#include "room_ui/TokoAssist.h"
#include "room_ui/VideoFileDownload.h"
#include "standin/SettingsWriter.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/Responsive.h"
#include "testsupport/TestCa.h"
#include "testsupport/TestEnv.h"
#include "urls/QZUrlManager.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// Runs the courseware download models against a local TLS server and compares the download folder
// with what the server was given. The fixture starts the server, points the settings at it and
// empties the folder; a test then places its lists and files, and only after that calls InitModel,
// which starts the work. Completion arrives as a signal, so a spy is attached beforehand and
// waited on. Videos are named by the lower-case hex MD5 of their content, so this helper yields
// both the expected hash and the file name.
QString Md5(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// Creates missing parent folders first, since QFile does not. The result is true only if the whole
// array was accepted, and the file is closed when the function returns, so a model started
// afterwards reads the full content.
bool Write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// m_context is declared after the course and user whose addresses it is given, so it is destroyed
// before them. The server, declared first, goes last.
class VideoDownload : public ::testing::Test
{
protected:
    // A fatal failure in here keeps the test body from running, so the tests can rely on a running
    // server and a filled context.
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
        // The ports and the data folder are taken from the running server, so this has to follow
        // Start.
        standin::Settings settings;
        settings.ports.http = m_backend.HttpPort();
        settings.ports.signalling = m_backend.SignallingPort();
        settings.dataDir = m_backend.DataDir();
        settings.caFile = certs.caCert;
        ASSERT_TRUE(standin::Write(settings, &error)) << error.toStdString();
        QString caBundle;
        IniManager::GetCommonConfigIniValue("/HTTPHOST/CaBundle", QString(), caBundle);
        HttpSettings::SetCaBundlePath(caBundle.trimmed());
        // Files left by an earlier test would count as present and be skipped, so each test starts
        // without the folder.
        QDir(QZPDownloadFolder()).removeRecursively();
        // The stand-in's host setting names its port: the list goes there.
        QString list;
        QZUrlManager::GetInstance()->GetQueryQZPVideoFileInfoActionUrl(list);
        ASSERT_EQ(list, QStringLiteral("https://127.0.0.1:%1/queryid").arg(m_backend.HttpPort()));
        // The tests that supply their own video list write it as qzp/771.json, after this course
        // id.
        m_course.SetCourseId(771);
        m_course.ints[10003] = 1;
        // The cast comes before the shift because 1 << 56 does not fit an int. The uid is
        // 72057594037937937, which needs a 64-bit type wherever it is passed.
        m_user.uid = (quint64(1) << 56) | 10001;
        m_user.roleStyle = 1;
        m_context = std::make_unique<TestContext>(&m_course, &m_user);
        m_context->UseRoomService(std::make_shared<NullRoomService>());
    }

    // Where a test puts a video on the server's disk; Url gives the address under which the same
    // file is fetched.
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
    // Three entries share the MD5 of the served video. The one without an address and the one with
    // plain http must not take the place of the later, usable one. "no md5" pairs a good address
    // with a path as its MD5, and "wrong" fetches real bytes that do not match the MD5 it claims.
    // The arg call fills all seven markers in one pass, so %3 and %4 can repeat.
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
    // Attached before InitModel so that no signal can be missed.
    QSignalSpy done(&model, &ModelVideoFileDownload::downloadsFinished);
    model.InitModel();
    ASSERT_TRUE(done.wait(testsupport::Patience(20000)));
    // The signal comes once for the whole list, even though one download fails and another has the
    // wrong content.
    EXPECT_EQ(done.count(), 1);
    EXPECT_TRUE(model.PendingFiles().isEmpty());

    QFile kept(folder + "/" + presentMd5 + ".mp4");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), present);
    QFile fetched(folder + "/" + servedMd5 + ".mp4");
    ASSERT_TRUE(fetched.open(QIODevice::ReadOnly));
    EXPECT_EQ(fetched.readAll(), served);
    // The failed file has no copy on the server. The wrong one did arrive, but its hash differs
    // from its entry, so nothing may stay under that name.
    EXPECT_FALSE(QFileInfo::exists(folder + "/" + failedMd5 + ".mp4"));
    EXPECT_FALSE(QFileInfo::exists(folder + "/" + wrongMd5 + ".mp4"));
    // No partial file may remain, not even from the failed or the rejected download.
    EXPECT_TRUE(QDir(folder).entryList({"*.part"}, QDir::Files).isEmpty());

    QString url;
    // The answer comes back through the reference argument, so it has to be filled in before emit
    // returns.
    emit RoomBridge::GetInstance()->signalGetQZPFileUrl(servedMd5, url);
    EXPECT_EQ(url, Url(servedMd5));
    // url still holds the address from the answer before, so an empty result shows that an unknown
    // MD5 clears it.
    emit RoomBridge::GetInstance()->signalGetQZPFileUrl(Md5("unknown"), url);
    EXPECT_TRUE(url.isEmpty());
}

// A video of 200 MB (sparse, so quick to make): fetched and checked while
// the GUI thread keeps turning, then kept.
TEST_F(VideoDownload, ALargeVideoIsCheckedWithoutHoldingTheGuiThread)
{
    constexpr qint64 kBytes = 200LL * 1024 * 1024;
    QString bigMd5;
    {
        const QString staging = m_backend.DataDir() + "/qzp/staging.mp4";
        QDir().mkpath(QFileInfo(staging).path());
        QFile file(staging);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Sets the size to 209715200 bytes without writing them; the added bytes read as zeros.
        ASSERT_TRUE(file.resize(kBytes));
        file.close();
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QCryptographicHash hash(QCryptographicHash::Md5);
        // Hashes from the open file, so the 200 MB need not be held in memory at once.
        ASSERT_TRUE(hash.addData(&file));
        bigMd5 = QString::fromLatin1(hash.result().toHex());
        file.close();
        // The name depends on the hash, so the file gets its final name only now. It must be
        // closed before it is renamed.
        ASSERT_TRUE(QFile::rename(staging, Served(bigMd5)));
    }
    const QString list =
        QStringLiteral(R"({"result":0,"files":[{"name":"big","origin_md5":"%1","origin_url":"%2"}]})")
            .arg(bigMd5, Url(bigMd5));
    ASSERT_TRUE(Write(m_backend.DataDir() + "/qzp/771.json", list.toUtf8()));
    ModelVideoFileDownload model(m_context.get());
    QSignalSpy done(&model, &ModelVideoFileDownload::downloadsFinished);
    // Started after the test's own hashing, which runs on this thread and would otherwise count as
    // a gap.
    testsupport::GuiPulse pulse;
    model.InitModel();
    ASSERT_TRUE(done.wait(testsupport::Patience(60000)));
    // Hashing the whole file in one go on the GUI thread would show up here as one long gap.
    EXPECT_LT(pulse.LongestGapMs(), 300);
    EXPECT_EQ(QFileInfo(QZPDownloadFolder() + "/" + bigMd5 + ".mp4").size(), kBytes);
    EXPECT_TRUE(QDir(QZPDownloadFolder()).entryList({"*.part"}, QDir::Files).isEmpty());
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
        // Waits out the full quiet time, as the absence of a signal can only be shown by letting
        // time pass.
        EXPECT_FALSE(done.wait(testsupport::Quiet(3000)));
        EXPECT_TRUE(model.PendingFiles().isEmpty());
    }
    // The context was given a pointer to m_course, so the second model works with the new id
    // without a new context.
    m_course.SetCourseId(900001);
    ModelVideoFileDownload model(m_context.get());
    QSignalSpy done(&model, &ModelVideoFileDownload::downloadsFinished);
    model.InitModel();
    ASSERT_TRUE(done.wait(testsupport::Patience(20000)));
    const QStringList videos = QDir(QZPDownloadFolder()).entryList({"*.mp4"}, QDir::Files);
    ASSERT_EQ(videos.size(), 1);
    // The part before the first dot is the name without its ending, and has to be a valid MD5.
    EXPECT_TRUE(IsQZPVideoMd5(videos[0].section('.', 0, 0)));
}

// The teaching-assist catalogue of the stand-in: three classifies asked
// one by one, handed to the panel over the bus once, then every icon and
// video fetched into the player's folder (videos under their MD5). Files
// present are not fetched again, and a file the server lacks is skipped
// while the rest still come.
class TeachingAssistDownload : public VideoDownload
{
};

TEST_F(TeachingAssistDownload, CatalogueReachesThePanelAndTheFilesTheFolder)
{
    QString classify;
    QZUrlManager::GetInstance()->GetQueryTokoAssistClassifyInfoUrl("0,,false", classify);
    // The commas must be percent-encoded in the query: "0,,false" becomes "0%2C%2Cfalse".
    ASSERT_EQ(classify, QStringLiteral("https://127.0.0.1:%1/queryClassify?course_type=0%2C%2Cfalse")
                            .arg(m_backend.HttpPort()));
    // The panel and its view are linked both ways and initialised before the downloader exists,
    // because the catalogue is published only once and a later panel would miss it.
    auto panel = std::make_shared<ModelTokoAssist>(m_context.get());
    auto panelView = std::make_shared<ViewTokoAssist>(m_context.get());
    panel->SetRoomView(panelView);
    panelView->SetRoomModel(panel);
    panel->InitModel();
    panelView->InitView();

    const QString folder = QZPDownloadFolder();
    {
        ModelTokoAssistFileDownload1V1 model(m_context.get());
        QSignalSpy published(&model, &ModelTokoAssistFileDownload::signalUpdateTokoAssistData);
        QSignalSpy done(&model, &ModelTokoAssistFileDownload::downloadsFinished);
        model.InitModel();
        ASSERT_TRUE(done.wait(testsupport::Patience(30000)));
        EXPECT_EQ(published.count(), 1);
        // One query for each classify, including the third, which turns out to have no options.
        EXPECT_EQ(model.OptionQueries(), 3);
        ASSERT_EQ(model.Catalogue().size(), 3);
        EXPECT_EQ(model.Catalogue()[0].options.size(), 2);
        EXPECT_EQ(model.Catalogue()[1].options.size(), 1);
        EXPECT_EQ(model.Catalogue()[2].options.size(), 0);
    }
    // Checked after the downloader has been destroyed, so the panel's catalogue has to outlive it.
    ASSERT_EQ(panel->Catalogue().size(), 3);
    // Two of the three classifies are listed; the third has no options.
    EXPECT_EQ(panelView->Window()->ClassifyList()->count(), 2);
    // entryList sorts by name by default, so the lists can be compared as they are.
    EXPECT_EQ(QDir(folder).entryList({"icon_*.png"}, QDir::Files),
              QStringList({"icon_101.png", "icon_102.png", "icon_201.png"}));
    const QStringList videos = QDir(folder).entryList({"*.mp4"}, QDir::Files);
    ASSERT_EQ(videos.size(), 2);
    for (const QString& video : videos) {
        QFile file(folder + "/" + video);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Recomputes the hash from the stored bytes, so a damaged or misnamed video fails here.
        EXPECT_EQ(Md5(file.readAll()) + ".mp4", video);
    }

    // The first file of the queue is gone from the server; the present one
    // is kept as it is, the other missing ones come.
    ASSERT_TRUE(QFile::remove(m_backend.DataDir() + "/tokoassist/icon_101.png"));
    // Removes everything but icon_102.png, so that the second run has both present and missing
    // files to deal with.
    for (const QString& name : QStringList({"icon_101.png", "icon_201.png"}) + videos) {
        ASSERT_TRUE(QFile::remove(folder + "/" + name)) << name.toStdString();
    }
    QFile mark(folder + "/icon_102.png");
    ASSERT_TRUE(mark.open(QIODevice::WriteOnly));
    // Content the server does not have: a repeated fetch would replace it and show up in the
    // comparison below.
    mark.write("kept");
    mark.close();
    ModelTokoAssistFileDownload1V1 again(m_context.get());
    QSignalSpy done(&again, &ModelTokoAssistFileDownload::downloadsFinished);
    again.InitModel();
    ASSERT_TRUE(done.wait(testsupport::Patience(30000)));
    ASSERT_TRUE(mark.open(QIODevice::ReadOnly));
    EXPECT_EQ(mark.readAll(), "kept");
    // The file missing on the server leaves nothing behind, while icon_201.png and both videos
    // come back.
    EXPECT_FALSE(QFileInfo::exists(folder + "/icon_101.png"));
    EXPECT_TRUE(QFileInfo::exists(folder + "/icon_201.png"));
    EXPECT_EQ(QDir(folder).entryList({"*.mp4"}, QDir::Files), videos);
}

// A catalogue whose first address is not http(s): the downloader cannot
// fetch it, and the files after it still come.
TEST_F(TeachingAssistDownload, AnAddressThatIsNotHttpDoesNotStopTheQueue)
{
    const QString origin = QStringLiteral("https://127.0.0.1:%1").arg(m_backend.HttpPort());
    // Option 101 has two addresses that cannot be fetched and stands first in the list. Option 102
    // has a good icon and an empty video address, so classify 1 can yield just one file,
    // icon_102.png.
    const QJsonArray options{
        QJsonObject{{"id", "101"},
                    {"classify_id", "1"},
                    {"icon", "ftp://127.0.0.1/tokoassist/icon_101.png"},
                    {"video", "file:///etc/hostname"}},
        QJsonObject{{"id", "102"},
                    {"classify_id", "1"},
                    {"icon", origin + "/tokoassist/icon_102.png"},
                    {"video", ""}},
    };
    // Replaces the options of classify 1 only. The other classifies keep the server's own, which
    // is where icon_201.png comes from.
    ASSERT_TRUE(Write(m_backend.DataDir() + "/tokoassist/options_1.json",
                      QJsonDocument(QJsonObject{{"result", 0}, {"option_info_list", options}}).toJson()));
    const QString folder = QZPDownloadFolder();
    ModelTokoAssistFileDownload1V1 model(m_context.get());
    QSignalSpy done(&model, &ModelTokoAssistFileDownload::downloadsFinished);
    model.InitModel();
    ASSERT_TRUE(done.wait(testsupport::Patience(30000)));
    EXPECT_EQ(QDir(folder).entryList({"icon_*.png"}, QDir::Files),
              QStringList({"icon_102.png", "icon_201.png"}));
    EXPECT_EQ(QDir(folder).entryList({"*.mp4"}, QDir::Files).size(), 1) << "classify 2's video";
    // The entries that cannot be fetched must leave the queue too, not only the finished ones.
    EXPECT_TRUE(model.Queue().isEmpty());
}

} // namespace
