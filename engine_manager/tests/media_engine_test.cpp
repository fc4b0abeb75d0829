// The media engine over the stand-in engine: forwarders before and after
// initialisation, the denoise hook, and an echo session through the
// back-end stand-in's relay (loss and re-entry included).

#include "MediaEngineEvents.h"
#include "MediaEngineManager.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QThread>
#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <mutex>
#include <random>
#include <thread>

using testsupport::WaitFor;

namespace {

void WriteEngineSettings(quint16 relayPort, const QString& extra = QString())
{
    const QString path = QDir(testsupport::TempHome()).filePath(QStringLiteral("media_engine.json"));
    QFile file(path);
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Port 0 leaves the relay entry out, for tests that need no echo session.
    const QString relay =
        relayPort != 0 ? QStringLiteral("\"relay\": \"127.0.0.1:%1\",").arg(relayPort) : QString();
    // Both inserted pieces stand before another entry, so extra has to end with its own comma.
    // arg(relay, extra) fills both places in one pass, and a percent sign inside either text is
    // left alone.
    file.write(QStringLiteral(
                   "{%1 %2 \"joinTimeoutMs\": 2000,"
                   " \"microphones\": [{\"id\": \"mic-a\", \"name\": \"A\"}, {\"id\": \"mic-b\", \"name\": "
                   "\"B\"}],"
                   " \"speakers\": [{\"id\": \"spk-a\", \"name\": \"A\"}, {\"id\": \"spk-b\", \"name\": "
                   "\"B\"}]}")
                   .arg(relay, extra)
                   .toUtf8());
    file.close();
    qputenv("TAVLO_MEDIA_ENGINE_CONFIG", path.toUtf8());
}

// Records every callback as a line, and the thread it came on.
struct Journal : IMediaEngineCallback
{
    QStringList lines;
    bool offThread = false;
    // The list has no lock, so callbacks are expected on the application's main thread. One call
    // from elsewhere sets offThread for good, and a test can check it at the end.
    void Add(const QString& line)
    {
        offThread |= QThread::currentThread() != QCoreApplication::instance()->thread();
        lines << line;
    }
    // Compares whole lines: "OnLogin 0" does not match "OnLogin 4294967295".
    bool Has(const QString& line) const { return lines.contains(line); }
    int IndexOf(const QString& line) const { return lines.indexOf(line); }
    void OnLogin(unsigned int r) override { Add(QStringLiteral("OnLogin %1").arg(r)); }
    void OnLogout(unsigned int r) override { Add(QStringLiteral("OnLogout %1").arg(r)); }
    void OnRoomIDChanged(QString) override { Add("OnRoomIDChanged"); }
    // The bool is written as 1 or 0, which is the form the tests look for.
    void OnAudioPublishedStatus(bool p) override { Add(QStringLiteral("OnAudioPublishedStatus %1").arg(p)); }
    void OnVideoPublishedStatus(bool p) override { Add(QStringLiteral("OnVideoPublishedStatus %1").arg(p)); }
    // Frames keep coming, so only the first is logged and checked. Its stride must equal its
    // width, meaning rows without padding.
    void OnAvInputData(unsigned char* frame, int w, int h, int s) override
    {
        if (!lines.contains("OnAvInputData")) {
            Add("OnAvInputData");
            frameOk = frame != nullptr && w > 0 && h > 0 && s == w;
        }
    }
    void OnVideoOnStreamPublished(uint64_t a, uint64_t b) override
    {
        Add(QStringLiteral("OnVideoOnStreamPublished %1 %2").arg(a).arg(b));
    }
    void OnRuntimeReconnecting() override { Add("OnRuntimeReconnecting"); }
    // Logged once, while the highest level goes on being tracked. A test that wants a fresh
    // reading sets maxLevel back to 0 first.
    void OnAudioLeavel(int, int level, int) override
    {
        maxLevel = std::max(maxLevel, level);
        if (!lines.contains("OnAudioLeavel")) {
            Add("OnAudioLeavel");
        }
    }
    void OnEnterRoomSetEnableEcho() override { Add("OnEnterRoomSetEnableEcho"); }
    void OnSpeedMonitor(SpeedMonitorInfo info) override
    {
        if (!lines.contains("OnSpeedMonitor")) {
            Add("OnSpeedMonitor");
        }
        lastSpeed = info;
        // Counts every report, though only the first writes a line, so a test can tell one
        // delivery from two.
        ++speedReports;
    }
    SpeedMonitorInfo lastSpeed;
    int speedReports = 0;
    bool frameOk = false;
    int maxLevel = 0;
};

// What the engine's speaker sink mixes, gathered on the engine's thread.
struct MixTap : QZ::Media::EngineAudioDataCallback
{
    // Guards heard, which the engine's thread fills while the test thread measures and empties it.
    std::mutex lock;
    std::vector<int16_t> heard;
    void OnEngineAudioData(QZ::Media::EngineAudioFrame* frame) override
    {
        std::lock_guard<std::mutex> guard(lock);
        heard.insert(heard.end(), frame->samples.begin(), frame->samples.end());
    }
    std::size_t Size()
    {
        std::lock_guard<std::mutex> guard(lock);
        return heard.size();
    }
    // Hands over all that was gathered and leaves the store empty, so Size counts from this call
    // on.
    std::vector<int16_t> Take()
    {
        std::lock_guard<std::mutex> guard(lock);
        std::vector<int16_t> out;
        out.swap(heard);
        return out;
    }
};

// The amplitude of one frequency in samples (Goertzel), in full-scale units.
double ToneAmplitude(const int16_t* s, std::size_t n, double hz, int rate)
{
    // The phase step of the wanted frequency for each sample. The loop is a resonator tuned to it,
    // so one frequency is measured without a full transform.
    const double w = 2 * M_PI * hz / rate;
    const double c = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double s0 = s[i] / 32768.0 + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // Rounding can push the power slightly below zero, and max keeps that out of the square root.
    // The factor 2 / n turns the sum into a peak amplitude: a sine at half of full scale gives
    // about 0.5. n must not be 0.
    return 2 * std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - c * s1 * s2)) / static_cast<double>(n);
}

