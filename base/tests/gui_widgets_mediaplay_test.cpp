// Media player window: the player protocol against a scripted player, and
// our own player on a clip made with FFmpeg.
#include "log/LogManager.h"
#include "testsupport/Programs.h"
#include "testsupport/TestEnv.h"
#include "utils/MediaLayer.h"
#include "utils/StallWatch.h"
#include "widgets/MediaPlay.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>
#include <signal.h>

namespace {

// A player that records what it is told and reports when the test says so.
class ScriptedPlayer : public MediaPlayerEngine
{
public:
    struct Command
    {
        int message;
        quint64 wParam;
        bool operator==(const Command& o) const { return message == o.message && wParam == o.wParam; }
    };

    bool SendOpen(const QByteArray& record, int timeoutMs, int* error) override
    {
        opens.append(record);
        EXPECT_EQ(timeoutMs, 2000);
        if (!acceptOpen) {
            *error = 1460;
        }
        return acceptOpen;
    }
    void PostCommand(int message, quint64 wParam) override { commands.append({message, wParam}); }

    // Reports arrive queued, as posted messages do.
    void Send(int message, quint64 wParam = 0)
    {
        emit Report(message, wParam);
        QCoreApplication::sendPostedEvents();
    }

    QList<QByteArray> opens;
    QList<Command> commands;
    bool acceptOpen = true;
};

using Cmd = ScriptedPlayer::Command;

class MediaPlayProtocol : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MediaPlay::SetEngineFactory([this](QWidget*) {
            auto* player = new ScriptedPlayer();
            player->acceptOpen = acceptNext_;
            players_.append(player);
            return player;
        });
    }
    void TearDown() override { MediaPlay::SetEngineFactory({}); }

    ScriptedPlayer* Player(int i = 0) { return players_.value(i).data(); }

    QList<QPointer<ScriptedPlayer>> players_;
    bool acceptNext_ = true;
};

TEST(MediaOpenRecord, BytesOfTheOpenCommand)
{
    EXPECT_EQ(BuildOpenRecord("a.mp4", false), QByteArray("\x01\x02"
                                                          "a.mp4\x00",
                                                          8));
    EXPECT_EQ(BuildOpenRecord("a.mp4", true).at(1), 1);
    QString path;
    bool mode = false;
    ASSERT_TRUE(ParseOpenRecord(BuildOpenRecord(QStringLiteral("/视频/课.mp4"), true), &path, &mode));
    EXPECT_EQ(path, QStringLiteral("/视频/课.mp4"));
    EXPECT_TRUE(mode);
    for (const QByteArray& bad :
         {QByteArray(), QByteArray("\x01\x02", 2), QByteArray("\x02\x02x\x00", 4),
          QByteArray("\x01\x03x\x00", 4), QByteArray("\x01\x02xy", 4), QByteArray("\x01\x02x\x00y\x00", 6)}) {
        EXPECT_FALSE(ParseOpenRecord(bad, &path, &mode)) << bad.toHex().constData();
    }
}

TEST_F(MediaPlayProtocol, OpenWaitsForTheReadyReportThenSizeAndStartSeek)
{
    MediaPlay window(nullptr, true);
    window.resize(320, 240);
    ASSERT_EQ(players_.size(), 1);
    window.PlayMedia("a.mp4", false, 0, 90);
    EXPECT_TRUE(Player()->opens.isEmpty());
    EXPECT_FALSE(window.GetInitRes());

    Player()->Send(WM_PLAYER_READY, 1);
    ASSERT_EQ(Player()->opens.size(), 1);
    EXPECT_EQ(Player()->opens[0], BuildOpenRecord("a.mp4", false));
    EXPECT_EQ(Player()->commands, (QList<Cmd>{{WM_PLAYER_SIZE, 320 * 65536 + 240}, {WM_PLAYER_SEEK, 90}}));
    EXPECT_TRUE(window.GetInitRes());
    EXPECT_EQ(window.GetMediaStatus(), MediaOpened);

    // Once the player is known, a new play goes out at once; no seek for 0.
    Player()->commands.clear();
    window.PlayMedia("b.mp4", true, 0, 0);
    EXPECT_EQ(Player()->opens.last(), BuildOpenRecord("b.mp4", true));
    EXPECT_EQ(Player()->commands, (QList<Cmd>{{WM_PLAYER_SIZE, 320 * 65536 + 240}}));
}

