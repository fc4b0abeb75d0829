// The audio chain: the room source on the real data bridge, the mixer's
// sums and rings, the audio generator's pacing on a clock of the test's.
#include "AudioGeneratorImpl.h"
#include "AudioMixerImpl.h"
#include "AudioSourceFromSDK.h"
#include "common/AppPaths.h"
#include "config/IniManager.h"
#include "log/LogManager.h"
#include "room/IAVDataBridge.h"
#include "testsupport/TestEnv.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <QFile>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <gtest/gtest.h>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Returns the whole main log as bytes. The tests of this file share one log, so a check here also
// sees lines that earlier tests wrote. A log that cannot be opened gives an empty array, which
// makes a contains() check fail instead of stopping the run.
QByteArray MainLog()
{
    // Flushed first, so that a line logged just before the call is in the file when it is read.
    LogManager::Flush();
    QFile log(LogManager::LogFilePath(LogManager::LOG_MAIN));
    return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
}

// Sets up the main log once, before the first test of the program runs, so that the tests can read
// it back through MainLog().
class LogEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { LogManager::InitInstance({LogManager::LOG_MAIN}); }
};
// The variable exists only for its initializer, which registers the environment before main starts
// the tests. GoogleTest owns the object from then on and deletes it, so nothing here may.
const auto* const g_log = ::testing::AddGlobalTestEnvironment(new LogEnvironment);

// Builds a format record without checking it. Tests rely on that to hand over bad targets as well,
// such as a rate of 0.
std::shared_ptr<SAudioResampleInfo> Format(int channels, int rate, int format)
{
    auto info = std::make_shared<SAudioResampleInfo>();
    info->channels = channels;
    info->sample_rate = rate;
    info->sample_format = format;
    return info;
}

// A planar float frame of n samples per channel, every sample `value`.
std::shared_ptr<SAudioFrame> FloatFrame(int n, float value, int channels = 1)
{
    auto frame = MakeAudioFrame();
    AVFrame* av = frame->frame_context->frame;
    av->format = AV_SAMPLE_FMT_FLTP;
    av_channel_layout_default(&av->ch_layout, channels);
    av->sample_rate = 48000;
    av->nb_samples = n;
    // The buffer is sized from the format, layout and sample count, so these have to be set before
    // this call. The new planes are not cleared; the loop below writes each sample of each
    // channel.
    EXPECT_EQ(av_frame_get_buffer(av, 0), 0);
    for (int c = 0; c < channels; ++c) {
        auto* p = reinterpret_cast<float*>(av->data[c]);
        for (int i = 0; i < n; ++i)
            p[i] = value;
    }
    // The record carries its own sample and channel counts beside those of the AVFrame, so both
    // are filled in.
    frame->nb_samples = n;
    frame->channels = channels;
    return frame;
}

// A source the test feeds by hand through the callback the mixer installs.
class HandSource : public IAudioSource
{
public:
    void setFrameCallback(AudioFrameCallback c) override { callback = std::move(c); }
    void setAudioResample(std::shared_ptr<IAudioResampler>) override {}
    bool start() override
    {
        ++starts;
        return true;
    }
    bool stop() override
    {
        ++stops;
        return true;
    }
    // Runs the installed callback on the caller's thread and returns when it is done, so a test
    // can check the rings right after it. A callback must have been installed, which
    // addAudioSource does for an accepted source.
    void deliver(int n, float value, int channels = 1) { callback(FloatFrame(n, value, channels)); }
    AudioFrameCallback callback;
    std::atomic<int> starts{0};
    std::atomic<int> stops{0};
};

// Reads one float out of a channel's plane. It fits planar float frames only, and neither the
// channel nor the index is checked against the frame.
float Sample(const std::shared_ptr<SAudioFrame>& frame, int channel = 0, int i = 0)
{
    return reinterpret_cast<float*>(frame->frame_context->frame->data[channel])[i];
}

// Samples per channel in one mixed frame. At 48000 Hz that is about 21.3 ms, or 46.875 frames a
// second, which the generator's frame counts further down are worked out from.
constexpr int kN = 1024;

