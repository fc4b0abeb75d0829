// The demo-class media managers: nothing published or subscribed, the
// teacher picture and its upload result.
#include "config/IniManager.h"
#include "data/DataProvider.h"
#include "helpers/MediaHarness.h"
#include "http/HttpSettings.h"
#include "media/MediaManagerDemo.h"
#include "room/IAVDataBridge.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestCa.h"
#include "testsupport/TestEnv.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

namespace {

// Runs the demo-class media managers over a scripted room and checks the calls that reach it, the
// picture made from a teacher frame and the address that picture gets after its upload. The
// fixture enters on engine 8 and then clears the recorded calls, so a test sees what its own
// requests caused. Frames go in through the shared IAVDataBridge and the address comes out of the
// shared DataProvider, so the tests that read the address set it first. The I420 conversion is
// static and is tested without a room.
class DemoTest : public MediaTest
{
protected:
    void SetUp() override
    {
        MediaTest::SetUp();
        scripted::SetRoomControls(true);
    }
    template <class M> M* EnterWith(int style, bool demo)
    {
        course = std::make_unique<FakeCourse>(style, 5401, demo);
        MediaThreadRegistry::GetInstance().CreateThread(course->GetCourseKey());
        auto made = std::make_unique<M>(&user, course.get());
        // Taken before the move, which leaves made null. The fixture's media member owns the
        // manager from then on, so the returned pointer is good only until media is reset.
        M* raw = made.get();
        media = std::move(made);
        media->SetStepTimeoutMs(5000);
        media->InitQZRoom(&sink);
        // EXPECT instead of ASSERT because this method returns a value, and ASSERT compiles only
        // in functions returning void. A failed entry is therefore recorded and the method still
        // returns.
        EXPECT_TRUE(SwitchTo({8}, SDK_SWITCH_ENTRY, "OnAVSDKSwitched 1 8 0"));
        // The entry's queued work has to finish before the calls are cleared, or late entry calls
        // would be counted as the test's own.
        Drain();
        scripted::ClearCalls();
        return raw;
    }
    // What the room controller may ask of a demo manager.
    void AskForEverything()
    {
        media->Video().PublishVideo(true);
        // 42 is the user the tests look for in SubscribeVideoStream(42,1).
        media->Video().SubscribeVideo(42, 0x20, true);
        media->Audio().StartAudio(true, true);
        media->Video().StartVideo(true);
        Drain();
    }
};

// A planar I420 frame of 2 x 2 pixels with one Y, U and V value.
std::vector<unsigned char> Frame2x2(unsigned char y, unsigned char u, unsigned char v)
{
    // Four Y bytes, then one U and one V, because chroma is halved in both directions: 4 + 1 + 1 =
    // 6 bytes.
    return {y, y, y, y, u, v};
}

} // namespace

TEST_F(DemoTest, OneToOneDemoNeverPublishesOrSubscribes)
{
    EnterWith<MediaManager1V1Demo>(0, true);
    AskForEverything();
    const auto calls = RoomCalls();
    // The searches are for substrings, so the engine prefix does not matter, and a call that
    // switches something off, such as PublishVideo(0), stays allowed.
    for (const std::string& c : calls) {
        EXPECT_EQ(c.find("PublishVideo(1)"), std::string::npos) << c;
        EXPECT_EQ(c.find("PublishAudio(1)"), std::string::npos) << c;
        EXPECT_EQ(c.find("StartAudio(1)"), std::string::npos) << c;
        EXPECT_EQ(c.find("SubscribeVideoStream(42,1)"), std::string::npos) << c;
    }
    // These finds compare whole strings. They also keep an empty call list from passing: the
    // camera must start, and the audio must start with 0 although the request was for true.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "8.StartVideo()"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "8.StartAudio(0)"), calls.end());
    EXPECT_EQ(std::find(calls.begin(), calls.end(), "8.StopAudio()"), calls.end());
}

