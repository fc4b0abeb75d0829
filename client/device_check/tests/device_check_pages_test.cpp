// The camera page and the speaker and microphone pages on the out-of-class
// engine over the stand-in engine's synthetic devices (offscreen), the
// profile set up as the demo sets it.
#include "DeviceCheckTestSupport.h"
#include "StandInSettings.h"
#include "config/ConfigManager.h"
#include "config/IniManager.h"
#include "data/DataProvider.h"
#include "device_check/CameraPage.h"
#include "device_check/DetectionPage.h"
#include "device_check/DeviceCheckData.h"
#include "device_check/DeviceCheckManager.h"
#include "log/LogManager.h"
#include "room/DeviceIds.h"
#include "room/IServiceQZRoom.h"
#include "room_settings/RenderTargetView.h"
#include "standin/SettingsWriter.h"
#include "tests/ClientTestSupport.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/Icmp.h"
#include "testsupport/Responsive.h"
#include "testsupport/TestEnv.h"
#include "utils/DiskQueue.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QSettings>
#include <QSignalSpy>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

namespace {

constexpr int kWaitMs = 10000;

MergeDeviceSettingManager* M()
{
    return MergeDeviceSettingManager::GetInstance();
}

QJsonObject Json(const QString& text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

class PagesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(backend.Start()) << backend.Error().toStdString();
        user = clienttest::TestUser{10001, QStringLiteral("teacher1"),
                                    backend.Token(QStringLiteral("teacher1")), 1};
        ASSERT_TRUE(clienttest::PointAtStandIn(backend));
        LogManager::InitInstance({LogManager::LOG_MAIN});
        dctest::UseUser(&user);
        M()->Devices().SetEngineLibraryPath(QString::fromUtf8(AVRTSTRELL_LIBRARY));
        M()->SetLoopbackRequired(false);
        M()->SetCaptureWay(-1);
        // The saved microphone and speaker are the first of each.
        auto* config = ConfigManager::GetInstance();
        WriteFile(
            config->GetLocalDevicePath(MEDIA_DEV_MIC),
            QString(
                R"({"id":"%1","hid":"10000000","name":"Synthetic microphone","onlyid":"synthetic-mic-0"})")
                .arg(MakeDeviceId(8, "Audio_Input_Device_synthetic-mic-0")));
        WriteFile(
            config->GetLocalDevicePath(MEDIA_DEV_SPEAKER),
            QString(
                R"({"id":"%1","hid":"30000000","name":"Synthetic speaker","onlyid":"synthetic-speaker-0"})")
                .arg(MakeDeviceId(8, "Audio_Output_Device_synthetic-speaker-0")));
        M()->Devices().LoadSavedDevices();
        M()->LoadStrellSdk();
        ASSERT_NE(M()->Devices().GetEngine(), nullptr);
    }
    static void WriteFile(const QString& path, const QString& text)
    {
        diskqueue::Drain(20000);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
    }
    void TearDown() override
    {
        M()->UnLoadStrellSdk();
        EXPECT_TRUE(FinishRoomEnds(testsupport::Patience(10000))) << "the engine's end";
        M()->SetLoopbackRequired(false);
        DataProvider::GetInstance()->SetUserSource(nullptr);
        LogManager::UninitInstance();
    }
    testsupport::BackendProcess backend;
    clienttest::TestUser user{10001, QStringLiteral("teacher1"), QString(),
                              1}; // its token once the stand-in runs
};