TEST(AudioMixer, SumsAreClippedAfterEachSource)
{
    struct Case
    {
        const char* name;
        std::vector<float> sources;
        float expected;
    } cases[] = {
        {"0.75 + 0.5", {0.75f, 0.5f}, 1.0f},
        {"-0.75 - 0.5", {-0.75f, -0.5f}, -1.0f},
        {"NaN", {std::numeric_limits<float>::quiet_NaN()}, -1.0f},
        {"clipped before the third", {0.75f, 0.5f, -0.5f}, 0.5f},
        {"no sources", {}, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto mixer = std::make_shared<AudioMixerImpl>();
        // The target has to be set before a source is added, since a mixer without one refuses
        // sources.
        mixer->setTargetResampleInfo(Format(1, 48000, SampleFloatPlanar));
        std::vector<std::shared_ptr<HandSource>> sources;
        for (float value : c.sources) {
            auto source = std::make_shared<HandSource>();
            mixer->addAudioSource(source);
            // More than one frame's worth, so the ring gives one.
            source->deliver(kN + 1, value);
            sources.push_back(source);
        }
        // The frame starts as silence, so the case without sources shows that mixing adds nothing
        // of its own.
        auto frame = FloatFrame(kN, 0.0f);
        mixer->mixAudio(frame);
        EXPECT_FLOAT_EQ(Sample(frame), c.expected);
        // The last sample is checked too, so that a mix that covers only the start of the frame
        // fails.
        EXPECT_FLOAT_EQ(Sample(frame, 0, kN - 1), c.expected);
    }
}

// Follows one mono source through a stereo mixer: added twice, holding exactly a frame, then a
// little more, then removed. The ring gives sound only when more than 1024 samples are in it.
TEST(AudioMixer, RingsGiveOnlyWhenTheyHoldMoreThanAFrame)
{
    auto mixer = std::make_shared<AudioMixerImpl>();
    mixer->setTargetResampleInfo(Format(2, 48000, SampleFloatPlanar));
    auto source = std::make_shared<HandSource>();
    mixer->addAudioSource(source);
    // Adding the same source again leaves the list at one entry and does not start the source a
    // second time; it only logs the line checked at the end.
    mixer->addAudioSource(source);
    EXPECT_EQ(mixer->sourceCount(), 1u);
    EXPECT_EQ(source->starts, 1);

    source->deliver(kN, 0.25f); // exactly one frame: kept, not mixed
    auto frame = FloatFrame(kN, 0.0f, 2);
    mixer->mixAudio(frame);
    EXPECT_FLOAT_EQ(Sample(frame), 0.0f);
    // The count is in bytes of one channel's ring: 1024 floats of 4 bytes are 4096.
    EXPECT_EQ(mixer->bufferedBytes(source, 0), kN * 4);
    EXPECT_EQ(mixer->bufferedBytes(source, 1), 0) << "a mono source fills ring 0 only";
    // The ring now holds 1034 samples, so the next mix takes 1024 and leaves 10. The oldest go
    // first, which is why sample 0 is 0.25 and not 0.5.
    source->deliver(10, 0.5f);
    mixer->mixAudio(frame);
    EXPECT_FLOAT_EQ(Sample(frame, 0, 0), 0.25f);
    // The mono sound is not copied to the second channel: ring 1 is empty, so that channel stays
    // silent.
    EXPECT_FLOAT_EQ(Sample(frame, 1, 0), 0.0f);
    EXPECT_EQ(mixer->bufferedBytes(source, 0), 10 * 4);

    mixer->removeAudioSource(source);
    EXPECT_EQ(source->stops, 1);
    // Removing a source that is already gone is allowed and only logs a line.
    mixer->removeAudioSource(source);
    source->deliver(kN * 2, 0.5f); // after removal: dropped
    // A new frame is needed here, because the earlier one still holds the 0.25 mixed into it.
    auto silent = FloatFrame(kN, 0.0f, 2);
    mixer->mixAudio(silent);
    EXPECT_FLOAT_EQ(Sample(silent), 0.0f);
    const QByteArray log = MainLog();
    EXPECT_TRUE(log.contains("audio source already added."));
    EXPECT_TRUE(log.contains("Source not present in mixer"));
}

// A source that delivers on its own thread before its start returns, as
// the desktop source's sound server does: the mixer keeps that sound, and
// its list lock is not held over the start (the delivery takes it while
// the start waits for the delivery).
class EagerSource : public HandSource
{
public:
    // Waits inside start() until the other thread's delivery has gone through the mixer. If the
    // mixer held its list lock over this call, the delivery could not finish; the timed wait then
    // ends with deliveredInStart false, and the test fails instead of hanging.
    bool start() override
    {
        HandSource::start();
        deliverer = std::thread([this] {
            // Delivered before the mutex is taken, so that the flag set below means the mixer's
            // callback has returned.
            deliver(kN, 0.25f);
            std::lock_guard<std::mutex> lock(mutex);
            delivered = true;
            done.notify_all();
        });
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate covers a delivery that finished before the wait began, whose notification
        // would otherwise be missed, and wake-ups without cause.
        deliveredInStart = done.wait_for(lock, std::chrono::milliseconds(testsupport::Patience(5000)),
                                         [&] { return delivered; });
        return true;
    }
    // The test has to join this thread before the source is destroyed, since destroying a joinable
    // std::thread ends the process.
    std::thread deliverer;
    std::mutex mutex;
    std::condition_variable done;
    // Shared by the two threads and touched only under the mutex. deliveredInStart below is
    // written by the starting thread alone, so the test reads it without a lock.
    bool delivered = false;
    bool deliveredInStart = false;
};

TEST(AudioMixer, WhatASourceDeliversWhileItStartsIsKept)
{
    auto mixer = std::make_shared<AudioMixerImpl>();
    mixer->setTargetResampleInfo(Format(1, 48000, SampleFloatPlanar));
    auto source = std::make_shared<EagerSource>();
    mixer->addAudioSource(source);
    // Joined before the checks: if the wait in start() timed out, the delivery may still be
    // running.
    source->deliverer.join();
    EXPECT_TRUE(source->deliveredInStart) << "the delivery waited for the mixer's list lock";
    EXPECT_EQ(mixer->sourceCount(), 1u);
    // All 1024 samples are there, so the source's ring must have been ready before start() was
    // called.
    EXPECT_EQ(mixer->bufferedBytes(source, 0), kN * 4);
}

// Two limits of the mixer. Without a target a source is neither listed nor started, and a source
// that nobody drains keeps no more than half a second per ring.
TEST(AudioMixer, SourcesBeforeATargetAreRefusedAndRingsAreBounded)
{
    auto mixer = std::make_shared<AudioMixerImpl>();
    auto early = std::make_shared<HandSource>();
    mixer->addAudioSource(early);
    EXPECT_EQ(mixer->sourceCount(), 0u);
    EXPECT_EQ(early->starts, 0);

    mixer->setTargetResampleInfo(Format(1, 48000, SampleFloatPlanar));
    auto fast = std::make_shared<HandSource>();
    mixer->addAudioSource(fast);
    // Two seconds delivered, nothing consumed: half a second stays, the newest.
    for (int i = 0; i < 200; ++i)
        fast->deliver(480, float(i) / 1000.0f);
    // Of the 96000 samples delivered, 24000 stay, half a second at 48000 Hz. That is 50 deliveries
    // of 480, numbers 150 to 199, so the first sample mixed is 150 / 1000 = 0.150.
    EXPECT_EQ(mixer->bufferedBytes(fast, 0), 24000 * 4);
    auto frame = FloatFrame(kN, 0.0f);
    mixer->mixAudio(frame);
    EXPECT_NEAR(Sample(frame), 0.150f, 1e-6) << "the oldest half second is what is left";
    EXPECT_TRUE(MainLog().contains("is dropped (told once)"));
}

// One thread mixes without pause while three others add, feed and remove sources. The sound itself
// is not checked; the point is that the source list and the rings stand being changed during a
// mix.
TEST(AudioMixer, SourcesComeAndGoWhileFramesAreMixed)
{
    auto mixer = std::make_shared<AudioMixerImpl>();
    mixer->setTargetResampleInfo(Format(1, 48000, SampleFloatPlanar));
    std::atomic<bool> done{false};
    std::thread generator([&] {
        auto frame = FloatFrame(kN, 0.0f);
        while (!done)
            mixer->mixAudio(frame);
    });
    std::vector<std::thread> feeders;
    for (int t = 0; t < 3; ++t) {
        feeders.emplace_back([&] {
            for (int round = 0; round < 50; ++round) {
                auto source = std::make_shared<HandSource>();
                mixer->addAudioSource(source);
                // Five frames stay far below the half-second bound, 5120 of 24000 samples, and are
                // enough for a concurrent mix to take some.
                for (int i = 0; i < 5; ++i)
                    source->deliver(kN, 0.1f);
                mixer->removeAudioSource(source);
            }
        });
    }
    for (auto& f : feeders)
        f.join();
    // Set only after the feeders have ended, so that mixing goes on during all 150 rounds.
    done = true;
    generator.join();
    // Each round removes the source it added, so the list must end empty.
    EXPECT_EQ(mixer->sourceCount(), 0u);
}

// Makes the ring grow at its hardest moment, when the oldest bytes sit at the end of the storage
// and newer ones at its start. A growth that only enlarged the block would leave a gap between the
// two parts; the expected 5 to 12 in order shows that they are joined again.
TEST(CircleBuffer, GrowingKeepsTheOrderOfWrappedBytes)
{
    circlebuf ring;
    std::vector<uint8_t> out(8);
    const uint8_t a[] = {1, 2, 3, 4, 5, 6};
    ring.push(a, 6);
    // Leaves 5 and 6 in the ring and frees the space before them, which the next push wraps into.
    ring.pop(out.data(), 4); // read_pos 4
    const uint8_t b[] = {7, 8, 9, 10};
    ring.push(b, 4); // wraps
    const uint8_t c[] = {11, 12};
    ring.push(c, 2); // grows while wrapped
    ring.pop(out.data(), 8);
    EXPECT_EQ(out, (std::vector<uint8_t>{5, 6, 7, 8, 9, 10, 11, 12}));
    EXPECT_EQ(ring.size, 0u);
}

// --- the room source ---

class RoomSourceTest : public ::testing::Test
{
protected:
    // The bridge is one instance for the whole process, so a callback left installed would outlive
    // the source and fixture of this test and reach into the next.
    void TearDown() override { IAVDataBridge::instance()->setAudioDataCallback(nullptr); }
    // Filled by collect() while notifyAudioDataArrived runs. The tests read it right after that
    // call, with no lock.
    std::vector<std::shared_ptr<SAudioFrame>> frames;
    // The callback holds a pointer to the fixture and may be used only while the test lives.
    AudioFrameCallback collect()
    {
        return [this](std::shared_ptr<SAudioFrame> frame) { frames.push_back(frame); };
    }
};

// Lengths are in bytes. With 16-bit samples 1764 bytes are 882 mono or 441 stereo samples, and
// 1767 bytes in stereo still count as 441, since the last 3 make no whole sample.
TEST_F(RoomSourceTest, DeliveriesBecomeFramesOfWholeSamples)
{
    auto source = std::make_shared<AudioSourceFromSDK>();
    source->setFrameCallback(collect());
    source->start();
    struct Case
    {
        int length;
        int channels;
        int samples;
    } cases[] = {{1764, 1, 882}, {1764, 2, 441}, {1767, 2, 441}};
    for (const Case& c : cases) {
        std::vector<unsigned char> bytes(size_t(c.length), 7);
        IAVDataBridge::instance()->notifyAudioDataArrived(bytes.data(), c.length, c.channels, 44100, 2);
        ASSERT_FALSE(frames.empty());
        EXPECT_EQ(frames.back()->nb_samples, c.samples);
        EXPECT_EQ(frames.back()->sample_format, SampleS16);
        // Looks at the very last byte, so with 1767 bytes the 3 that do not count as a sample are
        // seen to be copied too.
        EXPECT_EQ(frames.back()->data[0][c.length - 1], 7) << "every byte is copied";
    }
}

// Four bad deliveries give no frame and a single log line. As the log is shared, the count of 1
// holds only while no other test of this program causes such a refusal.
TEST_F(RoomSourceTest, UnreadableDeliveriesAreRefusedWithOneLine)
{
    auto source = std::make_shared<AudioSourceFromSDK>();
    source->setFrameCallback(collect());
    source->start();
    std::vector<unsigned char> bytes(100, 1);
    // Columns are length in bytes, channels and bytes per sample. The cases are no channels,
    // 4-byte samples, a negative length and 0-byte samples.
    const int cases[][3] = {{100, 0, 2}, {100, 1, 4}, {-4, 1, 2}, {100, 1, 0}};
    for (const auto& c : cases)
        IAVDataBridge::instance()->notifyAudioDataArrived(bytes.data(), c[0], c[1], 44100, c[2]);
    EXPECT_TRUE(frames.empty());
    EXPECT_EQ(MainLog().count("room audio refused"), 1);
    // A good delivery after the refusals must still pass: 100 bytes of mono, one frame.
    IAVDataBridge::instance()->notifyAudioDataArrived(bytes.data(), 100, 1, 44100, 2);
    EXPECT_EQ(frames.size(), 1u);
}

// The bridge has room for one audio callback. The second start() replaces the first source's, so
// only the second source gets frames.
TEST_F(RoomSourceTest, TheResamplerMakesTheTargetFormatAndTheLaterSourceWins)
{
    auto first = std::make_shared<AudioSourceFromSDK>();
    auto second = std::make_shared<AudioSourceFromSDK>();
    auto resampler = IAudioResampler::create();
    ASSERT_TRUE(resampler->init(Format(1, 44100, SampleS16), Format(1, 48000, SampleFloatPlanar)));
    second->setAudioResample(resampler);
    second->setAudioResample(nullptr); // kept
    std::vector<std::shared_ptr<SAudioFrame>> firstFrames;
    first->setFrameCallback([&](std::shared_ptr<SAudioFrame> f) { firstFrames.push_back(f); });
    second->setFrameCallback(collect());
    first->start();
    second->start();
    // A constant level and not a wave, so that each sample has the same expected value: 8000 /
    // 32768 is about 0.244. Each delivery is 4410 samples, or 100 ms.
    std::vector<int16_t> tone(4410, 8000);
    for (int i = 0; i < 3; ++i)
        IAVDataBridge::instance()->notifyAudioDataArrived(reinterpret_cast<unsigned char*>(tone.data()),
                                                          int(tone.size() * 2), 1, 44100, 2);
    EXPECT_TRUE(firstFrames.empty());
    ASSERT_FALSE(frames.empty());
    // Planar float at 48000 Hz also shows that the null passed above did not replace the
    // resampler; without one the frames would still be 16-bit at 44100 Hz.
    EXPECT_EQ(frames.back()->sample_format, SampleFloatPlanar);
    EXPECT_EQ(frames.back()->sample_rate, 48000);
    // Taken from the last block and 100 samples in, away from the start, where the converter's
    // filter is still filling.
    EXPECT_NEAR(Sample(frames.back(), 0, 100), 8000.0f / 32768.0f, 0.01f);
    first->stop(); // leaves the bridge without a callback
    frames.clear();
    IAVDataBridge::instance()->notifyAudioDataArrived(reinterpret_cast<unsigned char*>(tone.data()),
                                                      int(tone.size() * 2), 1, 44100, 2);
    EXPECT_TRUE(frames.empty());
}

// The dump must equal the bytes sent to the bridge, although a resampler is set. Converted sound
// would differ in both length and content.
TEST_F(RoomSourceTest, TheTestModeDumpHoldsTheBridgeBytesInOrder)
{
    const QString dump = AppPaths::UserDataDir() + QStringLiteral("/output/before_resample_voice.pcm");
    IniManager::SetTestmodeIniValue(QStringLiteral("RtmpEngine/output_pcm"), QString());
    {
        auto source = std::make_shared<AudioSourceFromSDK>();
        EXPECT_FALSE(QFile::exists(dump)) << "no dump while the switch is off";
    }
    IniManager::SetTestmodeIniValue(QStringLiteral("RtmpEngine/output_pcm"), QStringLiteral("1"));
    QByteArray sent;
    {
        auto source = std::make_shared<AudioSourceFromSDK>();
        auto resampler = IAudioResampler::create();
        ASSERT_TRUE(resampler->init(Format(1, 44100, SampleS16), Format(1, 48000, SampleFloatPlanar)));
        source->setAudioResample(resampler);
        source->setFrameCallback(collect());
        source->start();
        for (int i = 0; i < 3; ++i) {
            // Each block has its own letter, so a swapped, missing or doubled block changes the
            // file.
            QByteArray bytes(882, char('a' + i));
            sent += bytes;
            IAVDataBridge::instance()->notifyAudioDataArrived(reinterpret_cast<unsigned char*>(bytes.data()),
                                                              bytes.size(), 1, 44100, 2);
        }
    }
    // Switched off again before the assertions below, which can leave the test early and would
    // otherwise leave the switch on for later tests.
    IniManager::SetTestmodeIniValue(QStringLiteral("RtmpEngine/output_pcm"), QString());
    QFile file(dump);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), sent);
}