TEST_F(DemoTest, ManyStudentsDemoKeepsTheMicrophoneStopped)
{
    EnterWith<MediaManager1VMvDemo>(9, true);
    AskForEverything();
    const auto calls = RoomCalls();
    for (const std::string& c : calls) {
        EXPECT_EQ(c.find("PublishVideo(1)"), std::string::npos) << c;
        // Without an argument in the search text this forbids StartAudio(0) too, which the
        // one-to-one manager is expected to make.
        EXPECT_EQ(c.find("StartAudio("), std::string::npos) << c;
        EXPECT_EQ(c.find("SubscribeVideoStream(42,1)"), std::string::npos) << c;
    }
    EXPECT_NE(std::find(calls.begin(), calls.end(), "8.StartVideo()"), calls.end());
}

TEST(DemoPicture, I420ToRgbaPixelValues)
{
    struct Row
    {
        unsigned char y, u, v;
        QRgb expected; // as R, G, B, A
    };
    // The values agree with the common BT.601 integer formula for limited range. For 255, 0, 255
    // the red is (298 * 239 + 409 * 127 + 128) >> 8 = 481, which has to be clamped, since cutting
    // it to a byte would give 225.
    const Row rows[] = {
        {16, 128, 128, qRgba(0, 0, 0, 255)},
        {235, 128, 128, qRgba(255, 255, 255, 255)},
        {81, 90, 240, qRgba(255, 0, 0, 255)},    // blue -1 clamped to 0
        {255, 0, 255, qRgba(255, 225, 20, 255)}, // red 481 clamped to 255
    };
    for (const Row& r : rows) {
        const auto frame = Frame2x2(r.y, r.u, r.v);
        const QImage image = MediaManager1V1Demo::I420ToRgba(frame.data(), int(frame.size()), 2, 2);
        ASSERT_EQ(image.format(), QImage::Format_RGBA8888);
        for (int i = 0; i < 2; ++i) {
            // The raw bytes are read because they show the order in memory, which pixel() would
            // hide by converting to QRgb.
            const uchar* px = image.constScanLine(i);
            for (int j = 0; j < 2; ++j) {
                EXPECT_EQ(qRgba(px[4 * j], px[4 * j + 1], px[4 * j + 2], px[4 * j + 3]), r.expected)
                    << int(r.y) << "," << int(r.u) << "," << int(r.v);
            }
        }
    }
    // Chroma is shared by 2 x 2 blocks: a 4 x 2 frame with two U and V values.
    const std::vector<unsigned char> wide = {235, 235, 16, 16, 235, 235, 16, 16, 128, 128, 128, 128};
    // Eight Y, two U and two V make the 12 bytes. Columns 0 and 1 hold Y 235 and columns 2 and 3
    // hold 16, so a wrong row stride or block index shows at the edge between them.
    const QImage image = MediaManager1V1Demo::I420ToRgba(wide.data(), int(wide.size()), 4, 2);
    EXPECT_EQ(image.pixel(1, 1), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(2, 0), qRgb(0, 0, 0));
}

TEST(DemoPicture, OddSizesRoundTheChromaPlanesUpAndShortFramesAreRefused)
{
    // 3 x 3: nine Y, then 2 x 2 U and 2 x 2 V. Grey everywhere except the
    // last chroma sample, which makes the bottom-right pixel red.
    std::vector<unsigned char> frame(9, 81);
    // The fourth sample of a 2 x 2 chroma plane covers just pixel (2, 2) of a 3 x 3 picture, as 2
    // / 2 = 1 in both directions. Pixel (1, 1) still uses sample 0, like (0, 0).
    for (unsigned char u : {128, 128, 128, 90}) {
        frame.push_back(u);
    }
    for (unsigned char v : {128, 128, 128, 240}) {
        frame.push_back(v);
    }
    // 9 + 4 + 4 = 17 bytes; rounding the chroma size down would give 9 + 1 + 1 = 11.
    ASSERT_EQ(qint64(frame.size()), MediaManager1V1Demo::I420FrameBytes(3, 3));
    const QImage image = MediaManager1V1Demo::I420ToRgba(frame.data(), int(frame.size()), 3, 3);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.pixel(2, 2), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(1, 1), image.pixel(0, 0));
    EXPECT_NE(image.pixel(2, 2), image.pixel(0, 0));

    struct Row
    {
        int size, width, height;
    };
    // In order: one byte short, no bytes, no width, and a negative height with a size that would
    // otherwise be ample.
    const Row refused[] = {{int(frame.size()) - 1, 3, 3}, {0, 3, 3}, {int(frame.size()), 0, 3}, {64, 3, -1}};
    for (const Row& r : refused) {
        EXPECT_TRUE(MediaManager1V1Demo::I420ToRgba(frame.data(), r.size, r.width, r.height).isNull())
            << r.size << " " << r.width << "x" << r.height;
    }
    EXPECT_TRUE(MediaManager1V1Demo::I420ToRgba(nullptr, 64, 2, 2).isNull());
}

