// The one-to-N class pushed live: teacher1 and student3, each a real
// QZClient, enter the seed one-to-N class against tavlo-backend, whose live
// hook checks nginx-rtmp's publishers and whose seed gives the class its
// push configuration. The teacher's client starts the push with the signed
// address, nginx takes it, and what nginx serves carries the teacher's
// camera: the stand-in camera's frame counter, read back from the decoded
// pictures, goes up; and the room's sound: the teacher's microphone tone,
// found in the decoded audio. Once the teacher shares the screen, the
// desktop's sound joins it: a tone played into the default sink of the
// test's own sound server is found in the stream too.
#include "../../../rtmp_push/tests/GoertzelProbe.h"
#include "harness/TwoClients.h"
#include "korbo/TestPattern.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/NginxRtmp.h"
#include "testsupport/PulseServer.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

constexpr quint64 kClass = 900012;
constexpr int kStyle = 1;
constexpr quint64 kTeacher = 10001;
constexpr quint64 kStudent = 20003;
constexpr int kEnterMs = 60000;
const QString kDialog = QStringLiteral("RoomDialog1VN");
// The class's key (its style over its id), the teacher's signalling uid (its
// role style over its uid), 2.
const QString kStream = QStringLiteral("72057594038827948_72057594037937937_2");

struct Picture
{
    uint32_t counter = 0;
    uint32_t sender = 0;
};

// The pictures of a few seconds of the live stream, decoded by ffmpeg at
// the camera's size; those whose counter blocks read back.
std::vector<Picture> ReadLivePictures(const QString& url, int frames, QString* error)
{
    constexpr int kW = QZ::Media::kPatternWidth;
    constexpr int kH = QZ::Media::kPatternHeight;
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), url,
                  QStringLiteral("-an"), QStringLiteral("-vsync"), QStringLiteral("passthrough"),
                  QStringLiteral("-frames:v"), QString::number(frames), QStringLiteral("-vf"),
                  QStringLiteral("scale=%1:%2").arg(kW).arg(kH), QStringLiteral("-pix_fmt"),
                  QStringLiteral("bgra"), QStringLiteral("-f"), QStringLiteral("rawvideo"),
                  QStringLiteral("-")});
    if (!testsupport::Ended(ffmpeg, 60000)) {
        ffmpeg.kill();
        testsupport::Ended(ffmpeg, 5000);
    }
    *error = QString::fromUtf8(ffmpeg.readAllStandardError());
    const QByteArray raw = ffmpeg.readAllStandardOutput();
    std::vector<Picture> pictures;
    const int size = kW * kH * 4;
    for (int at = 0; at + size <= raw.size(); at += size) {
        Picture picture;
        if (QZ::Media::ReadCounterPattern(reinterpret_cast<const uint8_t*>(raw.constData() + at), kW, kH,
                                          kW * 4, &picture.counter, &picture.sender))
            pictures.push_back(picture);
    }
    return pictures;
}

// A few seconds of the live stream's sound, decoded by ffmpeg to mono float
// samples at kSoundRate.
constexpr int kSoundRate = 16000;
constexpr int kBlock = kSoundRate / 4;
std::vector<float> ReadLiveSound(const QString& url, double seconds, QString* error)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), url,
                  QStringLiteral("-vn"), QStringLiteral("-t"), QString::number(seconds),
                  QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-ar"),
                  QString::number(kSoundRate), QStringLiteral("-f"), QStringLiteral("f32le"),
                  QStringLiteral("-")});
    if (!testsupport::Ended(ffmpeg, 60000)) {
        ffmpeg.kill();
        testsupport::Ended(ffmpeg, 5000);
    }
    *error = QString::fromUtf8(ffmpeg.readAllStandardError());
    const QByteArray raw = ffmpeg.readAllStandardOutput();
    std::vector<float> samples(size_t(raw.size()) / sizeof(float));
    std::memcpy(samples.data(), raw.constData(), samples.size() * sizeof(float));
    return samples;
}