TEST(AudioSourceFactory, TypesMakeTheirSources)
{
    EXPECT_NE(std::dynamic_pointer_cast<AudioSourceFromSDK>(IAudioSource::create(FromSDK)), nullptr);
    EXPECT_NE(IAudioSource::create(FromDesktop), nullptr);
    // A type value without a source gives null and not some default source, so callers have to
    // check the result.
    EXPECT_EQ(IAudioSource::create(EAudioSourceType(2)), nullptr);
}

// --- the audio generator on a clock of the test's ---

// Time moves only when the generator pauses; it starts at 1 s, as a real
// monotonic clock is never 0. Past the limit the pauses hold time still
// until the test stops the generator.
class TestClock
{
public:
    static constexpr int64_t kOrigin = 1000000000LL;
    explicit TestClock(int64_t spanNs) : m_limit(kOrigin + spanNs) {}
    // Both functions keep a pointer to this object, so the clock must outlive the generator. The
    // tests declare the clock first, which makes it the last to be destroyed.
    AudioGeneratorImpl::Clock clock()
    {
        AudioGeneratorImpl::Clock c;
        c.now_ns = [this] { return m_now.load(); };
        c.sleep_ms = [this](int ms) {
            std::unique_lock<std::mutex> lock(m_mutex);
            // A pause that would pass the limit moves no time. It reports the limit as reached and
            // waits briefly in real time, so that the generator's loop neither spins nor blocks
            // and can still see a stop.
            if (m_now + int64_t(ms) * 1000000 > m_limit) {
                m_reached = true;
                m_changed.notify_all();
                m_changed.wait_for(lock, std::chrono::milliseconds(testsupport::Quiet(1)));
                return;
            }
            m_now += int64_t(ms) * 1000000;
        };
        return c;
    }
    // Waits in real time until a pause has hit the limit. The predicate makes it return at once if
    // that has already happened; false means that the generator did not get there in time.
    bool waitReached()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(testsupport::Patience(60000)),
                                  [this] { return m_reached; });
    }
    // The new span counts from the present time, not from the old limit. The flag has to be
    // cleared, or the next waitReached() would return at once on the earlier result.
    void extend(int64_t spanNs)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_limit = m_now + spanNs;
        m_reached = false;
    }
    // Jumps ahead without regard to the limit. It takes no lock, so a frame callback can use it.
    void advance(int64_t ns) { m_now += ns; }
    int64_t now() const { return m_now; }

