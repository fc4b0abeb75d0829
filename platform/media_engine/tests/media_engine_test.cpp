// The engine through the real relay of tavlo-backend.

#include "Engine.h"
#include "EngineLog.h"
#include "SoundSource.h"
#include "StrellRoad.h"
#include "korbo/AsrEngine.h"
#include "korbo/MediaEngine.h"
#include "korbo/MediaWire.h"
#include "korbo/RoadSession.h"
#include "korbo/TestPattern.h"
#include "render/RenderTargets.h"
#include "speed_sample/SpeedFields.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/ForgedLines.h"
#include "testsupport/Icmp.h"
#include "testsupport/TestEnv.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace QZ::Media;

// Collects events; waits are on its condition variable with a deadline.
class Listener : public EngineEventListener, public EngineAudioDataCallback
{
public:
    void OnEvent(EngineEvent* event) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (auto* e = dynamic_cast<EngineInitializeEvent*>(event)) {
            m_initCodes.push_back(e->code);
        } else if (auto* e = dynamic_cast<EngineSessionStateEvent*>(event)) {
            m_states.push_back({e->OldState, e->NewState});
        } else if (auto* e = dynamic_cast<EngineMediaPublishStatusEvent*>(event)) {
            if (e->publishStatus == 0 && e->mediaType == kMediaVideo) {
                m_videoPublishers.push_back(e->userId);
            } else if (e->publishStatus == 1 && e->mediaType == kMediaVideo) {
                m_videoEnds.push_back(e->userId);
            }
        } else if (auto* e = dynamic_cast<EngineDeviceChangedEvent*>(event)) {
            m_deviceEvents.push_back(e->deviceKind);
        } else if (auto* e = dynamic_cast<EngineALREvent*>(event)) {
            m_levels[e->userId] = std::max(m_levels[e->userId], e->level);
        } else if (auto* e = dynamic_cast<EngineSessionMessageEvent*>(event)) {
            m_messages.push_back(e->sender + ": " + e->content);
        } else if (auto* e = dynamic_cast<EngineFirstPictureEvent*>(event)) {
            m_firstPictures.push_back(e->userId);
        } else if (auto* e = dynamic_cast<EngineLiveUrlUpdateEvent*>(event)) {
            m_liveAddresses.push_back(e->text);
        } else if (auto* e = dynamic_cast<EngineLiveEvent*>(event)) {
            m_liveEvents.emplace_back(e->userId, e->value);
        } else if (auto* e = dynamic_cast<EngineSpeedMonitorEvent*>(event)) {
            m_lossDown.push_back(e->values[speedfield::AudioDownLoss]);
            m_speeds.emplace_back();
            std::copy(std::begin(e->values), std::end(e->values), m_speeds.back().begin());
            m_routes = {e->audioTraceroute, e->videoTraceroute};
        }
        m_names.push_back(event->TypeName());
        MediaEngine::DeleteEvent(event);
        m_wake.notify_all();
    }
    void OnTask(EngineTask* task) override
    {
        task->Run();
        MediaEngine::DeleteTask(task);
    }
    void OnEngineAudioData(EngineAudioFrame* frame) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_heard.insert(m_heard.end(), frame->samples.begin(), frame->samples.end());
        m_wake.notify_all();
    }

    bool WaitFor(const std::function<bool()>& done, int timeoutMs = 10000)
    {
        std::unique_lock<std::mutex> guard(m_lock);
        return m_wake.wait_for(guard, std::chrono::milliseconds(testsupport::Patience(timeoutMs)), [&] {
            guard.unlock();
            const bool ok = done();
            guard.lock();
            return ok;
        });
    }
    // Waits until the state pairs end with these; a poll catches conditions
    // that are not events (frames in a render target).
    bool WaitForState(int newState, int timeoutMs = 10000)
    {
        return WaitFor([&] { return Has(newState); }, timeoutMs);
    }
    bool Has(int newState)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        for (const auto& s : m_states) {
            if (s.second == newState) {
                return true;
            }
        }
        return false;
    }
    std::vector<std::pair<int, int>> States()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_states;
    }
    void ClearStates()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_states.clear();
    }
    std::vector<int16_t> Heard()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_heard;
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::vector<int> m_initCodes;
    std::vector<std::pair<int, int>> m_states;
    std::vector<std::string> m_videoPublishers;
    std::vector<std::string> m_videoEnds;
    std::vector<int> m_deviceEvents;
    std::vector<std::string> m_names;
    std::map<std::string, int> m_levels;
    std::vector<std::string> m_messages;
    std::vector<std::string> m_firstPictures;
    std::vector<std::string> m_liveAddresses;
    std::vector<std::pair<std::string, int>> m_liveEvents;
    std::vector<int32_t> m_lossDown; // of every speed report
    std::vector<std::array<int32_t, 13>> m_speeds;
    std::pair<std::string, std::string> m_routes; // of the last speed report
    std::vector<int16_t> m_heard;
};

// Keeps a condition alive for waits that depend on frames, not events: the
// engine's audio hook wakes the listener every 10 ms.
bool Eventually(Listener& listener, const std::function<bool()>& done, int timeoutMs = 10000)
{
    return listener.WaitFor(done, timeoutMs);
}

korbo::Settings SettingsFor(uint16_t relayPort, const std::string& extra = std::string())
{
    korbo::Settings settings;
    std::string error;
    const std::string text = "{\"relay\": \"127.0.0.1:" + std::to_string(relayPort) +
                             "\", \"joinTimeoutMs\": 1000," + " \"lostAfterMs\": 3000" + extra + "}";
    EXPECT_TRUE(korbo::ParseSettings(text, &settings, &error)) << error;
    return settings;
}

// The stand-in the running test started (one test at a time).
const testsupport::BackendProcess* g_backend = nullptr;

// The sign-in token the running stand-in's seed gives the account of a uid.
std::string SeedToken(const std::string& uid)
{
    return g_backend != nullptr ? g_backend->MemberToken(std::stoull(uid)).toStdString() : std::string();
}

// One engine with its listener, started as a user with camera and tone on.
struct Member
{
    Member(int kind, const korbo::Settings& settings, const std::string& user)
        : engine(kind, settings, &listener), id(user)
    {
        EngineConfig config;
        config.userId = user;
        EXPECT_EQ(engine.Initialize(config), 0);
        engine.EnableAudioDataCallback(kAudioMixOutput, 1, &listener);
    }
    // The entry's attributes: the member's own sign-in token.
    QZ::Media::SessionAttributes Entry() const { return {{QZ::Media::kTokenAttribute, SeedToken(id)}}; }
    Listener listener;
    korbo::Engine engine;
    std::string id;
};

// The member sending its camera and microphone in the session, once it is up.
void JoinSending(Member& m, const char* session)
{
    ASSERT_EQ(m.engine.OpenCamera(), 0);
    ASSERT_EQ(m.engine.StartMic(), 0);
    ASSERT_EQ(m.engine.EnterSession(session, m.Entry()), 0);
    ASSERT_TRUE(m.listener.WaitForState(kSessionUp, 20000));
}

// Every frame decodes, not only the keyframes: the window got at least half
// as many pictures as the sender counted while they were read. (The reader
// polls and, on a busy machine, misses pictures that the window still got.)
bool DecodesEveryFrame(const std::vector<uint32_t>& counters, uint64_t pictures)
{
    return counters.size() >= 2 && pictures * 2 >= uint64_t(counters.back() - counters.front());
}

uint64_t Pictures(render::WindowId window)
{
    return render::FindTarget(window)->FramesSubmitted();
}

// Reads the counters that arrive in a render target until `count` were read.
std::vector<uint32_t> ReadCounters(Listener& wake, render::WindowId window, size_t count, uint32_t* sender)
{
    std::vector<uint32_t> counters;
    const auto target = render::FindTarget(window);
    Eventually(
        wake,
        [&] {
            render::Frame frame;
            uint32_t counter = 0;
            if (target->TakeLatest(&frame) && ReadCounterPattern(frame.bgra.data(), frame.width, frame.height,
                                                                 frame.width * 4, &counter, sender)) {
                counters.push_back(counter);
            }
            return counters.size() >= count;
        },
        15000);
    return counters;
}

class MediaEngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_backend = &m_backend;
        ASSERT_TRUE(m_backend.Start()) << m_backend.Error().toStdString();
    }
    void TearDown() override { g_backend = nullptr; }
    static render::WindowId NewWindow()
    {
        static render::WindowId next = 0x7000000000000001ull;
        render::RegisterTarget(next);
        return next++;
    }
    testsupport::BackendProcess m_backend;
};

// Two processes, once per engine kind: the probe publishes as the teacher;
// this process receives as a student of the seed course through the
// statics and reads the counters of the decoded pictures.
class TwoProcessTest : public MediaEngineTest, public ::testing::WithParamInterface<int>
{
};

TEST_P(TwoProcessTest, SeeIncreasingCountersAndHearTheTone)
{
    const int kind = GetParam();
    const QString settingsPath = QDir::homePath() + "/media_engine.json";
    QFile file(settingsPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("{\"relay\": \"127.0.0.1:%1\"}").arg(m_backend.MediaPort()).toUtf8());
    file.close();
    qputenv("TAVLO_MEDIA_ENGINE_CONFIG", settingsPath.toUtf8());

    QProcess probe;
    probe.setProgram(testsupport::BinDir() + "/korbo-probe");
    probe.setArguments({"--user", "10001", "--session", "900001", "--relay",
                        QStringLiteral("127.0.0.1:%1").arg(m_backend.MediaPort()), "--seconds", "20",
                        "--kind", QString::number(kind)});
    m_backend.GiveProbeToken(probe, 10001);
    const auto startProbe = [&] {
        probe.start();
        return probe.waitForStarted(testsupport::Patience(5000));
    };

    Listener listener;
    struct Uninit
    {
        ~Uninit() { MediaEngine::UnInit(); } // before the listener goes, whatever failed
    } uninit;
    ASSERT_EQ(MediaEngine::SDK(), nullptr);
    ASSERT_EQ(MediaEngine::Init(&listener), 0);
    ASSERT_EQ(MediaEngine::UseSdk(kind), 0);
    MediaEngine* engine = MediaEngine::SDK();
    ASSERT_NE(engine, nullptr);
    EngineConfig config;
    config.userId = "20001";
    ASSERT_EQ(MediaEngine::InitializeSdk(&config), 0);
    ASSERT_EQ(engine->EnableAudioDataCallback(kAudioMixOutput, 1, &listener), 0);
    ASSERT_EQ(engine->OpenCamera(), 0); // so that the probe has frames to print
    ASSERT_EQ(engine->EnterSession("900001", {{kTokenAttribute, SeedToken("20001")}}), 0);
    ASSERT_TRUE(listener.WaitForState(kSessionUp));
    const render::WindowId window = NewWindow();
    ASSERT_NE(engine->StartRender("10001", 0x9999), 0) << "an unknown window is refused";
    ASSERT_EQ(engine->StartRender("10001", window), 0);
    // The peer joins after its window was bound and after a keep-alive
    // answer listed the members without it; the binding holds.
    ASSERT_TRUE(Eventually(listener, [&] {
        EngineStatistics stats;
        return engine->GetStatistics(&stats) == 0 && stats.videoRtt >= 0;
    }));
    ASSERT_TRUE(startProbe());

    uint32_t sender = 0;
    const std::vector<uint32_t> counters = ReadCounters(listener, window, 8, &sender);
    ASSERT_GE(counters.size(), 8u);
    EXPECT_EQ(sender, 10001u);
    for (size_t i = 1; i < counters.size(); ++i) {
        EXPECT_GT(counters[i], counters[i - 1]);
    }
    EXPECT_TRUE(DecodesEveryFrame(counters, Pictures(window)));

    // The tone: 440 Hz well above silence and above another frequency.
    ASSERT_TRUE(Eventually(listener, [&] {
        const auto heard = listener.Heard();
        return heard.size() >= 16000 &&
               ToneLevel(heard.data() + heard.size() - 4000, 4000, 16000, 440.0) > 0.005;
    }));
    const auto heard = listener.Heard();
    const double tone = ToneLevel(heard.data() + heard.size() - 4000, 4000, 16000, 440.0);
    const double other = ToneLevel(heard.data() + heard.size() - 4000, 4000, 16000, 1000.0);
    const std::vector<int16_t> silence(4000, 0);
    EXPECT_GT(tone, 20 * other);
    EXPECT_GT(tone, ToneLevel(silence.data(), silence.size(), 16000, 440.0) + 0.005);

    EXPECT_EQ(engine->LeaveSession(), 0);
    EXPECT_TRUE(listener.WaitForState(kSessionLeft));
    EXPECT_EQ(MediaEngine::TerminateSdk(), 0);
    EXPECT_EQ(MediaEngine::UnInit(), 0);
    EXPECT_EQ(MediaEngine::SDK(), nullptr);
    probe.terminate();
    testsupport::Ended(probe, 5000);
    const QByteArray printed = probe.readAllStandardOutput();
    EXPECT_TRUE(printed.contains("frame from 20001")) << printed.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Kinds, TwoProcessTest, ::testing::Values(8, 12),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Kind" + std::to_string(info.param);
                         });

