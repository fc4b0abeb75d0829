// The push engine over components of the test's own, a scripted ping tool
// and a clock the test moves; FFmpeg's log bridge.
#include "RtmpPushEngineImpl.h"
#include "TcpConnectProbe.h"
#include "log/LogManager.h"
#include "ping/INetPingTool.h"
#include "testsupport/TestEnv.h"

#include <QFile>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cstdarg>
#include <gtest/gtest.h>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// Every call a fake saw, in order.
struct Journal
{
    // The three methods each take this lock, so a fake may be called on a thread other than the
    // test's while the test asks has or count.
    std::mutex mutex;
    std::vector<std::string> calls;
    void add(const std::string& call)
    {
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back(call);
    }
    bool has(const std::string& call)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }
    size_t count(const std::string& call)
    {
        std::lock_guard<std::mutex> lock(mutex);
        // std::count returns a signed difference; the cast lets a test compare the result with 1u
        // without mixing signs.
        return size_t(std::count(calls.begin(), calls.end(), call));
    }
};

// Makes no frames of its own: the engine installs a callback and the test calls it to deliver a
// frame by hand. stop clears running but keeps the callback, which lets a test send a frame after
// the push has ended.
class FakeVideoGenerator : public IVideoGenerator
{
public:
    explicit FakeVideoGenerator(Journal& j) : journal(j) {}
    void setFpsAndResolution(int32_t f, int32_t, int32_t) override { fps = f; }
    int32_t getFps() override { return fps; }
    void setVideoSource(ICaptureExtendVideoSource*) override {}
    void resetVideoSource() override {}
    void setFrameCallback(VideoFrameCallback c) override { callback = std::move(c); }
    bool start() override
    {
        running = true;
        journal.add("video generator start");
        return true;
    }
    void stop() override
    {
        running = false;
        journal.add("video generator stop");
    }
    // Held by reference, so the journal has to outlive the fake. The fixture declares its journal
    // before everything that writes to it.
    Journal& journal;
    int32_t fps = 0;
    bool running = false;
    VideoFrameCallback callback;
};

// Keeps what the engine hands over at start, the format to convert to and the mixer, so that a
// test can check both and can tell one push's mixer from the next one's.
class FakeAudioGenerator : public IAudioGenerator
{
public:
    explicit FakeAudioGenerator(Journal& j) : journal(j) {}
    void setFrameCallback(AudioFrameCallback c) override { callback = std::move(c); }
    void setAudioDstResampleInfo(std::shared_ptr<SAudioResampleInfo> i) override { target = i; }
    void setAudioMixer(std::shared_ptr<IAudioMixer> m) override { mixer = m; }
    bool start() override
    {
        running = true;
        journal.add("audio generator start");
        return true;
    }
    void stop() override
    {
        running = false;
        journal.add("audio generator stop");
    }
    Journal& journal;
    bool running = false;
    AudioFrameCallback callback;
    std::shared_ptr<SAudioResampleInfo> target;
    std::shared_ptr<IAudioMixer> mixer;
};

// Stores frames instead of encoding them. Packets come out when the test calls the callback, so
// the path from encoder to outputs is driven separately from the path from generator to encoder.
class FakeAudioEncoder : public IAudioEncoder
{
public:
    int32_t init(std::shared_ptr<SAudioEncodeParam> p) override
    {
        param = p;
        return 0;
    }
    std::shared_ptr<SAudioEncodeParam> getAudioEncodeParam() override { return param; }
    void encode(std::shared_ptr<SAudioFrame> frame) override { frames.push_back(frame); }
    void setEncodeCallback(EncodePacketCallback c) override { callback = std::move(c); }
    std::shared_ptr<SEncodeContext> getEncodeContext() override { return {}; }
    // The engine's call is the one thing that changes running, which makes the flag a record of
    // whether the engine switched the encoder on or off; anythingRunning reads it.
    void setRunning(bool r) override { running = r; }
    std::shared_ptr<SAudioEncodeParam> getEncodeParam() override { return param; }
    int64_t getExtraValue() override { return 0; }
    void keepWeakReference(std::shared_ptr<void>) override {}
    bool queryOption(int32_t, int32_t) override { return false; }
    std::shared_ptr<SAudioEncodeParam> param;
    std::vector<std::shared_ptr<SAudioFrame>> frames;
    EncodePacketCallback callback;
    bool running = false;
};

