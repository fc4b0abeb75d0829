// The device check manager on its own: device ids, the engine library
// loaded and taken down (and refused when it cannot be used), the device
// files, the camera's capture line, the loopback samples and the machine
// facts read from fixture folders.
#include "DeviceCheckTestSupport.h"
#include "StandInSettings.h"
#include "config/ConfigManager.h"
#include "config/IniManager.h"
#include "data/DataProvider.h"
#include "device_check/CameraPage.h"
#include "device_check/DetectionPage.h"
#include "device_check/DeviceCheckManager.h"
#include "device_check/MachineFacts.h"
#include "log/LogManager.h"
#include "room/DeviceIds.h"
#include "room/IServiceQZRoom.h"
#include "tests/ClientTestSupport.h"
#include "testsupport/TestEnv.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

MergeDeviceSettingManager* M()
{
    return MergeDeviceSettingManager::GetInstance();
}

using clienttest::ReadFile;
using clienttest::WriteFile;

class ManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LogManager::InitInstance({LogManager::LOG_MAIN});
        dctest::UseUser(&user);
        M()->Devices().SetEngineLibraryPath(QString::fromUtf8(AVRTSTRELL_LIBRARY));
        M()->Devices().SetEngineBusyCheck({});
        M()->SetLoopbackRequired(false);
        M()->SetCurrentStep(0);
        M()->SetCaptureWay(-1);
    }
    void TearDown() override
    {
        M()->UnLoadStrellSdk();
        EXPECT_TRUE(FinishRoomEnds(testsupport::Patience(10000))) << "the engine's end";
        DataProvider::GetInstance()->SetUserSource(nullptr);
        LogManager::UninitInstance();
    }
    clienttest::TestUser user{10001, QStringLiteral("teacher1"), QStringLiteral("token-teacher1"), 1};
};

TEST(DeviceIds, HashAndIdsAgreeWithTheRoomsIds)
{
    EngineDevice abc{1, "abc", "Mic", true};
    EXPECT_EQ(MergeDeviceSettingDetectionPage::ItemMap(abc, 1).value("devid").toULongLong(), 34415277443ull);
    // Non-Latin text has two bytes a unit.
    EngineDevice wide{0, "Kamera \xc3\xbc \xe6\x91\x84", "Kamera", false};
    EXPECT_EQ(MergeDeviceSettingCameraPage::ItemMap(wide).value("devid").toULongLong(),
              MakeDeviceId(8, QString::fromUtf8("Video_Input_Kamera \xc3\xbc \xe6\x91\x84")));
    EngineDevice camera{2, "synthetic-camera-1", "Synthetic camera 2", false};
    const auto cameraMap = MergeDeviceSettingCameraPage::ItemMap(camera);
    EXPECT_EQ(cameraMap.value("devid").toULongLong(), MakeDeviceId(8, "Video_Input_synthetic-camera-1"));
    EXPECT_EQ(cameraMap.value("devhid"), "50000002");
    EXPECT_EQ(cameraMap.value("name"), "Synthetic camera 2");
    EngineDevice mic{1, "synthetic-mic-1", "Synthetic microphone 2", true};
    EXPECT_EQ(MergeDeviceSettingDetectionPage::ItemMap(mic, 1).value("devhid"), "10000001");
    EXPECT_EQ(MergeDeviceSettingDetectionPage::ItemMap(mic, 1).value("devid").toULongLong(),
              MakeDeviceId(8, "Audio_Input_Device_synthetic-mic-1"));
    EXPECT_EQ(MergeDeviceSettingDetectionPage::ItemMap(mic, 0).value("devhid"), "30000001");
    EXPECT_EQ(MergeDeviceSettingDetectionPage::ItemMap(mic, 0).value("devid").toULongLong(),
              MakeDeviceId(8, "Audio_Output_Device_synthetic-mic-1"));
}