// Interruptions of a class: the receiver leaves and joins again (the relay
// numbers its link afresh), then the sender's process is killed and started
// again before the relay's silence window drops it (its frames are numbered
// afresh while the receiver still holds its old record).
TEST_F(MediaEngineTest, ARejoinAndAQuicklyRestartedSenderAreSeenAgain)
{
    QProcess probe;
    probe.setProgram(testsupport::BinDir() + "/korbo-probe");
    probe.setArguments({"--user", "10001", "--session", "900001", "--relay",
                        QStringLiteral("127.0.0.1:%1").arg(m_backend.MediaPort()), "--seconds", "60",
                        "--kind", "12"});
    m_backend.GiveProbeToken(probe, 10001);
    probe.start();
    ASSERT_TRUE(probe.waitForStarted(testsupport::Patience(5000)));
    struct EndProbe
    {
        QProcess& p;
        ~EndProbe()
        {
            p.kill();
            testsupport::Ended(p, 5000);
        }
    } endProbe{probe};

    Member b(12, SettingsFor(m_backend.MediaPort()), "20001");
    ASSERT_EQ(b.engine.EnableSpeedMonitor(1), 0);
    ASSERT_EQ(b.engine.EnterSession("900001", b.Entry()), 0);
    ASSERT_TRUE(b.listener.WaitForState(kSessionUp));
    const render::WindowId window = NewWindow();
    ASSERT_EQ(b.engine.StartRender("10001", window), 0);
    uint32_t sender = 0;
    ASSERT_GE(ReadCounters(b.listener, window, 4, &sender).size(), 4u);
    const auto reports = [&] {
        std::lock_guard<std::mutex> guard(b.listener.m_lock);
        return b.listener.m_lossDown;
    };
    // Several seconds of numbering, so that a kept highest number would
    // dwarf what the new link brings.
    ASSERT_TRUE(b.listener.WaitFor([&] { return reports().size() >= 4; }));

    ASSERT_EQ(b.engine.LeaveSession(), 0);
    b.listener.ClearStates();
    ASSERT_EQ(b.engine.EnterSession("900001", b.Entry()), 0);
    ASSERT_TRUE(b.listener.WaitForState(kSessionUp));
    const size_t before = reports().size();
    ASSERT_TRUE(b.listener.WaitFor([&] { return reports().size() >= before + 4; }, 15000));
    const auto after = reports();
    // Loopback loses nothing: a figure near half or above is the old link's
    // numbering read against the new one.
    for (size_t i = before; i < after.size(); ++i) {
        EXPECT_LT(after[i], 20) << "report " << i - before << " after the rejoin";
    }

    probe.kill();
    ASSERT_TRUE(testsupport::Ended(probe, 5000));
    render::Frame stale;
    render::FindTarget(window)->TakeLatest(&stale);
    probe.start();
    ASSERT_TRUE(probe.waitForStarted(testsupport::Patience(5000)));
    // Within seconds, not once its numbering has caught up with the old.
    const uint64_t pictures = Pictures(window);
    EXPECT_TRUE(Eventually(
        b.listener, [&] { return Pictures(window) >= pictures + 3; }, 5000))
        << "the restarted sender's frames were dropped as late ones";
    const auto counters = ReadCounters(b.listener, window, 2, &sender);
    ASSERT_GE(counters.size(), 2u);
    EXPECT_EQ(sender, 10001u);
}

// A lease keeps the engine for a caller on another thread: UnInit waits for
// it, and a lease taken afterwards finds no engine.
TEST(EngineLeaseTest, UnInitWaitsForALeaseAndLaterLeasesFindNoEngine)
{
    Listener listener;
    ASSERT_EQ(MediaEngine::Init(&listener), 0);
    ASSERT_EQ(MediaEngine::UseSdk(8), 0);
    auto lease = std::make_unique<EngineLease>();
    ASSERT_TRUE(*lease);
    auto uninit = std::async(std::launch::async, [] { return MediaEngine::UnInit(); });
    EXPECT_EQ(std::future_status::timeout,
              uninit.wait_for(std::chrono::milliseconds(testsupport::Quiet(300))));
    EXPECT_EQ(0, (*lease)->GetCaptureSource()) << "still the live engine";
    lease.reset();
    EXPECT_EQ(0, uninit.get());
    EXPECT_FALSE(EngineLease());
    EXPECT_EQ(nullptr, MediaEngine::SDK());
}

TEST_F(MediaEngineTest, KindsInOneSessionStayApart)
{
    const auto settings = SettingsFor(m_backend.MediaPort());
    Member a(8, settings, "10001");
    Member b(8, settings, "20001");
    Member c(12, settings, "20002");
    ASSERT_EQ(a.engine.StartMic(), 0);
    ASSERT_EQ(b.engine.EnableAudioLevelReport(1), 0);
    for (Member* m : {&a, &b, &c}) {
        ASSERT_EQ(m->engine.OpenCamera(), 0);
        ASSERT_EQ(m->engine.EnterSession("900001", m->Entry()), 0);
        ASSERT_TRUE(m->listener.WaitForState(kSessionUp));
    }
    const render::WindowId window = NewWindow();
    ASSERT_EQ(b.engine.StartRender("10001", window), 0);
    uint32_t sender = 0;
    const auto counters = ReadCounters(b.listener, window, 6, &sender);
    EXPECT_GE(counters.size(), 6u);
    EXPECT_TRUE(DecodesEveryFrame(counters, Pictures(window)));
    EXPECT_EQ(sender, 10001u);
    EXPECT_GT(b.engine.FramesDecoded(), 0u);

    // Events of the receiving side: publishing, first picture, the sender's
    // level above silence, a session message.
    ASSERT_EQ(a.engine.SendSessionMessage("hello", 0), 0);
    EXPECT_TRUE(b.listener.WaitFor([&] {
        std::lock_guard<std::mutex> guard(b.listener.m_lock);
        return !b.listener.m_messages.empty() && b.listener.m_levels["10001"] >= 3;
    }));
    {
        std::lock_guard<std::mutex> guard(b.listener.m_lock);
        EXPECT_EQ(b.listener.m_messages, std::vector<std::string>{"10001: hello"});
        EXPECT_EQ(b.listener.m_firstPictures, std::vector<std::string>{"10001"});
        EXPECT_EQ(b.listener.m_videoPublishers, std::vector<std::string>{"10001"});
    }
    EngineStatistics stats;
    ASSERT_EQ(b.engine.GetStatistics(&stats), 0);
    ASSERT_EQ(stats.videoMembers.size(), 1u);
    EXPECT_EQ(stats.videoMembers[0].userId, "10001");

    EXPECT_EQ(c.engine.FramesDecoded(), 0u);
    std::lock_guard<std::mutex> guard(c.listener.m_lock);
    EXPECT_TRUE(c.listener.m_videoPublishers.empty());
    EXPECT_TRUE(c.listener.m_messages.empty());
}

// The video hook sees packed I420 of the camera's size and the encoder
// sends what it leaves: a mark stamped into the top band (outside the
// counter blocks), dark in luma and red in the second chroma plane, arrives
// as a red mark, whether the hook was handed the picture itself (a width of
// whole 32-pixel blocks) or a copy packed for it.
class MarkHook : public EngineVideoProcessCallback
{
public:
    MarkHook(int width, int height) : m_width(width), m_height(height) {}
    void OnEngineVideoFrame(uint8_t* i420, int width, int height, int stride) override
    {
        if (stride != width || width != m_width || height != m_height) {
            bad = true;
            return;
        }
        uint8_t* v = i420 + static_cast<size_t>(width) * height * 5 / 4;
        for (int y = 10; y < 40; ++y) {
            std::memset(i420 + static_cast<size_t>(y) * stride + 560, 16, 40);
            if (y % 2 == 0) {
                std::memset(v + static_cast<size_t>(y / 2) * (width / 2) + 280, 240, 20);
            }
        }
        ++frames;
    }
    std::atomic<int> frames{0};
    std::atomic<bool> bad{false};

private:
    const int m_width;
    const int m_height;
};

TEST_F(MediaEngineTest, FramesChangedByTheVideoHookAreSent)
{
    for (const int width : {640, 648}) {
        SCOPED_TRACE(width);
        const auto settings =
            SettingsFor(m_backend.MediaPort(), R"(, "cameraSize": ")" + std::to_string(width) + R"(x480")");
        Member a(8, settings, "10001");
        Member b(8, settings, "20001");
        MarkHook hook(width, 480);
        ASSERT_EQ(a.engine.EnableVideoProcessCallback(1, &hook), 0);
        for (Member* m : {&a, &b}) {
            ASSERT_EQ(m->engine.OpenCamera(), 0);
            ASSERT_EQ(m->engine.EnterSession("900001", m->Entry()), 0);
            ASSERT_TRUE(m->listener.WaitForState(kSessionUp));
        }
        const render::WindowId window = NewWindow();
        ASSERT_EQ(b.engine.StartRender("10001", window), 0);
        uint32_t sender = 0;
        EXPECT_GE(ReadCounters(b.listener, window, 3, &sender).size(), 3u);
        EXPECT_EQ(sender, 10001u);
        render::Frame frame;
        ASSERT_TRUE(render::FindTarget(window)->CopyLatest(&frame));
        ASSERT_EQ(frame.width, width);
        const auto channel = [&](int x, int y, int c) {
            return int(frame.bgra[(static_cast<size_t>(y) * frame.width + x) * 4 + c]);
        };
        EXPECT_GT(channel(580, 25, 2), 120); // red
        EXPECT_LT(channel(580, 25, 1), 50);  // no green
        EXPECT_GT(channel(300, 25, 1), 70);
        EXPECT_LT(channel(300, 25, 2) - channel(300, 25, 1), 30);
        EXPECT_EQ(480, frame.height);
        EXPECT_GT(hook.frames.load(), 0);
        EXPECT_FALSE(hook.bad.load());
        a.engine.EnableVideoProcessCallback(0, nullptr);
    }
}

// The luma of one spot of each picture the camera makes, away from the
// counter's and the camera index's blocks.
class SpotHook : public EngineVideoProcessCallback
{
public:
    void OnEngineVideoFrame(uint8_t* i420, int width, int height, int stride) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (width == 640 && height == 480) {
            m_values.push_back(i420[static_cast<size_t>(470) * stride + 630]);
            // The chroma planes follow the luma, each a quarter of it.
            const size_t luma = static_cast<size_t>(stride) * height;
            const size_t spot = static_cast<size_t>(235) * (stride / 2) + 315;
            m_chroma.emplace_back(i420[luma + spot], i420[luma + luma / 4 + spot]);
        }
    }
    std::vector<int> Values()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_values;
    }
    std::vector<std::pair<int, int>> Chroma()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_chroma;
    }

private:
    std::mutex m_lock;
    std::vector<int> m_values;
    std::vector<std::pair<int, int>> m_chroma;
};

// A file of raw pictures is shown picture after picture, from the first
// again after the last; a file that is no whole number of pictures is
// refused and the camera shows its pattern.
TEST_F(MediaEngineTest, CameraFramesFromAFileAreShownInTurn)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    constexpr int kBytes = 640 * 480 * 3 / 2;
    const int levels[3] = {40, 120, 200};
    QByteArray frames;
    // Each picture's chroma planes its own too, so that a plane read from
    // the wrong place shows.
    const auto chromaOf = [](int level) { return std::make_pair(level / 2, 255 - level); };
    for (const int level : levels) {
        QByteArray frame(kBytes, char(128));
        std::memset(frame.data(), level, 640 * 480);
        std::memset(frame.data() + 640 * 480, chromaOf(level).first, 640 * 480 / 4);
        std::memset(frame.data() + 640 * 480 * 5 / 4, chromaOf(level).second, 640 * 480 / 4);
        frames += frame;
    }
    const struct
    {
        const char* name;
        QByteArray bytes;
        bool shown;
    } cases[] = {{"frames.yuv", frames, true}, {"short.yuv", frames.left(frames.size() - 1), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(c.bytes), c.bytes.size());
        file.close();
        auto extra = QJsonDocument(QJsonObject{{"cameraSize", "640x480"}, {"cameraFrames", path}})
                         .toJson(QJsonDocument::Compact)
                         .toStdString();
        extra.front() = ',';
        extra.pop_back();
        Member a(8, SettingsFor(m_backend.MediaPort(), extra), "10001");
        SpotHook hook;
        ASSERT_EQ(a.engine.EnableVideoProcessCallback(1, &hook), 0);
        ASSERT_EQ(a.engine.OpenCamera(), 0);
        ASSERT_TRUE(Eventually(a.listener, [&] { return hook.Values().size() >= 7; }));
        a.engine.EnableVideoProcessCallback(0, nullptr);
        const std::vector<int> seen = hook.Values();
        const std::vector<std::pair<int, int>> chroma = hook.Chroma();
        ASSERT_GE(chroma.size(), seen.size());
        for (size_t i = 0; i < seen.size(); ++i) {
            if (!c.shown) {
                EXPECT_EQ(seen[i], 96) << i;
                EXPECT_EQ(chroma[i], std::make_pair(128, 128)) << i;
                continue;
            }
            const int* at = std::find(std::begin(levels), std::end(levels), seen[i]);
            ASSERT_NE(at, std::end(levels)) << seen[i];
            EXPECT_EQ(chroma[i], chromaOf(seen[i])) << i;
            if (i + 1 < seen.size()) {
                EXPECT_EQ(seen[i + 1], levels[(at - levels + 1) % 3]) << i;
            }
        }
    }
}

// A member who enters asks the senders for a key frame: the sender makes it
// at once, not at its next frame's turn. At one frame a second, the rejoin
// right after a frame would otherwise wait most of a second for a picture.
TEST_F(MediaEngineTest, AKeyFrameAskedForIsMadeAtOnceNotAtTheNextFramesTurn)
{
    const auto settings = SettingsFor(m_backend.MediaPort(), R"(, "frameRate": 1)");
    Member a(8, settings, "10001");
    Member b(8, settings, "20001");
    ASSERT_EQ(a.engine.OpenCamera(), 0);
    for (Member* m : {&a, &b}) {
        ASSERT_EQ(m->engine.EnterSession("900001", m->Entry()), 0);
        ASSERT_TRUE(m->listener.WaitForState(kSessionUp));
    }
    const auto firstPictures = [&] {
        std::lock_guard<std::mutex> guard(b.listener.m_lock);
        return b.listener.m_firstPictures.size();
    };
    ASSERT_TRUE(b.listener.WaitFor([&] { return firstPictures() == 1; }));
    for (int round = 0; round < 3; ++round) {
        b.listener.ClearStates();
        ASSERT_EQ(b.engine.LeaveSession(), 0);
        const auto asked = std::chrono::steady_clock::now();
        ASSERT_EQ(b.engine.EnterSession("900001", b.Entry()), 0);
        ASSERT_TRUE(b.listener.WaitFor([&] { return firstPictures() == size_t(round) + 2; }, 5000));
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
        EXPECT_LT(ms.count(), testsupport::Patience(600)) << "round " << round;
    }
}