class FakeVideoEncoder : public IVideoEncoder
{
public:
    int32_t init(std::shared_ptr<SVideoEncodeParam> p) override
    {
        param = p;
        return 0;
    }
    void encode(std::shared_ptr<SVideoFrame> frame) override { frames.push_back(frame); }
    void setEncodeCallback(EncodePacketCallback c) override { callback = std::move(c); }
    std::shared_ptr<SVideoEncodeParam> getEncodeParam() override { return param; }
    std::shared_ptr<SEncodeContext> getEncodeContext() override { return {}; }
    void requestKeyFrame() override { ++keyFrameRequests; }
    void setEnableEncode(bool) override {}
    std::shared_ptr<SVideoEncodeParam> param;
    std::vector<std::shared_ptr<SVideoFrame>> frames;
    EncodePacketCallback callback;
    // Atomic, so a request may come from another thread than the one that reads the count.
    std::atomic<int> keyFrameRequests{0};
};

// Failures are scripted through initCode, startCode and resetWorks, and have to be set before the
// engine makes the matching call. The two stored handlers let the test play a lost connection and
// its return.
class FakeOutput : public IRTMPMediaOutput
{
public:
    // The pair is total bytes first, failed bytes second, the order in which getStreamBytes hands
    // it to the engine.
    FakeOutput(Journal& j, int64_t total, int64_t failed) : journal(j), bytes(total, failed) {}
    void setMediaEngine(std::weak_ptr<IRtmpPushEngine>) override {}
    void receiveAudioPacket(std::shared_ptr<SEncodePacket>) override { ++audioPackets; }
    void receiveVideoPacket(std::shared_ptr<SEncodePacket>) override { ++videoPackets; }
    int32_t init(std::shared_ptr<SRtmpOutputParam> p) override
    {
        url = p->url;
        return initCode;
    }
    std::shared_ptr<void> getOutputParam() override { return {}; }
    int32_t startOutput() override
    {
        journal.add("output start");
        return startCode;
    }
    bool stopOutput() override
    {
        journal.add("output stop");
        // Dropping the handlers here means that a push started again has to install them again; a
        // test that finds disconnect set after a restart has proved that it did.
        disconnect = nullptr;
        reconnect = nullptr;
        return true;
    }
    void setDisconnectCallback(std::function<void(EOutputDisconnectError)> c) override { disconnect = c; }
    void setReconnectStatusCallback(std::function<void(EOutputReconnectStatus)> c) override { reconnect = c; }
    bool resetOutputsAndReconnect() override
    {
        // Counted before the scripted answer is returned, so an attempt that fails counts as well.
        ++resets;
        return resetWorks;
    }
    std::pair<int64_t, int64_t> getStreamBytes() override { return bytes; }
    Journal& journal;
    std::pair<int64_t, int64_t> bytes;
    std::string url;
    int audioPackets = 0;
    int videoPackets = 0;
    std::atomic<int> resets{0};
    bool resetWorks = true;
    int32_t initCode = 0;
    int32_t startCode = 0;
    std::function<void(EOutputDisconnectError)> disconnect;
    std::function<void(EOutputReconnectStatus)> reconnect;
};

// Results the test hands out one by one, on the test's thread.
class ScriptedPing : public INetPingTool
{
public:
    void setErrorCallback(std::function<void(ENetPingToolError)> c) override { onError = c; }
    bool init(const QString host) override
    {
        // Noted before the outcome is decided, so a failed init leaves its host here too. An empty
        // list therefore means that init was not called at all.
        hosts.push_back(host.toStdString());
        // As the real tool: the reason first, then the failure.
        if (!initWorks && initError != 0 && onError)
            onError(ENetPingToolError(initError));
        return initWorks;
    }
    // The interval is ignored, as the test decides when a result arrives. A callback that is set
    // is also the sign that the monitor was started, which several tests check.
    void start(int, std::function<void(std::shared_ptr<SPingInfo>)> c) override { callback = c; }
    void sync_start(std::function<void(std::shared_ptr<SPingInfo>)>) override {}
    bool stop() override
    {
        // The callback is left in place, so a test can still deliver a ping after the engine has
        // stopped the tool.
        ++stops;
        return true;
    }
    // Runs the engine's handler before it returns, so the effects can be checked on the next line.
    // In these tests 0 is an answer, 1 and 2 are failures. start must have been called first: an
    // empty std::function throws when it is called.
    void ping(int result)
    {
        auto info = std::make_shared<SPingInfo>();
        info->ping_result = result;
        callback(info);
    }
    std::vector<std::string> hosts;
    bool initWorks = true;
    int initError = 0; // reported when init fails
    std::function<void(ENetPingToolError)> onError;
    int stops = 0;
    std::function<void(std::shared_ptr<SPingInfo>)> callback;
};