// A PCM WAV file of a sine at half of full scale.
QString WriteWav(const QString& name, int rate, int channels, int bits, double hz, double seconds)
{
    const int frames = static_cast<int>(rate * seconds);
    QByteArray data;
    for (int i = 0; i < frames; ++i) {
        const double v = 0.5 * std::sin(2 * M_PI * hz * i / rate);
        // Each channel gets the same sample, interleaved as WAV expects.
        for (int c = 0; c < channels; ++c) {
            if (bits == 16) {
                const auto x = static_cast<int16_t>(std::lround(v * 32767));
                data.append(char(x & 0xff)).append(char((x >> 8) & 0xff));
            } else {
                // 8-bit WAV samples are unsigned around 128, so this sine runs from 64 to 192.
                data.append(char(std::lround(v * 127) + 128));
            }
        }
    }
    auto le32 = [](QByteArray& b, quint32 v) {
        for (int k = 0; k < 4; ++k) {
            b.append(char((v >> (8 * k)) & 0xff));
        }
    };
    auto le16 = [](QByteArray& b, quint16 v) { b.append(char(v & 0xff)).append(char(v >> 8)); };
    QByteArray wav("RIFF");
    // The RIFF size leaves out its own first 8 bytes: of the 44 header bytes 36 are counted, plus
    // the data.
    le32(wav, quint32(36 + data.size()));
    wav.append("WAVEfmt ");
    // The length of the format block, followed by format 1, plain PCM.
    le32(wav, 16);
    le16(wav, 1);
    le16(wav, quint16(channels));
    le32(wav, quint32(rate));
    // Bytes per second, then bytes per sample frame: 44100 Hz, 2 channels and 16 bits give 176400
    // and 4.
    le32(wav, quint32(rate * channels * bits / 8));
    le16(wav, quint16(channels * bits / 8));
    le16(wav, quint16(bits));
    wav.append("data");
    le32(wav, quint32(data.size()));
    wav.append(data);
    const QString path = QDir(testsupport::TempHome()).filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(wav);
    return path;
}