// A window bound to a member whose pictures already come (a room's tile made
// after the session's first frames) shows the last picture at once, not at
// the sender's next frame: at one frame a second, most of a second later.
TEST_F(MediaEngineTest, AWindowBoundAfterTheFirstPicturesShowsTheLastOneAtOnce)
{
    const auto settings = SettingsFor(m_backend.MediaPort(), R"(, "frameRate": 1)");
    Member a(8, settings, "10001");
    Member b(8, settings, "20001");
    ASSERT_EQ(a.engine.OpenCamera(), 0);
    for (Member* m : {&a, &b}) {
        ASSERT_EQ(m->engine.EnterSession("900001", m->Entry()), 0);
        ASSERT_TRUE(m->listener.WaitForState(kSessionUp));
    }
    ASSERT_TRUE(b.listener.WaitFor([&] {
        std::lock_guard<std::mutex> guard(b.listener.m_lock);
        return !b.listener.m_firstPictures.empty();
    }));
    const render::WindowId window = NewWindow();
    const auto bound = std::chrono::steady_clock::now();
    ASSERT_EQ(b.engine.StartRender("10001", window), 0);
    ASSERT_TRUE(Eventually(
        b.listener, [&] { return Pictures(window) > 0; }, 5000));
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - bound);
    EXPECT_LT(ms.count(), testsupport::Patience(300));
    uint32_t sender = 0;
    ASSERT_GE(ReadCounters(b.listener, window, 1, &sender).size(), 1u);
    EXPECT_EQ(sender, 10001u) << "the sender's own picture";
}

TEST_F(MediaEngineTest, ExternalCaptureNeverReplacesTheCamera)
{
    const auto settings = SettingsFor(m_backend.MediaPort());
    Member a(8, settings, "10001");
    Member b(8, settings, "20001");
    ASSERT_EQ(a.engine.OpenCamera(), 0);
    ASSERT_EQ(a.engine.OpenExternalCapture(640, 360, 15), 0);
    const std::vector<uint8_t> white(640 * 360 * 4, 0xff);
    ASSERT_EQ(a.engine.PushExternalFrame(white.data(), 640, 360, 640 * 4), 0);
    for (Member* m : {&a, &b}) {
        ASSERT_EQ(m->engine.EnterSession("900001", m->Entry()), 0);
        ASSERT_TRUE(m->listener.WaitForState(kSessionUp));
    }
    const render::WindowId window = NewWindow();
    ASSERT_EQ(b.engine.StartRender("10001", window), 0);
    uint32_t sender = 0;
    EXPECT_GE(ReadCounters(b.listener, window, 3, &sender).size(), 3u);
    EXPECT_EQ(sender, 10001u);
    EXPECT_EQ(a.engine.CloseExternalCapture(), 0);
}

// The device check keeps the speed reports' route texts: on the relay road
// both are the trace of the way to the relay, which on loopback is one hop
// that reaches it.
TEST_F(MediaEngineTest, SpeedReportsCarryTheRouteToTheRelay)
{
    Member a(8, SettingsFor(m_backend.MediaPort()), "20001");
    ASSERT_EQ(a.engine.EnableSpeedMonitor(1), 0);
    ASSERT_EQ(a.engine.EnterSession("echo-20001", a.Entry()), 0);
    ASSERT_TRUE(a.listener.WaitForState(kSessionUp));
    ASSERT_TRUE(a.listener.WaitFor([&] {
        std::lock_guard<std::mutex> guard(a.listener.m_lock);
        return !a.listener.m_routes.first.empty();
    }));
    std::lock_guard<std::mutex> guard(a.listener.m_lock);
    EXPECT_EQ(a.listener.m_routes.first, a.listener.m_routes.second);
    const QJsonObject trace =
        QJsonDocument::fromJson(QByteArray::fromStdString(a.listener.m_routes.first)).object();
    EXPECT_EQ(trace.value("dest_ip").toString(), "127.0.0.1") << a.listener.m_routes.first;
    EXPECT_TRUE(trace.value("reached").toBool()) << a.listener.m_routes.first;
    const QJsonArray hops = trace.value("hops").toArray();
    ASSERT_EQ(hops.size(), 1) << a.listener.m_routes.first;
    EXPECT_EQ(hops[0].toObject().value("probes").toArray()[0].toObject().value("ip").toString(), "127.0.0.1");
}

// The live announcements a member got, as JSON objects.
std::vector<QJsonObject> LiveAddresses(Listener& listener)
{
    std::lock_guard<std::mutex> guard(listener.m_lock);
    std::vector<QJsonObject> objects;
    for (const std::string& text : listener.m_liveAddresses) {
        objects.push_back(QJsonDocument::fromJson(QByteArray::fromStdString(text)).object());
    }
    return objects;
}

bool HasLiveEvent(Listener& listener, const std::string& user, int value)
{
    return listener.WaitFor([&] {
        std::lock_guard<std::mutex> guard(listener.m_lock);
        return std::count(listener.m_liveEvents.begin(), listener.m_liveEvents.end(),
                          std::make_pair(user, value)) > 0;
    });
}

// The fault script, one rule at a time.
TEST_F(MediaEngineTest, FaultScript)
{
    struct Case
    {
        const char* name;
        const char* rules;
        std::vector<std::pair<int, int>> states; // over two entries
        int initCode;
    } cases[] = {
        {"start refused", R"([{"fault": "initializeFail", "onCall": "InitializeSdk"}])", {}, 2},
        {"join refused",
         R"([{"fault": "joinRefused", "onCall": "EnterSession"}])",
         {{0, 1}, {1, 6}, {6, 1}, {1, 3}},
         0},
        {"join timeout", R"([{"fault": "joinTimeout", "onCall": "EnterSession"}])", {{0, 1}, {1, 6}}, 0},
        {"session lost, two failed re-entries",
         R"([{"fault": "sessionLost", "onCall": "SendSessionMessage", "count": 2}])",
         {{0, 1}, {1, 3}, {3, 6}, {6, 1}, {1, 6}, {6, 1}, {1, 6}, {6, 1}, {1, 3}},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Member m(8, SettingsFor(m_backend.MediaPort(), std::string(", \"faults\": ") + c.rules), "20001");
        ASSERT_TRUE(m.listener.WaitFor([&] { return !m.listener.m_initCodes.empty(); }));
        EXPECT_EQ(m.listener.m_initCodes.front(), c.initCode);
        if (c.initCode != 0) {
            continue;
        }
        ASSERT_EQ(m.engine.EnterSession("900001", m.Entry()), 0);
        ASSERT_TRUE(m.listener.WaitFor([&] { return m.listener.Has(3) || m.listener.Has(6); }));
        m.engine.SendSessionMessage("hello", 0);
        // Re-enter after each failure until the expected states are seen.
        const auto failures = [&] {
            const auto s = m.listener.States();
            return static_cast<size_t>(
                std::count_if(s.begin(), s.end(), [](auto p) { return p.second == 6; }));
        };
        for (size_t reentries = 0;; ++reentries) {
            if (!m.listener.WaitFor([&] {
                    return m.listener.States().size() >= c.states.size() || failures() > reentries;
                })) {
                break;
            }
            if (m.listener.States().size() >= c.states.size()) {
                break;
            }
            ASSERT_EQ(m.engine.EnterSession("900001", m.Entry()), 0);
        }
        EXPECT_EQ(m.listener.States(), c.states);
    }
}

TEST_F(MediaEngineTest, DeviceFaultsAndCrash)
{
    {
        Member m(8,
                 SettingsFor(m_backend.MediaPort(),
                             R"(, "faults": [{"fault": "deviceMissing", "onCall": "OpenCamera"}])"),
                 "20001");
        std::vector<DeviceInfo> cameras;
        EXPECT_NE(m.engine.OpenCamera(), 0);
        EXPECT_EQ(m.engine.GetCameraList(&cameras), 0);
        EXPECT_TRUE(cameras.empty());
        EXPECT_TRUE(m.listener.WaitFor([&] { return !m.listener.m_deviceEvents.empty(); }));
    }
    {
        // Unplugged while publishing: the members hear that the video stopped.
        const auto settings = SettingsFor(m_backend.MediaPort());
        Member viewer(8, settings, "10001");
        Member m(
            8,
            SettingsFor(m_backend.MediaPort(), R"(, "faults": [{"fault": "deviceUnplugged", "atMs": 1500}])"),
            "20001");
        ASSERT_EQ(m.engine.OpenCamera(), 0);
        for (Member* p : {&viewer, &m}) {
            ASSERT_EQ(p->engine.EnterSession("900001", p->Entry()), 0);
            ASSERT_TRUE(p->listener.WaitForState(kSessionUp));
        }
        ASSERT_TRUE(m.listener.WaitFor([&] { return !m.listener.m_deviceEvents.empty(); }));
        EXPECT_EQ(m.listener.m_deviceEvents.front(), kDeviceCamera);
        EXPECT_TRUE(viewer.listener.WaitFor([&] {
            std::lock_guard<std::mutex> guard(viewer.listener.m_lock);
            return std::count(viewer.listener.m_names.begin(), viewer.listener.m_names.end(),
                              "EngineMediaPublishStatusEvent") >= 2;
        })) << "published, then unpublished";
    }
    {
        Member m(
            8,
            SettingsFor(m_backend.MediaPort(), R"(, "faults": [{"fault": "crash", "onCall": "StartMic"}])"),
            "20001");
        EXPECT_EQ(m.engine.OpenCamera(), 0);
        EXPECT_NE(m.engine.StartMic(), 0);
        EXPECT_TRUE(m.engine.Crashed());
        EXPECT_NE(m.engine.EnterSession("900001", m.Entry()), 0);
        EXPECT_NE(m.engine.OpenCamera(), 0);
        EXPECT_EQ(m.engine.Terminate(), 0) << "stopping still works";
    }
}

// The camera row names which camera a picture is of, beside an intact
// counter; each microphone may play its own tone.
TEST(TestPatternTest, CameraIndexRowReadsBackBesideTheCounter)
{
    std::vector<uint8_t> luma(size_t(kPatternWidth) * kPatternHeight);
    std::vector<uint8_t> bgra(luma.size() * 4);
    const auto toBgra = [&] {
        for (size_t i = 0; i < luma.size(); ++i) {
            bgra[i * 4] = bgra[i * 4 + 1] = bgra[i * 4 + 2] = luma[i];
            bgra[i * 4 + 3] = 255;
        }
    };
    for (const int index : {0, 1, 9, 15}) {
        DrawCounterPattern(luma.data(), kPatternWidth, kPatternWidth, kPatternHeight, 77, 20001);
        DrawCameraIndex(luma.data(), kPatternWidth, kPatternWidth, kPatternHeight, index);
        toBgra();
        int read = -1;
        ASSERT_TRUE(ReadCameraIndex(bgra.data(), kPatternWidth, kPatternHeight, kPatternWidth * 4, &read));
        EXPECT_EQ(read, index);
        uint32_t counter = 0;
        uint32_t sender = 0;
        ASSERT_TRUE(ReadCounterPattern(bgra.data(), kPatternWidth, kPatternHeight, kPatternWidth * 4,
                                       &counter, &sender));
        EXPECT_EQ(counter, 77u);
        EXPECT_EQ(sender, 20001u);
    }
    // No row (an index out of range draws none): nothing reads.
    DrawCounterPattern(luma.data(), kPatternWidth, kPatternWidth, kPatternHeight, 5, 1);
    DrawCameraIndex(luma.data(), kPatternWidth, kPatternWidth, kPatternHeight, 16);
    toBgra();
    int read = -1;
    EXPECT_FALSE(ReadCameraIndex(bgra.data(), kPatternWidth, kPatternHeight, kPatternWidth * 4, &read));

    korbo::Settings settings;
    std::string error;
    ASSERT_TRUE(korbo::ParseSettings(
        R"({"toneHz": 440, "microphones": [{"id": "a"}, {"id": "b", "toneHz": 660}]})", &settings, &error))
        << error;
    EXPECT_EQ(settings.ToneFor("a"), 440.0);
    EXPECT_EQ(settings.ToneFor("b"), 660.0);
}

// Capture as fast as the encoder goes: an engine that only receives (no
// camera) waits out its periods instead of spinning a core, the sender
// still outpaces the frame rate, and after a pause it captures again.
TEST_F(MediaEngineTest, AnUnpacedEngineSpinsNoCoreWhileItHasNothingToCapture)
{
    const auto settings = SettingsFor(m_backend.MediaPort(), R"(, "unpaced": true)");
    const auto cpuSeconds = [] {
        timespec now{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
        return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
    };
    Member b(8, settings, "20001");
    ASSERT_EQ(b.engine.EnterSession("900001", b.Entry()), 0);
    ASSERT_TRUE(b.listener.WaitForState(kSessionUp));
    const double before = cpuSeconds();
    const auto started = std::chrono::steady_clock::now();
    Eventually(b.listener,
               [&] { return std::chrono::steady_clock::now() - started > std::chrono::seconds(1); });
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_LT(cpuSeconds() - before, 0.25 * wall) << "over " << wall << " s";

    Member a(8, settings, "10001");
    ASSERT_NO_FATAL_FAILURE(JoinSending(a, "900001"));
    const uint64_t decoded = b.engine.FramesDecoded();
    // 60 frames take four seconds at the pace of 15 a second.
    EXPECT_TRUE(Eventually(
        b.listener, [&] { return b.engine.FramesDecoded() >= decoded + 60; }, 3000));
    // A pause in the capture waits a period, not the periods of the frames
    // made fast before it.
    ASSERT_EQ(a.engine.CloseCamera(), 0);
    const auto closed = std::chrono::steady_clock::now();
    Eventually(b.listener,
               [&] { return std::chrono::steady_clock::now() - closed > std::chrono::milliseconds(300); });
    ASSERT_EQ(a.engine.OpenCamera(), 0);
    const uint64_t reopened = b.engine.FramesDecoded();
    EXPECT_TRUE(Eventually(
        b.listener, [&] { return b.engine.FramesDecoded() >= reopened + 10; }, 2500));
}

TEST_F(MediaEngineTest, MissingEncoderAndBadSettings)
{
    Member m(8, SettingsFor(m_backend.MediaPort(), R"(, "encoders": {"h264": "no-such-encoder"})"), "20001");
    ASSERT_TRUE(m.listener.WaitFor([&] { return !m.listener.m_initCodes.empty(); }));
    EXPECT_EQ(m.listener.m_initCodes.front(), 1);

    const char* bad[] = {
        "not json",
        "[]",
        R"({"relay": "127.0.0.1"})",
        R"({"relay": "127.0.0.1:99999"})",
        R"({"frameRate": 0})",
        R"({"cameras": [{"name": "no id"}]})",
        R"({"faults": [{"fault": "meteor", "atMs": 1}]})",
        R"({"faults": [{"fault": "crash"}]})",
        R"({"cameraSize": "640"})",
        R"({"cameraSize": "641x480"})",
        R"({"cameraSize": "0x0"})",
        R"({"cameraSize": "4096x2160"})",
        R"({"cameraSize": 640})",
        R"({"cameraSize": "-640x480"})",
        R"({"microphones": [{"id": "m", "toneHz": "loud"}]})",
        R"({"microphones": [{"id": "m", "toneHz": 9000}]})",
        R"({"road": "carrier-pigeon"})",
        R"({"road": "strell"})",
        R"({"road": "strell", "strell": {"timeoutMs": 1000}})",
        R"({"strell": {"lbs": "127.0.0.1:1", "timeoutMs": 5}})",
    };
    for (const char* text : bad) {
        korbo::Settings settings;
        std::string error;
        EXPECT_FALSE(korbo::ParseSettings(text, &settings, &error)) << text;
        EXPECT_FALSE(error.empty());
    }

    // The road: the signalling library's when its service is given, unless
    // the relay is asked for.
    const std::pair<const char*, korbo::Settings::Road> roads[] = {
        {R"({})", korbo::Settings::Road::Relay},
        {R"({"relay": "127.0.0.1:9"})", korbo::Settings::Road::Relay},
        {R"({"strell": {"lbs": "127.0.0.1:1"}})", korbo::Settings::Road::Strell},
        {R"({"road": "relay", "strell": {"lbs": "127.0.0.1:1"}})", korbo::Settings::Road::Relay},
        // An older profile's password file is no longer read.
        {R"({"road": "strell", "strell": {"lbs": "127.0.0.1:1", "passwordFile": "/p"}})",
         korbo::Settings::Road::Strell},
    };
    for (const auto& [text, road] : roads) {
        korbo::Settings settings;
        std::string error;
        ASSERT_TRUE(korbo::ParseSettings(text, &settings, &error)) << text << ": " << error;
        EXPECT_EQ(settings.road, road) << text;
    }

    // The statics: nothing before Init, and malformed settings fail Init.
    Listener listener;
    EXPECT_EQ(MediaEngine::SDK(), nullptr);
    EXPECT_NE(MediaEngine::UseSdk(8), 0);
    EngineConfig config;
    EXPECT_NE(MediaEngine::InitializeSdk(&config), 0);
    const QString path = QDir::homePath() + "/bad_engine.json";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{\"relay\": 5");
    file.close();
    qputenv("TAVLO_MEDIA_ENGINE_CONFIG", path.toUtf8());
    EXPECT_NE(MediaEngine::Init(&listener), 0);
    EXPECT_EQ(MediaEngine::SDK(), nullptr);
    qunsetenv("TAVLO_MEDIA_ENGINE_CONFIG");
}

// The road over the real-time signalling library: the engine signs in
// through the stand-in's LBS and access server under the member's uid with
// the member's own sign-in token, joins the class's extended session
// and carries its members' media over the library, once per engine kind.
class StrellRoadFixture : public MediaEngineTest
{
protected:
    korbo::Settings StrellSettings(const std::string& extra = std::string())
    {
        korbo::Settings settings;
        std::string error;
        const std::string text = R"({"road": "strell", "strell": {"lbs": "127.0.0.1:)" +
                                 std::to_string(m_backend.RtsigPort()) + R"(", "timeoutMs": 10000})" + extra +
                                 "}";
        EXPECT_TRUE(korbo::ParseSettings(text, &settings, &error)) << error;
        return settings;
    }
    QTemporaryDir m_dir;
};