TEST_F(PagesTest, CameraPageSelectsPreviewsFlipsAndSwitchesLine)
{
    // The saved camera is the second of the two.
    const QString cameraFile = ConfigManager::GetInstance()->GetLocalDevicePath(MEDIA_DEV_CAMERA);
    QDir().mkpath(QFileInfo(cameraFile).absolutePath());
    QFile file(cameraFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(
        R"({"id":"34359738369","hid":"50000001","name":"Synthetic camera 2","onlyid":"synthetic-camera-1",)"
        R"("ver_mirror":0,"hor_mirror":0})");
    file.close();
    M()->Devices().LoadSavedDevices();
    dctest::EventRecorder events;
    MergeDeviceSettingCameraPage page;
    QSignalSpy video(&page, &MergeDeviceSettingCameraPage::hasVideoData);
    page.resize(868, 460);
    page.show();
    page.setFreshlyEntered(true);
    page.refreshCameraList();
    ASSERT_EQ(page.cameraBox()->count(), 2);
    const QStringList selections = events.TextsOf(20);
    ASSERT_EQ(selections.size(), 2) << "row 0 on the first addition, then the saved row";
    EXPECT_EQ(Json(selections.at(0)).value("device_name").toString(), "Synthetic camera");
    EXPECT_EQ(Json(selections.at(1)).value("device_name").toString(), "Synthetic camera 2");
    EXPECT_EQ(Json(selections.at(1)).value("devid").toString(),
              QString::number(MakeDeviceId(8, "Video_Input_synthetic-camera-1")));
    EXPECT_EQ(M()->Devices().GetHeldCamera().onlyid, "synthetic-camera-1");
    // The preview's frames reach the video area, and the page tells the wizard.
    ASSERT_TRUE(testsupport::WaitFor(
        [&] { return page.videoArea()->TakeFrame() || page.videoArea()->FramesPainted() > 0; }, kWaitMs));
    ASSERT_TRUE(testsupport::WaitFor([&] { return video.size() > 0; }, kWaitMs));
    EXPECT_TRUE(page.placeholder()->isHidden());
    EXPECT_TRUE(page.hintLabel()->text().startsWith("If you can't see yourself"));

    // The camera's mark (a white block at the top right of its picture, at
    // 0.66 of the width and 0.08 of the height) shows where the flips put it.
    const auto markAt = [&](double x, double y) {
        return testsupport::WaitFor(
            [&] {
                page.videoArea()->TakeFrame();
                const QImage image = page.videoArea()->LastImage();
                const auto white = [&](double px, double py) {
                    return qGreen(image.pixel(int(px * image.width()), int(py * image.height()))) > 200;
                };
                return !image.isNull() && white(x, y) && !white(1.0 - x, y) && !white(x, 1.0 - y);
            },
            kWaitMs);
    };
    EXPECT_TRUE(markAt(0.656, 0.083)) << "the picture as it is";

    // Only clicks send mirror events; the vertical flip gives the engine 3 or 1.
    page.verticalFlip()->click();
    page.verticalFlip()->click();
    page.horizontalFlip()->click();
    const QStringList vertical = events.TextsOf(23);
    ASSERT_EQ(vertical.size(), 2);
    EXPECT_EQ(Json(vertical.at(0)).value("is_vMirror").toInt(), 1);
    EXPECT_EQ(Json(vertical.at(1)).value("is_vMirror").toInt(), 0);
    EXPECT_EQ(events.CountOf(22), 1);
    EXPECT_EQ(M()->Devices().GetHeldCamera().horMirror, 1);
    EXPECT_EQ(M()->Devices().GetHeldCamera().verMirror, 0);
    EXPECT_TRUE(markAt(0.344, 0.083)) << "the preview mirrored left to right";
    page.verticalFlip()->click();
    EXPECT_TRUE(markAt(0.344, 0.917)) << "the preview upside down too";
    page.verticalFlip()->click();
    page.horizontalFlip()->click();

    // A line switch writes the line, reloads the engine and rebuilds the list.
    QString ini;
    IniManager::GetInstance()->GetSubConfigIniPath(ini);
    QFile(ini).open(QIODevice::Append);
    // The wizard fills the page shown once the new engine is there.
    QObject::connect(&M()->Devices(), &DeviceEngineManager::SigEngineLoaded, &page,
                     [&page] { page.refreshCameraList(); });
    const int reloadsBefore = dctest::Logs().count("UnLoadStrellSdk END");
    page.lineBox()->setCurrentIndex(M()->GetCaptureWay());
    EXPECT_EQ(events.CountOf(21), 0) << "the line in use changes nothing";
    page.lineBox()->setCurrentIndex(1);
    ASSERT_EQ(events.CountOf(21), 1);
    EXPECT_EQ(Json(events.TextsOf(21).at(0)).value("line").toInt(), 1);
    EXPECT_EQ(QSettings(ini, QSettings::IniFormat).value("Camera/type").toString(), "1");
    ASSERT_TRUE(testsupport::WaitFor([] { return M()->Devices().GetEngine() != nullptr; }, kWaitMs));
    EXPECT_EQ(dctest::Logs().count("UnLoadStrellSdk END"), reloadsBefore + 1);
    ASSERT_TRUE(testsupport::WaitFor([&] { return page.cameraBox()->count() == 2; }, kWaitMs));
    page.stopDetection();
    EXPECT_FALSE(page.placeholder()->isHidden());
}

// The echo session on the signalling library's road, the device check
// closed and opened again at once: the first engine's end (the library's
// termination waits for its user agents' ends) holds the window's thread
// for none of it, and the next engine, made once that end is over, enters
// the echo session again.
TEST_F(PagesTest, AReopeningAtOnceOnTheSignallingRoadEntersTheEchoSessionAgain)
{
    // The library traces its paths with ICMP echo sockets.
    REQUIRE_ICMP_SOCKET("no route trace on the library's road");
    M()->UnLoadStrellSdk();
    ASSERT_TRUE(FinishRoomEnds(testsupport::Patience(10000)));
    standin::Settings road;
    road.ports = {backend.SignallingPort(), backend.HttpPort(), backend.MediaPort()};
    road.ports.rtsig = backend.RtsigPort();
    road.dataDir = backend.DataDir();
    road.engineRoad = QStringLiteral("strell");
    ASSERT_TRUE(standin::Write(road, nullptr));
    M()->SetLoopbackRequired(true);
    M()->SetCurrentStep(3);
    auto* data = MergeDeviceSettingDataContent::GetInstance();
    std::unique_ptr<testsupport::GuiPulse> pulse;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "the first opening" : "opened again at once");
        const int samples = data->m_audioSampleCount;
        M()->LoadStrellSdk();
        // The engine's speed samples come only from its echo session.
        ASSERT_TRUE(testsupport::WaitFor([&] { return data->m_audioSampleCount > samples; }, 20000))
            << dctest::Logs().right(4000).toStdString();
        if (pulse) {
            EXPECT_LT(pulse->LongestGapMs(), 1000) << "the window's thread stood still during the last end";
        }
        pulse = std::make_unique<testsupport::GuiPulse>(10);
        QElapsedTimer close;
        close.start();
        M()->UnLoadStrellSdk();
        EXPECT_LT(close.elapsed(), 1000) << "the close waited for the engine's end";
    }
    ASSERT_TRUE(FinishRoomEnds(testsupport::Patience(20000)));
    M()->SetCurrentStep(0);
}