QString WriteFile(const QString& name, const QByteArray& bytes)
{
    const QString path = QDir(testsupport::TempHome()).filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

// The echoed microphone of a bursting tone in noise: the noise power in the
// middle of the pauses and the tone's power in the middle of the bursts.
// The bursts (300 ms on, 200 ms off) are found by the tone's power per
// 10 ms frame, whatever the echo's delay.
struct EchoMeasure
{
    // Mean square in raw sample units, while burstTone is a squared amplitude in full-scale units.
    // The two scales differ, so compare each only with the same field of another measurement.
    double pausePower = 0;
    double burstTone = 0;
};

// Finds where the 500 ms pattern starts, then measures inside each whole period. Samples are taken
// as 16000 Hz mono, and a rest shorter than 10 ms at the end is dropped.
EchoMeasure MeasureEcho(const std::vector<int16_t>& s, double hz)
{
    const std::size_t frames = s.size() / 160;
    std::vector<double> tone(frames);
    for (std::size_t f = 0; f < frames; ++f) {
        tone[f] = ToneAmplitude(s.data() + f * 160, 160, hz, 16000);
    }
    std::size_t best = 0;
    double bestSum = -1;
    // Tries all 50 positions of the pattern, in 10 ms steps. Frames that should hold the tone add
    // to the score and those that should be silent subtract from it, so the right position scores
    // highest.
    for (std::size_t off = 0; off < 50; ++off) {
        double sum = 0;
        for (std::size_t f = 0; f < frames; ++f) {
            sum += (f + off) % 50 < 30 ? tone[f] : -tone[f];
        }
        if (sum > bestSum) {
            bestSum = sum;
            best = off;
        }
    }
    EchoMeasure m;
    int bursts = 0, pauses = 0;
    // The first whole period: frame f starts a burst when (f + best) % 50 == 0.
    for (std::size_t start = (50 - best) % 50; start + 50 <= frames; start += 50) {
        // Takes frames 4 to 25 of the 30 in a burst. The margins keep the rise, the fall and an
        // alignment error of a few frames out of the measurement.
        const double a = ToneAmplitude(s.data() + (start + 4) * 160, 22 * 160, hz, 16000);
        m.burstTone += a * a;
        ++bursts;
        double sum = 0;
        // Frames 34 to 45 of the period, inside the pause that runs from 30 to 49, with the same
        // kind of margin.
        for (std::size_t i = (start + 34) * 160; i < (start + 46) * 160; ++i) {
            sum += double(s[i]) * s[i];
        }
        m.pausePower += sum / (12 * 160);
        ++pauses;
    }
    // With no whole period in the recording both results stay 0 instead of becoming 0 / 0.
    m.burstTone /= std::max(1, bursts);
    m.pausePower /= std::max(1, pauses);
    return m;
}

} // namespace

// Before doInitSDK nothing reaches an engine: -1 or nothing.
TEST(MediaEngineForwarders, AnswerMinusOneBeforeInit)
{
    WriteEngineSettings(0);
    Journal journal;
    MediaEngineManager engine(&journal);
    // One entry is put in beforehand, so that clearing or filling the list would show in its size.
    std::vector<EngineDevice> devices(1);
    int type = 1;
    bool on = true;
    // The list is evaluated from first to last, and the position printed on failure tells which
    // call gave another answer.
    const std::vector<int> answers = {engine.CheckCamera(3),
                                      engine.SetCameraDevice(0),
                                      engine.SetRecordDevice(0),
                                      engine.SetPlayoutDevice(0),
                                      engine.StartSpeakerTest("x"),
                                      engine.StartMicTest(),
                                      engine.SetMicVolume(10),
                                      engine.GetMicVolume(),
                                      engine.SetSpeakerVolume(10),
                                      engine.GetSpeakerVolume(),
                                      engine.OpenCamera(),
                                      engine.CloseCamera(),
                                      engine.StartPreview(1),
                                      engine.StopPreview(),
                                      engine.ChangeMirrorMode(true),
                                      engine.EnterSession("echo", {}),
                                      engine.StartRender("1", 1),
                                      engine.GetEngineValue(1),
                                      engine.OpenMic(),
                                      engine.CloseMic()};
    for (std::size_t i = 0; i < answers.size(); ++i) {
        EXPECT_EQ(-1, answers[i]) << i;
    }
    // These return nothing, so their silence is checked through the untouched list, the null
    // operator and the empty journal.
    engine.Login(1, 9999, 9999, 0);
    engine.Logout();
    engine.GetCameraList(&devices);
    engine.SetCameraType(&type);
    engine.SetAiNoiseEnable(&on);
    engine.EnableVideoDataCallBack(true);
    EXPECT_EQ(1u, devices.size()) << "the list was touched";
    EXPECT_EQ(nullptr, engine.Operator());
    EXPECT_TRUE(journal.lines.isEmpty());
}

// The mapping onto the engine's calls: device lists by position, devices set
// by index, the stored switches.
TEST(MediaEngineForwarders, MapOntoTheEngine)
{
    WriteEngineSettings(0);
    Journal journal;
    MediaEngineManager engine(&journal);
    engine.doInitSDK(8);
    ASSERT_NE(nullptr, QZ::Media::MediaEngine::SDK());
    std::vector<EngineDevice> mics;
    engine.GetMicList(&mics);
    ASSERT_EQ(2u, mics.size());
    EXPECT_EQ(0, mics[0].index);
    // The microphone listed first in the settings is the default one.
    EXPECT_TRUE(mics[0].isDefault);
    EXPECT_EQ("mic-b", mics[1].id);
    EXPECT_FALSE(mics[1].isDefault);
    EXPECT_EQ(0, engine.SetRecordDevice(1));
    // With two microphones 2 is the first index past the end.
    EXPECT_EQ(-1, engine.SetRecordDevice(2));
    EXPECT_EQ(-1, engine.SetRecordDevice(-1));
    EXPECT_EQ(0, engine.GetEngineValue(7));
    // 120 has to come back as it was set: the volume is not cut at 100.
    EXPECT_EQ(0, engine.SetMicVolume(120));
    EXPECT_EQ(120, engine.GetMicVolume());
    engine.doUnInitSDK();
    EXPECT_EQ(nullptr, engine.Operator());
    // After the end the forwarders answer as they did before the start.
    EXPECT_EQ(-1, engine.GetMicVolume());
}

