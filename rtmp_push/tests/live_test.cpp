// The real engine pushing a class to nginx-rtmp on loopback: the room's
// picture and tone from the data bridge, then the screen with the desktop's
// tone from a private PulseAudio; a server lost and back is rebuilt by the
// engine itself. Read back with ffprobe and ffmpeg.
#include "GoertzelProbe.h"
#include "RtmpPushEngineImpl.h"
#include "log/LogManager.h"
#include "ping/INetPingTool.h"
#include "room/IAVDataBridge.h"
#include "rtmp/MediaInterfaces.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/NginxRtmp.h"
#include "testsupport/PulseServer.h"
#include "testsupport/TestEnv.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QRegularExpression>
#include <QSharedPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <thread>

namespace {

constexpr int kRoomTone = 440;
constexpr int kDesktopTone = 1000;

// What ffmpeg decodes of a recording: mono float at 48000 Hz, and the
// centre luma of each picture.
struct Decoded
{
    std::vector<float> audio;
    std::vector<int> centreLuma;
};

Decoded Decode(const QString& path)
{
    Decoded decoded;
    QProcess audio;
    audio.start(QStringLiteral("ffmpeg"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                 QStringLiteral("-vn"), QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-ar"),
                 QStringLiteral("48000"), QStringLiteral("-f"), QStringLiteral("f32le"),
                 QStringLiteral("-")});
    testsupport::Ended(audio, 60000);
    const QByteArray samples = audio.readAllStandardOutput();
    decoded.audio.resize(size_t(samples.size()) / sizeof(float));
    std::memcpy(decoded.audio.data(), samples.constData(), decoded.audio.size() * sizeof(float));
    QProcess video;
    video.start(QStringLiteral("ffmpeg"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                 QStringLiteral("-an"), QStringLiteral("-vf"), QStringLiteral("scale=16:9"),
                 QStringLiteral("-pix_fmt"), QStringLiteral("gray"), QStringLiteral("-f"),
                 QStringLiteral("rawvideo"), QStringLiteral("-")});
    testsupport::Ended(video, 60000);
    const QByteArray pictures = video.readAllStandardOutput();
    for (int offset = 0; offset + 144 <= pictures.size(); offset += 144)
        decoded.centreLuma.push_back(uchar(pictures[offset + 4 * 16 + 8]));
    return decoded;
}

QString FirstVideoFlags(const QString& path)
{
    QProcess packets;
    packets.start(QStringLiteral("ffprobe"),
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                   QStringLiteral("v"), QStringLiteral("-show_entries"), QStringLiteral("packet=flags"),
                   QStringLiteral("-read_intervals"), QStringLiteral("%+#1"), QStringLiteral("-of"),
                   QStringLiteral("csv=p=0"), path});
    testsupport::Ended(packets, 30000);
    return QString::fromUtf8(packets.readAllStandardOutput()).trimmed();
}

QStringList Codecs(const QString& path)
{
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"),
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                   QStringLiteral("stream=codec_name"), QStringLiteral("-of"), QStringLiteral("csv=p=0"),
                   path});
    testsupport::Ended(ffprobe, 30000);
    QStringList codecs = QString::fromUtf8(ffprobe.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    codecs.sort();
    return codecs;
}

// The decoded sound in blocks of 50 ms: a gap or a jump in a tone's phase
// (sound a busy machine lost or delivered late) spoils the block it falls
// in only, where one tone share over a whole span falls to near nothing
// after a few of them.
constexpr size_t kBlock = 2400;

bool Carries(const std::vector<float>& audio, size_t block, double hz)
{
    return tone::ToneShare(audio.data() + block * kBlock, int(kBlock), hz, 48000) > 0.2;
}

// The share of the blocks within [from, to) seconds that carry the tone.
double ToneOver(const std::vector<float>& audio, double from, double to, double hz)
{
    const size_t first = size_t(std::max(from, 0.0) * 48000) / kBlock;
    const size_t end = std::min(audio.size(), size_t(std::max(to, 0.0) * 48000)) / kBlock;
    if (end < first + 2)
        return 0;
    int carried = 0;
    for (size_t block = first; block < end; ++block)
        carried += Carries(audio, block, hz) ? 1 : 0;
    return double(carried) / double(end - first);
}