private:
    // Atomic because the generator reads the time without the mutex. The limit and the flag are
    // guarded by the mutex.
    std::atomic<int64_t> m_now{kOrigin};
    int64_t m_limit;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_reached = false;
};

// A whole minute is run so that a small error per frame would add up to a wrong total.
TEST(AudioGenerator, FramesKeepTheRateOverAMinuteAndAreSilentWithoutSources)
{
    TestClock clock(60000000000LL);
    AudioGeneratorImpl generator(clock.clock());
    std::atomic<int> frames{0};
    std::atomic<bool> loud{false};
    generator.setAudioDstResampleInfo(Format(1, 48000, SampleFloatPlanar));
    generator.setAudioMixer(IAudioMixer::create());
    // Called on the generator's thread while the test waits, hence the atomics.
    generator.setFrameCallback([&](std::shared_ptr<SAudioFrame> frame) {
        ++frames;
        const float* p = reinterpret_cast<float*>(frame->frame_context->frame->data[0]);
        for (int i = 0; i < kN; ++i)
            if (p[i] != 0.0f)
                loud = true;
    });
    ASSERT_TRUE(generator.start());
    ASSERT_TRUE(clock.waitReached());
    generator.stop();
    // Frame 0 leaves at once and frame n at n * 1024 / 48000 s. In 60 s that is 2812.5, cut to
    // 2812, plus the first.
    EXPECT_EQ(frames, 2813); // 1 + 60 * 48000 / 1024
    EXPECT_FALSE(loud);

    // A restart counts from 0 again, with a new start time.
    clock.extend(1000000000LL);
    ASSERT_TRUE(generator.start());
    ASSERT_TRUE(clock.waitReached());
    generator.stop();
    // 48000 / 1024 is 46.875, cut to 46, plus the first frame. Without a fresh count the number
    // would go on from 2813.
    EXPECT_EQ(generator.frameCount(), 47); // 1 + 48000 / 1024
}