TEST_F(MediaPlayProtocol, ReadyWithoutAPathSendsNothing)
{
    MediaPlay window(nullptr, false);
    Player()->Send(WM_PLAYER_READY, 1);
    EXPECT_TRUE(Player()->opens.isEmpty());
    EXPECT_TRUE(Player()->commands.isEmpty());
    EXPECT_EQ(window.ToolBar(), nullptr);
    EXPECT_EQ(window.GetMediaStatus(), MediaStopped);
}

TEST_F(MediaPlayProtocol, ReportsReachTheToolBarAndAreNotSentBack)
{
    MediaPlay window(nullptr, true);
    window.resize(400, 300);
    window.show();
    window.PlayMedia("a.mp4", false, 0, 0);
    Player()->Send(WM_PLAYER_READY, 1);
    Player()->commands.clear();
    QSignalSpy paused(&window, &MediaPlay::PuaseMediaSignal);
    QSignalSpy stopped(&window, &MediaPlay::signalStopPlayMedia);

    Player()->Send(WM_PLAYER_DURATION, 125);
    EXPECT_EQ(window.ToolBar()->TimeLabel()->text(), "00:00 / 02:05");
    EXPECT_TRUE(window.ToolBar()->isVisible());
    EXPECT_TRUE(window.CloseButton()->isVisible());
    EXPECT_EQ(window.ToolBar()->geometry(), QRect(window.mapToGlobal(QPoint(0, 256)), QSize(400, 44)));
    Player()->Send(WM_PLAYER_POSITION, 61);
    EXPECT_EQ(window.ToolBar()->TimeLabel()->text(), "01:01 / 02:05");
    EXPECT_EQ(window.GetPlayPos(), 61);
    Player()->Send(WM_PLAYER_POSITION, 75 * 60);
    EXPECT_EQ(window.ToolBar()->TimeLabel()->text(), "75:00 / 02:05");

    Player()->Send(WM_PLAYER_PAUSE);
    EXPECT_EQ(window.GetMediaStatus(), MediaPaused);
    EXPECT_TRUE(window.ToolBar()->PauseBox()->isChecked());
    Player()->Send(WM_PLAYER_PLAY);
    EXPECT_EQ(window.GetMediaStatus(), MediaPlaying);
    EXPECT_FALSE(window.ToolBar()->PauseBox()->isChecked());
    Player()->Send(WM_PLAYER_STOP);
    EXPECT_EQ(window.GetMediaStatus(), MediaStopped);
    EXPECT_EQ(stopped.count(), 1);
    EXPECT_FALSE(window.isVisible());
    // Mirroring the player's own state sends nothing back to it.
    EXPECT_TRUE(Player()->commands.isEmpty());
    EXPECT_EQ(paused.count(), 0);

    // A seek that arrives at the window is passed on unchanged.
    Player()->Send(WM_PLAYER_SEEK, 33);
    EXPECT_EQ(Player()->commands, (QList<Cmd>{{WM_PLAYER_SEEK, 33}}));
}