// What a listener hears, a letter a block: r the room's tone, d the
// desktop's, b both, . silence, ? anything else.
std::string Heard(const std::vector<float>& audio)
{
    std::string heard;
    for (size_t block = 0; (block + 1) * kBlock <= audio.size(); ++block) {
        double energy = 0;
        for (size_t i = block * kBlock; i < (block + 1) * kBlock; ++i)
            energy += double(audio[i]) * audio[i];
        const bool room = Carries(audio, block, kRoomTone);
        const bool desktop = Carries(audio, block, kDesktopTone);
        heard += energy < 1e-6 * kBlock ? '.' : room && desktop ? 'b' : room ? 'r' : desktop ? 'd' : '?';
    }
    return heard;
}

// A white screen of the test's own.
class WhiteScreen : public ICaptureExtendVideoSource
{
public:
    QSharedPointer<SVideoFrame> getVideoFrame() override
    {
        auto frame = QSharedPointer<SVideoFrame>::create();
        auto buffer =
            std::shared_ptr<uint8_t>(new uint8_t[size_t(kW) * kH * 4], std::default_delete<uint8_t[]>());
        std::memset(buffer.get(), 0xff, size_t(kW) * kH * 4);
        frame->owner = buffer;
        frame->format = int(VideoFrameFormat::Bgra32);
        frame->width = kW;
        frame->height = kH;
        frame->strides[0] = kW * 4;
        frame->planes[0] = buffer.get();
        return frame;
    }
    static constexpr int kW = 1280;
    static constexpr int kH = 720;
};

// The room's side of the bridge: a grey picture and a 440 Hz tone every
// 20 ms, as the room service delivers them, from a thread of its own (never
// the one that drives the engine, whose calls into it take seconds under
// the checkers: a feed there fell silent meanwhile).
class RoomFeed
{
public:
    RoomFeed()
    {
        m_picture.assign(size_t(320) * 240 * 3 / 2, 128);
        std::memset(m_picture.data(), 100, size_t(320) * 240);
        m_clock.start();
        m_thread = std::thread([this] { run(); });
    }
    ~RoomFeed()
    {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> hold(m_lock);
        while (!m_stop) {
            hold.unlock();
            tick();
            hold.lock();
            // The room's pace, which the test plays.
            m_wake.wait_for(hold, std::chrono::milliseconds(testsupport::Quiet(20)),
                            [this] { return m_stop; });
        }
    }
    void tick()
    {
        IAVDataBridge::instance()->notifyVideoDataArrived(m_picture.data(), 320, 240);
        // As much sound as the time gone asks for, 20 ms at a time: a late
        // tick on a busy machine would otherwise leave a gap in the tone.
        const int64_t due = m_clock.elapsed() * 44100 / 1000;
        for (int chunk = 0; chunk < 50 && m_sample + 882 <= due; ++chunk) {
            std::vector<int16_t> samples(882);
            for (auto& s : samples)
                s = int16_t(12000 * std::sin(2 * M_PI * kRoomTone * double(m_sample++) / 44100));
            IAVDataBridge::instance()->notifyAudioDataArrived(
                reinterpret_cast<unsigned char*>(samples.data()), int(samples.size() * 2), 1, 44100, 2);
        }
    }

    QElapsedTimer m_clock;
    std::vector<unsigned char> m_picture;
    int64_t m_sample = 0;
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_thread;
};

std::shared_ptr<SMEStartParam> ClassParam(const QString& url)
{
    auto p = std::make_shared<SMEStartParam>();
    p->url = url.toStdString();
    p->fps = 15;
    p->width = 640;
    p->height = 360;
    p->gop_seconds = 1;
    p->video_bitrate = 600;
    p->sample_rate = 48000;
    p->channels = 1;
    p->sample_format = SampleFloatPlanar;
    return p;
}

class LivePushTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!testsupport::NginxRtmp::Available())
            GTEST_SKIP() << "nginx with the RTMP module is not installed (scripts/install-deps)";
        LogManager::InitInstance({LogManager::LOG_MAIN});
        m_folder = testsupport::TempHome() + QStringLiteral("/live-") +
                   QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
        ASSERT_TRUE(m_nginx.Start(m_folder + QStringLiteral("/nginx"))) << m_nginx.Error().toStdString();
    }
    // Waits while the push runs until the engine has handed on more bytes.
    bool pushMore(const std::shared_ptr<IRtmpPushEngine>& engine, int64_t bytes, int timeoutMs = 20000)
    {
        const int64_t target = engine->getLiveStreamInfo()->total_bytes + bytes;
        return testsupport::WaitFor([&] { return engine->getLiveStreamInfo()->total_bytes >= target; },
                                    timeoutMs);
    }
    QString m_folder;
    testsupport::NginxRtmp m_nginx;
};

TEST_F(LivePushTest, TheRoomThenTheScreenWithTheDesktopSound)
{
    testsupport::PulseServer pulse;
    const bool desktop = testsupport::PulseServer::Available() &&
                         pulse.Start(m_folder + QStringLiteral("/pulse"),
                                     {{QStringLiteral("speakers"), QStringLiteral("Speakers"), 48000, 2}});
    const QString tone = m_folder + QStringLiteral("/tone.raw");
    // Quieter than the room: the two channels of the sink's monitor add up.
    ASSERT_TRUE(testsupport::PulseServer::WriteTone(tone, kDesktopTone, 48000, 60, 0.2));

    // The computer plays its tone from the start; the push takes it in only
    // while the screen is shared.
    std::unique_ptr<QProcess> player;
    if (desktop)
        player = pulse.Play(QStringLiteral("speakers"), tone, 48000);
    RoomFeed feed;
    auto engine = IRtmpPushEngine::create(nullptr);
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->init(), 0);
    ASSERT_EQ(engine->start(ClassParam(m_nginx.Url(QStringLiteral("class")))), 0);
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(pushMore(engine, 45000));
    const double shareAt = clock.elapsed() / 1000.0;

    WhiteScreen screen;
    engine->setCaptureSystemAudio(true);
    engine->getVideoGenerator()->setVideoSource(&screen);
    ASSERT_TRUE(pushMore(engine, 60000));
    EXPECT_EQ(engine->getLiveStreamInfo()->failed_bytes, 0);
    EXPECT_EQ(engine->getLiveStreamInfo()->fps, 15);
    // Stopped while the screen is still shared: the record's end is the
    // share's, however late this thread gets to the stop on a busy machine.
    engine->stop();
    engine->getVideoGenerator()->setVideoSource(nullptr);
    engine->setCaptureSystemAudio(false);
    engine.reset();
    if (player)
        player->kill(), testsupport::Ended(*player, 2000);
    m_nginx.Stop(); // closes the recording

    const QString record = m_nginx.RecordPath(QStringLiteral("class"));
    EXPECT_EQ(Codecs(record), (QStringList{QStringLiteral("aac"), QStringLiteral("h264")}));
    const Decoded decoded = Decode(record);
    ASSERT_GT(decoded.centreLuma.size(), 30u);
    // The room's grey first, the white screen at the end.
    EXPECT_NEAR(decoded.centreLuma[5], 100, 12);
    EXPECT_GT(decoded.centreLuma[decoded.centreLuma.size() - 3], 220)
        << decoded.centreLuma.size() << " pictures";
    const double seconds = double(decoded.audio.size()) / 48000;
    ASSERT_GT(seconds, shareAt + 1);
    // The record starts at the push's connect, inside start(), before this
    // clock: its first shareAt seconds are all before the share. The room's
    // tone is heard there (all of it on a quiet machine), the desktop's is
    // not.
    const std::string heard =
        "heard (r room, d desktop, b both, . silence, 50 ms a letter): " + Heard(decoded.audio) +
        "\nshared at " + std::to_string(shareAt) + " s of " + std::to_string(seconds);
    EXPECT_GT(ToneOver(decoded.audio, 0.5, shareAt - 0.2, kRoomTone), 0.5) << heard;
    EXPECT_LT(ToneOver(decoded.audio, 0.5, shareAt - 0.2, kDesktopTone), 0.05) << heard;
    if (desktop) {
        // The desktop's tone is mixed in with the room's while the screen is
        // shared (sound through the sound server on a busy machine has gaps,
        // so less of it is asked for).
        EXPECT_GT(ToneOver(decoded.audio, seconds - 1.5, seconds - 0.3, kDesktopTone), 0.3) << heard;
        EXPECT_GT(ToneOver(decoded.audio, seconds - 1.5, seconds - 0.3, kRoomTone), 0.5) << heard;
    }
}