class StrellRoadEngineTest : public StrellRoadFixture, public ::testing::WithParamInterface<int>
{
};

TEST_P(StrellRoadEngineTest, TwoMembersSeeHearAndMessageEachOtherAndSeeALeaverGo)
{
    const int kind = GetParam();
    Member a(kind, StrellSettings(), "10001");
    Member b(kind, StrellSettings(R"(, "toneHz": 660)"), "20001");
    for (Member* m : {&a, &b}) {
        ASSERT_NO_FATAL_FAILURE(JoinSending(*m, "900001"));
    }
    struct Side
    {
        Member* at;
        const char* from;
        uint32_t sender;
        double tone;
    };
    for (const Side& side : {Side{&a, "20001", 20001u, 660.0}, Side{&b, "10001", 10001u, 440.0}}) {
        SCOPED_TRACE(std::string("from ") + side.from);
        const render::WindowId window = NewWindow();
        ASSERT_EQ(side.at->engine.StartRender(side.from, window), 0);
        uint32_t sender = 0;
        const auto counters = ReadCounters(side.at->listener, window, 6, &sender);
        ASSERT_GE(counters.size(), 6u);
        EXPECT_EQ(sender, side.sender);
        for (size_t i = 1; i < counters.size(); ++i) {
            EXPECT_GT(counters[i], counters[i - 1]);
        }
        EXPECT_TRUE(DecodesEveryFrame(counters, Pictures(window)));
        // Each packet is handled as it comes: no picture waits out a
        // thread's sleep (the network thread's longest is a quarter of a
        // second) on either side.
        std::vector<int64_t> delays = side.at->engine.TakeVideoDelaysUs();
        ASSERT_FALSE(delays.empty());
        std::nth_element(delays.begin(), delays.begin() + delays.size() / 2, delays.end());
        EXPECT_LT(delays[delays.size() / 2], 100000) << "median capture-to-picture delay, us";
        // The other's tone, not only the member's own (the mixed output
        // carries its own microphone as well).
        EXPECT_TRUE(Eventually(side.at->listener, [&] {
            const auto heard = side.at->listener.Heard();
            return heard.size() >= 4000 &&
                   ToneLevel(heard.data() + heard.size() - 4000, 4000, 16000, side.tone) > 0.005;
        }));
        std::lock_guard<std::mutex> guard(side.at->listener.m_lock);
        EXPECT_EQ(side.at->listener.m_firstPictures, std::vector<std::string>{side.from});
        EXPECT_EQ(side.at->listener.m_videoPublishers, std::vector<std::string>{side.from});
    }
    ASSERT_EQ(a.engine.SendSessionMessage("hello", 0), 0);
    EXPECT_TRUE(b.listener.WaitFor([&] {
        std::lock_guard<std::mutex> guard(b.listener.m_lock);
        return !b.listener.m_messages.empty();
    }));
    {
        std::lock_guard<std::mutex> guard(b.listener.m_lock);
        EXPECT_EQ(b.listener.m_messages, std::vector<std::string>{"10001: hello"});
    }

    // The second leaves: the first sees its video end and the session stays.
    EXPECT_EQ(b.engine.LeaveSession(), 0);
    EXPECT_TRUE(b.listener.WaitForState(kSessionLeft));
    EXPECT_TRUE(a.listener.WaitFor([&] {
        std::lock_guard<std::mutex> guard(a.listener.m_lock);
        return a.listener.m_videoEnds == std::vector<std::string>{"20001"};
    }));
    EXPECT_EQ(a.engine.SessionState(), kSessionUp);
    // And comes back: seen again.
    const uint64_t before = a.engine.FramesDecoded();
    ASSERT_EQ(b.engine.EnterSession("900001", b.Entry()), 0);
    EXPECT_TRUE(b.listener.WaitFor([&] { return b.engine.SessionState() == kSessionUp; }, 20000));
    EXPECT_TRUE(Eventually(a.listener, [&] { return a.engine.FramesDecoded() > before + 3; }));
}

// A member entering a class on the road sees the sender's picture once the
// road carries the sender's media to it, not at the sender's next frame. The
// road passes a key request only to members subscribed to the asker, and the
// sender subscribes only once it hears the member joined, so the request
// sent on joining may be lost; at one frame a second, waiting for the next
// frame that cannot be decoded to ask again costs most of a second.
TEST_P(StrellRoadEngineTest, AnEnteringMemberSeesTheSendersPictureWithoutWaitingForItsNextFrame)
{
    const int kind = GetParam();
    Member a(kind, StrellSettings(R"(, "frameRate": 1)"), "10001");
    Member b(kind, StrellSettings(R"(, "frameRate": 1)"), "20001");
    ASSERT_NO_FATAL_FAILURE(JoinSending(a, "900001"));
    const auto firstPictures = [&] {
        std::lock_guard<std::mutex> guard(b.listener.m_lock);
        return b.listener.m_firstPictures.size();
    };
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        if (round > 0) {
            ASSERT_EQ(b.engine.LeaveSession(), 0);
            ASSERT_TRUE(b.listener.WaitForState(kSessionLeft));
        }
        b.listener.ClearStates();
        ASSERT_EQ(b.engine.EnterSession("900001", b.Entry()), 0);
        ASSERT_TRUE(b.listener.WaitForState(kSessionUp, 20000));
        const auto up = std::chrono::steady_clock::now();
        ASSERT_TRUE(b.listener.WaitFor([&] { return firstPictures() == size_t(round) + 1; }, 5000));
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - up);
        EXPECT_LT(ms.count(), testsupport::Patience(500));
    }
}

// A third member of the class on the road writes the student's name into
// its session messages: the teacher's engine shows the student's own and
// the third member's own under its name, never one forged as the student.
TEST_P(StrellRoadEngineTest, AThirdMemberCannotSpeakAsTheStudent)
{
    const int kind = GetParam();
    Member teacher(kind, StrellSettings(), "10001");
    Member student(kind, StrellSettings(), "20001");
    for (Member* m : {&teacher, &student}) {
        ASSERT_EQ(m->engine.EnterSession("900001", m->Entry()), 0);
        ASSERT_TRUE(m->listener.WaitForState(kSessionUp, 20000));
    }
    korbo::StrellRoad third;
    korbo::StrellRoad::Options options;
    options.lbs = "127.0.0.1:" + std::to_string(m_backend.RtsigPort());
    options.key = "20002";
    options.password = SeedToken("20002");
    options.session = korbo::road::KindSessionName("900001", kind);
    options.timeoutMs = 10000;
    ASSERT_EQ(third.Open(
                  options, [](int32_t, const uint8_t*, int) {}, [](const std::string&, bool) {}),
              0)
        << third.lastError();
    const auto message = [&](const std::string& named, const std::string& text) {
        return korbo::wire::Writer(korbo::wire::Type::Message, static_cast<uint8_t>(kind))
            .Str8(named)
            .Str16(text)
            .Bytes();
    };
    const auto has = [&](const std::string& line) {
        std::lock_guard<std::mutex> guard(teacher.listener.m_lock);
        const auto& got = teacher.listener.m_messages;
        return std::find(got.begin(), got.end(), line) != got.end();
    };
    // Until the teacher hears the third member: the forged one goes first in
    // every round.
    bool heard = false;
    for (int attempt = 0; attempt < 100 && !heard; ++attempt) {
        for (const auto& bytes : {message("20001", "forged"), message("20002", "own")}) {
            ASSERT_TRUE(third.Send(korbo::StrellRoad::kAudio, bytes.data(), static_cast<int>(bytes.size())));
        }
        heard = teacher.listener.WaitFor([&] { return has("20002: own"); }, 200);
    }
    ASSERT_TRUE(heard);
    // Now that the road carries: forged again, then the third's own once more.
    heard = false;
    for (int attempt = 0; attempt < 50 && !heard; ++attempt) {
        for (const auto& bytes : {message("20001", "forged"), message("20002", "again")}) {
            ASSERT_TRUE(third.Send(korbo::StrellRoad::kAudio, bytes.data(), static_cast<int>(bytes.size())));
        }
        heard = teacher.listener.WaitFor([&] { return has("20002: again"); }, 200);
    }
    ASSERT_TRUE(heard);
    ASSERT_EQ(student.engine.SendSessionMessage("real", 0), 0);
    EXPECT_TRUE(teacher.listener.WaitFor([&] { return has("20001: real"); }, 10000));
    EXPECT_FALSE(has("20001: forged"));
    third.Close();
}