TEST_F(PagesTest, SpeakerPageVolumeAndOnePlayoutTimer)
{
    dctest::EventRecorder events;
    MergeDeviceSettingDetectionPage page(0);
    ASSERT_EQ(page.deviceBox()->count(), 2);
    EXPECT_TRUE(page.deviceBox()->itemText(0).startsWith("(default) "));
    EXPECT_FALSE(page.replayButton()->isHidden());
    events.Clear();
    page.deviceBox()->setCurrentIndex(1);
    ASSERT_EQ(events.CountOf(10), 1);
    EXPECT_EQ(Json(events.TextsOf(10).at(0)).value("device_name").toString(), "Synthetic speaker 2");
    EXPECT_EQ(M()->Devices().GetHeldSpeaker().onlyid, "synthetic-speaker-1");
    EXPECT_EQ(M()->Devices().GetHeldSpeaker().devhid, 30000001u);
    // The speaker's volume spans the engine's 0 to 255 as the microphone's
    // does: full at the start, and every step of the slider reaches it.
    IMediaEngine* engine = M()->Devices().GetEngine();
    EXPECT_EQ(page.slider()->value(), 100);
    engine->SetSpeakerVolume(200);
    page.deviceBox()->setCurrentIndex(0);
    EXPECT_EQ(page.slider()->value(), 78);
    EXPECT_EQ(engine->GetSpeakerVolume(), 198) << "78 % written back";
    page.slider()->setValue(100);
    EXPECT_EQ(engine->GetSpeakerVolume(), 255);
    page.deviceBox()->setCurrentIndex(1);
    EXPECT_EQ(page.slider()->value(), 100);

    // A 2 s sound at 16000 bytes a second.
    const QString wav = QDir(testsupport::TempHome()).filePath("two-seconds.wav");
    QFile out(wav);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    QByteArray header("RIFF");
    header.append(QByteArray(24, '\0'));
    const quint32 rate = 16000;
    header.append(reinterpret_cast<const char*>(&rate), 4);
    header.append(QByteArray(44 - header.size(), '\0'));
    out.write(header + QByteArray(32000, '\0'));
    out.close();
    EXPECT_EQ(wavDurationMs(wav), 2000);
    page.setSoundPath(wav);
    QSignalSpy done(&page, &MergeDeviceSettingDetectionPage::levelChanged);
    QElapsedTimer clock;
    clock.start();
    page.setSpeakerTestRunning(true);
    ASSERT_TRUE(testsupport::WaitFor([&] { return done.size() == 1; }, kWaitMs));
    EXPECT_GE(clock.elapsed(), 2200);
    EXPECT_DOUBLE_EQ(done.at(0).at(0).toDouble(), 5.0);

    // Replay 1 s in restarts the sound fully: one end, 2.2 s after the replay.
    done.clear();
    clock.restart();
    page.setSpeakerTestRunning(true);
    // 1 s of play on every build (a scaled wait would outlast the first
    // start's 2.2 s timer on a slower one).
    testsupport::WaitFor([&] { return clock.elapsed() >= 1000; }, 1000);
    ASSERT_LT(clock.elapsed(), 2000) << "the replay came too late to test the first start's timer";
    QElapsedTimer sinceReplay;
    sinceReplay.start();
    page.replayButton()->click();
    EXPECT_EQ(events.CountOf(9), 1);
    ASSERT_TRUE(testsupport::WaitFor([&] { return done.size() == 1; }, kWaitMs));
    EXPECT_GE(sinceReplay.elapsed(), 2200) << "the first start's timer no longer cuts the replay";
    testsupport::WaitFor([] { return false; }, 300);
    EXPECT_EQ(done.size(), 1);
    // Speaker levels never pass on as "can hear"; a missing sound sets no timer.
    page.setLevel(7);
    EXPECT_EQ(done.size(), 1);
    page.setSoundPath(QDir(testsupport::TempHome()).filePath("missing.wav"));
    page.setSpeakerTestRunning(true);
    testsupport::WaitFor([] { return false; }, 400);
    EXPECT_EQ(done.size(), 1);
    page.stopDetection();
}