// A second user loads the library while the first's engine is still up (its
// end pending): it is refused, its login fails to its caller, and neither it
// nor its end touches the first's engine; after the first's end a new user
// gets a working engine.
TEST(MediaEngineLibrary, SecondUserWhileTheFirstsEndIsPendingIsRefusedCleanly)
{
    WriteEngineSettings(0);
    const QString path = QStringLiteral(AVRTSTRELL_LIBRARY);
    // The entry points are resolved by name from the built library, so this test goes through the
    // exported functions and not through a MediaEngineManager of its own.
    QLibrary firstLibrary(path);
    ASSERT_TRUE(firstLibrary.load()) << firstLibrary.errorString().toStdString();
    auto create = reinterpret_cast<CreateMediaEngineFn>(firstLibrary.resolve("CreateMediaEngine"));
    auto destroy = reinterpret_cast<DestroyMediaEngineFn>(firstLibrary.resolve("DestroyMediaEngine"));
    ASSERT_TRUE(create && destroy);
    Journal firstJournal;
    IMediaEngine* first = create(&firstJournal);
    ASSERT_NE(nullptr, first);
    first->doInitSDK(8);
    std::vector<EngineDevice> mics;
    first->GetMicList(&mics);
    ASSERT_EQ(2u, mics.size());

    {
        QLibrary secondLibrary(path);
        ASSERT_TRUE(secondLibrary.load());
        auto createAgain = reinterpret_cast<CreateMediaEngineFn>(secondLibrary.resolve("CreateMediaEngine"));
        auto destroyAgain =
            reinterpret_cast<DestroyMediaEngineFn>(secondLibrary.resolve("DestroyMediaEngine"));
        Journal secondJournal;
        IMediaEngine* second = createAgain(&secondJournal);
        ASSERT_NE(nullptr, second);
        second->doInitSDK(8);
        second->Login(7, 9999, 9999, 1);
        // The refusal arrives as a callback after Login has returned, so the test has to wait for
        // it.
        EXPECT_TRUE(WaitFor([&] { return secondJournal.Has("OnLogin 4294967295"); }))
            << secondJournal.lines.join(", ").toStdString();
        std::vector<EngineDevice> none;
        second->GetMicList(&none);
        EXPECT_TRUE(none.empty()) << "the refused user reached the first's engine";
        EXPECT_EQ(-1, second->SetMicVolume(30));
        EXPECT_EQ(-1, second->OpenCamera());
        // The refused user goes through the full end as well; it must not take down the engine it
        // never had.
        second->Logout();
        second->doUnInitSDK();
        destroyAgain(second);
        secondLibrary.unload(); // false: the first's load keeps it mapped
    }

    mics.clear();
    first->GetMicList(&mics);
    EXPECT_EQ(2u, mics.size()) << "the refused user's end took the first's engine down";
    // Setting a value and reading it back shows that the first user's engine is still working, not
    // merely present.
    EXPECT_EQ(0, first->SetMicVolume(40));
    EXPECT_EQ(40, first->GetMicVolume());
    EXPECT_FALSE(firstJournal.Has("OnLogin 4294967295"));
    first->Logout();
    first->doUnInitSDK();
    destroy(first);

    Journal thirdJournal;
    IMediaEngine* third = create(&thirdJournal);
    third->doInitSDK(8);
    mics.clear();
    third->GetMicList(&mics);
    EXPECT_EQ(2u, mics.size()) << "the engine stayed refused after the first's end";
    third->doUnInitSDK();
    destroy(third);
    // Queued events run now, while the library's code is still loaded.
    QCoreApplication::processEvents();
    // True this time, because the second user's load has already been given back.
    EXPECT_TRUE(firstLibrary.unload());
}

// A speed report reaches the caller once, with the engine's figures and the
// route trace texts of its audio and video paths.
TEST(MediaEngineForwarders, SpeedReportsCarryTheRouteTexts)
{
    WriteEngineSettings(0);
    Journal journal;
    MediaEngineManager engine(&journal);
    engine.doInitSDK(8);
    // The event object is a child of the manager, which lets the test feed it a report without a
    // real network.
    auto* events = engine.findChild<MediaEngineEvent*>();
    ASSERT_NE(events, nullptr);
    auto* report = new QZ::Media::EngineSpeedMonitorEvent;
    // Two places well apart, so a copy that stops early or shifts the values would show.
    report->values[0] = 42;
    report->values[12] = 7;
    report->audioTraceroute = R"({"target":"a.example","reached":true,"num_hops":1})";
    report->videoTraceroute = R"({"target":"v.example","reached":false,"num_hops":0})";
    events->OnEvent(report);
    ASSERT_TRUE(WaitFor([&] { return journal.speedReports == 1; }, 5000));
    EXPECT_EQ(journal.lastSpeed.values[0], 42);
    EXPECT_EQ(journal.lastSpeed.values[12], 7);
    EXPECT_EQ(journal.lastSpeed.audioTraceroute, R"({"target":"a.example","reached":true,"num_hops":1})");
    EXPECT_EQ(journal.lastSpeed.videoTraceroute, R"({"target":"v.example","reached":false,"num_hops":0})");
    // Gives a second delivery the chance to arrive; without it the count would be 1 even if
    // another were queued.
    QCoreApplication::processEvents();
    EXPECT_EQ(journal.speedReports, 1);
    engine.doUnInitSDK();
}