// A member's packets are handled on the library's thread as they come: a
// burst of them reaches the engine whole, in order and each once, and a
// member that leaves in the middle of one leaves no gap or copy of it
// behind, nor holds back what a member sends after it came back.
TEST_P(StrellRoadEngineTest, AMembersBurstArrivesWholeAndInOrderAndALeaverMidBurstLeavesNoGap)
{
    const int kind = GetParam();
    Member teacher(kind, StrellSettings(), "10001");
    ASSERT_EQ(teacher.engine.EnterSession("900001", teacher.Entry()), 0);
    ASSERT_TRUE(teacher.listener.WaitForState(kSessionUp, 20000));
    const auto message = [&](const std::string& text) {
        return korbo::wire::Writer(korbo::wire::Type::Message, static_cast<uint8_t>(kind))
            .Str8("20002")
            .Str16(text)
            .Bytes();
    };
    const auto heard = [&] {
        std::lock_guard<std::mutex> guard(teacher.listener.m_lock);
        return teacher.listener.m_messages;
    };
    const auto has = [&](const std::string& text) {
        const auto got = heard();
        return std::find(got.begin(), got.end(), "20002: " + text) != got.end();
    };
    // The member until the teacher hears it (its announcement and its first
    // packets take different roads).
    const auto open = [&](korbo::StrellRoad& road, const std::string& probe) {
        korbo::StrellRoad::Options options;
        options.lbs = "127.0.0.1:" + std::to_string(m_backend.RtsigPort());
        options.key = "20002";
        options.password = SeedToken("20002");
        options.session = korbo::road::KindSessionName("900001", kind);
        options.timeoutMs = 10000;
        ASSERT_EQ(road.Open(
                      options, [](int32_t, const uint8_t*, int) {}, [](const std::string&, bool) {}),
                  0)
            << road.lastError();
        bool known = false;
        for (int attempt = 0; attempt < 100 && !known; ++attempt) {
            const auto bytes = message(probe);
            ASSERT_TRUE(road.Send(korbo::StrellRoad::kAudio, bytes.data(), static_cast<int>(bytes.size())));
            known = teacher.listener.WaitFor([&] { return has(probe); }, 200);
        }
        ASSERT_TRUE(known);
    };
    const auto burst = [&](korbo::StrellRoad& road, const std::string& name, int count) {
        for (int i = 0; i < count; ++i) {
            const auto bytes = message(name + std::to_string(i));
            ASSERT_TRUE(road.Send(korbo::StrellRoad::kAudio, bytes.data(), static_cast<int>(bytes.size())));
        }
    };
    // What the teacher heard of one burst, by number, in the order heard.
    const auto numbers = [&](const std::string& name) {
        std::vector<int> got;
        for (const std::string& line : heard()) {
            const std::string head = "20002: " + name;
            if (line.compare(0, head.size(), head) == 0 && line.size() > head.size() &&
                std::isdigit(static_cast<unsigned char>(line[head.size()]))) {
                got.push_back(std::stoi(line.substr(head.size())));
            }
        }
        return got;
    };
    constexpr int kBurst = 300;
    std::vector<int> all(kBurst);
    for (int i = 0; i < kBurst; ++i) {
        all[static_cast<size_t>(i)] = i;
    }
    {
        korbo::StrellRoad member;
        ASSERT_NO_FATAL_FAILURE(open(member, "first"));
        ASSERT_NO_FATAL_FAILURE(burst(member, "a", kBurst));
        ASSERT_TRUE(teacher.listener.WaitFor([&] { return has("a" + std::to_string(kBurst - 1)); }, 10000));
        EXPECT_EQ(numbers("a"), all);
        // Gone while its next burst is on its way.
        ASSERT_NO_FATAL_FAILURE(burst(member, "b", kBurst));
        member.Close();
    }
    korbo::StrellRoad back;
    ASSERT_NO_FATAL_FAILURE(open(back, "back"));
    // Whatever of the second burst came before the member left came before
    // its return, from its start and without a gap or a copy.
    const std::vector<int> second = numbers("b");
    EXPECT_TRUE(std::equal(second.begin(), second.end(), all.begin())) << second.size() << " heard";
    EXPECT_EQ(numbers("a"), all);
    EXPECT_EQ(teacher.engine.SessionState(), kSessionUp);
    back.Close();
}

TEST_P(StrellRoadEngineTest, SpeedReportsCarryTheRouteTraceOfTheAudioAndVideoPaths)
{
    // The library traces its paths with ICMP echo sockets.
    REQUIRE_ICMP_SOCKET("no route trace on the library's road");
    Member a(GetParam(), StrellSettings(), "20001");
    ASSERT_EQ(a.engine.EnableSpeedMonitor(1), 0);
    ASSERT_EQ(a.engine.EnterSession("900001", a.Entry()), 0);
    ASSERT_TRUE(a.listener.WaitForState(kSessionUp, 20000));
    ASSERT_TRUE(a.listener.WaitFor(
        [&] {
            std::lock_guard<std::mutex> guard(a.listener.m_lock);
            return !a.listener.m_routes.first.empty() && !a.listener.m_routes.second.empty();
        },
        20000));
    std::lock_guard<std::mutex> guard(a.listener.m_lock);
    for (const std::string& route : {a.listener.m_routes.first, a.listener.m_routes.second}) {
        const QJsonObject trace = QJsonDocument::fromJson(QByteArray::fromStdString(route)).object();
        EXPECT_EQ(trace.value("dest_ip").toString(), "127.0.0.1") << route;
        EXPECT_TRUE(trace.value("hops").isArray()) << route;
    }
}

// Another member's token, a made-up one or none: the entry under the
// student's uid fails, the student on the road stays, and no token is logged.
TEST_P(StrellRoadEngineTest, AnEntryWithoutTheMembersOwnTokenFails)
{
    Member teacher(GetParam(), StrellSettings(), "10001");
    Member student(GetParam(), StrellSettings(), "20001");
    for (Member* m : {&teacher, &student}) {
        ASSERT_EQ(m->engine.EnterSession("900001", m->Entry()), 0);
        ASSERT_TRUE(m->listener.WaitForState(kSessionUp, 20000));
    }
    struct Case
    {
        const char* name;
        std::string token;
    };
    const Case cases[] = {
        {"another member's token", SeedToken("20002")},
        {"a made-up token", "token-student1-forged"},
        // What a local user would have guessed when the seed spelled them out.
        {"the token older seeds gave the student", "token-student1"},
        {"no token", ""},
    };
    const QString logs = m_dir.filePath("logs");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Listener listener;
        korbo::Engine engine(GetParam(), StrellSettings(), &listener);
        EngineConfig config;
        config.userId = "20001";
        config.logPath = logs.toStdString();
        ASSERT_EQ(engine.Initialize(config), 0);
        ASSERT_EQ(engine.EnterSession("900001", {{kTokenAttribute, c.token}}), 0);
        EXPECT_TRUE(listener.WaitForState(kSessionFailed, 20000));
        EXPECT_FALSE(listener.Has(kSessionUp));
        engine.Terminate();
    }
    // The student is still in the class: the teacher's message reaches it.
    EXPECT_EQ(student.engine.SessionState(), kSessionUp);
    // The road may drop a message before it carries: sent again until heard.
    bool heard = false;
    for (int attempt = 0; attempt < 50 && !heard; ++attempt) {
        ASSERT_EQ(teacher.engine.SendSessionMessage("still there", 0), 0);
        heard = student.listener.WaitFor(
            [&] {
                std::lock_guard<std::mutex> guard(student.listener.m_lock);
                const auto& got = student.listener.m_messages;
                return std::find(got.begin(), got.end(), "10001: still there") != got.end();
            },
            200);
    }
    EXPECT_TRUE(heard);
    QFile log(logs + "/korbo.log");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray written = log.readAll();
    EXPECT_TRUE(written.contains("failed")) << written.toStdString();
    for (const char* uid : {"20001", "20002"}) {
        EXPECT_FALSE(written.contains(SeedToken(uid).c_str())) << "a token is never logged";
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, StrellRoadEngineTest, ::testing::Values(8, 12),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Kind" + std::to_string(info.param);
                         });

enum class Road
{
    Relay = 1,
    Strell,
};

// What holds on both roads of the engine: the relay's datagrams and the
// real-time signalling library. On the library's, the stand-in's seed asks
// for keep-alives each second and gives a silent path up after three, so
// that a dead path is found as soon as the relay's silence is.
class BothRoadsTest : public StrellRoadFixture, public ::testing::WithParamInterface<Road>
{
protected:
    void SetUp() override
    {
        MediaEngineTest::SetUp();
        if (GetParam() != Road::Strell || HasFatalFailure()) {
            return;
        }
        const QString dataDir = m_backend.DataDir();
        m_backend.Stop();
        QFile seed(dataDir + "/seed.json");
        ASSERT_TRUE(seed.open(QIODevice::ReadOnly));
        // As text: the seed's 64-bit class keys would not survive doubles.
        QString text = QString::fromUtf8(seed.readAll());
        seed.close();
        // The written seed has no "rtsig" object of its own: one first.
        const int open = text.indexOf('{');
        ASSERT_GE(open, 0);
        text.insert(open + 1, QStringLiteral(R"("rtsig": {"regConfigs": {"media_ka_interval_ms": "1000", )"
                                             R"("media.transport.loss.max.times": "3"}}, )"));
        ASSERT_TRUE(seed.open(QIODevice::WriteOnly | QIODevice::Truncate));
        seed.write(text.toUtf8());
        seed.close();
        testsupport::BackendProcess::Options options;
        options.dataDir = dataDir;
        ASSERT_TRUE(m_backend.Start(options)) << m_backend.Error().toStdString();
    }
    korbo::Settings RoadSettings(const std::string& relayExtra = std::string())
    {
        return GetParam() == Road::Relay ? SettingsFor(m_backend.MediaPort(), relayExtra)
                                         : StrellSettings(R"(, "lostAfterMs": 3000)");
    }
};

TEST_P(BothRoadsTest, ImpairmentShowsInLossAndFullLossLosesTheSession)
{
    // At 20 % loss each way a keep-alive's round trip fails about one time in
    // three: six in a row (3 s) come about in a few runs in a hundred, twelve
    // practically never.
    const auto settings = RoadSettings(R"(, "lostAfterMs": 6000)");
    Member a(12, settings, "10001");
    Member b(12, settings, "20001");
    for (Member* m : {&a, &b}) {
        ASSERT_NO_FATAL_FAILURE(JoinSending(*m, "900001"));
    }
    ASSERT_EQ(m_backend.Post("/media/impair",
                             R"({"session": "900001", "kind": 12, "lossPercent": 20, "delayMs": 20})"),
              200);
    EngineStatistics stats;
    EXPECT_TRUE(Eventually(
        b.listener,
        [&] {
            return b.engine.GetStatistics(&stats) == 0 && stats.videoLossDown >= 5 && stats.videoLossUp >= 5;
        },
        15000))
        << "down " << stats.videoLossDown << " up " << stats.videoLossUp;
    EXPECT_GE(stats.videoRtt, 15) << "what goes to the members is delayed by 20 ms";
    EXPECT_EQ(b.listener.States().back().second, kSessionUp) << "20 % loss is no lost session";

    ASSERT_EQ(m_backend.Post("/media/impair",
                             R"({"session": "900001", "kind": 12, "lossPercent": 100, "delayMs": 0})"),
              200);
    b.listener.ClearStates();
    ASSERT_TRUE(b.listener.WaitForState(kSessionFailed, 20000));
    EXPECT_EQ(b.listener.States().front(), std::make_pair(int(kSessionUp), int(kSessionFailed)));

    ASSERT_EQ(m_backend.Post("/media/impair",
                             R"({"session": "900001", "kind": 12, "lossPercent": 0, "delayMs": 0})"),
              200);
    b.listener.ClearStates();
    ASSERT_EQ(b.engine.EnterSession("900001", b.Entry()), 0);
    EXPECT_TRUE(b.listener.WaitForState(kSessionUp, 20000));
}

// The device check's loopback: the member's own media comes back under
// the echo's name, and the speed reports count it both ways (the check's
// "Current network" line divides the rates by 1024, so a flowing picture
// reads at least 1 each way).
TEST_P(BothRoadsTest, EchoSessionReturnsOwnFrames)
{
    Member a(12, RoadSettings(), "20002");
    ASSERT_EQ(a.engine.EnableSpeedMonitor(1), 0);
    ASSERT_NO_FATAL_FAILURE(JoinSending(a, "echo-20002"));
    const render::WindowId window = NewWindow();
    ASSERT_EQ(a.engine.StartRender("echo_20002", window), 0);
    uint32_t sender = 0;
    EXPECT_GE(ReadCounters(a.listener, window, 3, &sender).size(), 3u);
    EXPECT_EQ(sender, 20002u);
    // A target shown smaller gets the pictures written at its size; one
    // shown larger gets them at their own (a painter scales them up).
    const auto target = render::FindTarget(window);
    render::Frame own;
    ASSERT_TRUE(target->CopyLatest(&own));
    const auto comesAt = [&](int width, int height) {
        return Eventually(a.listener, [&] {
            render::Frame frame;
            return target->TakeLatest(&frame) && frame.width == width && frame.height == height;
        });
    };
    target->SetShownSize(own.width / 2, own.height / 2);
    EXPECT_TRUE(comesAt(own.width / 2, own.height / 2));
    target->SetShownSize(own.width * 2, own.height * 2);
    EXPECT_TRUE(comesAt(own.width, own.height));
    EXPECT_TRUE(Eventually(a.listener, [&] {
        const auto heard = a.listener.Heard();
        return heard.size() >= 4000 &&
               ToneLevel(heard.data() + heard.size() - 4000, 4000, 16000, 440.0) > 0.005;
    }));
    using namespace speedfield;
    std::array<int32_t, 13> last{};
    EXPECT_TRUE(Eventually(a.listener,
                           [&] {
                               std::lock_guard<std::mutex> guard(a.listener.m_lock);
                               if (a.listener.m_speeds.empty()) {
                                   return false;
                               }
                               last = a.listener.m_speeds.back();
                               return last[OutgoingBytesPerSec] >= 1024 &&
                                      last[IncomingBytesPerSec] >= 1024 && last[Quality] == QualityGood;
                           }))
        << "out " << last[OutgoingBytesPerSec] << " B/s, in " << last[IncomingBytesPerSec] << " B/s, quality "
        << last[Quality];
    EXPECT_GE(last[AudioRttMs], 0);
    EXPECT_EQ(last[AudioRttMs], last[VideoRttMs]) << "one link carries both";
}