TEST_F(MediaPlayProtocol, UserControlsSendCommands)
{
    MediaPlay window(nullptr, true);
    window.resize(400, 300);
    window.show();
    window.PlayMedia("a.mp4", false, 0, 0);
    Player()->Send(WM_PLAYER_READY, 1);
    Player()->Send(WM_PLAYER_DURATION, 100);
    Player()->commands.clear();
    QSignalSpy paused(&window, &MediaPlay::PuaseMediaSignal);
    QSignalSpy seeks(&window, &MediaPlay::SeekMediaSignal);

    window.ToolBar()->PauseBox()->click();
    EXPECT_EQ(Player()->commands, (QList<Cmd>{{WM_PLAYER_PAUSE, 0}}));
    EXPECT_EQ(window.GetMediaStatus(), MediaToggling);
    ASSERT_EQ(paused.count(), 1);
    EXPECT_TRUE(paused.at(0).at(0).toBool());

    Player()->commands.clear();
    PressSliderProgress* slider = window.ToolBar()->Slider();
    QMouseEvent atStart(QEvent::MouseButtonPress, QPoint(0, 5), Qt::LeftButton, Qt::LeftButton,
                        Qt::NoModifier);
    QApplication::sendEvent(slider, &atStart);
    ASSERT_EQ(seeks.count(), 1);
    EXPECT_EQ(seeks.at(0).at(0).toInt(), 0);
    EXPECT_TRUE(Player()->commands.isEmpty());
    QMouseEvent half(QEvent::MouseButtonPress, QPoint(slider->width() / 2, 5), Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(slider, &half);
    EXPECT_EQ(Player()->commands,
              (QList<Cmd>{{WM_PLAYER_SEEK, static_cast<quint64>(slider->ValueAt(slider->width() / 2))}}));

    Player()->commands.clear();
    window.StopMedia();
    EXPECT_EQ(Player()->commands, (QList<Cmd>{{WM_PLAYER_STOP, 0}}));
    EXPECT_EQ(window.GetMediaStatus(), MediaStopped);
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(window.ToolBar()->isVisible());
    EXPECT_TRUE(window.HasPlayer());
}

TEST_F(MediaPlayProtocol, FailedOpenStartsANewPlayerThatOpensOnItsReady)
{
    LogManager::InitInstance({LogManager::LOG_MAIN});
    acceptNext_ = false;
    MediaPlay window(nullptr, false);
    acceptNext_ = true;
    window.PlayMedia("a.mp4", false, 50, 0);
    QPointer<ScriptedPlayer> first = Player(0);
    first->Send(WM_PLAYER_READY, 1);
    EXPECT_TRUE(first.isNull());
    ASSERT_EQ(players_.size(), 2);
    EXPECT_FALSE(window.GetInitRes());
    LogManager::Flush();
    QFile log(LogManager::LogFilePath(LogManager::LOG_MAIN));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("SendMessageTimeout(m_process_msghwnd, WM_COPYDATA) != 0, err=1460"));
    LogManager::UninitInstance();

    QSignalSpy status(&window, &MediaPlay::mediaStatusChanged);
    Player(1)->Send(WM_PLAYER_READY, 1);
    EXPECT_EQ(Player(1)->opens.size(), 1);
    EXPECT_TRUE(window.GetInitRes());
    // The time limit runs from the successful open and only reports.
    ASSERT_TRUE(status.wait(testsupport::Patience(2000)));
    EXPECT_EQ(status.at(0).at(0).value<MediaStatus>(), MediaEnded);
    EXPECT_EQ(window.GetMediaStatus(), MediaOpened);
    EXPECT_FALSE(status.wait(testsupport::Quiet(200)));
}

TEST_F(MediaPlayProtocol, EndOffersARestart)
{
    MediaPlay window(nullptr, true);
    window.resize(400, 300);
    window.show();
    window.PlayMedia("a.mp4", false, 0, 0);
    Player()->Send(WM_PLAYER_READY, 1);
    window.ShowReStart(true);
    EXPECT_FALSE(window.RestartButton()->isVisible());

    QSignalSpy status(&window, &MediaPlay::mediaStatusChanged);
    QSignalSpy restart(&window, &MediaPlay::ReStartMediaSignal);
    Player()->Send(WM_PLAYER_ENDED);
    EXPECT_EQ(window.GetMediaStatus(), MediaEnded);
    ASSERT_EQ(status.count(), 1);
    EXPECT_EQ(status.at(0).at(0).value<MediaStatus>(), MediaEnded);
    EXPECT_TRUE(window.RestartButton()->isVisible());
    EXPECT_TRUE(window.CloseButton()->isVisible());
    EXPECT_FALSE(window.ToolBar()->isVisible());
    const QPoint origin = window.mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(window.RestartButton()->pos(), origin + QPoint(150, 100));

    window.RestartButton()->click();
    EXPECT_EQ(restart.count(), 1);
    EXPECT_FALSE(window.RestartButton()->isVisible());

    window.SetToolBarShowPower(false, false);
    window.ShowToolBar(true);
    EXPECT_FALSE(window.ToolBar()->isVisible());
}