// After a callback that takes 100 ms the overdue frames must all come, but one per 5 ms pass and
// not in a burst.
TEST(AudioGenerator, AFrameThatFellBehindIsCaughtUpOnePerPass)
{
    TestClock clock(2000000000LL);
    AudioGeneratorImpl generator(clock.clock());
    std::vector<int64_t> times;
    generator.setAudioDstResampleInfo(Format(1, 48000, SampleFloatPlanar));
    generator.setFrameCallback([&](std::shared_ptr<SAudioFrame>) {
        times.push_back(clock.now());
        // The size is 10 only once, so time jumps only once.
        if (times.size() == 10)
            clock.advance(100000000); // a callback that took 100 ms
    });
    ASSERT_TRUE(generator.start());
    ASSERT_TRUE(clock.waitReached());
    generator.stop();
    // Frames 11 to 14 fell due meanwhile and leave 5 ms apart.
    ASSERT_GT(times.size(), 16u);
    // Frame 11 is times[10], since the vector counts from 0. The loop compares the four gaps from
    // there to times[14].
    for (size_t i = 10; i < 14; ++i)
        EXPECT_EQ(times[i + 1] - times[i], 5000000) << i;
    // 93.75 frames fit into 2 s, cut to 93, plus the first: 94. The delay has cost none.
    EXPECT_EQ(int64_t(times.size()), 1 + 2000000000LL * 48000 / 1024 / 1000000000);
}