// The tone's share of each quarter second's energy; the shares as text in
// *seen.
std::vector<double> ToneShares(const std::vector<float>& sound, double hz, std::string* seen)
{
    std::vector<double> shares;
    for (size_t at = 0; at + kBlock <= sound.size(); at += kBlock) {
        shares.push_back(tone::ToneShare(sound.data() + at, kBlock, hz, kSoundRate));
        *seen += std::to_string(shares.back()).substr(0, 4) + " ";
    }
    return shares;
}

// The stand-in with its live hook before nginx, which takes publishers the
// hook allows.
class LivePushRoom : public roomharness::RoomTest
{
protected:
    void StartLiveServers()
    {
        // nginx's port first (the stand-in names it), then nginx again with
        // the stand-in's hook.
        ASSERT_TRUE(nginx.Start(data.Path() + QStringLiteral("/nginx"))) << nginx.Error().toStdString();
        nginx.Stop();
        testsupport::BackendProcess::Options options;
        options.extraArgs =
            QStringList{QStringLiteral("--live-hook-port"),   QStringLiteral("0"),
                        QStringLiteral("--live-push-prefix"), nginx.Url(QString()),
                        QStringLiteral("--live-push-key"),    QStringLiteral("class-live-key")};
        ASSERT_NO_FATAL_FAILURE(StartBackend(options));
        nginx.SetPublishHook(
            QStringLiteral("http://127.0.0.1:%1/live/on_publish").arg(backend.LiveHookPort()));
        ASSERT_TRUE(nginx.Start(data.Path() + QStringLiteral("/nginx"))) << nginx.Error().toStdString();
    }
    int Publishes() { return backend.StdErr().count(QStringLiteral("publish of ") + kStream + " allowed"); }
    bool BadgeShown() { return teacher.Find(QStringLiteral("recordBadge")).value("visible").toBool(); }

    testsupport::NginxRtmp nginx;
};

} // namespace

// nginx stopped (SIGSTOP) before the teacher enters: the push cannot open
// and the teacher's tile does not say "recording"; the push retries while
// nginx hangs, publishes within seconds of nginx going on, and the badge
// follows. A teacher who leaves and enters again publishes again.
TEST_F(LivePushRoom, APushServerStoppedAtEntryIsPublishedToOnceItGoesOnAndTheBadgeFollows)
{
    if (!testsupport::NginxRtmp::Available())
        GTEST_SKIP() << "nginx with the RTMP module is not installed (scripts/install-deps)";
    ASSERT_NO_FATAL_FAILURE(StartLiveServers());
    nginx.Pause();
    ASSERT_NO_FATAL_FAILURE(EnterAll(
        kClass, kStyle, {TeacherSeat(kTeacher), StudentSeat(kStudent, "student3")}, kDialog, kEnterMs));
    ASSERT_TRUE(testsupport::WaitFor(
        [&] { return teacher.Logs().contains(QStringLiteral("push output did not open")); }, kEnterMs))
        << teacher.Logs().right(8000).toStdString();
    // A retry fails while nginx still hangs.
    ASSERT_TRUE(testsupport::WaitFor(
        [&] { return teacher.Logs().contains(QStringLiteral("init rtmp is : 6")); }, 30000))
        << teacher.Logs().right(8000).toStdString();
    EXPECT_TRUE(teacher.Logs().contains(QStringLiteral("rtmp engine start code: 0")));
    EXPECT_FALSE(BadgeShown()) << "recording while nothing publishes";
    EXPECT_EQ(Publishes(), 0);

    nginx.Resume();
    QElapsedTimer since;
    since.start();
    ASSERT_TRUE(testsupport::WaitFor([&] { return Publishes() >= 1; }, 10000))
        << teacher.Logs().right(8000).toStdString();
    EXPECT_TRUE(testsupport::WaitFor([&] { return BadgeShown(); }, 10000));
    EXPECT_LT(since.elapsed(), 10000);
    // Nothing is logged for each packet dropped meanwhile.
    EXPECT_LT(teacher.Logs().count(QStringLiteral("stream not found!")), 20);

    // The teacher leaves and enters again: a new push, published at once.
    const int published = Publishes();
    EXPECT_EQ(teacher.Quit(), 0) << teacher.Error().toStdString();
    roomharness::RoomClient again;
    ASSERT_TRUE(again.Start(backend, data.Path() + QStringLiteral("/teacher"), QString(), QString(),
                            roomharness::EnterClassArguments(kClass, kTeacher, 1, kStyle)))
        << again.Error().toStdString();
    ASSERT_TRUE(again.WaitShown(kDialog, kEnterMs)) << again.Logs().right(6000).toStdString();
    EXPECT_TRUE(testsupport::WaitFor([&] { return Publishes() > published; }, kEnterMs))
        << again.Logs().right(8000).toStdString();
    EXPECT_TRUE(testsupport::WaitFor(
        [&] { return again.Find(QStringLiteral("recordBadge")).value("visible").toBool(); }, 10000));
    for (roomharness::RoomClient* client : {&again, &student}) {
        EXPECT_EQ(client->Quit(), 0) << client->Error().toStdString();
    }
}