TEST_F(ManagerTest, LoadsOnceAndTakesTheEngineDownInOrder)
{
    M()->LoadStrellSdk();
    IMediaEngine* engine = M()->Devices().GetEngine();
    ASSERT_NE(engine, nullptr);
    M()->LoadStrellSdk();
    EXPECT_EQ(M()->Devices().GetEngine(), engine) << "a second load keeps the first engine";
    std::vector<MediaDeviceEntry> cameras;
    M()->Devices().GetCameraDevices(&cameras);
    M()->UnLoadStrellSdk();
    EXPECT_EQ(M()->Devices().GetEngine(), nullptr);
    ASSERT_TRUE(FinishRoomEnds(testsupport::Patience(10000)));
    const QString logs = dctest::Logs();
    QStringList steps = {"Unload 1 SetEcho",
                         "Unload 2 SpeedMonitor",
                         "Unload 3 CloseMic",
                         "Unload 4 CloseCamera",
                         "Unload 5 StopPreview",
                         "Unload 6 LeaveSession",
                         "Unload 7 Logout",
                         "Unload 8 UnInitSDK",
                         "Unload 9 DestroyMediaEngine begin",
                         "Unload 9 DestroyMediaEngine end",
                         "Unload 10 delete callback",
                         "Unload 11 unload dll begin",
                         "UnLoadStrellSdk END"};
    int at = 0;
    for (const QString& step : steps) {
        const int next = logs.indexOf(step, at);
        ASSERT_GE(next, 0) << step.toStdString();
        at = next;
    }
    // Without an engine only the last three steps run.
    const int before = logs.count("Unload 1 SetEcho");
    M()->UnLoadStrellSdk();
    const QString after = dctest::Logs();
    EXPECT_EQ(after.count("Unload 1 SetEcho"), before);
    EXPECT_EQ(after.count("UnLoadStrellSdk END"), logs.count("UnLoadStrellSdk END") + 1);
    // The library is gone from the process after the unload.
    EXPECT_FALSE(testsupport::CodeMapped(QStringLiteral("libAVRTStrell")));
}

// A library without DestroyMediaEngine keeps its engine alive after the
// unload: the next load takes that engine again instead of a second one.
TEST_F(ManagerTest, AnEngineThatCannotBeDestroyedIsTakenAgainByTheNextLoad)
{
    const QString log = QDir(testsupport::TempHome()).filePath("stub_engine_merge.log");
    QFile::remove(log);
    qputenv("STUB_ENGINE_LOG", log.toUtf8());
    M()->Devices().SetEngineLibraryPath(QString::fromUtf8(STUB_ENGINE_NODESTROY));
    M()->LoadStrellSdk();
    IMediaEngine* first = M()->Devices().GetEngine();
    ASSERT_NE(first, nullptr);
    M()->UnLoadStrellSdk();
    EXPECT_EQ(M()->Devices().GetEngine(), nullptr);
    M()->LoadStrellSdk();
    ASSERT_TRUE(testsupport::WaitFor([] { return M()->Devices().GetEngine() != nullptr; }, 10000));
    EXPECT_EQ(M()->Devices().GetEngine(), first);
    M()->UnLoadStrellSdk();
    qunsetenv("STUB_ENGINE_LOG");
    EXPECT_EQ(QString::fromUtf8(ReadFile(log)).count(QStringLiteral("Create")), 1);
    EXPECT_TRUE(dctest::Logs().contains("the engine left from the last release is taken again"));
}

// A library that cannot serve and a class holding the engine: the new
// dialog's manager test walks this manager too (both load through
// DeviceEngineManager).

TEST_F(ManagerTest, DeviceFilesAreWrittenAsTheyAreReadBack)
{
    auto* config = ConfigManager::GetInstance();
    AudioDevInfo mic;
    mic.devid = 34415277443ull;
    mic.devhid = 10000001;
    mic.onlyid = "synthetic-mic-1";
    mic.name = "Mic \"2\"";
    M()->Devices().SetHeldMic(mic);
    AudioDevInfo speaker;
    speaker.devid = 7;
    speaker.devhid = 30000000;
    speaker.onlyid = "spk";
    speaker.name = "Speaker";
    speaker.isDefault = 1;
    M()->Devices().SetHeldSpeaker(speaker);
    VideoDevInfo camera;
    camera.devid = 9;
    camera.devhid = 50000001;
    camera.onlyid = "cam";
    camera.name = "Cam";
    camera.horMirror = 1;
    camera.verMirror = 1;
    M()->Devices().SetHeldCamera(camera);
    // Another camera's record, with a member of someone else's: the member
    // stays, the flags are the current camera's own.
    ASSERT_TRUE(
        WriteFile(config->GetLocalDevicePath(MEDIA_DEV_CAMERA),
                  R"({"id":"5","hid":"50000000","onlyid":"old","ver_mirror":0,"hor_mirror":0,"zoom":2})"));
    M()->SaveCurrentDevice(MEDIA_DEV_MIC);
    M()->SaveCurrentDevice(MEDIA_DEV_SPEAKER);
    M()->SaveCurrentDevice(MEDIA_DEV_CAMERA);
    M()->SaveCurrentDevice(EMediaDevType(0));
    EXPECT_EQ(
        ReadFile(config->GetLocalDevicePath(MEDIA_DEV_MIC)),
        R"({"auto_update_volume":0,"hid":"10000001","id":"34415277443","is_default":false,"name":"Mic \"2\"","onlyid":"synthetic-mic-1"})");
    EXPECT_EQ(ReadFile(config->GetLocalDevicePath(MEDIA_DEV_SPEAKER)),
              R"({"hid":"30000000","id":"7","is_default":true,"name":"Speaker","onlyid":"spk"})");
    EXPECT_EQ(
        ReadFile(config->GetLocalDevicePath(MEDIA_DEV_CAMERA)),
        R"({"hid":"50000001","hor_mirror":1,"id":"9","name":"Cam","onlyid":"cam","ver_mirror":1,"zoom":2})");
    EXPECT_FALSE(QFileInfo(config->GetLocalDevicePath(EMediaDevType(0))).isFile());

    // Read back as saved; a file naming device "0" changes nothing.
    M()->Devices().SetHeldMic(AudioDevInfo());
    ASSERT_TRUE(WriteFile(config->GetLocalDevicePath(MEDIA_DEV_SPEAKER),
                          R"({"id":"0","hid":"1","name":"x","onlyid":"x"})"));
    M()->Devices().LoadSavedDevices();
    EXPECT_EQ(M()->Devices().GetSavedMic().name, "Mic \"2\"");
    EXPECT_EQ(M()->Devices().GetHeldMic().devid, 34415277443ull);
    EXPECT_EQ(M()->Devices().GetSavedCamera().horMirror, 1);
    EXPECT_EQ(M()->Devices().GetSavedCamera().verMirror, 1);
    EXPECT_NE(M()->Devices().GetSavedSpeaker().onlyid, "x");
}

