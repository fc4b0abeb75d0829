// The media engine over the stand-in engine: forwarders before and after
// initialisation, the denoise hook, and an echo session through the
// back-end stand-in's relay (loss and re-entry included).

#include "MediaEngineManager.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>
#include <random>

using testsupport::WaitFor;

namespace {

void WriteEngineSettings(quint16 relayPort)
{
    const QString path = QDir(testsupport::TempHome()).filePath(QStringLiteral("media_engine.json"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const QString relay =
        relayPort != 0 ? QStringLiteral("\"relay\": \"127.0.0.1:%1\",").arg(relayPort) : QString();
    file.write(QStringLiteral(
                   "{%1 \"joinTimeoutMs\": 2000,"
                   " \"microphones\": [{\"id\": \"mic-a\", \"name\": \"A\"}, {\"id\": \"mic-b\", \"name\": "
                   "\"B\"}]}")
                   .arg(relay)
                   .toUtf8());
    file.close();
    qputenv("TAVLO_MEDIA_ENGINE_CONFIG", path.toUtf8());
}

// Records every callback as a line, and the thread it came on.
struct Journal : IMediaEngineCallback
{
    QStringList lines;
    bool offThread = false;
    void Add(const QString& line)
    {
        offThread |= QThread::currentThread() != qApp->thread();
        lines << line;
    }
    bool Has(const QString& line) const { return lines.contains(line); }
    int IndexOf(const QString& line) const { return lines.indexOf(line); }
    void OnLogin(unsigned int r) override { Add(QStringLiteral("OnLogin %1").arg(r)); }
    void OnLogout(unsigned int r) override { Add(QStringLiteral("OnLogout %1").arg(r)); }
    void OnRoomIDChanged(QString) override { Add("OnRoomIDChanged"); }
    void OnAudioPublishedStatus(bool p) override { Add(QStringLiteral("OnAudioPublishedStatus %1").arg(p)); }
    void OnVideoPublishedStatus(bool p) override { Add(QStringLiteral("OnVideoPublishedStatus %1").arg(p)); }
    void OnAvInputData(unsigned char* frame, int w, int h, int s) override
    {
        if (!lines.contains("OnAvInputData")) {
            Add("OnAvInputData");
            frameOk = frame != nullptr && w > 0 && h > 0 && s == w;
        }
    }
    void OnAudioData(uint64_t, uint64_t, QSharedPointer<AV_Data>) override {}
    void OnVideoData(uint64_t, uint64_t, QSharedPointer<AV_Data>) override {}
    void OnAudioStreamSubscribed(uint64_t, uint64_t, bool) override {}
    void OnVideoStreamSubscribed(uint64_t, uint64_t, bool) override {}
    void OnAudioOnStreamPublished(uint64_t, uint64_t) override {}
    void OnVideoOnStreamPublished(uint64_t a, uint64_t b) override
    {
        Add(QStringLiteral("OnVideoOnStreamPublished %1 %2").arg(a).arg(b));
    }
    void OnRuntimeReconnecting() override { Add("OnRuntimeReconnecting"); }
    void OnEnterRoom(uint64_t, unsigned int) override {}
    void OnAudioLeavel(int, int level, int) override
    {
        maxLevel = std::max(maxLevel, level);
        if (!lines.contains("OnAudioLeavel")) {
            Add("OnAudioLeavel");
        }
    }
    void OnDeviceChanged(int, const wchar_t*) override {}
    void OnEnterRoomSetEnableEcho() override { Add("OnEnterRoomSetEnableEcho"); }
    void OnSpeedMonitor(SpeedMonitorInfo) override
    {
        if (!lines.contains("OnSpeedMonitor")) {
            Add("OnSpeedMonitor");
        }
    }
    bool frameOk = false;
    int maxLevel = 0;
};

} // namespace

// Before doInitSDK nothing reaches an engine: -1 or nothing.
TEST(MediaEngineForwarders, AnswerMinusOneBeforeInit)
{
    WriteEngineSettings(0);
    Journal journal;
    MediaEngineManager engine(&journal);
    std::vector<EngineDevice> devices(1);
    int type = 1;
    bool on = true;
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
    EXPECT_TRUE(mics[0].isDefault);
    EXPECT_EQ("mic-b", mics[1].id);
    EXPECT_FALSE(mics[1].isDefault);
    EXPECT_EQ(0, engine.SetRecordDevice(1));
    EXPECT_EQ(-1, engine.SetRecordDevice(2));
    EXPECT_EQ(-1, engine.SetRecordDevice(-1));
    EXPECT_EQ(0, engine.GetEngineValue(7));
    EXPECT_EQ(0, engine.SetMicVolume(120));
    EXPECT_EQ(120, engine.GetMicVolume());
    engine.doUnInitSDK();
    EXPECT_EQ(nullptr, engine.Operator());
    EXPECT_EQ(-1, engine.GetMicVolume());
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
    ASSERT_TRUE(op->DenoiseReady());
    std::mt19937 gen(5);
    std::normal_distribution<double> noise(0.0, 2000.0);
    auto frame = [&](std::size_t count) {
        QZ::Media::EngineAudioFrame f;
        f.source = QZ::Media::kAudioCaptured;
        f.samples.resize(count);
        for (auto& x : f.samples) {
            x = static_cast<int16_t>(noise(gen));
        }
        return f;
    };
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
    engine.SetAiNoiseVisible(&on);
    engine.Login(43731066, 9999, 9999, 0);
    for (int k = 0; k < 100; ++k) {
        auto f = frame(160);
        op->OnEngineAudioData(&f);
    }
    struct Case
    {
        std::size_t samples;
        std::size_t denoised;
    };
    for (const Case c : {Case{160, 160}, Case{320, 320}, Case{170, 160}, Case{100, 0}}) {
        SCOPED_TRACE(c.samples);
        auto f = frame(c.samples);
        const auto in = f.samples;
        op->OnEngineAudioData(&f);
        ASSERT_EQ(c.samples, f.samples.size());
        if (c.denoised > 0) {
            EXPECT_LT(power(f.samples, 0, c.denoised), power(in, 0, c.denoised) / 4);
        }
        EXPECT_TRUE(std::equal(in.begin() + std::ptrdiff_t(c.denoised), in.end(),
                               f.samples.begin() + std::ptrdiff_t(c.denoised)));
    }
    engine.Logout();
    EXPECT_FALSE(op->DenoiseReady());
    auto f = frame(160);
    const auto in = f.samples;
    op->OnEngineAudioData(&f);
    EXPECT_EQ(in, f.samples);
    engine.Logout(); // a second one frees nothing twice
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
        MediaEngineManager engine(&journal);
        engine.doInitSDK(8);
        engine.Login(20001, 9999, 9999, 0); // a seeded account
        ASSERT_TRUE(WaitFor([&] { return journal.Has("OnLogin 0"); }, 10000));
        ASSERT_EQ(0, engine.EnterSession("echo", {}));
        ASSERT_TRUE(WaitFor([&] { return journal.Has("OnEnterRoomSetEnableEcho"); }, 10000));
        engine.SetEchoOption1(true);
        engine.SetEchoOption3(true);
        engine.SetEchoOption2(true);
        EXPECT_EQ(0, engine.OpenMic());
        ASSERT_TRUE(
            WaitFor([&] { return journal.Has("OnAudioLeavel") && journal.Has("OnSpeedMonitor"); }, 10000));
        engine.EnableVideoDataCallBack(true);
        EXPECT_EQ(0, engine.OpenCamera());
        ASSERT_TRUE(WaitFor([&] { return journal.Has("OnAvInputData"); }, 10000));
        EXPECT_TRUE(journal.frameOk);
        engine.EnableVideoDataCallBack(false);

        const QByteArray lose = R"({"session":"echo","kind":8,"lossPercent":100,"delayMs":0})";
        ASSERT_EQ(200, backend.Post("/media/impair", lose));
        ASSERT_TRUE(WaitFor([&] { return journal.Has("OnRuntimeReconnecting"); }, 15000));
        const int lostAt = journal.lines.size();
        EXPECT_TRUE(engine.Operator()->RecoveryPending());
        const QByteArray heal = R"({"session":"echo","kind":8,"lossPercent":0,"delayMs":0})";
        ASSERT_EQ(200, backend.Post("/media/impair", heal));
        // The caller enters again, as the device check does.
        engine.LeaveSession();
        ASSERT_EQ(0, engine.EnterSession("echo", {}));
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
    EXPECT_FALSE(journal.offThread);
}
