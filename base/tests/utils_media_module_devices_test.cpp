// The media module's sound devices against a private PulseAudio server: the
// lists follow the server's events, and a program that asked for them ends
// cleanly after the server told of a new device (Qt Multimedia's sound
// server connection lives to the program's end and goes with its statics).
#include "testsupport/PulseServer.h"
#include "testsupport/TestEnv.h"
#include "utils/MediaModule.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

constexpr char kChild[] = "TAVLO_MEDIA_DEVICES_CHILD";

// Run by the next test as a program of its own, against its server: asks
// for the devices, has the server add one, and waits until the list shows
// it (the sound server's loop has read the server's event), then ends the
// program the ordinary way.
TEST(MediaModuleDevicesRun, DISABLED_ListsThenEnds)
{
    ASSERT_TRUE(qEnvironmentVariableIsSet(kChild));
    EXPECT_TRUE(testsupport::WaitFor(
        [] { return mediamodule::Devices(true).contains(QStringLiteral("tavlo_first")); }, 15000))
        << mediamodule::Devices(true).join(' ').toStdString();
    EXPECT_EQ(mediamodule::DefaultDevice(true), QStringLiteral("tavlo_first"));
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                                          QStringLiteral("sink_name=tavlo_later")});
    ASSERT_TRUE(testsupport::Ended(pactl, 15000));
    ASSERT_EQ(pactl.exitCode(), 0);
    EXPECT_TRUE(testsupport::WaitFor(
        [] { return mediamodule::Devices(true).contains(QStringLiteral("tavlo_later")); }, 15000))
        << mediamodule::Devices(true).join(' ').toStdString();
}

TEST(MediaModuleDevices, FollowTheServerAndTheProgramEndsCleanlyAfterItsEvents)
{
    ASSERT_TRUE(testsupport::PulseServer::Available()) << "pulseaudio, pactl and pacat are needed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    testsupport::PulseServer server;
    ASSERT_TRUE(server.Start(dir.filePath("pulse"), {{"tavlo_first", "First"}}))
        << server.Error().toStdString();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChild), QStringLiteral("1"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"),
                 QStringLiteral("--gtest_filter=MediaModuleDevicesRun.DISABLED_ListsThenEnds")});
    ASSERT_TRUE(testsupport::Ended(child, 60000));
    const std::string output = QString::fromLocal8Bit(child.readAll()).toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output;
    EXPECT_EQ(child.exitCode(), 0) << output;
}

} // namespace