// A one-second clip made with FFmpeg in dir; empty without FFmpeg.
QString MakeClip(const QTemporaryDir& dir)
{
    const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
    if (ffmpeg.isEmpty()) {
        return QString();
    }
    const QString clip = dir.filePath("clip.ogv");
    QProcess make;
    make.start(ffmpeg, {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                        "testsrc=size=160x120:rate=10", "-t", "1", "-c:v", "libtheora", clip});
    EXPECT_TRUE(testsupport::Ended(make, 20000));
    EXPECT_EQ(make.exitCode(), 0) << make.readAllStandardError().constData();
    return clip;
}

TEST(MediaPlayOwnPlayer, PlaysAClipToItsEnd)
{
    QTemporaryDir dir;
    const QString clip = MakeClip(dir);
    if (clip.isEmpty()) {
        GTEST_SKIP() << "ffmpeg is not installed";
    }
    ASSERT_FALSE(::testing::Test::HasFailure());

    MediaPlay window(nullptr, true);
    window.resize(320, 240);
    window.show();
    QSignalSpy status(&window, &MediaPlay::mediaStatusChanged);
    QList<MediaStatus> seen;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (seen.isEmpty() || seen.last() != window.GetMediaStatus()) {
            seen.append(window.GetMediaStatus());
        }
    });
    watch.start(10);
    window.PlayMedia(clip, false, 0, 0);
    ASSERT_TRUE(status.wait(testsupport::Patience(15000)));
    EXPECT_EQ(status.at(0).at(0).value<MediaStatus>(), MediaEnded);
    EXPECT_TRUE(window.GetInitRes());
    EXPECT_TRUE(seen.contains(MediaPlaying));
    EXPECT_EQ(window.GetMediaStatus(), MediaEnded);
    EXPECT_EQ(window.ToolBar()->TimeLabel()->text().right(5), "00:01");
    EXPECT_TRUE(window.RestartButton()->isVisible());
}

TEST(MediaPlayOwnPlayer, UnplayableFileEndsInsteadOfHanging)
{
    QTemporaryDir dir;
    const QString bad = dir.filePath("broken.mp4");
    QFile file(bad);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("this is not a video");
    file.close();
    MediaPlay window(nullptr, false);
    window.resize(160, 120);
    window.show();
    QSignalSpy status(&window, &MediaPlay::mediaStatusChanged);
    window.PlayMedia(bad, false, 0, 0);
    ASSERT_TRUE(status.wait(testsupport::Patience(10000)));
    EXPECT_EQ(window.GetMediaStatus(), MediaEnded);
}

// GStreamer's plug-in scanner, which it runs to build its registry.
QString PluginScanner()
{
    for (const QString& lib : QDir(QStringLiteral("/usr/lib")).entryList({"*-linux-gnu"}, QDir::Dirs)) {
        const QString path =
            QStringLiteral("/usr/lib/%1/gstreamer1.0/gstreamer-1.0/gst-plugin-scanner").arg(lib);
        if (QFileInfo(path).isExecutable()) {
            return path;
        }
    }
    return QString();
}

// These cases are the registry's making, in a registry of their own: the
// thread checker's runs otherwise share one made before them and scan
// nothing (GST_REGISTRY, GST_REGISTRY_UPDATE=no).
void ScanIntoAFreshRegistry(const QTemporaryDir& dir)
{
    qputenv("GST_REGISTRY", QFile::encodeName(dir.filePath(QStringLiteral("registry.bin"))));
    qunsetenv("GST_REGISTRY_UPDATE");
}