// The process's main log, which the earlier tests of this process wrote too.
QByteArray MainLog()
{
    LogManager::Flush();
    QFile file(LogManager::LogFilePath(LogManager::LOG_MAIN));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST_F(LivePushTest, ALostServerIsRebuiltByTheEngineAtAKeyFrame)
{
    RoomFeed feed;
    auto engine = IRtmpPushEngine::create(nullptr);
    ASSERT_EQ(engine->start(ClassParam(m_nginx.Url(QStringLiteral("again")))), 0);
    ASSERT_TRUE(pushMore(engine, 50000));
    // An earlier rebuild of this process's (another test's, a repeat's) is
    // no rebuild of this engine's.
    const int rebuilds = MainLog().count("resetOutputsAndReconnect true");
    m_nginx.Stop();
    ASSERT_TRUE(testsupport::WaitFor([&] { return engine->getLiveStreamInfo()->failed_bytes > 0; }, 20000));
    ASSERT_TRUE(m_nginx.Start(m_folder + QStringLiteral("/nginx")));
    // Rebuilt on a ping after nginx is back, and pushing again.
    ASSERT_TRUE(testsupport::WaitFor(
        [&] { return MainLog().count("resetOutputsAndReconnect true") > rebuilds; }, 20000));
    const int64_t failed = engine->getLiveStreamInfo()->failed_bytes;
    ASSERT_TRUE(pushMore(engine, 50000));
    EXPECT_EQ(engine->getLiveStreamInfo()->failed_bytes, failed);
    engine->stop();
    m_nginx.Stop();
    const QString record = m_nginx.RecordPath(QStringLiteral("again"));
    EXPECT_TRUE(FirstVideoFlags(record).startsWith(QLatin1Char('K')))
        << FirstVideoFlags(record).toStdString();
    EXPECT_EQ(Codecs(record), (QStringList{QStringLiteral("aac"), QStringLiteral("h264")}));
}

// A ping tool that may not open its ICMP socket, as for an ordinary user
// on many machines (net.ipv4.ping_group_range "1 0"): it says why, as the
// real one does.
class UnopenablePing : public INetPingTool
{
public:
    void setErrorCallback(std::function<void(ENetPingToolError)> c) override { onError = c; }
    bool init(const QString) override
    {
        if (onError)
            onError(PingErrOpenHandle);
        return false;
    }
    void start(int, std::function<void(std::shared_ptr<SPingInfo>)>) override { ADD_FAILURE() << "started"; }
    void sync_start(std::function<void(std::shared_ptr<SPingInfo>)>) override {}
    bool stop() override { return true; }
    std::function<void(ENetPingToolError)> onError;
};

// Without the ping the engine still finds the server back (it takes
// connections on its port again) and publishes anew at a key frame; why the
// ping is not used is said once an engine.
TEST_F(LivePushTest, WhereThePingCannotOpenALostServerIsStillRebuilt)
{
    const QByteArray why = "the ping cannot open an ICMP socket";
    const int toldBefore = MainLog().count(why);
    RoomFeed feed;
    RtmpPushEngineImpl::Makers makers;
    makers.ping = [] { return std::make_shared<UnopenablePing>(); };
    auto engine = std::make_shared<RtmpPushEngineImpl>(nullptr, makers);
    ASSERT_EQ(engine->start(ClassParam(m_nginx.Url(QStringLiteral("noping")))), 0);
    ASSERT_TRUE(pushMore(engine, 50000));
    EXPECT_EQ(engine->getPushState(), PushPublishing);
    m_nginx.Stop();
    ASSERT_TRUE(testsupport::WaitFor([&] { return engine->getPushState() == PushConnecting; }, 20000));
    ASSERT_TRUE(m_nginx.Start(m_folder + QStringLiteral("/nginx"))) << m_nginx.Error().toStdString();
    ASSERT_TRUE(testsupport::WaitFor([&] { return engine->getPushState() == PushPublishing; }, 20000))
        << "the push was not rebuilt once the server was back";
    ASSERT_TRUE(pushMore(engine, 50000));
    EXPECT_EQ(engine->getPushState(), PushPublishing);
    engine->stop();
    // A second push of the same engine: the reason is not told again.
    ASSERT_EQ(engine->start(ClassParam(m_nginx.Url(QStringLiteral("noping2")))), 0);
    ASSERT_TRUE(pushMore(engine, 20000));
    engine->stop();
    EXPECT_EQ(MainLog().count(why), toldBefore + 1);
    m_nginx.Stop();
    const QString record = m_nginx.RecordPath(QStringLiteral("noping"));
    EXPECT_TRUE(FirstVideoFlags(record).startsWith(QLatin1Char('K')))
        << FirstVideoFlags(record).toStdString();
    EXPECT_EQ(Codecs(record), (QStringList{QStringLiteral("aac"), QStringLiteral("h264")}));
}

// A server stopped (SIGSTOP) when the class begins: the push connects no
// output, says so, retries while the server hangs, and publishes within
// seconds of the server going on; the packets dropped meanwhile are counted,
// not logged one by one.
TEST_F(LivePushTest, APushStartedWhileTheServerIsStoppedPublishesOnceItGoesOn)
{
    struct States : IRtmpPushEngineObserver
    {
        void onPushStateChanged(EPushState state) override { last = state; }
        std::atomic<EPushState> last{PushStopped};
    } states;
    auto mainLog = [] {
        LogManager::Flush();
        QFile file(LogManager::LogFilePath(LogManager::LOG_MAIN));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // This process's earlier tests wrote the log too: this test reads its own part.
    const QByteArray logBefore = mainLog();
    const int resetsBefore = logBefore.count("init rtmp is : ");
    m_nginx.Pause();
    RoomFeed feed;
    auto engine = IRtmpPushEngine::create(&states);
    ASSERT_EQ(engine->start(ClassParam(m_nginx.Url(QStringLiteral("late")))), 0);
    EXPECT_EQ(engine->getPushState(), PushConnecting);
    EXPECT_EQ(states.last, PushConnecting);
    // A retry fails while the server still hangs; the push stays connecting.
    ASSERT_TRUE(
        testsupport::WaitFor([&] { return mainLog().count("init rtmp is : ") > resetsBefore; }, 20000));
    EXPECT_EQ(engine->getPushState(), PushConnecting);
    EXPECT_EQ(engine->getLiveStreamInfo()->total_bytes, 0);

    m_nginx.Resume();
    QElapsedTimer since;
    since.start();
    ASSERT_TRUE(testsupport::WaitFor([&] { return engine->getPushState() == PushPublishing; }, 10000));
    EXPECT_LT(since.elapsed(), 10000);
    // The observer hears it just after.
    EXPECT_TRUE(testsupport::WaitFor([&] { return states.last == PushPublishing; }, 1000));
    ASSERT_TRUE(pushMore(engine, 50000));
    engine->stop();
    EXPECT_EQ(states.last, PushStopped);
    m_nginx.Stop();
    const QString record = m_nginx.RecordPath(QStringLiteral("late"));
    EXPECT_EQ(Codecs(record), (QStringList{QStringLiteral("aac"), QStringLiteral("h264")}));
    EXPECT_TRUE(FirstVideoFlags(record).startsWith(QLatin1Char('K')));
    // Hundreds of packets were dropped while nothing was open: a few lines
    // say how many.
    const QString log = QString::fromUtf8(mainLog().mid(logBefore.size()));
    EXPECT_LT(log.count(QStringLiteral("stream not found!")), 20);
    const QRegularExpression run(QStringLiteral("(\\d+) packets dropped since: \\w+ stream not found!"));
    int64_t counted = 0;
    for (auto match = run.globalMatch(log); match.hasNext();)
        counted += match.next().captured(1).toLongLong();
    EXPECT_GT(counted, 0);
}

TEST_F(LivePushTest, AFileUrlRecordsTheClassLocally)
{
    RoomFeed feed;
    const QString file = m_folder + QStringLiteral("/class.mp4");
    auto engine = IRtmpPushEngine::create(nullptr);
    ASSERT_EQ(engine->start(ClassParam(file)), 0);
    ASSERT_TRUE(pushMore(engine, 40000));
    engine->stop();
    EXPECT_EQ(Codecs(file), (QStringList{QStringLiteral("aac"), QStringLiteral("h264")}));
    EXPECT_GT(ToneOver(Decode(file).audio, 0.5, 1.5, kRoomTone), 0.5);
}

// The stand-in's live hook: nginx takes a push signed with the course's key
// from a member, and drops any other.
TEST_F(LivePushTest, TheStandInsHookTakesOnlyPushesSignedWithTheCoursesKey)
{
    testsupport::BackendProcess backend;
    testsupport::BackendProcess::Options options;
    options.extraArgs = QStringList{QStringLiteral("--live-hook-port"),   QStringLiteral("0"),
                                    QStringLiteral("--live-push-prefix"), m_nginx.Url(QString()),
                                    QStringLiteral("--live-push-key"),    QStringLiteral("live-key")};
    ASSERT_TRUE(backend.Start(options)) << backend.Error().toStdString();
    ASSERT_NE(backend.LiveHookPort(), 0);
    m_nginx.Stop();
    m_nginx.SetPublishHook(QStringLiteral("http://127.0.0.1:%1/live/on_publish").arg(backend.LiveHookPort()));
    ASSERT_TRUE(m_nginx.Start(m_folder + QStringLiteral("/nginx"))) << m_nginx.Error().toStdString();

    // The seed's one-to-N class (its key the style over the id) and teacher1.
    const QString stream = QStringLiteral("72057594038827948_10001_2");
    auto signedUrl = [&](const QString& key, const QString& name, qint64 time) {
        const QByteArray digest =
            QCryptographicHash::hash((key + QStringLiteral("/live/") + name + QString::number(time)).toUtf8(),
                                     QCryptographicHash::Md5)
                .toHex();
        return m_nginx.Url(name) +
               QStringLiteral("?wsSecret=%1&wsTime=%2").arg(QString::fromLatin1(digest)).arg(time);
    };
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    RoomFeed feed;
    struct Case
    {
        const char* name;
        QString url;
    } refused[] = {
        {"wrong key", signedUrl(QStringLiteral("other-key"), stream, now)},
        {"stale time", signedUrl(QStringLiteral("live-key"), stream, now - 3600)},
        {"not a member",
         signedUrl(QStringLiteral("live-key"), QStringLiteral("72057594038827948_20099_2"), now)},
        {"no signature", m_nginx.Url(stream)},
    };
    const qint64 logStart = [] {
        LogManager::Flush();
        return QFile(LogManager::LogFilePath(LogManager::LOG_MAIN)).size();
    }();
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        auto engine = IRtmpPushEngine::create(nullptr);
        EXPECT_EQ(engine->start(ClassParam(c.url)), 0) << "the class goes on without its push";
        // A frame's worth of time to be written, were the push taken.
        EXPECT_TRUE(
            testsupport::StaysFalse([&] { return engine->getLiveStreamInfo()->total_bytes > 0; }, 1000));
        EXPECT_EQ(engine->getPushState(), PushConnecting) << "a refused push never publishes";
        engine->stop();
    }
    LogManager::Flush();
    QFile log(LogManager::LogFilePath(LogManager::LOG_MAIN));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    log.seek(logStart);
    const QByteArray text = log.readAll();
    // Each refused at its start, and maybe once more by the monitor.
    EXPECT_GE(text.count("Can't open the rtmp url"), 4);
    EXPECT_LE(text.count("Can't open the rtmp url"), 8);
    EXPECT_FALSE(text.contains("wsSecret=")) << "the signature stays out of the log";

    auto engine = IRtmpPushEngine::create(nullptr);
    ASSERT_EQ(engine->start(ClassParam(signedUrl(QStringLiteral("live-key"), stream, now))), 0);
    ASSERT_TRUE(pushMore(engine, 40000));
    engine->stop();
    m_nginx.Stop();
    EXPECT_EQ(Codecs(m_nginx.RecordPath(stream)),
              (QStringList{QStringLiteral("aac"), QStringLiteral("h264")}));
}

} // namespace