TEST_F(DemoTest, TeacherFrameBecomesAPictureAndAFailedUploadChangesNothing)
{
    IniManager::SetConfigIniValue("/DemoScreenshot/Bucket", "tavlo-class");
    auto* demo = EnterWith<MediaManager1V1Demo>(0, true);
    media->Video().StartVideo(true);
    Drain();
    // A known earlier address lets the test see that a failed upload leaves it alone.
    DataProvider::GetInstance()->SetScreenShotUrl("earlier");
    log.Mark();
    auto frame = Frame2x2(81, 90, 240);
    IAVDataBridge::instance()->notifyTeacherVideoDataArrived(frame.data(), int(frame.size()), 2, 2);

    QString folder = QStringLiteral("temp_teacher");
    // The folder name goes in and the same string is used as the directory path afterwards.
    IniManager::GetSaveCourseImageDir(folder);
    // Read without any wait, so the picture must be on disk by the time the notify call returns.
    const QImage saved(folder + "/teacher_video.png");
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(saved.pixel(0, 0), qRgb(255, 0, 0));
    const QString key = QStringLiteral("tavlo-class/prs/zod_screenshot/%1_%2.png")
                            .arg(QDate::currentDate().toString("yyyyMMdd"))
                            .arg(user.GetRelId());
    EXPECT_TRUE(log.Since().contains("MediaManager1V1Demo::OnTeacherVideoFrame|oss_path:" + key))
        << log.Since().join('\n').toStdString();
    // No access key id is set: the uploader reports a failure.
    ASSERT_TRUE(testsupport::WaitFor(
        [&] { return log.Since().contains("MediaManager1V1Demo::slotsUploadRes|res:0,url:"); }));
    EXPECT_EQ(DataProvider::GetInstance()->GetScreenShotUrl(), "earlier");

    // Calling the slot directly with a success shows the other half: a true result replaces the
    // address.
    demo->slotsUploadRes(true, "https://tavlo-class.store/k.png", QString());
    EXPECT_EQ(DataProvider::GetInstance()->GetScreenShotUrl(), "https://tavlo-class.store/k.png");

    // Once the manager is gone, frames reach nothing.
    QFile::remove(folder + "/teacher_video.png");
    // Destroys the manager, so demo must not be used below. The old picture was removed first, so
    // a file found afterwards could only come from the second frame.
    media.reset();
    IAVDataBridge::instance()->notifyTeacherVideoDataArrived(frame.data(), int(frame.size()), 2, 2);
    EXPECT_FALSE(QFileInfo::exists(folder + "/teacher_video.png"));
}