// While the product's test sound plays, the speaker's bars follow it: the
// user sees that sound goes out even before answering whether it was heard,
// and sees the bars rise and fall with the sound (a steady tone held them at
// one height: a meter that looked stuck).
TEST_F(PagesTest, SpeakerBarsMoveWhileTheTestSoundPlays)
{
    auto* data = MergeDeviceSettingDataContent::GetInstance();
    data->Reset();
    MergeDeviceSettingDetectionPage page(0);
    ASSERT_TRUE(QFile::exists(QCoreApplication::applicationDirPath() + "/sound/playout.wav"));
    QSet<int> heights;
    page.setSpeakerTestRunning(true);
    EXPECT_TRUE(testsupport::WaitFor(
        [&] {
            if (page.levelBar()->litSegments() > 0) {
                heights.insert(page.levelBar()->litSegments());
            }
            return heights.size() >= 3;
        },
        kWaitMs))
        << heights.size() << " heights of the bars while the sound played";
    EXPECT_FALSE(data->m_speakerLevels.isEmpty());
    page.stopDetection();
}

TEST_F(PagesTest, MicrophonePageHearsTheToneAndCollectsLevels)
{
    dctest::EventRecorder events;
    auto* data = MergeDeviceSettingDataContent::GetInstance();
    data->Reset();
    MergeDeviceSettingDetectionPage page(1);
    ASSERT_EQ(page.deviceBox()->count(), 2);
    EXPECT_TRUE(page.replayButton()->isHidden());
    EXPECT_EQ(events.CountOf(15), 1);
    QSignalSpy levels(&page, &MergeDeviceSettingDetectionPage::levelChanged);
    QSignalSpy disabled(&page, &MergeDeviceSettingDetectionPage::disableEnableBtn);
    page.setMicrophoneTestRunning(true);
    ASSERT_TRUE(testsupport::WaitFor(
        [&] {
            for (const auto& args : levels) {
                if (args.at(0).toDouble() > 0) {
                    return true;
                }
            }
            return false;
        },
        kWaitMs));
    EXPECT_FALSE(data->m_micLevels.isEmpty());
    EXPECT_TRUE(page.hintLabel()->text().startsWith("If you can't hear yourself"));
    EXPECT_GT(page.levelBar()->litSegments(), 0);
    // The engine's volume (0 to 255) shown in percent and written back.
    IMediaEngine* engine = M()->Devices().GetEngine();
    engine->SetMicVolume(200);
    events.Clear();
    page.deviceBox()->setCurrentIndex(1);
    EXPECT_EQ(disabled.size(), 1);
    EXPECT_EQ(M()->Devices().GetHeldMic().onlyid, "synthetic-mic-1");
    EXPECT_EQ(page.slider()->value(), 78);
    EXPECT_EQ(engine->GetMicVolume(), 198);
    ASSERT_EQ(events.CountOf(16), 1);
    EXPECT_EQ(Json(events.TextsOf(16).at(0)).value("Volume").toString(), "78");
    EXPECT_EQ(page.valueLabel()->text(), "78%");
    // The volume already shown: nothing written, nothing sent.
    engine->SetMicVolume(199);
    page.deviceBox()->setCurrentIndex(0);
    EXPECT_EQ(page.slider()->value(), 78);
    EXPECT_EQ(events.CountOf(16), 1);
    EXPECT_EQ(engine->GetMicVolume(), 199);
    page.stopDetection();
    EXPECT_TRUE(page.hintLabel()->text().startsWith("No valid audio input detected"));
    EXPECT_DOUBLE_EQ(levels.last().at(0).toDouble(), 0.0) << "leaving sends level 0";
}

} // namespace