// --- a push server that takes the connection and never answers ---

namespace {

// Ping results handed out by the test, on a thread of the test's.
class HandPing : public INetPingTool
{
public:
    void setErrorCallback(std::function<void(ENetPingToolError)>) override {}
    bool init(const QString) override { return true; }
    void start(int, std::function<void(std::shared_ptr<SPingInfo>)> c) override { callback = c; }
    void sync_start(std::function<void(std::shared_ptr<SPingInfo>)>) override {}
    bool stop() override { return true; }
    void ping(int result)
    {
        auto info = std::make_shared<SPingInfo>();
        info->ping_result = result;
        callback(info);
    }
    std::function<void(std::shared_ptr<SPingInfo>)> callback;
};

// A call made on a thread of its own, so the test's loop goes on turning.
class Background
{
public:
    explicit Background(std::function<void()> call)
        : m_thread([this, call]() {
              call();
              m_done = true;
          })
    {
    }
    ~Background() { m_thread.join(); }
    bool Done() const { return m_done.load(); }

private:
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

} // namespace

TEST(PushCancel, ACancelCutsAConnectToAServerThatNeverAnswers)
{
    LogManager::InitInstance({LogManager::LOG_MAIN});
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    auto engine = IRtmpPushEngine::create(nullptr);
    std::atomic<int32_t> code{-1};
    QElapsedTimer sinceCancel;
    {
        Background start([&]() {
            code = engine->start(
                ClassParam(QStringLiteral("rtmp://127.0.0.1:%1/live/stalled").arg(silent.serverPort())));
        });
        ASSERT_TRUE(testsupport::WaitFor([&] { return silent.hasPendingConnections(); }, 5000));
        QTcpSocket* peer = silent.nextPendingConnection();
        ASSERT_FALSE(start.Done()) << "the start did not wait for the server";
        sinceCancel.start();
        engine->cancel();
        // Well inside the five seconds a connect may take.
        ASSERT_TRUE(testsupport::WaitFor([&] { return start.Done(); }, 1500));
        EXPECT_EQ(code.load(), 8);
        EXPECT_TRUE(testsupport::WaitFor(
            [&] { return peer->state() == QAbstractSocket::UnconnectedState || !peer->isValid(); }, 2000))
            << "the cut connection was left open";
    }
    QElapsedTimer stopping;
    stopping.start();
    engine->stop();
    EXPECT_LT(stopping.elapsed(), 1000);
    // A stop ends the cancel: the engine pushes again.
    const QString file = testsupport::TempHome() + QStringLiteral("/after-cancel.mp4");
    EXPECT_EQ(engine->start(ClassParam(file)), 0);
    engine->stop();
}

// The monitor rebuilds a lost push against a server that now never
// answers: meanwhile the engine's figures answer at once and a stop cuts
// the connect instead of waiting for it.
TEST_F(LivePushTest, AStopCutsAReconnectThatHangsAndTheEngineStaysAnswerable)
{
    RoomFeed feed;
    auto ping = std::make_shared<HandPing>();
    RtmpPushEngineImpl::Makers makers;
    makers.ping = [ping]() { return ping; };
    auto engine = std::make_shared<RtmpPushEngineImpl>(nullptr, makers);
    ASSERT_EQ(engine->start(ClassParam(m_nginx.Url(QStringLiteral("hang")))), 0);
    ASSERT_TRUE(pushMore(engine, 30000));
    const quint16 port = m_nginx.Port();
    m_nginx.Stop();
    ASSERT_TRUE(testsupport::WaitFor([&] { return engine->disconnected(); }, 20000));
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, port)) << silent.errorString().toStdString();
    {
        Background reconnect([&]() { ping->ping(0); });
        ASSERT_TRUE(testsupport::WaitFor([&] { return silent.hasPendingConnections(); }, 5000));
        ASSERT_FALSE(reconnect.Done());
        QElapsedTimer asked;
        asked.start();
        engine->getLiveStreamInfo();
        EXPECT_LT(asked.elapsed(), 200) << "the figures waited for the reconnect";
        QElapsedTimer stopping;
        stopping.start();
        engine->stop();
        EXPECT_LT(stopping.elapsed(), 1500) << "the stop waited for the reconnect";
        EXPECT_TRUE(testsupport::WaitFor([&] { return reconnect.Done(); }, 1500));
    }
    EXPECT_FALSE(engine->running());
}