// The hook: only with both switches on, every whole 10 ms frame, the tail
// as it came, the length kept; a second Login keeps the state.
TEST(MediaEngineDenoise, HookDenoisesWholeFramesWithBothSwitches)
{
    WriteEngineSettings(0);
    Journal journal;
    MediaEngineManager engine(&journal);
    engine.doInitSDK(8);
    engine.Login(43731066, 9999, 9999, 0);
    MediaEngineOperator* op = engine.Operator();
    // Login makes the state before it returns, so no wait for OnLogin is needed here.
    ASSERT_TRUE(op->DenoiseReady());
    // A fixed seed gives the same noise on every run.
    std::mt19937 gen(5);
    std::normal_distribution<double> noise(0.0, 2000.0);
    // Rate and channel fields keep their defaults, which have to be the format the hook accepts;
    // otherwise frames would pass unchanged and the power check below would fail.
    auto frame = [&](std::size_t count) {
        QZ::Media::EngineAudioFrame f;
        f.source = QZ::Media::kAudioCaptured;
        f.samples.resize(count);
        for (auto& x : f.samples) {
            x = static_cast<int16_t>(noise(gen));
        }
        return f;
    };
    // Mean power over the samples from "from" up to but not including "to". An empty range would
    // divide by zero, so the caller skips it.
    auto power = [](const std::vector<int16_t>& v, std::size_t from, std::size_t to) {
        double sum = 0;
        for (std::size_t i = from; i < to; ++i) {
            sum += double(v[i]) * v[i];
        }
        return sum / double(to - from);
    };
    {
        auto f = frame(160);
        const auto in = f.samples;
        op->OnEngineAudioData(&f); // visible is off by default
        EXPECT_EQ(in, f.samples);
    }
    bool on = true;
    // Enable is on from the start, so this one switch is enough to begin the denoise.
    engine.SetAiNoiseVisible(&on);
    engine.Login(43731066, 9999, 9999, 0);
    // One second of plain noise lets the suppressor settle before its effect is measured.
    for (int k = 0; k < 100; ++k) {
        auto f = frame(160);
        op->OnEngineAudioData(&f);
    }
    struct Case
    {
        std::size_t samples;
        // How many samples at the front are expected to change; the rest must come back bit for
        // bit.
        std::size_t denoised;
    };
    for (const Case c : {Case{160, 160}, Case{320, 320}, Case{170, 160}, Case{100, 0}}) {
        SCOPED_TRACE(c.samples);
        auto f = frame(c.samples);
        const auto in = f.samples;
        op->OnEngineAudioData(&f);
        ASSERT_EQ(c.samples, f.samples.size());
        if (c.denoised > 0) {
            // A quarter of the power is a drop of about 6 dB.
            EXPECT_LT(power(f.samples, 0, c.denoised), power(in, 0, c.denoised) / 4);
        }
        EXPECT_TRUE(std::equal(in.begin() + std::ptrdiff_t(c.denoised), in.end(),
                               f.samples.begin() + std::ptrdiff_t(c.denoised)));
    }
    engine.Logout();
    // The operator outlives Logout and goes only with doUnInitSDK, so op may still be used here.
    EXPECT_FALSE(op->DenoiseReady());
    auto f = frame(160);
    const auto in = f.samples;
    // Both switches are still on, but the state is gone, so the frame has to pass unchanged.
    op->OnEngineAudioData(&f);
    EXPECT_EQ(in, f.samples);
    engine.Logout(); // a second one frees nothing twice
    engine.doUnInitSDK();
}