// The picture reaches the stand-in's object store with the demo class's
// long-term account, and its address becomes the screenshot address.
TEST_F(DemoTest, TeacherPictureIsUploadedToTheStandIn)
{
    QTemporaryDir certs;
    testsupport::TestCertFiles files;
    QString error;
    ASSERT_TRUE(testsupport::MakeTestCertificates(certs.path(), "IP:127.0.0.1", &files, &error))
        << error.toStdString();
    // A process-wide setting, needed before the upload because the test's own CA signed the
    // server's certificate. It is cleared again at the end of the test.
    HttpSettings::SetCaBundlePath(files.caCert);
    QTemporaryDir data;
    {
        // The block destroys the file object, which flushes and closes the seed before the backend
        // starts on that directory.
        QFile seed(data.filePath("seed.json"));
        ASSERT_TRUE(seed.open(QIODevice::WriteOnly));
        seed.write(
            R"({"accounts": [{"name": "teacher1", "password": "teacher1-pass", "uid": 30001, "role": 1}],
                       "courses": [{"classId": 900001, "members": [30001]}],
                       "objectStorage": {"bucket": "tavlo-class", "accessKeyId": "LTAIdemo0000000000000001",
                                         "accessKeySecret": "demo-secret-000000000000000001"}})");
    }
    testsupport::BackendProcess backend;
    testsupport::BackendProcess::Options options;
    options.dataDir = data.path();
    options.tlsCert = files.serverCert;
    options.tlsKey = files.serverKey;
    ASSERT_TRUE(backend.Start(options)) << backend.Error().toStdString();
    IniManager::SetConfigIniValue("/DemoScreenshot/AccessKeyId", "LTAIdemo0000000000000001");
    IniManager::SetConfigIniValue("/DemoScreenshot/AccessKeySecret", "demo-secret-000000000000000001");
    IniManager::SetConfigIniValue("/DemoScreenshot/Endpoint",
                                  QStringLiteral("127.0.0.1:%1").arg(backend.HttpPort()));
    IniManager::SetConfigIniValue("/DemoScreenshot/Bucket", "tavlo-class");

    EnterWith<MediaManager1V1Demo>(0, true);
    media->Video().StartVideo(true);
    Drain();
    // Cleared so that the wait below ends when this upload's address arrives.
    DataProvider::GetInstance()->SetScreenShotUrl(QString());
    log.Mark();
    auto frame = Frame2x2(235, 128, 128);
    IAVDataBridge::instance()->notifyTeacherVideoDataArrived(frame.data(), int(frame.size()), 2, 2);
    ASSERT_TRUE(testsupport::WaitFor(
        [] { return !DataProvider::GetInstance()->GetScreenShotUrl().isEmpty(); }, 15000))
        << log.Since().join('\n').toStdString();
    const QString name =
        QStringLiteral("%1_%2.png").arg(QDate::currentDate().toString("yyyyMMdd")).arg(user.GetRelId());
    EXPECT_TRUE(DataProvider::GetInstance()->GetScreenShotUrl().endsWith("/prs/zod_screenshot/" + name))
        << DataProvider::GetInstance()->GetScreenShotUrl().toStdString();
    // The bucket name appears twice because the object key itself starts with it, below the
    // bucket's own directory.
    const QImage stored(backend.DataDir() + "/oss/tavlo-class/tavlo-class/prs/zod_screenshot/" + name);
    ASSERT_FALSE(stored.isNull());
    EXPECT_EQ(stored.pixel(1, 1), qRgb(255, 255, 255));
    // The secret never reaches the log.
    EXPECT_FALSE(log.Since().join('\n').contains("demo-secret"));
    media.reset();
    HttpSettings::SetCaBundlePath(QString());
}

TEST(DemoFactories, RoomKindsGetTheirManagers)
{
    FakeUser user;
    struct Row
    {
        RoomKind kind;
        int style;
        // The cast gives a null pointer for another class, which becomes false.
        std::function<bool(IRoomMediaManager*)> is;
    };
    const Row rows[] = {
        {RoomKind::OneToOneDemo, 0,
         [](IRoomMediaManager* m) { return dynamic_cast<MediaManager1V1Demo*>(m); }},
        {RoomKind::OneToManyDemo, 9,
         [](IRoomMediaManager* m) { return dynamic_cast<MediaManager1VMvDemo*>(m); }},
        {RoomKind::Lecture, 26, [](IRoomMediaManager* m) { return dynamic_cast<MediaManager1VMLC*>(m); }},
    };
    for (const Row& r : rows) {
        FakeCourse course(r.style, 5402, true);
        MediaThreadRegistry::GetInstance().CreateThread(course.GetCourseKey());
        std::unique_ptr<IRoomMediaManager> media(MediaManagerFactory(r.kind)(&user, &course));
        EXPECT_TRUE(r.is(media.get())) << RoomKindName(r.kind);
        // The manager goes before its thread is released and before the course it points to leaves
        // scope.
        media.reset();
        MediaThreadRegistry::GetInstance().ReleaseThread(course.GetCourseKey());
    }
}
