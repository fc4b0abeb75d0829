// The RTMP output: files read back with ffprobe, pushes to nginx-rtmp on
// loopback, and the destinations it must refuse cleanly.
#include "PushRig.h"
#include "rtmp/MediaInterfaces.h"
#include "testsupport/NginxRtmp.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

// What ffprobe told about one file. A frame count of -1 means that no stream of that kind was
// seen, which differs from a stream with 0 frames; tests that push one stream alone rely on this.
struct Probed
{
    // Set at the very end of Probe, so false means the main ffprobe run failed and the other
    // fields still hold their defaults.
    bool ok = false;
    QString formatName;
    double duration = 0;
    QString videoCodec;
    QString videoProfile;
    int videoFrames = -1;
    QString audioCodec;
    int audioFrames = -1;
    QString firstVideoFlags;
};

// Runs ffprobe twice: once for the container and stream data as JSON, once for the flags of the
// first video packet. Only a failure of the first run clears the result; if the second does not
// end in time, firstVideoFlags stays empty while ok is still true.
Probed Probe(const QString& path)
{
    Probed probed;
    QProcess ffprobe;
    // -count_frames makes ffprobe decode the streams, so nb_read_frames counts frames that really
    // decode and not just what a header claims.
    ffprobe.start(
        QStringLiteral("ffprobe"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_frames"),
         QStringLiteral("-show_entries"),
         QStringLiteral("stream=codec_type,codec_name,profile,nb_read_frames:format=duration,format_name"),
         QStringLiteral("-of"), QStringLiteral("json"), path});
    // The exit code means something only after the process has ended, hence the order of the two
    // checks.
    if (!testsupport::Ended(ffprobe, 60000) || ffprobe.exitCode() != 0)
        return probed;
    const QJsonObject root = QJsonDocument::fromJson(ffprobe.readAllStandardOutput()).object();
    probed.formatName =
        root.value(QStringLiteral("format")).toObject().value(QStringLiteral("format_name")).toString();
    probed.duration = root.value(QStringLiteral("format"))
                          .toObject()
                          .value(QStringLiteral("duration"))
                          .toString()
                          .toDouble();
    // With two streams of one kind the later one would overwrite the earlier; the files probed
    // here are expected to hold at most one of each.
    for (const QJsonValue& value : root.value(QStringLiteral("streams")).toArray()) {
        const QJsonObject stream = value.toObject();
        const int frames = stream.value(QStringLiteral("nb_read_frames")).toString().toInt();
        if (stream.value(QStringLiteral("codec_type")).toString() == QLatin1String("video")) {
            probed.videoCodec = stream.value(QStringLiteral("codec_name")).toString();
            probed.videoProfile = stream.value(QStringLiteral("profile")).toString();
            probed.videoFrames = frames;
        } else if (stream.value(QStringLiteral("codec_type")).toString() == QLatin1String("audio")) {
            probed.audioCodec = stream.value(QStringLiteral("codec_name")).toString();
            probed.audioFrames = frames;
        }
    }
    // The interval "%+#1" stops reading after one packet, so the output is a single flags field. A
    // leading K marks a key frame.
    QProcess packets;
    packets.start(QStringLiteral("ffprobe"),
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                   QStringLiteral("v"), QStringLiteral("-show_entries"), QStringLiteral("packet=flags"),
                   QStringLiteral("-read_intervals"), QStringLiteral("%+#1"), QStringLiteral("-of"),
                   QStringLiteral("csv=p=0"), path});
    if (testsupport::Ended(packets, 30000))
        probed.firstVideoFlags = QString::fromUtf8(packets.readAllStandardOutput()).trimmed();
    probed.ok = true;
    return probed;
}

// Shared settings for a small, quick push. The url may be an RTMP address or a plain file path. At
// 15 fps, 2 seconds come to about 30 video frames.
rtmp_probe::PushOptions Options(const QString& url, double seconds)
{
    rtmp_probe::PushOptions options;
    options.url = url.toStdString();
    options.seconds = seconds;
    options.width = 320;
    options.height = 240;
    options.fps = 15;
    return options;
}

class OutputTest : public ::testing::Test
{
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test writes to a folder
    // that was never made.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString Path(const QString& name) const { return m_dir.filePath(name); }
    // Made anew for each test and deleted with the fixture, so file names may repeat between
    // tests.
    QTemporaryDir m_dir;
};