// The speaker test plays its WAV into the chosen speaker's sink, over and
// over until stopped; the local meter follows it. Files it cannot play are
// refused and play nothing.
TEST(MediaEngineSpeakerTest, PlaysTheWaveUntilStoppedAndRefusesWhatItCannotPlay)
{
    WriteEngineSettings(0);
    Journal journal;
    MediaEngineManager engine(&journal);
    engine.doInitSDK(8);
    engine.Login(43731066, 9999, 9999, 0);
    ASSERT_TRUE(WaitFor([&] { return journal.Has("OnLogin 0"); }, 10000));
    MixTap tap;
    ASSERT_EQ(0, QZ::Media::MediaEngine::SDK()->EnableAudioDataCallback(QZ::Media::kAudioMixOutput, 1, &tap));
    ASSERT_EQ(0, engine.SetPlayoutDevice(1));

    struct Case
    {
        int rate;
        int channels;
        double hz;
    };
    // Neither rate is the 16000 Hz of the mix, and one file is stereo, so conversion is tested
    // too. Both tones fit whole cycles into 0.2 s (100 and 200), so the loop joins without a
    // click.
    for (const Case c : {Case{8000, 1, 500.0}, Case{44100, 2, 1000.0}}) {
        SCOPED_TRACE(c.rate);
        // 0.2 s of sound: hearing 0.6 s means it looped.
        const QString wav =
            WriteWav(QStringLiteral("tone%1.wav").arg(c.rate), c.rate, c.channels, 16, c.hz, 0.2);
        journal.maxLevel = 0;
        tap.Take();
        ASSERT_EQ(0, engine.StartSpeakerTest(wav.toUtf8().constData()));
        ASSERT_TRUE(WaitFor([&] { return tap.Size() >= 9600; }, 10000));
        const std::vector<int16_t> heard = tap.Take();
        const auto start = std::find_if(heard.begin(), heard.end(), [](int16_t x) { return x != 0; });
        // The measurement needs 8000 samples after the first sound: 1600 to skip and 6400 to
        // measure.
        ASSERT_LE(std::size_t(start - heard.begin()) + 8000, heard.size()) << "too little sound";
        // Skips the first 100 ms of sound. The 6400 samples after it last 0.4 s, longer than the
        // file, so they cross at least one loop joint.
        const int16_t* tail = &*start + 1600;
        EXPECT_NEAR(0.5, ToneAmplitude(tail, 6400, c.hz, 16000), 0.05);
        // A frequency that should be absent: 750 Hz for the 500 Hz tone. A strong reading here
        // would mean distortion or noise.
        EXPECT_LT(ToneAmplitude(tail, 6400, c.hz * 1.5, 16000), 0.02);
        ASSERT_TRUE(WaitFor([&] { return journal.maxLevel > 0; }, 5000)) << "the meter stayed at 0";
        engine.StopSpeakerTest();
        // Throws away what was mixed up to the stop, so the next wait gathers fresh output.
        tap.Take();
        ASSERT_TRUE(WaitFor([&] { return tap.Size() >= 3200; }, 5000));
        const std::vector<int16_t> after = tap.Take();
        // A frame mixed before the stop may still be on its way.
        EXPECT_TRUE(std::all_of(after.begin() + 320, after.end(), [](int16_t x) { return x == 0; }));
    }

    QDir(testsupport::TempHome()).mkdir(QStringLiteral("folder.wav"));
    // A good file to cut up: its first 30 bytes end inside the format block, and its first 36 hold
    // the whole format but no data block.
    QFile whole(WriteWav(QStringLiteral("whole.wav"), 16000, 1, 16, 440, 0.1));
    whole.open(QIODevice::ReadOnly);
    const QByteArray bytes = whole.readAll();
    const QStringList refused = {
        QDir(testsupport::TempHome()).filePath(QStringLiteral("missing.wav")),
        QDir(testsupport::TempHome()).filePath(QStringLiteral("folder.wav")),
        WriteFile(QStringLiteral("text.wav"), "not a sound at all, only words"),
        WriteWav(QStringLiteral("eight.wav"), 16000, 1, 8, 440, 0.1),
        WriteWav(QStringLiteral("six.wav"), 16000, 6, 16, 440, 0.1),
        WriteFile(QStringLiteral("header.wav"), bytes.left(30)),
        WriteFile(QStringLiteral("nodata.wav"), bytes.left(44 - 8)),
    };
    tap.Take();
    for (const QString& path : refused) {
        EXPECT_EQ(-1, engine.StartSpeakerTest(path.toUtf8().constData())) << path.toStdString();
    }
    EXPECT_EQ(-1, engine.StartSpeakerTest(nullptr));
    // 200 ms of fresh output, enough to show that none of the refused files started to sound.
    ASSERT_TRUE(WaitFor([&] { return tap.Size() >= 3200; }, 5000));
    const std::vector<int16_t> silent = tap.Take();
    EXPECT_TRUE(std::all_of(silent.begin(), silent.end(), [](int16_t x) { return x == 0; }));

    // The tap is a local object, so it is taken out of the engine before it goes out of scope.
    QZ::Media::MediaEngine::SDK()->EnableAudioDataCallback(QZ::Media::kAudioMixOutput, 0, nullptr);
    engine.Logout();
    engine.doUnInitSDK();
}