// One class on both engine kinds (as while an engine switch moves it):
// each kind is a session of its own with the course's client information,
// and an impairment names one kind.
TEST_P(BothRoadsTest, EachKindIsASessionOfItsOwnAndAnImpairmentNamesOne)
{
    const auto settings = RoadSettings();
    Member c(12, settings, "20002");
    Member a(8, settings, "10001");
    Member b(8, settings, "20001");
    for (Member* m : {&c, &a, &b}) {
        ASSERT_NO_FATAL_FAILURE(JoinSending(*m, "900001"));
    }
    const auto sawPicture = [](Member& m, const std::string& user) {
        return m.listener.WaitFor(
            [&] {
                std::lock_guard<std::mutex> guard(m.listener.m_lock);
                const auto& seen = m.listener.m_firstPictures;
                return std::find(seen.begin(), seen.end(), user) != seen.end();
            },
            20000);
    };
    // Each has the course's client information, as the session gave it.
    for (Member* m : {&c, &a, &b}) {
        std::string info;
        ASSERT_EQ(m->engine.GetClientInfo(&info), 0);
        EXPECT_NE(info.find(R"("screen_sharing_threshold":"6")"), std::string::npos) << info;
    }
    ASSERT_TRUE(sawPicture(a, "20001"));
    ASSERT_TRUE(sawPicture(b, "10001"));
    {
        // The kind-12 member came first and publishes too: by now it would
        // have been seen, and would have seen the others.
        std::lock_guard<std::mutex> guard(c.listener.m_lock);
        EXPECT_TRUE(c.listener.m_videoPublishers.empty()) << c.listener.m_videoPublishers.front();
    }
    {
        std::lock_guard<std::mutex> guard(a.listener.m_lock);
        const auto& seen = a.listener.m_videoPublishers;
        EXPECT_EQ(std::count(seen.begin(), seen.end(), std::string("20002")), 0);
    }

    // Full loss on kind 12 loses its session; kind 8's media goes on.
    ASSERT_EQ(m_backend.Post("/media/impair",
                             R"({"session": "900001", "kind": 12, "lossPercent": 100, "delayMs": 0})"),
              200);
    c.listener.ClearStates();
    ASSERT_TRUE(c.listener.WaitForState(kSessionFailed, 20000));
    const render::WindowId window = NewWindow();
    ASSERT_EQ(a.engine.StartRender("20001", window), 0);
    uint32_t sender = 0;
    EXPECT_GE(ReadCounters(a.listener, window, 3, &sender).size(), 3u) << "kind 8 is not impaired";
    EXPECT_EQ(sender, 20001u);
    for (Member* m : {&a, &b}) {
        EXPECT_EQ(m->listener.States().back().second, kSessionUp);
    }
    EngineStatistics stats;
    ASSERT_EQ(a.engine.GetStatistics(&stats), 0);
    EXPECT_LT(stats.videoLossDown, 50);
}

// The guided device check of an "ittest_" session: the detection service
// ("ittest_service") greets the member, asks about the speaker, hears its
// voice, asks about the camera and gives its verdict; the member's
// detection log reaches the stand-in.
TEST_P(BothRoadsTest, TheDetectionServiceGuidesTheMemberThroughTheCheck)
{
    Member a(12, RoadSettings(), "20001");
    ASSERT_NO_FATAL_FAILURE(JoinSending(a, "ittest_20001_7"));
    const auto says = [&](const std::string& part) {
        return a.listener.WaitFor(
            [&] {
                std::lock_guard<std::mutex> guard(a.listener.m_lock);
                for (const std::string& m : a.listener.m_messages) {
                    if (m.rfind("ittest_service: ", 0) == 0 && m.find(part) != std::string::npos) {
                        return true;
                    }
                }
                return false;
            },
            20000);
    };
    const auto messages = [&] {
        std::lock_guard<std::mutex> guard(a.listener.m_lock);
        std::string all;
        for (const std::string& m : a.listener.m_messages) {
            all += m + "\n";
        }
        return all;
    };
    ASSERT_TRUE(says(R"("Description":"Welcome")")) << messages();
    ASSERT_TRUE(says("Can you hear me?")) << messages();
    ASSERT_EQ(a.engine.SendSessionMessage("\nRole=0&Uid=20001&micname=A%26B", 200), 0);
    ASSERT_EQ(a.engine.SendSessionMessage(R"({"Index":0})", 21), 0);
    ASSERT_TRUE(says("Say hello to me")) << messages();
    // The microphone's tone is the voice the service waits for.
    ASSERT_TRUE(says("Open your camera")) << messages();
    ASSERT_TRUE(says("Can you see yourself?")) << messages();
    ASSERT_EQ(a.engine.SendSessionMessage(R"({"Index":2})", 21), 0);
    ASSERT_TRUE(says(R"([{"Type":1,"Status":1},{"Type":2,"Status":1},{"Type":3,"Status":0}])")) << messages();
    {
        // The member's answers and log went to the service only.
        std::lock_guard<std::mutex> guard(a.listener.m_lock);
        for (const std::string& m : a.listener.m_messages) {
            EXPECT_EQ(m.rfind("ittest_service: ", 0), 0u) << m;
        }
    }
    {
        // The member's own picture came back: its echo.
        std::lock_guard<std::mutex> guard(a.listener.m_lock);
        EXPECT_FALSE(a.listener.m_firstPictures.empty());
    }
    QByteArray body;
    ASSERT_EQ(m_backend.Get("/_backend/detection/logs?uid=20001", &body), 200);
    EXPECT_EQ(body, R"({"logs":[{"fields":{"Role":"0","Uid":"20001","micname":"A&B"},)"
                    R"("text":"Role=0&Uid=20001&micname=A%26B"}]})");
}

INSTANTIATE_TEST_SUITE_P(Roads, BothRoadsTest, ::testing::Values(Road::Relay, Road::Strell),
                         [](const ::testing::TestParamInfo<Road>& info) {
                             return info.param == Road::Relay ? "Relay" : "Strell";
                         });

// Live mode, the same seen from the engine on both roads: the relay's live
// streams, or the live service of the signalling server over the extended
// session. The stand-in's seed keeps its keep-alives, so that a stalled
// live stream shows before a lost session.
class LiveRoadsTest : public StrellRoadFixture, public ::testing::WithParamInterface<Road>
{
protected:
    korbo::Settings RoadSettings(const std::string& extra = std::string())
    {
        return GetParam() == Road::Relay ? SettingsFor(m_backend.MediaPort(), extra) : StrellSettings(extra);
    }
    // The live server of the road, as its addresses name it; the other
    // road's server is none of this one's.
    std::string LiveServer() const { return "127.0.0.1:" + std::to_string(RoadsPort(GetParam())); }
    uint16_t OtherRoadsPort() const
    {
        return RoadsPort(GetParam() == Road::Relay ? Road::Strell : Road::Relay);
    }
    uint16_t RoadsPort(Road road) const
    {
        return road == Road::Relay ? m_backend.MediaPort() : m_backend.RtsigPort();
    }
};

// A live session: the broadcaster publishes video; a member in live mode
// hears its address and sees it only through a pull, one in realtime mode
// sees it inside the session. A stalled stream and an ended one both raise
// live event 2.
TEST_P(LiveRoadsTest, LiveViewersPullTheBroadcastAndHearWhenItStops)
{
    const auto settings = RoadSettings(R"(, "lostAfterMs": 10000)");
    Member broadcaster(8, settings, "10001");
    Member viewer(8, settings, "20001");
    Member realtime(8, settings, "20002");
    ASSERT_EQ(viewer.engine.ChangeMode(AV_MODE_LIVE), 0);
    const render::WindowId liveWindow = NewWindow();
    const render::WindowId sessionWindow = NewWindow();
    ASSERT_EQ(viewer.engine.StartLiveRender("10001", liveWindow), 0);
    ASSERT_EQ(realtime.engine.StartRender("10001", sessionWindow), 0);
    ASSERT_EQ(broadcaster.engine.OpenCamera(), 0);
    for (Member* m : {&viewer, &realtime, &broadcaster}) {
        ASSERT_EQ(m->engine.EnterSession("900001", m->Entry()), 0);
        ASSERT_TRUE(m->listener.WaitForState(kSessionUp));
    }

    ASSERT_TRUE(viewer.listener.WaitFor([&] { return LiveAddresses(viewer.listener).size() == 1; }));
    const QJsonObject start = LiveAddresses(viewer.listener).front();
    EXPECT_EQ(start.value("version").toString(), "1");
    EXPECT_EQ(start.value("user_id").toString(), "10001");
    EXPECT_EQ(start.value("room_id").toString(), "900001");
    EXPECT_EQ(start.value("action").toString(), "start");
    const std::string url = start.value("url").toString().toStdString();
    EXPECT_EQ(url.rfind("korbo-live://" + LiveServer() + "/live/", 0), 0u) << url;

    // The realtime member sees the broadcast in the session meanwhile; the
    // live one, bound but not pulling, sees nothing.
    uint32_t sender = 0;
    ASSERT_GE(ReadCounters(realtime.listener, sessionWindow, 5, &sender).size(), 5u);
    EXPECT_EQ(sender, 10001u);
    EXPECT_EQ(Pictures(liveWindow), 0u);

    ASSERT_EQ(viewer.engine.StartLive("10001", url.c_str()), 0);
    const auto counters = ReadCounters(viewer.listener, liveWindow, 6, &sender);
    ASSERT_GE(counters.size(), 6u);
    EXPECT_EQ(sender, 10001u);
    EXPECT_TRUE(DecodesEveryFrame(counters, Pictures(liveWindow)));
    EXPECT_TRUE(HasLiveEvent(viewer.listener, "10001", 0)) << "the picture shows";

    // A stream that stops coming is stopped; pulled again, it shows again.
    const auto impair = [&](int loss) {
        return m_backend.Post(
            "/media/impair",
            QStringLiteral(R"({"session": "900001", "kind": 8, "lossPercent": %1})").arg(loss).toUtf8());
    };
    ASSERT_EQ(impair(100), 200);
    EXPECT_TRUE(HasLiveEvent(viewer.listener, "10001", 2));
    ASSERT_EQ(impair(0), 200);
    ASSERT_EQ(viewer.engine.StopLive("10001"), 0);
    ASSERT_EQ(viewer.engine.StartLive("10001", url.c_str()), 0);
    const uint64_t framesBefore = Pictures(liveWindow);
    EXPECT_TRUE(viewer.listener.WaitFor([&] { return Pictures(liveWindow) > framesBefore + 3; }, 15000));

    // The broadcaster stops: its stream ends (event 2), then its address is
    // withdrawn, sooner than a stall would show.
    {
        std::lock_guard<std::mutex> guard(viewer.listener.m_lock);
        viewer.listener.m_liveEvents.clear();
    }
    ASSERT_EQ(broadcaster.engine.CloseCamera(), 0);
    ASSERT_TRUE(viewer.listener.WaitFor([&] { return LiveAddresses(viewer.listener).size() == 2; }));
    EXPECT_EQ(LiveAddresses(viewer.listener).back().value("action").toString(), "stop");

    std::lock_guard<std::mutex> guard(viewer.listener.m_lock);
    EXPECT_EQ(std::count(viewer.listener.m_liveEvents.begin(), viewer.listener.m_liveEvents.end(),
                         std::make_pair(std::string("10001"), 2)),
              1)
        << "the end came before the withdrawal, and once";
    EXPECT_TRUE(viewer.listener.m_firstPictures.empty()) << "live pictures are no session pictures";
    EXPECT_TRUE(realtime.listener.m_liveAddresses.empty());
    EXPECT_TRUE(broadcaster.listener.m_liveAddresses.empty());
}

TEST_P(LiveRoadsTest, LivePullsOfBadOrUnknownAddresses)
{
    Member viewer(8, RoadSettings(), "20001");
    ASSERT_EQ(viewer.engine.ChangeMode(AV_MODE_LIVE), 0);
    ASSERT_EQ(viewer.engine.EnterSession("900001", viewer.Entry()), 0);
    ASSERT_TRUE(viewer.listener.WaitForState(kSessionUp));
    const std::string relay = LiveServer();
    const std::string refused[] = {
        "",
        "http://" + relay + "/live/1",
        "korbo-live://127.0.0.1:1/live/1",
        "korbo-live://127.0.0.1:" + std::to_string(OtherRoadsPort()) + "/live/1",
        "korbo-live://localhost:" + relay.substr(relay.find(':') + 1) + "/live/1",
        "korbo-live://127.0.0.1:99999999/live/1",
        "korbo-live://" + relay,
        "korbo-live://" + relay + "/live/",
        "korbo-live://" + relay + "/other/1",
        "korbo-live://" + relay + "/live/a b",
        "korbo-live://" + relay + "/live/" + std::string(40, '1'),
    };
    for (const std::string& url : refused) {
        EXPECT_NE(viewer.engine.StartLive("10001", url.c_str()), 0) << url;
    }
    EXPECT_NE(viewer.engine.StartLive("", ("korbo-live://" + relay + "/live/1").c_str()), 0);
    EXPECT_EQ(viewer.engine.StopLive("10001"), 1) << "nothing refused is pulled";

    // Well formed but not broadcast: the live server ends it at once.
    ASSERT_EQ(viewer.engine.StartLive("10001", ("korbo-live://" + relay + "/live/77").c_str()), 0);
    EXPECT_TRUE(HasLiveEvent(viewer.listener, "10001", 2));
    EXPECT_EQ(viewer.engine.StopLive("10001"), 0);
    std::lock_guard<std::mutex> guard(viewer.listener.m_lock);
    EXPECT_EQ(viewer.listener.m_liveEvents.size(), 1u);
}