TEST_F(ManagerTest, CaptureLineOnlyInAnExistingConfigFile)
{
    QString ini;
    IniManager::GetInstance()->GetSubConfigIniPath(ini);
    QFile::remove(ini);
    EXPECT_EQ(M()->GetCaptureWay(), 0);
    M()->Devices().SaveCaptureWay(2);
    EXPECT_FALSE(QFileInfo::exists(ini)) << "no file is made for the line";
    ASSERT_TRUE(WriteFile(ini, "[User]\nname=x\n"));
    int line = 7;
    M()->Devices().ReadCaptureWay(line);
    EXPECT_EQ(line, 7) << "a missing key leaves the line";
    M()->Devices().SaveCaptureWay(2);
    EXPECT_EQ(M()->GetCaptureWay(), 2);
    EXPECT_EQ(QSettings(ini, QSettings::IniFormat).value("User/name").toString(), "x");
    ASSERT_TRUE(WriteFile(ini, "[Camera]\ntype=abc\n"));
    EXPECT_EQ(M()->GetCaptureWay(), 0) << "text that is not a number reads as 0";
    M()->SetCaptureWay(1);
    EXPECT_EQ(M()->GetCaptureWay(), 1) << "the stored line wins over the file";
}

TEST_F(ManagerTest, LoopbackSamplesCountOnlyOnTheMicrophoneAndCameraSteps)
{
    dctest::EventRecorder events;
    auto* data = MergeDeviceSettingDataContent::GetInstance();
    data->Reset();
    SpeedMonitorInfo sample;
    sample.values[speedfield::AudioUpLoss] = -4;
    sample.values[speedfield::VideoRttMs] = 5000;
    sample.values[speedfield::OutgoingBytesPerSec] = 30000;
    sample.values[speedfield::ChoppyRate] = 9;
    sample.audioTraceroute = "a>b";
    sample.videoTraceroute = "v>w";
    MergeDeviceMediaEngineCallback callback;
    const int steps[] = {2, 3, 4, 4, 5};
    for (const int step : steps) {
        M()->SetCurrentStep(step);
        callback.OnSpeedMonitor(sample);
    }
    EXPECT_EQ(data->m_audioSampleCount, 1);
    EXPECT_EQ(data->m_videoSampleCount, 2);
    EXPECT_EQ(data->m_samples.size(), 3);
    const SpeedMonitorInfo sums = data->GetSpeedMonitorSums();
    EXPECT_EQ(sums.values[speedfield::AudioUpLoss], 0);
    EXPECT_EQ(sums.values[speedfield::VideoRttMs], 3000);
    EXPECT_EQ(sums.values[speedfield::OutgoingBytesPerSec], 60000);
    EXPECT_EQ(sums.values[speedfield::ChoppyRate], 0) << "the choppy rate is not summed";
    EXPECT_EQ(events.TextsOf(53), QStringList{R"({"audio_traceroute":"a>b"})"});
    EXPECT_EQ(events.TextsOf(54),
              QStringList({R"({"video_traceroute":"v>w"})", R"({"video_traceroute":"v>w"})"}));
    // The device-change statuses 1 to 4 reach the pages, others do not.
    QSignalSpy changes(&M()->Devices(), &DeviceEngineManager::SigUpdateDevice);
    callback.OnDeviceChanged(4, L"x");
    callback.OnDeviceChanged(5, L"x");
    callback.OnDeviceChanged(0, nullptr);
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes.at(0).at(0).toInt(), 4);
}