TEST_F(OutputTest, FilesAreWrittenInTheFormatTheirNameSays)
{
    // The format strings are ffprobe's full demuxer names, which cover a family of containers. The
    // last case pins the fallback: a name without a suffix is written as MP4.
    struct Case
    {
        const char* name;
        const char* format;
    } cases[] = {{"class.mp4", "mov,mp4,m4a,3gp,3g2,mj2"},
                 {"class.flv", "flv"},
                 {"class.mkv", "matroska,webm"},
                 {"class_without_suffix", "mov,mp4,m4a,3gp,3g2,mj2"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const rtmp_probe::PushResult result = rtmp_probe::Push(Options(Path(c.name), 2));
        ASSERT_EQ(result.initCode, 0);
        ASSERT_EQ(result.startCode, 0);
        EXPECT_EQ(result.failedBytes, 0);
        const Probed probed = Probe(Path(c.name));
        ASSERT_TRUE(probed.ok);
        EXPECT_EQ(probed.formatName, QString::fromLatin1(c.format));
        EXPECT_EQ(probed.videoCodec, QStringLiteral("h264"));
        EXPECT_EQ(probed.audioCodec, QStringLiteral("aac"));
        EXPECT_NEAR(probed.videoFrames, result.videoFrames, 2);
        EXPECT_NEAR(probed.audioFrames, result.audioFrames, 3);
        EXPECT_NEAR(probed.duration, 2.0, 0.3);
        // A decoder can only begin at a key frame, so the first video packet in the file has to be
        // one.
        EXPECT_TRUE(probed.firstVideoFlags.startsWith(QLatin1Char('K')))
            << probed.firstVideoFlags.toStdString();
    }
}

TEST_F(OutputTest, OneStreamAlonePasses)
{
    auto audioOnly = Options(Path("audio.mp4"), 2);
    audioOnly.video = false;
    const rtmp_probe::PushResult audio = rtmp_probe::Push(audioOnly);
    ASSERT_EQ(audio.startCode, 0);
    Probed probed = Probe(Path("audio.mp4"));
    EXPECT_EQ(probed.audioCodec, QStringLiteral("aac"));
    // Still the default: the file must hold no video stream at all, not an empty one.
    EXPECT_EQ(probed.videoFrames, -1);
    // Every packet but the codec's first delay frame is written.
    EXPECT_NEAR(probed.audioFrames, audio.audioFrames, 2);

    auto videoOnly = Options(Path("video.flv"), 2);
    videoOnly.audio = false;
    const rtmp_probe::PushResult video = rtmp_probe::Push(videoOnly);
    ASSERT_EQ(video.startCode, 0);
    probed = Probe(Path("video.flv"));
    EXPECT_EQ(probed.videoCodec, QStringLiteral("h264"));
    EXPECT_EQ(probed.audioFrames, -1);
    // Compared exactly, without the slack of the two-stream test: there is no audio to wait for,
    // so no frame at the start may be dropped.
    EXPECT_EQ(probed.videoFrames, video.videoFrames);
}

// One output object goes through all the bad destinations in turn, so each case also checks that
// the failure before it left no state behind. The codes expected from init are 1 for a null
// parameter, 2 for an empty url and 6 for a destination that can't be opened.
TEST_F(OutputTest, BadDestinationsAreRefusedAndTheNextCallWorks)
{
    auto rig = std::make_shared<rtmp_probe::PushRig>();
    auto output = IRTMPMediaOutput::create();
    output->setMediaEngine(rig);
    // A peer that takes the connection and never says a word.
    QTcpServer silent;
    // Port 0 lets the system pick a free port. The kernel completes the TCP connection for a
    // listening socket even if nobody accepts it, so the client connects and then waits for an
    // RTMP handshake that never comes.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    struct Case
    {
        QString url;
        int code;
    } cases[] = {
        {QString(), 2},
        {QStringLiteral("rtmp://"), 6},
        {QStringLiteral("RTMP://127.0.0.1:1/live/refused"), 6},
        {QStringLiteral("rtmp://127.0.0.1:%1/live/silent").arg(silent.serverPort()), 6},
        {Path("no/such/folder/class.mp4"), 6},
    };
    EXPECT_EQ(output->init(nullptr), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        auto param = std::make_shared<SRtmpOutputParam>();
        param->url = c.url.toStdString();
        QElapsedTimer timer;
        timer.start();
        EXPECT_EQ(output->init(param), c.code);
        // Matters most for the silent peer: without a time limit of its own, init would hang
        // there. The bound is 6 seconds.
        EXPECT_LT(timer.elapsed(), 6000);
        // Nothing was left open.
        EXPECT_EQ(output->startOutput(), 1);
        // Stopping an output that never started still has to report success.
        EXPECT_TRUE(output->stopOutput());
    }
    // No encoders in the engine, then no engine at all.
    auto param = std::make_shared<SRtmpOutputParam>();
    param->url = Path("after.mp4").toStdString();
    ASSERT_EQ(output->init(param), 0);
    // init succeeds without encoders since it only deals with the destination; their absence shows
    // up here, as code 2.
    EXPECT_EQ(output->startOutput(), 2);
    output->stopOutput();
    auto orphan = IRTMPMediaOutput::create();
    {
        // The local pointer ends with this block. Code 4 below is expected only if the output
        // doesn't keep the engine alive itself.
        auto gone = std::make_shared<rtmp_probe::PushRig>();
        orphan->setMediaEngine(gone);
    }
    ASSERT_EQ(orphan->init(param), 0);
    EXPECT_EQ(orphan->startOutput(), 4);
    orphan->stopOutput();
    // Packets outside a started output are dropped, not crashes.
    output->receiveAudioPacket(nullptr);
    output->receiveVideoPacket(std::make_shared<SEncodePacket>());
    EXPECT_EQ(output->getStreamBytes(), (std::pair<int64_t, int64_t>(0, 0)));
    // After stopOutput the parameter is forgotten, even though init had accepted it.
    EXPECT_EQ(output->getOutputParam(), nullptr);
    // And a good push still goes through the same kind of object.
    EXPECT_EQ(rtmp_probe::Push(Options(Path("after.mp4"), 1)).startCode, 0);
}

// Packets of real encoders, kept for replay in an order of the test's.
struct Kept
{
    std::vector<std::shared_ptr<SEncodePacket>> audio;
    std::vector<std::shared_ptr<SEncodePacket>> video;
};

// Makes a copy that outlives the encoder's callback. The copied struct at first points at the
// encoder's AVPacket, so packet and data are both redirected to the clone. The returned pointer's
// deleter frees the clone and, by capturing copy, keeps the struct itself alive until then.
std::shared_ptr<SEncodePacket> Keep(const std::shared_ptr<SEncodePacket>& packet)
{
    auto copy = std::make_shared<SEncodePacket>(*packet);
    AVPacket* clone = av_packet_clone(packet->packet);
    copy->packet = clone;
    copy->data = clone->data;
    return std::shared_ptr<SEncodePacket>(copy.get(),
                                          [copy](SEncodePacket* p) { av_packet_free(&p->packet); });
}

// Restamps the packet in place and returns the same object, not a copy, so a packet delivered
// twice must be stamped between the two deliveries. The times inside the AVPacket stay as they
// were.
std::shared_ptr<SEncodePacket> At(const std::shared_ptr<SEncodePacket>& packet, int64_t pts)
{
    packet->pts = pts;
    packet->dts = pts;
    return packet;
}

// One entry per video packet in file order, such as "1000,K_". If ffprobe yields nothing the list
// is empty, and the caller's comparison fails.
QStringList VideoPts(const QString& path)
{
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"),
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                   QStringLiteral("v"), QStringLiteral("-show_entries"), QStringLiteral("packet=pts,flags"),
                   QStringLiteral("-of"), QStringLiteral("csv=p=0"), path});
    testsupport::Ended(ffprobe, 30000);
    return QString::fromUtf8(ffprobe.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Encodes a few real packets first, then replays them by hand with chosen timestamps. This makes
// the output's dropping and clock rules visible as exact numbers, free of any timing of threads.
TEST_F(OutputTest, StreamsWaitForEachOtherAndVideoFollowsTheAudioClock)
{
    auto rig = std::make_shared<rtmp_probe::PushRig>();
    auto audio = IAudioEncoder::create();
    auto aparam = std::make_shared<SAudioEncodeParam>();
    aparam->sample_rate = 48000;
    aparam->channels = 1;
    aparam->audio_bitrate = 96;
    aparam->sample_format = SampleFloatPlanar;
    ASSERT_EQ(audio->init(aparam), 0);
    audio->setRunning(true);
    auto video = IVideoEncoder::create();
    auto vparam = std::make_shared<SVideoEncodeParam>();
    vparam->width = 320;
    vparam->height = 240;
    vparam->fps = 15;
    vparam->video_bitrate = 800;
    vparam->gop_seconds = 2;
    ASSERT_EQ(video->init(vparam), 0);
    Kept kept;
    audio->setEncodeCallback([&](std::shared_ptr<SEncodePacket> p) { kept.audio.push_back(Keep(p)); });
    video->setEncodeCallback([&](std::shared_ptr<SEncodePacket> p) { kept.video.push_back(Keep(p)); });
    for (int i = 0; i < 4; ++i)
        audio->encode(rtmp_probe::MakeToneFrame(48000, i * 1024));
    for (int i = 0; i < 5; ++i) {
        // With 15 fps and a 2 second GOP the next regular key frame would be frame 30. The request
        // gives a second one at index 1, which the replay needs: packet 0 is spent on the drop
        // before audio arrives.
        if (i == 1)
            video->requestKeyFrame();
        video->encode(rtmp_probe::MakeCounterFrame(320, 240, i, i * 66666));
    }
    // Four frames went in and three packets are expected, as the AAC encoder holds back its first.
    ASSERT_EQ(kept.audio.size(), 3u);
    ASSERT_EQ(kept.video.size(), 5u);
    ASSERT_TRUE(kept.video[0]->key_frame && kept.video[1]->key_frame);
    // Both encoders must be in the engine before startOutput, which otherwise returns 2.
    rig->setAudioEncoder(audio);
    rig->setVideoEncoder(video);

    auto output = IRTMPMediaOutput::create();
    output->setMediaEngine(rig);
    auto param = std::make_shared<SRtmpOutputParam>();
    param->url = Path("replay.flv").toStdString();
    ASSERT_EQ(output->init(param), 0);
    ASSERT_EQ(output->startOutput(), 0);
    output->receiveVideoPacket(kept.video[0]);            // no audio yet: dropped
    output->receiveAudioPacket(At(kept.audio[0], 48000)); // video has come: written, 1000 ms
    output->receiveVideoPacket(kept.video[2]);            // not a key frame: dropped
    output->receiveVideoPacket(kept.video[1]);            // key: the clock takes 1000
    output->receiveVideoPacket(kept.video[3]);            // audio stands still: 10 ms on
    output->receiveVideoPacket(kept.video[4]);            // ahead: one tick on
    // 96000 samples at 48 kHz are 2000 ms, so the audio clock is now far ahead of the last video
    // time, 1011.
    output->receiveAudioPacket(At(kept.audio[1], 96000));
    // Second delivery of this packet. It was dropped before for not being a key frame; now that
    // video has started it is written.
    output->receiveVideoPacket(At(kept.video[2], 0)); // behind: the clock takes 2000
    output->receiveAudioPacket(At(kept.audio[2], 100000));
    // Taken before stopOutput. The first number counts bytes written, the second bytes that
    // failed. The sum below leaves out video[0], which was dropped, and counts video[2] once
    // despite its two deliveries.
    const auto bytes = output->getStreamBytes();
    EXPECT_EQ(bytes.second, 0);
    EXPECT_EQ(bytes.first, kept.audio[0]->size + kept.audio[1]->size + kept.audio[2]->size +
                               kept.video[1]->size + kept.video[3]->size + kept.video[4]->size +
                               kept.video[2]->size);
    output->stopOutput();
    // Read only after stopOutput, when the file is complete. FLV times are in milliseconds, so
    // they can be compared with the audio clock directly.
    EXPECT_EQ(VideoPts(Path("replay.flv")),
              (QStringList{QStringLiteral("1000,K_"), QStringLiteral("1010,__"), QStringLiteral("1011,__"),
                           QStringLiteral("2000,__")}));
}

// Adds a local nginx-rtmp server that records what it is sent. Where the module is missing the
// tests are skipped, not failed. The server member is destroyed before the base class's folder, in
// which it runs.
class NginxTest : public OutputTest
{
protected:
    void SetUp() override
    {
        OutputTest::SetUp();
        if (!testsupport::NginxRtmp::Available())
            GTEST_SKIP() << "nginx with the RTMP module is not installed (scripts/install-deps)";
        ASSERT_TRUE(m_nginx.Start(Path("nginx"))) << m_nginx.Error().toStdString();
    }
    testsupport::NginxRtmp m_nginx;
};

TEST_F(NginxTest, APushIsServedAsH264AndAac)
{
    const rtmp_probe::PushResult result = rtmp_probe::Push(Options(m_nginx.Url(QStringLiteral("class")), 3));
    ASSERT_EQ(result.initCode, 0);
    ASSERT_EQ(result.startCode, 0);
    EXPECT_EQ(result.failedBytes, 0);
    EXPECT_GT(result.totalBytes, 0);
    m_nginx.Stop(); // closes the recording
    const Probed probed = Probe(m_nginx.RecordPath(QStringLiteral("class")));
    ASSERT_TRUE(probed.ok);
    EXPECT_EQ(probed.formatName, QStringLiteral("flv"));
    EXPECT_EQ(probed.videoCodec, QStringLiteral("h264"));
    EXPECT_EQ(probed.videoProfile, QStringLiteral("Constrained Baseline"));
    EXPECT_EQ(probed.audioCodec, QStringLiteral("aac"));
    EXPECT_NEAR(probed.videoFrames, result.videoFrames, 2);
    EXPECT_NEAR(probed.duration, 3.0, 0.3);
}

// For files the name decides the container; for an RTMP url it must not, even when the stream's
// name ends in mp4.
TEST_F(NginxTest, AStreamNamedMp4StillGoesOutAsFlv)
{
    const rtmp_probe::PushResult result =
        rtmp_probe::Push(Options(m_nginx.Url(QStringLiteral("class_mp4")), 1));
    ASSERT_EQ(result.startCode, 0);
    EXPECT_EQ(result.failedBytes, 0);
    m_nginx.Stop();
    const Probed probed = Probe(m_nginx.RecordPath(QStringLiteral("class_mp4")));
    EXPECT_EQ(probed.formatName, QStringLiteral("flv"));
    EXPECT_NEAR(probed.videoFrames, result.videoFrames, 2);
}

// The push is planned for about 90 frames. The server goes away at frame 15 and comes back at 45,
// so some 30 frames meet a dead connection, and the recording should hold only the last 45 or so.
TEST_F(NginxTest, ALostServerIsReportedOnceAndAResetStartsAgainAtAKeyFrame)
{
    auto options = Options(m_nginx.Url(QStringLiteral("reset")), 6);
    bool resetOk = false;
    int framesAfterReset = 0;
    int failedBefore = 0;
    options.beforeVideoFrame = [&](int frame, IRTMPMediaOutput& output, rtmp_probe::PushRig& rig) {
        if (frame == 15)
            m_nginx.Stop();
        if (frame == 45) {
            // Read before the reset, so that the final comparison shows that nothing failed after
            // the reconnect.
            failedBefore = int(output.getStreamBytes().second);
            // If the server won't come back, resetOk stays false and the check after the push
            // fails.
            if (!m_nginx.Start(Path("nginx")))
                return true;
            resetOk = output.resetOutputsAndReconnect();
            // The engine asks for a key frame after a reset.
            rig.getVideoEncoder()->requestKeyFrame();
        }
        // Frame 45 itself counts too: the hook runs before the frame goes out, so it is the first
        // one after the reset.
        if (frame >= 45)
            ++framesAfterReset;
        return false;
    };
    const rtmp_probe::PushResult result = rtmp_probe::Push(options);
    ASSERT_EQ(result.startCode, 0);
    // Many packets fail during the outage, but the loss may be reported only once.
    EXPECT_EQ(result.disconnects, 1);
    EXPECT_GT(failedBefore, 0);
    EXPECT_TRUE(resetOk);
    EXPECT_EQ(result.failedBytes, failedBefore);
    m_nginx.Stop();
    const Probed probed = Probe(m_nginx.RecordPath(QStringLiteral("reset")));
    ASSERT_TRUE(probed.ok);
    EXPECT_TRUE(probed.firstVideoFlags.startsWith(QLatin1Char('K'))) << probed.firstVideoFlags.toStdString();
    EXPECT_NEAR(probed.videoFrames, framesAfterReset, 2);
}

} // namespace
