// The system volume against a private PulseAudio server: the default
// sink's volume as the server prints it, followed through the server's
// events (a new volume, a new default sink), unknown while the server is
// gone and back once it returns; a server that hangs (SIGSTOP) never holds
// the caller, at construction or at a reading.
#include "testsupport/PulseServer.h"
#include "testsupport/TestEnv.h"
#include "utils/BaseUtils.h"
#include "utils/SystemVolume.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>

namespace {

constexpr int kWaitMs = 15000;

TEST(SystemVolume, FollowsTheDefaultSinkThroughEventsAndOutagesAndNeverWaitsOnAHungServer)
{
    ASSERT_TRUE(testsupport::PulseServer::Available()) << "pulseaudio, pactl and pacat are needed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    testsupport::PulseServer server;
    ASSERT_TRUE(server.Start(dir.filePath("pulse"), {{"tavlo_a", "A"}, {"tavlo_b", "B"}}))
        << server.Error().toStdString();
    ASSERT_FALSE(server.Pactl({"set-sink-volume", "tavlo_a", "45%"}).isNull());
    ASSERT_FALSE(server.Pactl({"set-sink-volume", "tavlo_b", "30%"}).isNull());

    auto volume = std::make_unique<SystemVolume>(200);
    EXPECT_TRUE(testsupport::WaitFor([&] { return volume->Percent() == 45; }, kWaitMs)) << volume->Percent();
    // The device names, as the machine's hardware id takes them, in the
    // server's order and followed as devices come.
    const QStringList both{"tavlo_a", "tavlo_b"};
    EXPECT_TRUE(testsupport::WaitFor([&] { return volume->SinkNames() == both; }, kWaitMs))
        << volume->SinkNames().join(' ').toStdString();
    EXPECT_TRUE(volume->SourceNames().contains("tavlo_a.monitor"))
        << volume->SourceNames().join(' ').toStdString();
    ASSERT_FALSE(server.Pactl({"load-module", "module-null-sink", "sink_name=tavlo_d"}).isNull());
    EXPECT_TRUE(
        testsupport::WaitFor([&] { return volume->SinkNames() == both + QStringList{"tavlo_d"}; }, kWaitMs))
        << volume->SinkNames().join(' ').toStdString();
    EXPECT_TRUE(
        testsupport::WaitFor([&] { return volume->SourceNames().contains("tavlo_d.monitor"); }, kWaitMs));

    // Uneven channels: their percentages' mean, as the old parser of the
    // server's printout gave it.
    ASSERT_FALSE(server.Pactl({"set-sink-volume", "tavlo_a", "40%", "61%"}).isNull());
    EXPECT_TRUE(testsupport::WaitFor([&] { return volume->Percent() == 51; }, kWaitMs)) << volume->Percent();
    ASSERT_FALSE(server.Pactl({"set-sink-volume", "tavlo_a", "0%"}).isNull());
    EXPECT_TRUE(testsupport::WaitFor([&] { return volume->Percent() == 0; }, kWaitMs)) << volume->Percent();
    // A muted sink keeps its volume: mute is not part of the reading.
    ASSERT_FALSE(server.Pactl({"set-sink-volume", "tavlo_a", "80%"}).isNull());
    ASSERT_FALSE(server.Pactl({"set-sink-mute", "tavlo_a", "1"}).isNull());
    EXPECT_TRUE(testsupport::WaitFor([&] { return volume->Percent() == 80; }, kWaitMs)) << volume->Percent();
    ASSERT_TRUE(server.SetDefaultSink("tavlo_b"));
    EXPECT_TRUE(testsupport::WaitFor([&] { return volume->Percent() == 30; }, kWaitMs)) << volume->Percent();

    // The process's own reading goes the same road.
    EXPECT_TRUE(
        testsupport::WaitFor([] { return BaseUtils::GetInstance()->GetSystemAudioVolume() == 30; }, kWaitMs))
        << BaseUtils::GetInstance()->GetSystemAudioVolume();

    // A hung server: a new reader starts at once and reads unknown; the
    // old one keeps its last answer; neither call waits.
    ASSERT_GT(server.Pid(), 0);
    ASSERT_EQ(::kill(pid_t(server.Pid()), SIGSTOP), 0);
    QElapsedTimer clock;
    clock.start();
    auto hung = std::make_unique<SystemVolume>(200);
    EXPECT_EQ(hung->Percent(), -1);
    EXPECT_EQ(volume->Percent(), 30);
    EXPECT_EQ(BaseUtils::GetInstance()->GetSystemAudioVolume(), 30);
    EXPECT_LT(clock.elapsed(), 300);
    ASSERT_EQ(::kill(pid_t(server.Pid()), SIGCONT), 0);
    EXPECT_TRUE(testsupport::WaitFor([&] { return hung->Percent() == 30; }, kWaitMs)) << hung->Percent();
    hung.reset();

    // The server gone: unknown; a server again on the same socket: read
    // again without a new reader.
    const int answers = volume->Answers();
    server.Stop();
    EXPECT_TRUE(testsupport::WaitFor([&] { return volume->Percent() == -1; }, kWaitMs)) << volume->Percent();
    EXPECT_EQ(volume->SinkNames(), both + QStringList{"tavlo_d"})
        << "the last names are kept while it is away";
    ASSERT_TRUE(server.Start(dir.filePath("pulse"), {{"tavlo_c", "C"}})) << server.Error().toStdString();
    ASSERT_FALSE(server.Pactl({"set-sink-volume", "tavlo_c", "65%"}).isNull());
    EXPECT_TRUE(testsupport::WaitFor([&] { return volume->Percent() == 65; }, kWaitMs)) << volume->Percent();
    EXPECT_GT(volume->Answers(), answers);
    EXPECT_TRUE(testsupport::WaitFor([&] { return volume->SinkNames() == QStringList{"tavlo_c"}; }, kWaitMs))
        << volume->SinkNames().join(' ').toStdString();
}

} // namespace