// The states an engine reports, in order.
class StateLog : public IRtmpPushEngineObserver
{
public:
    void onPushStateChanged(EPushState state) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        states.push_back(state);
    }
    std::vector<EPushState> take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Takes the list and leaves an empty one under a single lock, so no state is lost or
        // handed out twice between two calls.
        return std::exchange(states, {});
    }
    std::mutex mutex;
    std::vector<EPushState> states;
};

// The default address carries a port and a query on purpose: the host given to the monitor must
// come out without either. audio_bitrate is not set here, so the 96 that a test finds at the audio
// encoder does not come from this function.
std::shared_ptr<SMEStartParam> Param(const std::string& url = "rtmp://push.example:1935/live/s?wsSecret=x")
{
    auto p = std::make_shared<SMEStartParam>();
    p->url = url;
    p->fps = 15;
    p->width = 640;
    p->height = 360;
    p->gop_seconds = 2;
    p->video_bitrate = 800;
    p->sample_rate = 48000;
    p->channels = 1;
    p->sample_format = SampleFloatPlanar;
    return p;
}

// Owns the engine and a second reference to each fake, so a test can look into a fake even after
// the engine is gone. SetUp builds one engine; tests with a table call build again for each row,
// so that no count or mark carries over.
class EngineTest : public ::testing::Test
{
public:
    void SetUp() override { build(); }
    void build(bool withComponents = true)
    {
        // The old engine goes first, while its fakes and the state log still exist: its destructor
        // stops a running push, and that reaches both.
        engine.reset();
        RtmpPushEngineImpl::Makers makers;
        // With this off the engine has just the components it is given, so a piece that is left
        // out is really missing and start can report it.
        makers.default_components = false;
        makers.clock_ns = [this] { return now.load(); };
        ping = std::make_shared<ScriptedPing>();
        // Hands out the same object at each start, so the hosts of several pushes collect in one
        // list. The lambda uses the fixture itself, which has to outlive the engine.
        makers.ping = [this] { return ping; };
        probes.clear();
        makers.probe = [this](uint16_t port) {
            // Each request gets a new object, kept with the port asked for. An empty list shows
            // that no probe was requested.
            probes.emplace_back(port, std::make_shared<ScriptedPing>());
            return probes.back().second;
        };
        // Throws away what the previous engine reported, including the stop from its destructor.
        // It has to come after the reset above, or that last state would show up in the next row's
        // list.
        states.take();
        engine = std::make_shared<RtmpPushEngineImpl>(&states, makers);
        videoGenerator = std::make_shared<FakeVideoGenerator>(journal);
        audioGenerator = std::make_shared<FakeAudioGenerator>(journal);
        audioEncoder = std::make_shared<FakeAudioEncoder>();
        videoEncoder = std::make_shared<FakeVideoEncoder>();
        output = std::make_shared<FakeOutput>(journal, 1000, 10);
        // The fakes exist by now either way; without components a test connects just those it
        // wants.
        if (!withComponents)
            return;
        engine->setVideoGenerator(videoGenerator);
        engine->setAudioGenerator(audioGenerator);
        engine->setAudioEncoder(audioEncoder);
        engine->setVideoEncoder(videoEncoder);
        engine->addMediaOutput(output);
    }
    bool anythingRunning() const
    {
        return videoGenerator->running || audioGenerator->running || audioEncoder->running ||
               engine->running();
    }

    // The journal, the state log and the clock stand before the engine because members are
    // destroyed in reverse order. An engine destroyed while still pushing calls its fakes and its
    // observer, which write to the first two.
    Journal journal;
    StateLog states;
    // In nanoseconds, starting at one second rather than zero, so a stamp taken from the raw clock
    // instead of the time since the start would be noticed.
    std::atomic<int64_t> now{1000000000};
    std::shared_ptr<ScriptedPing> ping;
    // What stood in for a ping that could not open, with its port.
    std::vector<std::pair<uint16_t, std::shared_ptr<ScriptedPing>>> probes;
    std::shared_ptr<RtmpPushEngineImpl> engine;
    std::shared_ptr<FakeVideoGenerator> videoGenerator;
    std::shared_ptr<FakeAudioGenerator> audioGenerator;
    std::shared_ptr<FakeAudioEncoder> audioEncoder;
    std::shared_ptr<FakeVideoEncoder> videoEncoder;
    std::shared_ptr<FakeOutput> output;
};