// Null, a rate of 0 and a 16-bit format all leave the generator without a usable target. It still
// starts and keeps its time, but calls back with nothing.
TEST(AudioGenerator, NoTargetMeansNoFramesAndBadTargetsKeepTheFrame)
{
    TestClock clock(100000000LL);
    AudioGeneratorImpl generator(clock.clock());
    std::atomic<int> frames{0};
    generator.setFrameCallback([&](std::shared_ptr<SAudioFrame>) { ++frames; });
    generator.setAudioDstResampleInfo(nullptr);
    generator.setAudioDstResampleInfo(Format(1, 0, SampleFloatPlanar));
    generator.setAudioDstResampleInfo(Format(1, 48000, SampleS16)); // would overrun its planes
    ASSERT_TRUE(generator.start());
    ASSERT_TRUE(clock.waitReached());
    generator.stop();
    EXPECT_EQ(frames, 0);
    const QByteArray log = MainLog();
    EXPECT_TRUE(log.contains("dst resample is nullptr."));
    EXPECT_TRUE(log.contains("av_frame_get_buffer fail."));
}

TEST(AudioGenerator, TheMixedRoomToneReachesTheFrames)
{
    TestClock clock(200000000LL);
    AudioGeneratorImpl generator(clock.clock());
    auto mixer = std::make_shared<AudioMixerImpl>();
    mixer->setTargetResampleInfo(Format(1, 48000, SampleFloatPlanar));
    auto source = std::make_shared<HandSource>();
    mixer->addAudioSource(source);
    // The mixer keeps only the newest 24000 of these samples. The 200 ms run takes 10 frames,
    // 10240 samples, so the ring does not run dry.
    source->deliver(48000, 0.3f);
    std::atomic<int> loud{0};
    generator.setAudioDstResampleInfo(Format(1, 48000, SampleFloatPlanar));
    generator.setAudioMixer(mixer);
    generator.setFrameCallback([&](std::shared_ptr<SAudioFrame> frame) {
        if (std::fabs(Sample(frame) - 0.3f) < 1e-6)
            ++loud;
    });
    ASSERT_TRUE(generator.start());
    ASSERT_TRUE(clock.waitReached());
    generator.stop();
    // 9.375 cut to 9, plus the first frame, makes 10. The tone must be in each of them.
    EXPECT_EQ(loud, 1 + 200000000LL * 48000 / 1024 / 1000000000);
}

} // namespace