// The program's first player, in this suite's process with its fresh
// cache, where GStreamer builds its registry with its scanner program, one
// as slow to answer as on a busy machine: the media layer starts on a
// worker, the interface thread turns meanwhile and waits on nobody, and
// the player plays once the layer is up.
TEST(MediaLayerStart, TheFirstPlayerWaitsForTheLayerWithoutHoldingTheInterface)
{
    QTemporaryDir dir;
    const QString clip = MakeClip(dir);
    if (clip.isEmpty()) {
        GTEST_SKIP() << "ffmpeg is not installed";
    }
    ASSERT_FALSE(::testing::Test::HasFailure());
    ASSERT_FALSE(mediamodule::Prepared()) << "a player was made in this process before";
    const QString scanner = PluginScanner();
    ASSERT_FALSE(scanner.isEmpty()) << "GStreamer's plug-in scanner is not installed";
    ScanIntoAFreshRegistry(dir);
    // The interface may be held this long in all. Under the checkers the
    // window thread's own calls into the player also wait for what the
    // checker does on GStreamer's threads: Qt's play() takes the pipeline's
    // state lock, which a GStreamer pool thread holds while the thread
    // checker names the frames of a lock-order report in GStreamer's own
    // locks (suppressed; the first naming reads every library's debug
    // information), a wait that grows with the build's slowdown.
    const int holdLimitMs = testsupport::Patience(200);
    // The slow start is the case itself, not a wait for something: a second
    // longer than the hold allowed, so a start on the interface thread shows.
    const QString slow = dir.filePath("slow-scanner");
    QString why;
    ASSERT_TRUE(testsupport::WriteProgram(slow,
                                          QStringLiteral("#!/bin/sh\nsleep %1\nexec '%2' \"$@\"\n")
                                              .arg(double(holdLimitMs + 1000) / 1000.0)
                                              .arg(scanner)
                                              .toUtf8(),
                                          &why, QFileDevice::ReadOwner | QFileDevice::ExeOwner))
        << why.toStdString();
    qputenv("GST_PLUGIN_SCANNER_1_0", QFile::encodeName(slow));

    QStringList stalls;
    std::unique_ptr<StallWatch> watch(
        StallWatch::Start(200, [&stalls](const QString& line) { stalls << line; }));
    ASSERT_NE(watch, nullptr);
    MediaPlay window(nullptr, true);
    window.resize(320, 240);
    window.show();
    QSignalSpy status(&window, &MediaPlay::mediaStatusChanged);
    bool played = false;
    int turnsWhilePreparing = 0;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        played = played || window.GetMediaStatus() == MediaPlaying;
        turnsWhilePreparing += mediamodule::Prepared() ? 0 : 1;
    });
    look.start(10);
    window.PlayMedia(clip, false, 0, 0);
    ASSERT_TRUE(testsupport::WaitFor([&] { return mediamodule::Prepared(); }, 30000));
    EXPECT_GT(turnsWhilePreparing, 0);
    ASSERT_TRUE(status.wait(testsupport::Patience(15000)));
    EXPECT_EQ(status.at(0).at(0).value<MediaStatus>(), MediaEnded);
    EXPECT_TRUE(played);
    qunsetenv("GST_PLUGIN_SCANNER_1_0");
    qint64 heldMs = 0;
    for (const StallWatch::Stall& stall : watch->Stalls()) {
        heldMs += stall.blockedMs + stall.threadsMs;
    }
    // Made by the first player, the framework's start held the interface
    // thread over a second in a wait on the scanner.
    EXPECT_LT(heldMs, holdLimitMs) << stalls.join('\n').toStdString();
}

bool GStreamerMappedHere()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libgstreamer-1.0");
}