// Logout and Login again while another thread keeps handing frames to the
// hook: the denoise state is never used after it is freed (run under ASan
// and TSan as well).
TEST(MediaEngineDenoise, LogoutAmidFrames)
{
    WriteEngineSettings(0);
    Journal journal;
    MediaEngineManager engine(&journal);
    engine.doInitSDK(8);
    bool on = true;
    engine.SetAiNoiseVisible(&on);
    engine.Login(43731066, 9999, 9999, 0);
    // Fetched once for the whole test: the logins below change the state inside the operator, not
    // the operator itself.
    MediaEngineOperator* op = engine.Operator();
    std::atomic<bool> stop{false};
    std::atomic<int> frames{0};
    std::thread audio([&] {
        std::mt19937 gen(9);
        std::normal_distribution<double> noise(0.0, 2000.0);
        QZ::Media::EngineAudioFrame f;
        f.source = QZ::Media::kAudioCaptured;
        while (!stop.load()) {
            // Two blocks for each call, so the hook holds the lock for more than one pass.
            f.samples.resize(320);
            for (auto& x : f.samples) {
                x = static_cast<int16_t>(noise(gen));
            }
            op->OnEngineAudioData(&f);
            ++frames;
        }
    });
    for (int round = 0; round < 40; ++round) {
        const int seen = frames.load();
        // Waits for at least six more frames, so the audio thread is known to be running when each
        // Logout frees the state.
        ASSERT_TRUE(WaitFor([&] { return frames.load() > seen + 5; }, 5000));
        engine.Logout();
        engine.Login(43731066, 9999, 9999, 0);
    }
    stop = true;
    // The thread uses op, so it has to end before doUnInitSDK removes the operator.
    audio.join();
    EXPECT_TRUE(op->DenoiseReady());
    engine.Logout();
    engine.doUnInitSDK();
}

// The echo session the device check runs, a loss through the relay's
// impairment and the re-entry: no late "unpublished" after it.
TEST(MediaEngineEcho, SessionLossAndReentry)
{
    testsupport::BackendProcess backend;
    ASSERT_TRUE(backend.Start()) << backend.Error().toStdString();
    WriteEngineSettings(backend.MediaPort());
    Journal journal;
    {
        // Lives in an inner block so that its destructor has run before the checks at the end,
        // while the journal is still there to receive its last callbacks.
        MediaEngineManager engine(&journal);
        engine.doInitSDK(8);
        engine.Login(20001, 9999, 9999, 0); // a seeded account
        ASSERT_TRUE(WaitFor([&] { return journal.Has("OnLogin 0"); }, 10000));
        ASSERT_EQ(0, engine.EnterSession("echo", {{"token", backend.MemberToken(20001).toStdString()}}));
        ASSERT_TRUE(WaitFor([&] { return journal.Has("OnEnterRoomSetEnableEcho"); }, 10000));
        engine.SetEchoOption1(true);
        engine.SetEchoOption3(true);
        engine.SetEchoOption2(true);
        EXPECT_EQ(0, engine.OpenMic());
        ASSERT_TRUE(
            WaitFor([&] { return journal.Has("OnAudioLeavel") && journal.Has("OnSpeedMonitor"); }, 10000));
        // Switched on before the camera opens, so the first frames already have somewhere to go.
        engine.EnableVideoDataCallBack(true);
        EXPECT_EQ(0, engine.OpenCamera());
        ASSERT_TRUE(WaitFor([&] { return journal.Has("OnAvInputData"); }, 10000));
        EXPECT_TRUE(journal.frameOk);
        engine.EnableVideoDataCallBack(false);

        const QByteArray lose = R"({"session":"echo","kind":8,"lossPercent":100,"delayMs":0})";
        ASSERT_EQ(200, backend.Post("/media/impair", lose));
        ASSERT_TRUE(WaitFor([&] { return journal.Has("OnRuntimeReconnecting"); }, 15000));
        // The journal already holds an "OnLogin 0" from the first login. Searching only from this
        // position on finds the one raised by the new entry.
        const int lostAt = journal.lines.size();
        // The timer has been started by the loss and has 5 s to run.
        EXPECT_TRUE(engine.Operator()->RecoveryPending());
        const QByteArray heal = R"({"session":"echo","kind":8,"lossPercent":0,"delayMs":0})";
        ASSERT_EQ(200, backend.Post("/media/impair", heal));
        // The caller enters again, as the device check does.
        engine.LeaveSession();
        ASSERT_EQ(0, engine.EnterSession("echo", {{"token", backend.MemberToken(20001).toStdString()}}));
        // The wait allows 20 s, but the entry has to come before the 5 s timer runs out; otherwise
        // "unpublished" is reported and the checks below fail.
        ASSERT_TRUE(WaitFor([&] { return journal.lines.mid(lostAt).contains("OnLogin 0"); }, 20000));
        ASSERT_TRUE(
            WaitFor([&] { return journal.lines.mid(lostAt).contains("OnAudioPublishedStatus 1"); }, 5000));
        // The recovery of the loss is off: nothing reports the media lost
        // after the good re-entry.
        EXPECT_FALSE(engine.Operator()->RecoveryPending());
        EXPECT_FALSE(journal.Has("OnAudioPublishedStatus 0")) << journal.lines.join(", ").toStdString();
        EXPECT_FALSE(journal.Has("OnVideoPublishedStatus 0"));
        // Destroyed while initialised: Logout and doUnInitSDK run first.
    }
    EXPECT_EQ(nullptr, QZ::Media::MediaEngine::SDK());
    EXPECT_TRUE(journal.Has("OnLogout 0"));
    // Covers the whole run, including the callbacks raised while the manager was being destroyed.
    EXPECT_FALSE(journal.offThread);
}

