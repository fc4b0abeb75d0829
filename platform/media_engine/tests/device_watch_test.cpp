// The system's default microphone and speaker and its device set, from a
// sound server of the test's own, told once each to the engine's
// device-change callback.

#include "Engine.h"
#include "korbo/MediaEngine.h"
#include "testsupport/PulseServer.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <condition_variable>
#include <csignal>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace QZ::Media;

class NoEvents : public EngineEventListener
{
public:
    void OnEvent(EngineEvent* event) override { MediaEngine::DeleteEvent(event); }
    void OnTask(EngineTask* task) override
    {
        task->Run();
        MediaEngine::DeleteTask(task);
    }
};

// The callback's reports as "default <kind> <name>" and "set <status> <name>".
class DeviceReports : public EngineDeviceChangeCallback
{
public:
    void OnDeviceChanged(int32_t kind, int32_t index, int32_t added) override
    {
        Add("changed " + std::to_string(kind) + " " + std::to_string(index) + " " + std::to_string(added));
    }
    bool OnDefaultDeviceChanged(int32_t kind, const char* name) override
    {
        Add("default " + std::to_string(kind) + " " + name);
        return true;
    }
    int32_t OnDeviceStateChanged(int32_t status, const char* name) override
    {
        Add("set " + std::to_string(status) + " " + name);
        return 0;
    }
    // Waits until count reports arrived; all of them.
    std::vector<std::string> WaitFor(size_t count)
    {
        std::unique_lock<std::mutex> guard(m_lock);
        m_wake.wait_for(guard, std::chrono::milliseconds(testsupport::Patience(10000)),
                        [&] { return m_lines.size() >= count; });
        return m_lines;
    }
    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        std::vector<std::string> out;
        out.swap(m_lines);
        return out;
    }

private:
    void Add(const std::string& line)
    {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_lines.push_back(line);
        }
        m_wake.notify_all();
    }
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::vector<std::string> m_lines;
};

class DeviceWatchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(testsupport::PulseServer::Available()) << "pulseaudio, pactl and pacat are needed";
        ASSERT_TRUE(m_pulse.Start(QDir(m_folder.path()).filePath("pulse"),
                                  {{"tavlo_speaker_a", "SpeakerA"}, {"tavlo_speaker_b", "SpeakerB"}}))
            << m_pulse.Error().toStdString();
        ASSERT_FALSE(
            m_pulse.Pactl({"load-module", "module-null-source", "source_name=tavlo_mic_a"}).isNull());
        ASSERT_TRUE(!m_pulse.Pactl({"set-default-source", "tavlo_mic_a"}).isNull());
    }
    bool Pactl(const QStringList& arguments) { return !m_pulse.Pactl(arguments).isNull(); }

    QTemporaryDir m_folder;
    testsupport::PulseServer m_pulse;
    NoEvents m_listener;
    DeviceReports m_reports;
};

// Each change is told once, in the server's order; a speaker's monitor is
// no microphone, and what was there at the start is not news.
TEST_F(DeviceWatchTest, EachNewDefaultAndEachDeviceThatCameOrWentIsToldOnce)
{
    korbo::Engine engine(8, korbo::Settings(), &m_listener);
    ASSERT_EQ(engine.SetDeviceChangeCallback(&m_reports), 0);
    ASSERT_TRUE(Pactl({"set-default-sink", "tavlo_speaker_b"}));
    // Asked again for the one already the default: nothing new.
    ASSERT_TRUE(Pactl({"set-default-sink", "tavlo_speaker_b"}));
    const int mic = m_pulse.Pactl({"load-module", "module-null-source", "source_name=tavlo_mic_b"}).toInt();
    ASSERT_GT(mic, 0);
    ASSERT_TRUE(Pactl({"set-default-source", "tavlo_mic_b"}));
    const int speaker = m_pulse.LoadSink({"tavlo_speaker_c", "SpeakerC"});
    ASSERT_GE(speaker, 0);
    ASSERT_TRUE(m_pulse.UnloadModule(speaker));
    const std::vector<std::string> expected{
        "default 2 tavlo_speaker_b", "set 1 tavlo_mic_b",     "default 1 tavlo_mic_b",
        "set 1 tavlo_speaker_c",     "set 0 tavlo_speaker_c",
    };
    EXPECT_EQ(m_reports.WaitFor(expected.size()), expected);
    // The server's events come in order: one after the last seen shows
    // nothing else was pending.
    ASSERT_TRUE(Pactl({"set-default-sink", "tavlo_speaker_a"}));
    auto lines = m_reports.WaitFor(expected.size() + 1);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + long(expected.size()), lines.end()),
              std::vector<std::string>{"default 2 tavlo_speaker_a"});

    // Without a callback nothing is watched; a new one starts from the
    // server's state then.
    m_reports.Take();
    ASSERT_EQ(engine.SetDeviceChangeCallback(nullptr), 0);
    ASSERT_TRUE(Pactl({"set-default-sink", "tavlo_speaker_b"}));
    ASSERT_EQ(engine.SetDeviceChangeCallback(&m_reports), 0);
    ASSERT_TRUE(Pactl({"set-default-source", "tavlo_mic_a"}));
    EXPECT_EQ(m_reports.WaitFor(1), std::vector<std::string>{"default 1 tavlo_mic_a"});
}

// A stopped server holds the engine's caller (the adapter's log-in) only
// briefly.
TEST_F(DeviceWatchTest, AStoppedServerHoldsTheCallerOnlyBriefly)
{
    korbo::Engine engine(8, korbo::Settings(), &m_listener);
    ASSERT_EQ(::kill(pid_t(m_pulse.Pid()), SIGSTOP), 0);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(engine.SetDeviceChangeCallback(&m_reports), 0);
    EXPECT_LT(clock.elapsed(), testsupport::Patience(3000));
    ASSERT_EQ(::kill(pid_t(m_pulse.Pid()), SIGCONT), 0);
}

// A user without a sound server: the callback is kept, no server is started.
TEST(DeviceWatchNoServer, TheCallbackIsSetAndNothingIsWatched)
{
    QTemporaryDir folder;
    const QByteArray before = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", ("unix:" + folder.filePath("none")).toUtf8());
    NoEvents listener;
    DeviceReports reports;
    {
        korbo::Engine engine(8, korbo::Settings(), &listener);
        EXPECT_EQ(engine.SetDeviceChangeCallback(&reports), 0);
        EXPECT_TRUE(reports.Take().empty());
    }
    EXPECT_FALSE(QFile::exists(folder.filePath("none")));
    if (before.isEmpty()) {
        qunsetenv("PULSE_SERVER");
    } else {
        qputenv("PULSE_SERVER", before);
    }
}

} // namespace