// A class plays nothing as a rule: the layer's start leaves GStreamer out
// of the program (its registry and libraries, megabytes held for the
// process's life) and only brings the registry file up to date, so the
// first player's own start reads it and rebuilds nothing.
TEST(MediaLayerApart, TheRegistryIsMadeApartAndThisProcessHoldsNoGStreamerUntilItPlays)
{
    QTemporaryDir dir;
    const QString clip = MakeClip(dir);
    if (clip.isEmpty()) {
        GTEST_SKIP() << "ffmpeg is not installed";
    }
    ASSERT_FALSE(::testing::Test::HasFailure());
    ASSERT_FALSE(mediamodule::Prepared()) << "a player was made in this process before";
    ASSERT_FALSE(GStreamerMappedHere());
    ScanIntoAFreshRegistry(dir);
    const QFileInfo registry(dir.filePath(QStringLiteral("registry.bin")));
    ASSERT_FALSE(registry.exists());

    mediamodule::Prepare();
    ASSERT_TRUE(testsupport::WaitFor([] { return mediamodule::Prepared(); }, 30000));
    QFileInfo made(registry.absoluteFilePath());
    ASSERT_TRUE(made.exists());
    EXPECT_GT(made.size(), 0);
    EXPECT_FALSE(GStreamerMappedHere()) << "the layer's start brought GStreamer into the program";
    const QDateTime written = made.lastModified();

    MediaPlay window(nullptr, true);
    window.resize(320, 240);
    window.show();
    QSignalSpy status(&window, &MediaPlay::mediaStatusChanged);
    window.PlayMedia(clip, false, 0, 0);
    ASSERT_TRUE(status.wait(testsupport::Patience(15000)));
    EXPECT_EQ(status.at(0).at(0).value<MediaStatus>(), MediaEnded);
    EXPECT_TRUE(GStreamerMappedHere());
    made.refresh();
    EXPECT_EQ(made.lastModified(), written) << "the player's start made the registry again";
}

// The media layer's start waits for GStreamer's scanner program, which may
// take any time to answer (a busy machine's child, a plug-in that hangs; a
// child held in its fork handlers under the thread checker). Qt's
// application waits for every task of its global pool as it ends, so the
// start is none of them: the program's end never waits for the scanner.
TEST(MediaLayerEnd, AScannerThatDoesNotAnswerHoldsNoTaskOfTheApplicationsPool)
{
    ASSERT_FALSE(mediamodule::Prepared()) << "a player was made in this process before";
    const QString scanner = PluginScanner();
    ASSERT_FALSE(scanner.isEmpty()) << "GStreamer's plug-in scanner is not installed";
    QTemporaryDir dir;
    ScanIntoAFreshRegistry(dir);
    const QString pidFile = dir.filePath("scanner.pid");
    const QString silent = dir.filePath("silent-scanner");
    QString why;
    // Silent until the test ends it.
    ASSERT_TRUE(testsupport::WriteProgram(
        silent, QStringLiteral("#!/bin/sh\necho $$ > '%1'\nexec sleep 600\n").arg(pidFile).toUtf8(), &why,
        QFileDevice::ReadOwner | QFileDevice::ExeOwner))
        << why.toStdString();
    qputenv("GST_PLUGIN_SCANNER_1_0", QFile::encodeName(silent));
    mediamodule::Prepare();
    const auto scannerPid = [&] {
        QFile file(pidFile);
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
    };
    ASSERT_TRUE(testsupport::WaitFor([&] { return scannerPid() > 0; }, 30000));
    EXPECT_FALSE(mediamodule::Prepared());
    EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(testsupport::Quiet(300)))
        << "the application's pool holds a task that waits for the scanner";
    // GStreamer goes on without its scanner once it is gone.
    ::kill(pid_t(scannerPid()), SIGKILL);
    EXPECT_TRUE(testsupport::WaitFor([] { return mediamodule::Prepared(); }, 30000));
    qunsetenv("GST_PLUGIN_SCANNER_1_0");
}

} // namespace