// Kind 12 carries every stream in the session, in live mode too.
TEST_P(LiveRoadsTest, KindTwelveInLiveModeSeesTheBroadcastInTheSession)
{
    Member broadcaster(12, RoadSettings(), "10001");
    Member viewer(12, RoadSettings(), "20001");
    ASSERT_EQ(viewer.engine.ChangeMode(AV_MODE_LIVE), 0);
    const render::WindowId window = NewWindow();
    ASSERT_EQ(viewer.engine.StartRender("10001", window), 0);
    ASSERT_EQ(broadcaster.engine.OpenCamera(), 0);
    for (Member* m : {&viewer, &broadcaster}) {
        ASSERT_EQ(m->engine.EnterSession("900001", m->Entry()), 0);
        ASSERT_TRUE(m->listener.WaitForState(kSessionUp, 20000));
    }
    uint32_t sender = 0;
    ASSERT_GE(ReadCounters(viewer.listener, window, 5, &sender).size(), 5u);
    EXPECT_EQ(sender, 10001u);
    std::lock_guard<std::mutex> guard(viewer.listener.m_lock);
    EXPECT_TRUE(viewer.listener.m_liveAddresses.empty());
    EXPECT_EQ(viewer.listener.m_firstPictures, std::vector<std::string>{"10001"});
}

INSTANTIATE_TEST_SUITE_P(Roads, LiveRoadsTest, ::testing::Values(Road::Relay, Road::Strell),
                         [](const ::testing::TestParamInfo<Road>& info) {
                             return info.param == Road::Relay ? "Relay" : "Strell";
                         });

} // namespace

// The engine's log masks a line's secrets before it reaches its file (and
// stderr), as every program's log does.
TEST(EngineLog, SecretsInALineAreMaskedInTheFile)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    korbo::SetLogFolder(folder.path().toStdString());
    korbo::Log(korbo::LogLevel::Info, "Engine::Test", "lbs login key=20001 password=pa55-w0rd token: t0k-3");
    korbo::SetLogFolder(std::string());
    QFile log(folder.filePath(QStringLiteral("korbo.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray written = log.readAll();
    EXPECT_TRUE(written.contains("Engine::Test lbs login key=20001 password=*** token: ***"))
        << written.toStdString();
    EXPECT_FALSE(written.contains("pa55-w0rd"));
    EXPECT_FALSE(written.contains("t0k-3"));
}

// Each line is one line of the file, in the engine's form, whatever its text
// carries.
TEST(EngineLog, LinesAreMaskedAndKeptOnTheirLine)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    korbo::SetLogFolder(folder.path().toStdString());
    for (const auto& line : testsupport::ForgedLines()) {
        korbo::Log(korbo::LogLevel::Error, "Engine::Test", line.text);
    }
    korbo::SetLogFolder(std::string());
    QFile log(folder.filePath(QStringLiteral("korbo.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray written = log.readAll();
    testsupport::ExpectForgedLinesKept(written.toStdString());
    const QList<QByteArray> lines = written.split('\n');
    ASSERT_EQ(lines.size(), int(testsupport::ForgedLines().size()) + 1) << written.toStdString();
    for (int i = 0; i + 1 < lines.size(); ++i) {
        EXPECT_TRUE(lines[i].contains(" [ERROR] korbo Engine::Test ")) << lines[i].toStdString();
    }
}

// ------------------------------------------------ mirror, played sound, coding and sound settings

namespace {

// The picture turned back: left to right, upside down, or both.
std::vector<uint8_t> TurnedBack(const render::Frame& frame, bool leftRight, bool upsideDown)
{
    std::vector<uint8_t> out(frame.bgra.size());
    for (int y = 0; y < frame.height; ++y) {
        const int fromY = upsideDown ? frame.height - 1 - y : y;
        for (int x = 0; x < frame.width; ++x) {
            const int fromX = leftRight ? frame.width - 1 - x : x;
            std::memcpy(&out[(static_cast<size_t>(y) * frame.width + x) * 4],
                        frame.bgra.data() + (static_cast<size_t>(fromY) * frame.width + fromX) * 4, 4);
        }
    }
    return out;
}

// Whether a picture comes into the window that reads only once turned back
// as asked (turned neither way: one that reads as it is).
bool ShowsTurned(Listener& wake, render::WindowId window, bool leftRight, bool upsideDown)
{
    const auto target = render::FindTarget(window);
    return Eventually(wake, [&] {
        render::Frame frame;
        if (!target->TakeLatest(&frame)) {
            return false;
        }
        uint32_t counter = 0;
        uint32_t sender = 0;
        const int stride = frame.width * 4;
        const bool asItIs =
            ReadCounterPattern(frame.bgra.data(), frame.width, frame.height, stride, &counter, &sender);
        if (!leftRight && !upsideDown) {
            return asItIs;
        }
        const std::vector<uint8_t> back = TurnedBack(frame, leftRight, upsideDown);
        return !asItIs &&
               ReadCounterPattern(back.data(), frame.width, frame.height, stride, &counter, &sender);
    });
}

} // namespace

// Each mirror switch (left to right: the horizontal mirror of the device
// pages and the class tiles; upside down: the vertical flip) turns the
// camera's picture in the local preview and in what the member sends, which
// the echo session brings back; switched off, both read as they are again.
TEST_F(MediaEngineTest, MirrorSwitchesTurnThePreviewAndTheSentPicture)
{
    Member a(8, SettingsFor(m_backend.MediaPort()), "20001");
    const render::WindowId preview = NewWindow();
    const render::WindowId sent = NewWindow();
    ASSERT_EQ(a.engine.StartPreview(preview), 0);
    ASSERT_NO_FATAL_FAILURE(JoinSending(a, "echo-20001"));
    ASSERT_EQ(a.engine.StartRender("echo_20001", sent), 0);
    struct Case
    {
        const char* name;
        bool leftRight;
        bool upsideDown;
    };
    for (const Case c : {Case{"left to right", true, false}, Case{"upside down", false, true},
                         Case{"both", true, true}, Case{"off", false, false}}) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(a.engine.ChangeMirrorMode(c.leftRight ? 1 : 0), 0);
        ASSERT_EQ(a.engine.SetVerticalMirror(c.upsideDown), 0);
        EXPECT_TRUE(ShowsTurned(a.listener, preview, c.leftRight, c.upsideDown)) << "the preview";
        EXPECT_TRUE(ShowsTurned(a.listener, sent, c.leftRight, c.upsideDown)) << "the sent picture";
    }
}

namespace {

bool MakeMedia(const QStringList& args)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), QStringList{"-nostdin", "-loglevel", "error", "-y"} + args);
    return testsupport::Ended(ffmpeg, 60000) && ffmpeg.exitCode() == 0;
}

// A tone of half full scale for three seconds, as the lavfi source gives it.
QStringList Tone(int hz)
{
    return {"-f", "lavfi", "-i", QStringLiteral("aevalsrc=0.5*sin(2*PI*%1*t):s=44100:d=3").arg(hz)};
}

// Serves one file over HTTP/1.0 to every connection, until it goes.
class FileServer
{
public:
    explicit FileServer(QByteArray body) : m_body(std::move(body))
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(m_socket, 8) == 0 &&
            ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            m_port = ntohs(address.sin_port);
        }
        m_wake = ::eventfd(0, EFD_CLOEXEC);
        m_thread = std::thread([this] { Serve(); });
    }
    ~FileServer()
    {
        const uint64_t one = 1;
        EXPECT_EQ(::write(m_wake, &one, sizeof one), ssize_t(sizeof one));
        m_thread.join();
        ::close(m_wake);
        ::close(m_socket);
    }
    uint16_t Port() const { return m_port; }

private:
    void Serve()
    {
        for (;;) {
            pollfd fds[2] = {{m_socket, POLLIN, 0}, {m_wake, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN) != 0) {
                return;
            }
            const int client = ::accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) {
                continue;
            }
            std::string request;
            char buffer[2048];
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    break;
                }
                request.append(buffer, static_cast<size_t>(n));
            }
            const QByteArray answer = "HTTP/1.0 200 OK\r\nContent-Type: audio/wav\r\nContent-Length: " +
                                      QByteArray::number(m_body.size()) + "\r\nConnection: close\r\n\r\n" +
                                      m_body;
            for (qsizetype at = 0; at < answer.size();) {
                const ssize_t n =
                    ::send(client, answer.constData() + at, size_t(answer.size() - at), MSG_NOSIGNAL);
                if (n <= 0) {
                    break;
                }
                at += n;
            }
            ::close(client);
        }
    }

    QByteArray m_body;
    int m_socket = -1;
    int m_wake = -1;
    uint16_t m_port = 0;
    std::thread m_thread;
};

void ForgetHeard(Listener& listener)
{
    std::lock_guard<std::mutex> guard(listener.m_lock);
    listener.m_heard.clear();
}

// The tone's power (a full-scale sine's 1.0) in the last 0.25 s heard.
double LastTone(Listener& listener, double hz)
{
    const std::vector<int16_t> heard = listener.Heard();
    return heard.size() < 4000 ? 0.0 : ToneLevel(heard.data() + heard.size() - 4000, 4000, 16000, hz);
}

} // namespace