TEST_F(LivePushRoom, TheTeachersClientStartsASignedPushThatTheLiveServerTakes)
{
    if (!testsupport::NginxRtmp::Available())
        GTEST_SKIP() << "nginx with the RTMP module is not installed (scripts/install-deps)";
    ASSERT_NO_FATAL_FAILURE(StartLiveServers());
    // The clients' sound server: one null sink, whose monitor is what the
    // teacher's desktop capture reads.
    testsupport::PulseServer pulse;
    const bool desktopSound = testsupport::PulseServer::Available();
    if (desktopSound) {
        ASSERT_TRUE(pulse.Start(data.Path() + QStringLiteral("/pulse"),
                                {{QStringLiteral("desk"), QStringLiteral("Desk")}}))
            << pulse.Error().toStdString();
    }

    // The student's microphones play other tones than the teacher's 440 Hz:
    // that tone in the stream is the teacher's own voice, not one the
    // teacher's speaker plays.
    const QString studentEngine = data.Path() + QStringLiteral("/student/.local/share/Tavlo/config");
    ASSERT_TRUE(QDir().mkpath(studentEngine));
    QFile engine(studentEngine + QStringLiteral("/media_engine.json"));
    ASSERT_TRUE(engine.open(QIODevice::WriteOnly));
    engine.write(R"({"microphones": [{"id": "synthetic-mic-0", "name": "Synthetic microphone", "toneHz": 660},
                     {"id": "synthetic-mic-1", "name": "Synthetic microphone 2", "toneHz": 880}]})");
    engine.close();

    ASSERT_NO_FATAL_FAILURE(EnterAll(
        kClass, kStyle, {TeacherSeat(kTeacher), StudentSeat(kStudent, "student3")}, kDialog, kEnterMs));

    // The teacher's client signs its push address with the class's key and
    // nginx takes the publisher once the stand-in's hook agreed.
    ASSERT_TRUE(testsupport::WaitFor(
        [&] {
            return backend.StdErr().contains(QStringLiteral("publish of ") + kStream +
                                             QStringLiteral(" allowed"));
        },
        kEnterMs))
        << teacher.Logs().right(8000).toStdString();
    // The push runs: its sound reaches the output (which holds it until the
    // first picture).
    EXPECT_TRUE(testsupport::WaitFor(
        [&] { return teacher.Logs().contains(QStringLiteral("rtmp engine start code: 0")); }, kEnterMs));
    EXPECT_TRUE(testsupport::WaitFor(
        [&] { return teacher.Logs().contains(QStringLiteral("RTMPMediaOutput::receiveAudioPacket")); },
        kEnterMs));
    EXPECT_FALSE(backend.StdErr().contains(QStringLiteral("refused")))
        << backend.StdErr()
               .split(QLatin1Char('\n'))
               .filter(QStringLiteral("refused"))
               .join('\n')
               .toStdString();

    // The stream nginx serves shows the teacher's camera, moving: its
    // counter goes up from picture to picture, always of the same sender.
    QString ffmpegError;
    const std::vector<Picture> pictures = ReadLivePictures(nginx.Url(kStream), 30, &ffmpegError);
    ASSERT_GE(pictures.size(), 20u) << ffmpegError.toStdString() << teacher.Logs().right(8000).toStdString();
    // The engine's user is teacher1's signalling uid, whose low 32 bits (all
    // the pattern keeps) are teacher1's uid.
    EXPECT_EQ(pictures.front().sender, QZ::Media::PatternSenderId("10001"));
    size_t rising = 0;
    for (size_t i = 1; i < pictures.size(); ++i) {
        EXPECT_EQ(pictures[i].sender, pictures.front().sender);
        rising += pictures[i].counter > pictures[i - 1].counter ? 1 : 0;
    }
    // Repeated pictures (the push's rate above the camera's) are fine; a
    // still picture is not.
    std::string seen;
    for (const Picture& picture : pictures)
        seen += std::to_string(picture.counter) + " ";
    EXPECT_GE(rising, pictures.size() / 3) << seen;
    EXPECT_GT(pictures.back().counter, pictures.front().counter + 10);
    // The desktop plays a 1 kHz tone into the sound server's default sink
    // from now on; before a screen share it stays out of the push.
    std::unique_ptr<QProcess> player;
    if (desktopSound) {
        const QString toneFile = data.Path() + QStringLiteral("/desktop-tone.raw");
        ASSERT_TRUE(testsupport::PulseServer::WriteTone(toneFile, 1000, 48000, 120));
        player = pulse.Play(QStringLiteral("desk"), toneFile, 48000);
        ASSERT_EQ(player->state(), QProcess::Running);
    }
    // The stream's sound is the room's: the teacher's microphone (the stand-in
    // engine's 440 Hz tone) in most quarter seconds, where silence, or the
    // students alone, would have none.
    const std::vector<float> sound = ReadLiveSound(nginx.Url(kStream), 3.0, &ffmpegError);
    ASSERT_GE(sound.size(), size_t(kBlock) * 8) << ffmpegError.toStdString();
    std::string roomSeen;
    const std::vector<double> shares = ToneShares(sound, 440.0, &roomSeen);
    const auto toned = std::count_if(shares.begin(), shares.end(), [](double share) { return share > 0.5; });
    EXPECT_GE(size_t(toned) * 2, shares.size()) << roomSeen;
    std::string unsharedSeen;
    const std::vector<double> unshared = ToneShares(sound, 1000.0, &unsharedSeen);
    EXPECT_TRUE(std::none_of(unshared.begin(), unshared.end(), [](double share) { return share > 0.5; }))
        << unsharedSeen;

    // The teacher shares the screen: the push's sound takes in the desktop's.
    if (desktopSound) {
        const QString share = QStringLiteral("button_screen_sharing");
        ASSERT_TRUE(teacher.WaitShown(share, kEnterMs)) << teacher.Logs().right(6000).toStdString();
        EXPECT_TRUE(teacher.Press(share).value("ok").toBool());
        ASSERT_TRUE(testsupport::WaitFor(
            [&] { return teacher.Logs().contains(QStringLiteral("will add Audio Source")); }, kEnterMs))
            << teacher.Logs().right(8000).toStdString();
        // The capture starts a moment after the switch (the sound fades in
        // there): then the tone holds for two seconds on end.
        const std::vector<float> shared = ReadLiveSound(nginx.Url(kStream), 6.0, &ffmpegError);
        ASSERT_GE(shared.size(), size_t(kBlock) * 20) << ffmpegError.toStdString();
        std::string desktopSeen;
        int run = 0;
        int longest = 0;
        for (const double share : ToneShares(shared, 1000.0, &desktopSeen)) {
            run = share > 0.5 ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        EXPECT_GE(longest, 8) << desktopSeen;
        // The share ends before the clients do.
        EXPECT_TRUE(teacher.Press(share).value("ok").toBool());
        player->kill();
        testsupport::Ended(*player, 5000);
    }
    EXPECT_FALSE(teacher.Logs().contains(QStringLiteral("wsSecret=")))
        << "the signature stays out of the log";
    for (roomharness::RoomClient* client : {&teacher, &student}) {
        EXPECT_EQ(client->Quit(), 0) << client->Error().toStdString();
    }
}