TEST_F(EngineTest, EachMissingPieceHasItsStartCodeAndLeavesNothingRunning)
{
    struct Case
    {
        const char* name;
        int code;
        // Runs after build and may build again, so it gets the fixture and not the engine, which a
        // second build replaces.
        std::function<void(EngineTest&)> prepare;
        bool param = true;
    };
    const std::vector<Case> cases = {
        {"no parameters", 1, [](EngineTest&) {}, false},
        {"no video generator", 2,
         [](EngineTest& t) {
             t.build(false);
             t.engine->setAudioGenerator(t.audioGenerator);
             t.engine->setAudioEncoder(t.audioEncoder);
             t.engine->setVideoEncoder(t.videoEncoder);
             t.engine->addMediaOutput(t.output);
         }},
        {"no audio generator", 3, [](EngineTest& t) { t.engine->setAudioGenerator(nullptr); }},
        {"no audio encoder", 4, [](EngineTest& t) { t.engine->setAudioEncoder(nullptr); }},
        {"no video encoder", 5,
         [](EngineTest& t) {
             t.build(false);
             t.engine->setVideoGenerator(t.videoGenerator);
             t.engine->setAudioGenerator(t.audioGenerator);
             t.engine->setAudioEncoder(t.audioEncoder);
             t.engine->addMediaOutput(t.output);
         }},
        {"no outputs", 7, [](EngineTest& t) { t.engine->removeMediaOutput(t.output); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        build();
        c.prepare(*this);
        // A missing piece is told by the return value: 1 for the parameters, 2 and 3 for the video
        // and audio generators, 4 and 5 for the audio and video encoders, 7 for the outputs.
        EXPECT_EQ(engine->start(c.param ? Param() : nullptr), c.code);
        EXPECT_FALSE(anythingRunning());
        EXPECT_TRUE(ping->hosts.empty()) << "no monitor for a failed push";
        // A frame now is not stamped or encoded.
        auto frame = std::make_shared<SVideoFrame>();
        // A start that failed early may not have installed the callback, and calling an empty one
        // would throw.
        if (videoGenerator->callback)
            videoGenerator->callback(frame);
        EXPECT_TRUE(videoEncoder->frames.empty());
    }
}

TEST_F(EngineTest, FramesAreStampedAgainstTheStartAndOnlyWhileRunning)
{
    auto early = std::make_shared<SAudioFrame>();
    ASSERT_EQ(engine->start(Param()), 0);
    EXPECT_TRUE(videoGenerator->running);
    EXPECT_TRUE(audioGenerator->running);
    EXPECT_TRUE(audioEncoder->running);
    EXPECT_EQ(output->url, Param()->url);
    EXPECT_EQ(audioEncoder->param->audio_bitrate, 96);
    EXPECT_EQ(videoEncoder->param->gop_seconds, 2);
    ASSERT_NE(audioGenerator->target, nullptr);
    EXPECT_EQ(audioGenerator->target->sample_format, SampleFloatPlanar);
    ASSERT_NE(audioGenerator->mixer, nullptr);

    // The clock stood at 1,000,000,000 ns at the start and now reads 1,001,500,000. The difference
    // of 1,500,000 ns is 1500 in the microseconds that pts counts.
    now += 1500000; // 1.5 ms
    auto video = std::make_shared<SVideoFrame>();
    videoGenerator->callback(video);
    auto audio = std::make_shared<SAudioFrame>();
    audioGenerator->callback(audio);
    EXPECT_EQ(video->pts, 1500);
    EXPECT_EQ(audio->pts, 1500);
    ASSERT_EQ(videoEncoder->frames.size(), 1u);
    ASSERT_EQ(audioEncoder->frames.size(), 1u);

    // Packets reach every output.
    auto second = std::make_shared<FakeOutput>(journal, 5, 1);
    // Added while the push runs: an output that joins late gets packets and counts in the totals
    // from then on.
    engine->addMediaOutput(second);
    audioEncoder->callback(std::make_shared<SEncodePacket>());
    videoEncoder->callback(std::make_shared<SEncodePacket>());
    EXPECT_EQ(output->audioPackets + second->audioPackets, 2);
    EXPECT_EQ(output->videoPackets + second->videoPackets, 2);
    auto info = engine->getLiveStreamInfo();
    // Sums over both outputs: 1000 + 5 bytes in total and 10 + 1 failed.
    EXPECT_EQ(info->total_bytes, 1005);
    EXPECT_EQ(info->failed_bytes, 11);
    EXPECT_EQ(info->fps, 15);
    // Removing an output that was never added also reports success and changes nothing. Removing
    // the second takes its 5 bytes out of the total, which falls from 1005 to 1000.
    EXPECT_TRUE(engine->removeMediaOutput(std::make_shared<FakeOutput>(journal, 0, 0)));
    EXPECT_TRUE(engine->removeMediaOutput(second));
    EXPECT_EQ(engine->getLiveStreamInfo()->total_bytes, 1000);

    EXPECT_TRUE(engine->stop());
    EXPECT_FALSE(anythingRunning());
    auto late = std::make_shared<SVideoFrame>();
    videoGenerator->callback(late);
    // The engine's callback is still installed but leaves the frame alone: pts keeps its 0, and
    // the encoder still holds just the one frame from before the stop.
    EXPECT_EQ(late->pts, 0);
    EXPECT_EQ(videoEncoder->frames.size(), 1u);
    EXPECT_EQ(journal.count("output stop"), 1u);
}

TEST_F(EngineTest, ASecondStartStopsTheFirstAndStopWithoutStartIsHarmless)
{
    EXPECT_TRUE(engine->stop());
    // The stop above may have written entries; clearing them makes the expected list begin with
    // the first start.
    journal.calls.clear();
    ASSERT_EQ(engine->start(Param()), 0);
    // Keeping this reference holds the first mixer in memory, so the second cannot be given the
    // same address and the comparison below is sound.
    auto firstMixer = audioGenerator->mixer;
    ASSERT_EQ(engine->start(Param("rtmp://other.example/live/t")), 0);
    // The old push ended before the new one began.
    const std::vector<std::string> expected = {
        "video generator start", "audio generator start", "output start",
        "video generator stop",  "audio generator stop",  "output stop",
        "video generator start", "audio generator start", "output start"};
    EXPECT_EQ(journal.calls, expected);
    EXPECT_NE(audioGenerator->mixer, firstMixer);
    EXPECT_EQ(ping->hosts, (std::vector<std::string>{"push.example", "other.example"}));
    EXPECT_GE(ping->stops, 1);
}

TEST_F(EngineTest, ALocalFileIsResetOnceAndNotMonitored)
{
    // A plain path has no push host, so there is nothing to ping. The output is still reset once
    // during start, and one key frame is requested with it.
    ASSERT_EQ(engine->start(Param("/tmp/class.mp4")), 0);
    EXPECT_EQ(output->resets, 1);
    EXPECT_TRUE(ping->hosts.empty());
    EXPECT_EQ(videoEncoder->keyFrameRequests, 1);
}

TEST_F(EngineTest, SystemAudioNeedsAStartAndASecondSwitchReplacesTheSource)
{
    engine->setCaptureSystemAudio(true); // refused: no format to convert to
    engine->setCaptureSystemAudio(false);
    ASSERT_EQ(engine->start(Param()), 0);
    // The first switch adds a source. The second removes it and adds another, and the switch off
    // removes that one, which gives the two additions and two removals counted below. The calls
    // before start add and remove nothing.
    engine->setCaptureSystemAudio(true);
    engine->setCaptureSystemAudio(true);
    engine->setCaptureSystemAudio(false);
    engine->stop();
    // The checks read the log file, so the lines have to be written out first. The counts cover
    // the whole file, not just the lines of this test.
    LogManager::Flush();
    QFile log(LogManager::LogFilePath(LogManager::LOG_MAIN));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    EXPECT_TRUE(text.contains("system audio refused: the engine has not been started"));
    // Every source that was added was removed again.
    EXPECT_EQ(text.count("will add Audio Source"), 2);
    EXPECT_EQ(text.count("will remove Audio Source"), 2);
    EXPECT_FALSE(text.contains("Source not present in mixer"));
}

// The monitor: each row is a run of pings from a fresh start.
TEST_F(EngineTest, PingSequencesResetOnlyADisconnectedPush)
{
    struct Case
    {
        const char* name;
        bool disconnect;        // the output reports a failed write first
        bool reconnectFirst;    // and a packet is written again before the ping
        std::vector<int> pings; // ping results in order
        int resets;
        int failCount;
    };
    // Three failures in a row make one round: the third sets the count back to 0 and resets the
    // output if the push is marked disconnected. So 2, 1, 2 gives one reset and count 0, and a
    // fourth failure leaves the count at 1 with no further reset. An answer also clears the count,
    // and resets a disconnected push at once without waiting for a round.
    const Case cases[] = {
        {"two fails then success, connected", false, false, {2, 2, 0}, 0, 0},
        {"three fails, disconnected", true, false, {2, 1, 2}, 1, 0},
        {"the fourth fail starts anew", true, false, {2, 2, 2, 2}, 1, 1},
        {"three fails, connected", false, false, {2, 2, 2}, 0, 0},
        {"success while disconnected", true, false, {0}, 1, 0},
        {"reconnected before the ping", true, true, {0, 2, 2, 2}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        build();
        output->resetWorks = false; // the mark stays set through the run
        ASSERT_EQ(engine->start(Param()), 0);
        ASSERT_TRUE(ping->callback);
        if (c.disconnect) {
            ASSERT_TRUE(output->disconnect) << "the handlers are installed at start";
            output->disconnect(VideoWriteFailed);
            EXPECT_TRUE(engine->disconnected());
        }
        // The return clears the mark, so neither the answer nor the full round of failures after
        // it causes a reset.
        if (c.reconnectFirst)
            output->reconnect(Reconnected);
        for (int result : c.pings)
            ping->ping(result);
        EXPECT_EQ(output->resets, c.resets);
        EXPECT_EQ(engine->pingFailCount(), c.failCount);
        engine->stop();
    }
}

TEST_F(EngineTest, AResetThatWorksClearsTheMarkAndAsksForAKeyFrame)
{
    ASSERT_EQ(engine->start(Param()), 0);
    engine->stop();
    // Restarted: the output reports again (its handlers went at stop).
    ASSERT_EQ(engine->start(Param()), 0);
    // Without the new handler the loss below could not reach the engine, as the fake forgot the
    // first one when it stopped.
    ASSERT_TRUE(output->disconnect);
    output->disconnect(AudioWriteFailed);
    ping->ping(0);
    EXPECT_EQ(output->resets, 1);
    EXPECT_FALSE(engine->disconnected());
    // Exactly one request, made with the reset: the two starts, whose output opened normally,
    // asked for none.
    EXPECT_EQ(videoEncoder->keyFrameRequests, 1);
    // A ping after stop changes nothing.
    engine->stop();
    output->disconnect = nullptr;
    // Called directly because the output's handlers are gone after a stop. The ping that follows
    // finds a reported loss but no running push, so the count stays at 1 from before.
    engine->dealDisconnectEvent(AudioWriteFailed);
    ping->ping(0);
    EXPECT_EQ(output->resets, 1);
}

// A server that cannot be reached at the start is retried as a lost one
// is, and the state says what the push does: publishing only while its
// output is open and writing.
TEST_F(EngineTest, APushThatCannotConnectAtTheStartIsRetriedLikeALostOne)
{
    struct Case
    {
        const char* name;
        int32_t initCode;
        int32_t startCode;
    };
    // The two rows fail at different steps, the first when the output is set up and the second
    // when it is started. The engine has to treat both as a lost connection and not as a failed
    // start.
    for (const Case& c : {Case{"no connection", 6, 0}, Case{"no header", 0, 3}}) {
        SCOPED_TRACE(c.name);
        build();
        output->initCode = c.initCode;
        output->startCode = c.startCode;
        ASSERT_EQ(engine->start(Param()), 0) << "the push goes on and retries";
        EXPECT_EQ(engine->getPushState(), PushConnecting);
        EXPECT_TRUE(engine->disconnected());
        ASSERT_TRUE(ping->callback) << "monitored";
        // The server answers pings again: the output is rebuilt at a key frame.
        ping->ping(0);
        EXPECT_EQ(output->resets, 1);
        EXPECT_EQ(engine->getPushState(), PushPublishing);
        EXPECT_EQ(videoEncoder->keyFrameRequests, 1);
        // Later losses and returns follow.
        output->disconnect(VideoWriteFailed);
        EXPECT_EQ(engine->getPushState(), PushConnecting);
        output->reconnect(Reconnected);
        EXPECT_EQ(engine->getPushState(), PushPublishing);
        engine->stop();
        EXPECT_EQ(engine->getPushState(), PushStopped);
        // The whole history since build emptied the log. Each change is reported once, and the
        // first entry is connecting, so the push did not claim to be publishing before the reset
        // worked.
        EXPECT_EQ(states.take(), (std::vector<EPushState>{PushConnecting, PushPublishing, PushConnecting,
                                                          PushPublishing, PushStopped}));
    }
    // An output that opens publishes at once.
    build();
    ASSERT_EQ(engine->start(Param()), 0);
    EXPECT_EQ(engine->getPushState(), PushPublishing);
    EXPECT_FALSE(engine->disconnected());
    engine->stop();
    EXPECT_EQ(states.take(), (std::vector<EPushState>{PushPublishing, PushStopped}));
}

TEST_F(EngineTest, TheDestructorStopsARunningPush)
{
    ASSERT_EQ(engine->start(Param()), 0);
    // The fixture holds the last reference, so this runs the destructor. The fakes outlive it
    // through the fixture's own pointers and can still be read.
    engine.reset();
    EXPECT_FALSE(videoGenerator->running);
    EXPECT_FALSE(audioGenerator->running);
    EXPECT_EQ(journal.count("output stop"), 1u);
}

TEST(PushHost, HostsComeBareFromPushUrls)
{
    // The scheme is matched without regard to case while the host keeps its own. User, password
    // and port are dropped, and the brackets of an IPv6 address too. A slash inside the query does
    // not disturb the result. Another scheme or a missing host gives an empty string.
    const std::pair<const char*, const char*> cases[] = {
        {"rtmp://push.example:1935/live/s", "push.example"},
        {"rtmp://push.example", "push.example"},
        {"rtmp://push.example/live/s?wsSecret=a/b", "push.example"},
        {"RTMP://Push.Example/live/s", "Push.Example"},
        {"rtmps://user:pw@push.example:443/live", "push.example"},
        {"rtmp://[::1]:1935/live", "::1"},
        {"rtmp:///live/s", ""},
        {"http://push.example/live", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RtmpPushEngineImpl::getHostFromRTMPUrl(c.first), c.second) << c.first;
}

TEST_F(EngineTest, NoHostOrABadHostRunsNoMonitorButThePushGoesOn)
{
    ASSERT_EQ(engine->start(Param("rtmp:///live/s")), 0);
    EXPECT_TRUE(ping->hosts.empty());
    engine->stop();
    // initError stays 0, so the tool gives no reason for its failure and no probe takes its place.
    // The first push had no host and never started the tool, so a callback found below could only
    // come from the second.
    ping->initWorks = false;
    ASSERT_EQ(engine->start(Param()), 0);
    EXPECT_FALSE(ping->callback) << "a tool that failed its set-up is not started";
}

// Where the ping cannot open its socket (an ordinary user on many machines)
// a probe of the push server's port stands in and rebuilds a lost push as
// the ping would; a ping that fails for another reason is not replaced.
TEST_F(EngineTest, APingThatCannotOpenIsReplacedByAProbeOfThePushServersPort)
{
    struct Case
    {
        const char* name;
        std::string url;
        bool pingWorks;
        int pingError;
        int probePort; // 0: no probe
    };
    // The port comes from the address if it names one, otherwise from the scheme: 1935 for rtmp
    // and 443 for rtmps, whatever the scheme's case. Only PingErrOpenHandle leads to a probe; a
    // name that does not resolve would fail for the probe just as well.
    const Case cases[] = {
        {"the ping works", "rtmp://push.example:1935/live/s", true, 0, 0},
        {"no ICMP socket, the address's port", "rtmp://push.example:19350/live/s?wsSecret=x", false,
         PingErrOpenHandle, 19350},
        {"no ICMP socket, rtmp's port", "rtmp://user@push.example/live/s", false, PingErrOpenHandle, 1935},
        {"no ICMP socket, rtmps's port", "RTMPS://push.example/live/s", false, PingErrOpenHandle, 443},
        {"no ICMP socket, IPv6", "rtmp://[::1]:2000/live/s", false, PingErrOpenHandle, 2000},
        {"the host does not resolve", "rtmp://push.example/live/s", false, PingErrResolve, 0},
        {"the tool says nothing", "rtmp://push.example/live/s", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        build();
        ping->initWorks = c.pingWorks;
        // Has to be set before start, since the engine sets the tool up, and learns the reason of
        // a failure, inside that call.
        ping->initError = c.pingError;
        ASSERT_EQ(engine->start(Param(c.url)), 0) << "the push goes on either way";
        if (c.probePort == 0) {
            EXPECT_TRUE(probes.empty());
            EXPECT_EQ(bool(ping->callback), c.pingWorks);
            engine->stop();
            continue;
        }
        ASSERT_EQ(probes.size(), 1u);
        EXPECT_EQ(probes[0].first, c.probePort);
        const auto probe = probes[0].second;
        EXPECT_EQ(probe->hosts, std::vector<std::string>{RtmpPushEngineImpl::getHostFromRTMPUrl(c.url)});
        ASSERT_TRUE(probe->callback) << "the probe runs";
        EXPECT_FALSE(ping->callback) << "the ping that could not open is not started";
        // Its answers count as the ping's: a lost push is rebuilt once the
        // server takes connections again.
        output->disconnect(VideoWriteFailed);
        // One failure is not a full round of three, so the lost push is left alone; the answer
        // that follows resets it at once.
        probe->ping(2);
        EXPECT_EQ(output->resets, 0);
        probe->ping(0);
        EXPECT_EQ(output->resets, 1);
        EXPECT_FALSE(engine->disconnected());
        EXPECT_EQ(videoEncoder->keyFrameRequests, 1);
        engine->stop();
        EXPECT_GE(probe->stops, 1) << "a stop ends the probe";
    }
}

// A loopback port of the kernel's, listening or (closed) refusing.
struct LoopbackPort
{
    explicit LoopbackPort(bool listening)
    {
        // SOCK_CLOEXEC keeps the descriptor from passing to a program the process might execute.
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof(address);
        // The address asks for port 0, which lets the kernel choose a free one, and getsockname
        // then tells which. If either call fails, port stays 0 and the test ends at its check.
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
            port = ntohs(address.sin_port);
        // With a backlog the kernel completes connections by itself, so nobody has to accept them.
        // Without listen the port refuses, and because the socket stays bound until the destructor
        // no other program is given that port meanwhile.
        if (listening)
            ::listen(fd, 8);
    }
    ~LoopbackPort() { ::close(fd); }
    int fd = -1;
    uint16_t port = 0;
};

// The probe's answers are the ping's: 0 when the port takes a connection,
// 2 when it refuses, alone or in a run until a stop.
TEST(TcpConnectProbe, AnswersWhetherThePortTakesAConnection)
{
    for (const bool listening : {true, false}) {
        SCOPED_TRACE(listening ? "listening" : "refusing");
        LoopbackPort server(listening);
        ASSERT_NE(server.port, 0);
        TcpConnectProbe probe(server.port);
        ASSERT_TRUE(probe.init(QStringLiteral("127.0.0.1")));
        // Not a result the probe is expected to give, so a 0 or 2 afterwards shows that the
        // callback ran before sync_start returned.
        int result = -1;
        probe.sync_start([&](std::shared_ptr<SPingInfo> info) { result = info->ping_result; });
        EXPECT_EQ(result, listening ? 0 : 2);

        // Declared after the probe and so destroyed before it, as is the list. The callback refers
        // to both, which is why the run is stopped before they go out of scope.
        std::mutex lock;
        std::vector<int> results;
        probe.start(0, [&](std::shared_ptr<SPingInfo> info) {
            std::lock_guard<std::mutex> hold(lock);
            results.push_back(info->ping_result);
        });
        ASSERT_TRUE(testsupport::WaitFor(
            [&] {
                std::lock_guard<std::mutex> hold(lock);
                return !results.empty();
            },
            5000));
        probe.stop();
        std::lock_guard<std::mutex> hold(lock);
        // Every answer of the run has to be the expected one, however many arrived before the
        // stop.
        EXPECT_EQ(std::count(results.begin(), results.end(), listening ? 0 : 2), long(results.size()));
    }
}

// The callback takes a va_list, as FFmpeg passes it, so this turns ordinary arguments into one.
// The null stands for the FFmpeg object that would have sent the line.
void LogFfmpeg(int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    RtmpPushEngineImpl::ffmpeg_log_callback(nullptr, level, format, args);
    va_end(args);
}

TEST(FfmpegLog, ErrorsAreLoggedTrimmedCutAndWithoutQueries)
{
    // The engine sets FFmpeg's level.
    RtmpPushEngineImpl engine(nullptr, [] {
        // Just the log is tested, so this engine has neither observer nor components and is never
        // started.
        RtmpPushEngineImpl::Makers m;
        m.default_components = false;
        return m;
    }());
    // FFmpeg's levels grow as messages matter less: 16 is an error, 24 a warning, 32 information.
    // The last two must not reach the log.
    LogFfmpeg(24, "a warning %d", 1);
    LogFfmpeg(32, "an information %d", 2);
    // The line break at the end goes, and the query is cut from the question mark up to the next
    // space, so the word after the address survives.
    LogFfmpeg(16, "Cannot open %s\r\n", "rtmp://push.example/live/s?wsSecret=abc&wsTime=1 here");
    LogFfmpeg(16, "\r\n");
    // Of the 5000 characters 4095 are kept. The two checks below fix the limit from both sides: a
    // line with 4095 is there, and no run of 4096.
    const std::string longText(5000, 'x');
    LogFfmpeg(16, "%s", longText.c_str());
    LogManager::Flush();
    QFile log(LogManager::LogFilePath(LogManager::LOG_MAIN));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    EXPECT_FALSE(text.contains("a warning"));
    EXPECT_FALSE(text.contains("an information"));
    EXPECT_TRUE(text.contains("[FFmpeg] Cannot open rtmp://push.example/live/s here\n"));
    EXPECT_FALSE(text.contains("wsSecret"));
    EXPECT_TRUE(text.contains("[FFmpeg] " + QByteArray(4095, 'x') + "\n"));
    EXPECT_FALSE(text.contains(QByteArray(4096, 'x')));
    // A message of nothing but line breaks trims down to an empty text.
    EXPECT_EQ(RtmpPushEngineImpl::ffmpegLogText("\r\n\n"), "");
}

} // namespace
