// The system's default microphone and speaker and its device set, from a
// sound server of the test's own, through the stand-in engine and the
// adapter to the host's room callback.

#include "EngineAdapterSupport.h"
#include "testsupport/PulseServer.h"

#include <QTemporaryDir>

namespace avrt::test {
namespace {

class DeviceChangeTest : public EngineAdapterTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(testsupport::PulseServer::Available()) << "pulseaudio, pactl and pacat are needed";
        ASSERT_TRUE(m_pulse.Start(m_folder.filePath("pulse"),
                                  {{"tavlo_speaker_a", "SpeakerA"}, {"tavlo_speaker_b", "SpeakerB"}}))
            << m_pulse.Error().toStdString();
        EngineAdapterTest::SetUp();
        WriteEngineSettings(R"({"speakers": [{"id": "tavlo_speaker_a", "name": "Speaker A"},
                                             {"id": "tavlo_speaker_b", "name": "Speaker B"}],
                                "microphones": [{"id": "synthetic-mic-0", "name": "Synthetic microphone"},
                                                {"id": "tavlo_mic_b", "name": "Microphone B"}]})");
    }
    void TearDown() override
    {
        EngineAdapterTest::TearDown();
        m_pulse.Stop();
    }

    QTemporaryDir m_folder;
    testsupport::PulseServer m_pulse;
};

// A new default reaches the host once, as the id of the engine's device
// object (the second speaker: 30000001; the second microphone: 10000001),
// or by its name when the engine lists no such device; a device that came marks the change and refreshes
// both audio lists; a speaker's monitor is no microphone.
TEST_F(DeviceChangeTest, ANewDefaultAndANewDeviceReachTheHost)
{
    StartEngine(2, 0);
    CreateRoom();
    ASSERT_TRUE(m_pulse.SetDefaultSink("tavlo_speaker_b"));
    ASSERT_TRUE(Eventually([&] { return Contains(RoomLines(), "default 2 30000001"); }))
        << "the new default speaker";
    ASSERT_GE(m_pulse.LoadSink({"tavlo_speaker_c", "SpeakerC"}), 0);
    ASSERT_TRUE(Eventually([&] { return Contains(RoomLines(), "list 4 tavlo_speaker_c"); }))
        << "the audio lists refreshed";
    ASSERT_TRUE(m_pulse.SetDefaultSink("tavlo_speaker_c"));
    ASSERT_TRUE(Eventually([&] { return Contains(RoomLines(), "default 2 tavlo_speaker_c"); }))
        << "a speaker the engine does not list";
    ASSERT_FALSE(m_pulse.Pactl({"load-module", "module-null-source", "source_name=tavlo_mic_b"}).isNull());
    ASSERT_FALSE(m_pulse.Pactl({"set-default-source", "tavlo_mic_b"}).isNull());
    ASSERT_TRUE(Eventually([&] { return Contains(RoomLines(), "default 1 10000001"); }))
        << "the new default microphone";
    // The server's events come in order: by now a second report of the
    // first change would be there.
    const std::vector<std::string> lines = RoomLines();
    EXPECT_EQ(Count(lines, "default 2 30000001"), 1u);
    EXPECT_EQ(Count(lines, "list 100 tavlo_speaker_c"), 1u);
    EXPECT_EQ(Count(lines, "list 4 tavlo_speaker_c"), 1u);
    // Without a microphone the server's default source is the speaker's
    // monitor: no microphone to follow.
    EXPECT_EQ(Count(lines, "default 1 tavlo_speaker_b.monitor"), 0u);
}

} // namespace
} // namespace avrt::test