TEST(MachineInformation, ResetRoundingAndTheProcessorNameAskedOnce)
{
    static int queries = 0;
    static QString answer;
    MergeDeviceSettingDataContent::SetCpuNameQuery([] {
        ++queries;
        return answer;
    });
    auto* data = MergeDeviceSettingDataContent::GetInstance();
    queries = 0;
    answer.clear();
    data->Reset();
    data->Reset();
    EXPECT_EQ(queries, 2) << "an empty name is asked again";
    answer = "Test CPU";
    data->Reset();
    data->Reset();
    EXPECT_EQ(queries, 3);
    EXPECT_EQ(data->GetCpuName(), "Test CPU");
    const struct
    {
        double latency;
        int stored;
    } cases[] = {{12.5, 13}, {-12.5, -12}, {12.4, 12}, {0, 0}};
    for (const auto& c : cases) {
        data->SetNetResult({c.latency, 1.5, 2.0, 3.0});
        EXPECT_EQ(data->m_latency, c.stored) << c.latency;
    }
    EXPECT_EQ(data->m_downloadSpeed, 3.0);
    data->SetRequirements({{"CPU", "4 cores"}});
    data->SetResultItem("CPU", 1);
    data->SetMicAvailable(true);
    data->Reset();
    EXPECT_FALSE(data->m_micAvailable);
    EXPECT_EQ(data->m_downloadSpeed, 0);
    EXPECT_EQ(data->GetRequirements().size(), 1) << "requirements survive a reset";
    EXPECT_EQ(data->GetDetailStatus().value("CPU"), 1);
    MergeDeviceSettingDataContent::SetCpuNameQuery(nullptr);
}

TEST(MachineFacts, HardwareIdAndConnectionTypeFromFixtureRoots)
{
    const QString root = QDir(testsupport::TempHome()).filePath("facts");
    QDir(root).removeRecursively();
    const QString sys = root + "/sys";
    const QString dev = root + "/dev";
    ASSERT_TRUE(QDir().mkpath(sys + "/devices/pci0000:00/0000:00:02.0"));
    ASSERT_TRUE(QDir().mkpath(sys + "/class/drm/card0"));
    ASSERT_TRUE(QFile::link(sys + "/devices/pci0000:00/0000:00:02.0", sys + "/class/drm/card0/device"));
    ASSERT_TRUE(QDir().mkpath(sys + "/class/drm/card0-HDMI-A-1"));
    devicefacts::Roots roots;
    roots.sys = sys;
    roots.dev = dev;
    auto md5 = [](const QString& text) {
        return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
    };
    // No cameras and no audio devices: the adapter and the only-id.
    EXPECT_EQ(devicefacts::HardwareId(roots, "only-1"), md5("/devices/pci0000:00/0000:00:02.0|only-1"));
    ASSERT_TRUE(QDir().mkpath(dev + "/v4l/by-id"));
    ASSERT_TRUE(WriteFile(dev + "/v4l/by-id/usb-Cam_B-video-index0", ""));
    ASSERT_TRUE(WriteFile(dev + "/v4l/by-id/usb-Cam_A-video-index0", ""));
    roots.audioSources = [] { return QStringList{"mic.monitor", "mic"}; };
    roots.audioSinks = [] { return QStringList{"speaker"}; };
    EXPECT_EQ(devicefacts::HardwareId(roots, "only-1"),
              md5("/devices/pci0000:00/0000:00:02.0|mic.monitor|mic|speaker|usb-Cam_A-video-index0|"
                  "usb-Cam_B-video-index0|only-1"));

    struct Interface
    {
        const char* name;
        const char* state;
        const char* type;
        bool wireless;
    };
    const struct
    {
        QList<Interface> interfaces;
        const char* expected;
    } cases[] = {
        {{}, "wired"},
        {{{"lo", "up", "772", false}}, "wired"},
        {{{"eth0", "up", "1", false}}, "wired"},
        {{{"eth0", "up", "1", false}, {"wlan0", "down", "1", true}}, "wired"},
        {{{"eth0", "down", "1", false}, {"wlp2s0", "up", "1", true}}, "wireless"},
    };
    for (const auto& c : cases) {
        const QString net = sys + "/class/net";
        QDir(net).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(net));
        for (const Interface& i : c.interfaces) {
            const QString dir = net + "/" + i.name;
            ASSERT_TRUE(WriteFile(dir + "/operstate", QByteArray(i.state) + "\n"));
            ASSERT_TRUE(WriteFile(dir + "/type", QByteArray(i.type) + "\n"));
            if (i.wireless) {
                ASSERT_TRUE(QDir().mkpath(dir + "/wireless"));
            }
        }
        EXPECT_EQ(devicefacts::ConnectionType(sys), c.expected) << c.interfaces.size();
    }
}

} // namespace