// Every way a file plays reaches the speaker mix with the file's own tone:
// a recording by its path (the rooms' StarPlayAudioFile), an address (their
// StarPlayAudioUrl: the instruction panel's audio), the speech engine's
// playback (the boards' and student pages' "play my recording") and a
// course video's sound. Stopping it silences the mix.
TEST_F(MediaEngineTest, EveryPlayCallIsHeardInTheSpeakerMix)
{
    QTemporaryDir temporary;
    ASSERT_TRUE(temporary.isValid());
    const QString dir = temporary.filePath(QStringLiteral("plays ğüş"));
    ASSERT_TRUE(QDir().mkpath(dir));
    const QString recording = dir + QStringLiteral("/recording 1.mp3");
    const QString served = dir + QStringLiteral("/served.wav");
    const QString speech = dir + QStringLiteral("/speech.aac");
    const QString course = dir + QStringLiteral("/course.mp4");
    ASSERT_TRUE(MakeMedia(Tone(500) + QStringList{recording}));
    ASSERT_TRUE(MakeMedia(Tone(700) + QStringList{"-c:a", "pcm_s16le", served}));
    ASSERT_TRUE(MakeMedia(Tone(900) + QStringList{"-c:a", "aac", speech}));
    ASSERT_TRUE(
        MakeMedia(QStringList{"-f", "lavfi", "-i", "testsrc=size=160x120:rate=15:duration=3"} + Tone(1100) +
                  QStringList{"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", course}));
    QFile servedFile(served);
    ASSERT_TRUE(servedFile.open(QIODevice::ReadOnly));
    FileServer server(servedFile.readAll());
    ASSERT_NE(server.Port(), 0);
    const std::string address = "http://127.0.0.1:" + std::to_string(server.Port()) + "/served.wav";

    Member a(8, SettingsFor(m_backend.MediaPort()), "20001");
    AsrEngine* asr = AsrEngine::GetInstance();
    struct Case
    {
        const char* call;
        double hz;
        std::function<int()> play;
        std::function<int()> stop;
    };
    const std::string recordingPath = recording.toStdString();
    const std::string speechPath = speech.toStdString();
    const std::string coursePath = course.toStdString();
    const Case cases[] = {
        {"a recording's path", 500, [&] { return a.engine.PlayFile(recordingPath.c_str(), 0); },
         [&] { return a.engine.StopPlayFile(); }},
        {"an address", 700, [&] { return a.engine.PlayFile(address.c_str(), 0); },
         [&] { return a.engine.StopPlayFile(); }},
        {"the speech engine", 900, [&] { return asr->StartPlayFile(speechPath.c_str()); },
         [&] { return asr->StopPlayFile(); }},
        {"a course video", 1100, [&] { return a.engine.StartCourseVideo(coursePath.c_str(), 0); },
         [&] { return a.engine.StopCourseVideo(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        ForgetHeard(a.listener);
        ASSERT_EQ(c.play(), 0);
        double level = 0.0;
        EXPECT_TRUE(Eventually(a.listener, [&] { return (level = LastTone(a.listener, c.hz)) > 0.05; }))
            << "the tone's power stayed at " << level;
        EXPECT_LT(LastTone(a.listener, c.hz * 1.3), 0.01) << "another tone";
        ASSERT_EQ(c.stop(), 0);
        ForgetHeard(a.listener);
        ASSERT_TRUE(Eventually(a.listener, [&] { return a.listener.Heard().size() >= 3200; }));
        const std::vector<int16_t> after = a.listener.Heard();
        // A frame mixed before the stop may still be on its way.
        EXPECT_TRUE(std::all_of(after.begin() + 320, after.end(), [](int16_t x) { return x == 0; }))
            << "still heard after the stop";
    }
}

// The microphone's enhancement lifts what is captured and sent; the
// system's speaker volume scales what is heard; a recording takes the
// microphone into its file, and a path that is no file is refused.
TEST_F(MediaEngineTest, SoundSettingsChangeWhatIsCapturedHeardAndRecorded)
{
    QTemporaryDir temporary;
    ASSERT_TRUE(temporary.isValid());
    const QString dir = temporary.filePath(QStringLiteral("kayıt ü"));
    ASSERT_TRUE(QDir().mkpath(dir));
    Member a(8, SettingsFor(m_backend.MediaPort()), "20001");
    Listener captured;
    ASSERT_EQ(a.engine.EnableAudioDataCallback(kAudioCaptured, 1, &captured), 0);
    ASSERT_EQ(a.engine.StartMic(), 0);
    const auto capturedTone = [&] {
        ForgetHeard(captured);
        double level = 0.0;
        EXPECT_TRUE(Eventually(captured, [&] { return (level = LastTone(captured, 440.0)) > 0.0; }));
        return level;
    };
    const double plain = capturedTone();
    ASSERT_EQ(a.engine.SetVoiceEnhance(3), 0);
    const double lifted = capturedTone(); // 6 dB: twice the amplitude
    EXPECT_NEAR(4.0, lifted / plain, 0.4) << plain << " then " << lifted;
    ASSERT_EQ(a.engine.SetVoiceEnhance(1), 0);

    const QString toneFile = dir + QStringLiteral("/tone.wav");
    ASSERT_TRUE(MakeMedia(Tone(1000) + QStringList{"-c:a", "pcm_s16le", "-ar", "16000", toneFile}));
    ASSERT_EQ(a.engine.PlaySoundSource(toneFile.toUtf8().constData(), 0), 0);
    const auto heardTone = [&] {
        ForgetHeard(a.listener);
        double level = 0.0;
        EXPECT_TRUE(Eventually(a.listener, [&] { return (level = LastTone(a.listener, 1000.0)) > 0.0; }));
        return level;
    };
    const double full = heardTone();
    ASSERT_EQ(a.engine.SetSystemSpeakerVolume(128), 0);
    const double half = heardTone(); // half the amplitude
    EXPECT_NEAR(0.25, half / full, 0.04) << full << " then " << half;
    ASSERT_EQ(a.engine.StopSoundSource(), 0);

    const std::string record = (dir + QStringLiteral("/local audio.wav")).toStdString();
    ASSERT_EQ(a.engine.StartRecording(record.c_str()), 0);
    ForgetHeard(captured);
    ASSERT_TRUE(Eventually(captured, [&] { return captured.Heard().size() >= 12000; }));
    EXPECT_EQ(a.engine.StopRecording(), 0);
    std::vector<int16_t> samples;
    std::string error;
    ASSERT_TRUE(korbo::ReadSoundSource(record, &samples, &error)) << error;
    ASSERT_GE(samples.size(), 8000u);
    EXPECT_GT(ToneLevel(samples.data() + samples.size() - 4000, 4000, 16000, 440.0), 0.05);
    EXPECT_EQ(a.engine.StopRecording(), 1) << "nothing records";
    for (const QString& refused : {dir, dir + QStringLiteral("/missing/local audio.wav")}) {
        EXPECT_EQ(a.engine.StartRecording(refused.toUtf8().constData()), -1) << refused.toStdString();
    }
}

namespace {

class CountHook : public EngineVideoProcessCallback
{
public:
    void OnEngineVideoFrame(uint8_t*, int, int, int) override { ++frames; }
    std::atomic<int> frames{0};
};

} // namespace

// The coded size follows the encode resolution; a screen share goes out at
// its own frame rate; the trial class's bit rate replaces the settings'.
TEST_F(MediaEngineTest, CodingSettingsChangeWhatIsSent)
{
    Member a(8, SettingsFor(m_backend.MediaPort()), "20001");
    ASSERT_EQ(a.engine.EnableSpeedMonitor(1), 0);
    ASSERT_EQ(a.engine.SetEncodeResolution(800, 450), 0);
    ASSERT_NO_FATAL_FAILURE(JoinSending(a, "echo-20001"));
    ASSERT_EQ(a.engine.StopMic(), 0);
    const render::WindowId sent = NewWindow();
    ASSERT_EQ(a.engine.StartRender("echo_20001", sent), 0);
    const auto target = render::FindTarget(sent);
    // The camera draws at its own size: the sent picture is the camera's
    // scaled, and reads once scaled back.
    EXPECT_TRUE(Eventually(a.listener, [&] {
        render::Frame frame;
        if (!target->TakeLatest(&frame) || frame.width != 800 || frame.height != 450) {
            return false;
        }
        std::vector<uint8_t> back(640 * 360 * 4);
        for (int y = 0; y < 360; ++y) {
            for (int x = 0; x < 640; ++x) {
                std::memcpy(
                    &back[(static_cast<size_t>(y) * 640 + x) * 4],
                    frame.bgra.data() + (static_cast<size_t>(y * 450 / 360) * 800 + x * 800 / 640) * 4, 4);
            }
        }
        uint32_t counter = 0;
        uint32_t sender = 0;
        return ReadCounterPattern(back.data(), 640, 360, 640 * 4, &counter, &sender);
    })) << "the picture's size stayed the camera's";
    const render::WindowId preview = NewWindow();
    ASSERT_EQ(a.engine.StartPreview(preview), 0);
    EXPECT_TRUE(Eventually(a.listener, [&] {
        render::Frame frame;
        uint32_t counter = 0;
        uint32_t sender = 0;
        return render::FindTarget(preview)->TakeLatest(&frame) && frame.width == 640 &&
               ReadCounterPattern(frame.bgra.data(), 640, frame.height, 640 * 4, &counter, &sender);
    })) << "the preview is not the camera's own picture";
    ASSERT_EQ(a.engine.StopPreview(), 0);
    EXPECT_EQ(a.engine.SetEncodeResolution(0, 450), -1);

    // Faint changing noise, whose cost grows with the rate, pushed at every
    // audio turn.
    ASSERT_EQ(a.engine.StartScreenShare(640, 360, 5), 0);
    std::mt19937 random(7);
    std::vector<uint32_t> noise(640 * 360);
    const auto push = [&] {
        for (uint32_t& pixel : noise) {
            const uint32_t grey = 120 + random() % 16;
            pixel = 0xff000000u | grey << 16 | grey << 8 | grey;
        }
        a.engine.PushScreenFrame(reinterpret_cast<const uint8_t*>(noise.data()), 640, 360, 640 * 4);
    };
    // The pictures the engine makes (and sends) pass the video hook.
    CountHook made;
    ASSERT_EQ(a.engine.EnableVideoProcessCallback(1, &made), 0);
    const auto framesIn = [&](int spanMs) {
        const int before = made.frames;
        const auto from = std::chrono::steady_clock::now();
        Eventually(a.listener, [&] {
            push();
            return std::chrono::steady_clock::now() - from >=
                   std::chrono::milliseconds(testsupport::Quiet(spanMs));
        });
        return made.frames - before;
    };
    framesIn(300); // the share's first picture
    const int shared = framesIn(2000);
    EXPECT_LE(shared, 12) << "faster than 5 frames a second";
    EXPECT_GE(shared, 2);
    ASSERT_EQ(a.engine.EnableVideoProcessCallback(0, nullptr), 0);

    // The outgoing rate of the speed reports that come while noise is pushed.
    const auto outgoing = [&] {
        {
            std::lock_guard<std::mutex> guard(a.listener.m_lock);
            a.listener.m_speeds.clear();
        }
        std::vector<int32_t> rates;
        Eventually(a.listener, [&] {
            push();
            std::lock_guard<std::mutex> guard(a.listener.m_lock);
            return a.listener.m_speeds.size() >= 3;
        });
        std::lock_guard<std::mutex> guard(a.listener.m_lock);
        return a.listener.m_speeds.empty() ? 0 : a.listener.m_speeds.back()[speedfield::OutgoingBytesPerSec];
    };
    const int32_t settingsRate = outgoing();
    ASSERT_EQ(a.engine.SetTrialBitrate(3200), 0);
    outgoing(); // the encoder reopens at the new rate
    const int32_t trialRate = outgoing();
    EXPECT_GT(trialRate, settingsRate * 2) << settingsRate << " B/s, then " << trialRate << " B/s";
    EXPECT_EQ(a.engine.StopScreenShare(), 0);
}

// A picture scaled to an odd width (a tile of 221 pixels) shows what it
// holds to its last column and row, and the next picture through the same
// converter shows its own there, not what the one before left: a picture of
// one colour, then one of two halves, against each colour converted as it is.
TEST(PictureConversion, OddWidthsShowThePictureToTheirEdges)
{
    constexpr int kWidth = 640;
    constexpr int kHeight = 480;
    struct Colour
    {
        uint8_t y, u, v;
    };
    const Colour left{81, 90, 240};
    const Colour right{170, 166, 16};
    const auto make = [&](const Colour& a, const Colour& b) {
        AVFrame* picture = av_frame_alloc();
        picture->format = AV_PIX_FMT_YUV420P;
        picture->width = kWidth;
        picture->height = kHeight;
        EXPECT_EQ(av_frame_get_buffer(picture, 32), 0);
        for (int plane = 0; plane < 3; ++plane) {
            const int w = plane == 0 ? kWidth : kWidth / 2;
            const int h = plane == 0 ? kHeight : kHeight / 2;
            for (int y = 0; y < h; ++y) {
                uint8_t* row = picture->data[plane] + static_cast<ptrdiff_t>(y) * picture->linesize[plane];
                for (int x = 0; x < w; ++x) {
                    const Colour& c = x < w / 2 ? a : b;
                    row[x] = plane == 0 ? c.y : plane == 1 ? c.u : c.v;
                }
            }
        }
        return picture;
    };
    AVFrame* leftOnly = make(left, left);
    AVFrame* halves = make(left, right);
    AVFrame* rightOnly = make(right, right);
    // Each colour as the plain conversion of the picture's own size shows it.
    const auto reference = [](AVFrame* picture) {
        korbo::Scaler own;
        std::vector<uint8_t> bgra(static_cast<size_t>(picture->width) * picture->height * 4);
        EXPECT_TRUE(korbo::PictureToBgra(picture, bgra.data(), &own));
        return std::array<int, 3>{bgra[0], bgra[1], bgra[2]};
    };
    const std::array<int, 3> leftBgra = reference(leftOnly);
    const std::array<int, 3> rightBgra = reference(rightOnly);
    const auto near = [](const uint8_t* pixel, const std::array<int, 3>& want) {
        return std::abs(pixel[0] - want[0]) <= 3 && std::abs(pixel[1] - want[1]) <= 3 &&
               std::abs(pixel[2] - want[2]) <= 3;
    };
    for (const auto& [width, height] :
         std::vector<std::pair<int, int>>{{221, 165}, {109, 81}, {167, 142}, {15, 11}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        korbo::Scaler scaler;
        std::vector<uint8_t> out(static_cast<size_t>(width) * height * 4);
        ASSERT_TRUE(korbo::PictureToBgra(leftOnly, out.data(), &scaler, width, height));
        int off = 0;
        for (int i = 0; i < width * height; ++i) {
            off += near(&out[static_cast<size_t>(i) * 4], leftBgra) ? 0 : 1;
        }
        EXPECT_EQ(off, 0) << "pixels not of the picture's one colour";
        ASSERT_TRUE(korbo::PictureToBgra(halves, out.data(), &scaler, width, height));
        for (int y = 0; y < height; ++y) {
            const uint8_t* row = out.data() + static_cast<size_t>(y) * width * 4;
            ASSERT_TRUE(near(row, leftBgra)) << "row " << y << " does not start with the left half";
            ASSERT_TRUE(near(row + (width - 1) * 4, rightBgra))
                << "row " << y << " does not end with the right half";
            if (width > 8) {
                ASSERT_TRUE(near(row + (width / 2 - 2) * 4, leftBgra)) << "row " << y << " turns early";
                ASSERT_TRUE(near(row + (width / 2 + 2) * 4, rightBgra)) << "row " << y << " turns late";
            }
        }
    }
    av_frame_free(&leftOnly);
    av_frame_free(&halves);
    av_frame_free(&rightOnly);
}

// A picture of any width converts into a buffer of exactly its rows: the
// converter's blocks of pixels never reach the bytes after it. One
// converter serves every picture of one size (an odd width among them),
// a new size makes one more.
TEST(PictureConversion, NoWidthWritesPastTheRows)
{
    for (const int width : {250, 254, 640, 638, 802}) {
        SCOPED_TRACE(width);
        const int height = 142;
        AVFrame* picture = av_frame_alloc();
        picture->format = AV_PIX_FMT_YUV420P;
        picture->width = width;
        picture->height = height;
        ASSERT_EQ(av_frame_get_buffer(picture, 32), 0);
        for (int plane = 0; plane < 3; ++plane) {
            std::memset(picture->data[plane], plane == 0 ? 200 : 128,
                        static_cast<size_t>(picture->linesize[plane]) * (plane == 0 ? height : height / 2));
        }
        korbo::Scaler scaler;
        int sizes = 0;
        for (const int shown : {width, width / 3 * 2, width / 3 * 2 + 1}) {
            ++sizes;
            for (int again = 0; again < 3; ++again) {
                const size_t bytes = static_cast<size_t>(shown) * height * 4;
                std::vector<uint8_t> out(bytes + 4096, 0x5a);
                ASSERT_TRUE(korbo::PictureToBgra(picture, out.data(), &scaler, shown, height));
                EXPECT_TRUE(std::all_of(out.begin() + static_cast<std::ptrdiff_t>(bytes), out.end(),
                                        [](uint8_t b) { return b == 0x5a; }))
                    << "written past the rows at " << shown;
                EXPECT_GT(out[bytes - 3], 150) << "the last pixel is not converted";
                EXPECT_EQ(scaler.Made(), sizes) << "converters made by picture " << again << " at " << shown;
            }
        }
        av_frame_free(&picture);
    }
}