// The device check's echo with a noisy microphone: with the denoise enabled
// and visible the echoed noise in the pauses falls by 10 dB or more, and the
// tone bursts keep their power within 3 dB.
TEST(MediaEngineEcho, DenoiseLowersTheEchoedNoiseAndKeepsTheBursts)
{
    testsupport::BackendProcess backend;
    ASSERT_TRUE(backend.Start()) << backend.Error().toStdString();
    WriteEngineSettings(
        backend.MediaPort(),
        QStringLiteral("\"toneBursts\": true, \"toneAmplitude\": 0.3, \"noiseAmplitude\": 0.03,"));
    Journal journal;
    MediaEngineManager engine(&journal);
    engine.doInitSDK(8);
    engine.Login(20001, 9999, 9999, 0);
    ASSERT_TRUE(WaitFor([&] { return journal.Has("OnLogin 0"); }, 10000));
    ASSERT_EQ(0, engine.EnterSession("echo", {{"token", backend.MemberToken(20001).toStdString()}}));
    ASSERT_TRUE(WaitFor([&] { return journal.Has("OnEnterRoomSetEnableEcho"); }, 10000));
    engine.SetEchoOption1(true);
    engine.SetEchoOption3(true);
    engine.SetEchoOption2(true);
    ASSERT_EQ(0, engine.OpenMic());
    MixTap tap;
    ASSERT_EQ(0, QZ::Media::MediaEngine::SDK()->EnableAudioDataCallback(QZ::Media::kAudioMixOutput, 1, &tap));
    EchoMeasure measured[2];
    // The first pass runs with both switches off as the reference, the second with both on. The
    // session and the microphone stay the same, so the denoise is the only setting that changes.
    for (int pass = 0; pass < 2; ++pass) {
        bool on = pass == 1;
        engine.SetAiNoiseEnable(&on);
        engine.SetAiNoiseVisible(&on);
        // The suppressor learns the noise first.
        tap.Take();
        // 24000 samples are 1.5 s. They are dropped afterwards, together with any echo still under
        // way from before the switch.
        ASSERT_TRUE(WaitFor([&] { return tap.Size() >= 24000; }, 15000));
        tap.Take();
        // 4 s hold eight periods of 500 ms; wherever the pattern starts, at least seven whole ones
        // remain to average.
        ASSERT_TRUE(WaitFor([&] { return tap.Size() >= 64000; }, 15000));
        measured[pass] = MeasureEcho(tap.Take(), 440.0);
        // Also keeps zero out of the division for burstLossDb.
        ASSERT_GT(measured[pass].burstTone, 0.0) << "nothing echoed";
    }
    QZ::Media::MediaEngine::SDK()->EnableAudioDataCallback(QZ::Media::kAudioMixOutput, 0, nullptr);
    // The values are powers, so the factor is 10: a tenth of the pause power counts as 10 dB. The
    // floor of 1e-9 keeps the ratio finite when the pauses become fully silent.
    const double pauseDropDb =
        10 * std::log10(measured[0].pausePower / std::max(measured[1].pausePower, 1e-9));
    // burstTone is already squared, so the factor is 10 here too and not 20.
    const double burstLossDb = 10 * std::log10(measured[0].burstTone / measured[1].burstTone);
    RecordProperty("pause_drop_db", std::to_string(pauseDropDb));
    RecordProperty("burst_loss_db", std::to_string(burstLossDb));
    std::printf("echo: pauses %.1f dB lower, bursts %.1f dB lower with the denoise\n", pauseDropDb,
                burstLossDb);
    EXPECT_GE(pauseDropDb, 10.0);
    // Fails in both directions: bursts at less than about half or more than about twice their
    // power are out of range.
    EXPECT_LE(std::abs(burstLossDb), 3.0);
    engine.CloseMic();
    engine.LeaveSession();
}
