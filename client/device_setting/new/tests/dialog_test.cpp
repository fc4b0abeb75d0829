// The camera page and the whole dialog over the stand-in engine's synthetic
// devices, offscreen, with the device files in the test's HOME.
#include "common/AppPaths.h"
#include "config/ConfigManager.h"
#include "config/IniManager.h"
#include "data/DataProvider.h"
#include "device_setting/new/NewDeviceSetting.h"
#include "device_setting/new/NewDeviceSettingAudioPage.h"
#include "device_setting/new/NewDeviceSettingCameraPage.h"
#include "device_setting/new/NewDeviceSettingManager.h"
#include "log/LogManager.h"
#include "perf_tests/OmniPerfWidget.h"
#include "room/DeviceIds.h"
#include "room/IServiceQZRoom.h"
#include "room_settings/RenderTargetView.h"
#include "svc/SVCManager.h"
#include "tests/ClientTestSupport.h"
#include "testsupport/Programs.h"
#include "testsupport/TestEnv.h"
#include "utils/DiskQueue.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>

namespace {

NewDeviceSettingManager* M()
{
    return NewDeviceSettingManager::GetInstance();
}

using clienttest::WriteFile;

QJsonObject ReadJson(const QString& path)
{
    diskqueue::Drain(20000);
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

QString DevicePath(int kind)
{
    return ConfigManager::GetInstance()->GetLocalDevicePath(EMediaDevType(kind));
}

QString IniPath()
{
    QString path;
    IniManager::GetInstance()->GetSubConfigIniPath(path);
    return path;
}

void SaveCamera(const QString& onlyid, int hor, int ver)
{
    ASSERT_TRUE(
        WriteFile(DevicePath(3), QStringLiteral(R"({"id":"5","hid":"50000009","name":"saved","onlyid":"%1",)"
                                                R"("hor_mirror":%2,"ver_mirror":%3})")
                                     .arg(onlyid)
                                     .arg(hor)
                                     .arg(ver)
                                     .toUtf8()));
}

class DialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LogManager::InitInstance({LogManager::LOG_MAIN});
        SVCManager::GetInstance();
        DataProvider::GetInstance()->SetUserSource(&user);
        ASSERT_TRUE(
            WriteFile(AppPaths::ConfigDir() + "/media_engine.json",
                      R"({"cameras":[{"id":"cam-0","name":"Camera zero"},{"id":"cam-1","name":"Camera one"},)"
                      R"({"id":"","name":"No id"}],)"
                      R"("microphones":[{"id":"m0","name":"Mic zero"},{"id":"m1","name":"Mic one"}],)"
                      R"("speakers":[{"id":"s0","name":"Speaker zero"},{"id":"s1","name":"Speaker one"}]})"));
        for (int kind = 1; kind <= 3; ++kind) {
            QFile::remove(DevicePath(kind));
        }
        ASSERT_TRUE(WriteFile(IniPath(), "[Camera]\ntype=0\n"));
        // The manager keeps the records of earlier openings: start each test
        // from the first camera, no mirrors.
        SaveCamera(QStringLiteral("cam-0"), 0, 0);
        M()->Devices().SetEngineLibraryPath(QString::fromUtf8(AVRTSTRELL_LIBRARY));
        M()->Devices().SetEngineBusyCheck({});
        M()->SetReportListener([this](int event, int kind, QString text) {
            reports.append({event, kind, text});
        });
    }
    void TearDown() override
    {
        M()->ReleaseEngine();
        EXPECT_TRUE(FinishRoomEnds(testsupport::Patience(10000))) << "the engine's end";
        M()->SetReportListener({});
        DataProvider::GetInstance()->SetUserSource(nullptr);
        LogManager::UninitInstance();
    }
    clienttest::TestUser user{10002, QStringLiteral("student1"), QStringLiteral("token-student1"), 0};
    QList<std::tuple<int, int, QString>> reports;
};

TEST(CameraPageItems, ItemMapHashesTheOriginText)
{
    const auto map = NewDeviceSettingCameraPage::ItemMap({2, "", "No id", false});
    const QString origin = QStringLiteral("Video_Input_");
    EXPECT_EQ(map.value("devid").toString().toULongLong(), MakeDeviceId(8, origin))
        << "an empty id still gets a device id";
    EXPECT_EQ(map.value("devhid").toString(), "50000002");
}

TEST_F(DialogTest, CameraPageSelectsTheSavedCameraAndItsMirrors)
{
    const struct
    {
        const char* saved;
        int hor;
        int ver;
        int position;
        bool leftRight;
        bool upDown;
    } cases[] = {
        {"absent", 1, 1, 0, true, true},  // not listed: the first camera, mirrors as saved
        {"cam-1", 2, 0, 1, false, false}, // only 1 checks a box
        {"cam-1", 0, 1, 1, false, true},
    };
    M()->LoadStrellSdk();
    ASSERT_NE(M()->Devices().GetEngine(), nullptr);
    NewDeviceSettingCameraPage page;
    for (const auto& c : cases) {
        SaveCamera(QString::fromUtf8(c.saved), c.hor, c.ver);
        M()->Devices().LoadSavedDevices();
        page.RefreshCameras();
        ASSERT_EQ(page.CameraBox()->count(), 3);
        EXPECT_EQ(page.CameraBox()->currentIndex(), c.position) << c.saved;
        EXPECT_EQ(page.LeftRightBox()->isChecked(), c.leftRight) << c.saved << c.hor;
        EXPECT_EQ(page.UpDownBox()->isChecked(), c.upDown) << c.saved << c.ver;
        const auto held = M()->Devices().GetHeldCamera();
        EXPECT_EQ(held.devhid, 50000000u + c.position);
        EXPECT_EQ(held.horMirror, c.leftRight ? 1 : 0) << "the held record shows the boxes";
        EXPECT_EQ(held.verMirror, c.upDown ? 1 : 0);
        EXPECT_TRUE(page.Background()->isHidden()) << "the engine took the camera";
    }
    // Flips go to the held record at once.
    page.UpDownBox()->click();
    EXPECT_EQ(M()->Devices().GetHeldCamera().verMirror, 0);
    page.LeftRightBox()->click();
    EXPECT_EQ(M()->Devices().GetHeldCamera().horMirror, 1);
    EXPECT_EQ(M()->Devices().GetHeldCamera().onlyid, "cam-1");
}

TEST_F(DialogTest, CaptureWayButtonsAndNoEngine)
{
    ASSERT_TRUE(WriteFile(IniPath(), "[Camera]\ntype=2\n"));
    NewDeviceSettingCameraPage page;
    EXPECT_TRUE(page.IsChannelSelected(0)) << "a capture way of 2 shows channel one";
    QList<int> ways;
    QObject::connect(&page, &NewDeviceSettingCameraPage::emitSetCaptureWay,
                     [&ways](int way) { ways << way; });
    page.ChannelTwo()->click();
    page.ChannelTwo()->click();
    EXPECT_TRUE(page.IsChannelSelected(1));
    EXPECT_EQ(ways, (QList<int>{1, 1}));
    // No engine: nothing listed, the picture stays, the boxes still hold.
    page.RefreshCameras();
    EXPECT_EQ(page.CameraBox()->count(), 0);
    EXPECT_FALSE(page.Background()->isHidden());
    page.LeftRightBox()->click();
    EXPECT_EQ(M()->Devices().GetHeldCamera().horMirror, 1);
}

TEST_F(DialogTest, SureWritesTheChoicesAndCancelNothing)
{
    {
        NewDeviceSetting dialog;
        dialog.show();
        ASSERT_NE(M()->Devices().GetEngine(), nullptr);
        EXPECT_EQ(dialog.AudioPage()->MicBox()->count(), 2);
        dialog.CameraTab()->click();
        EXPECT_EQ(dialog.Pages()->currentIndex(), 1);
        EXPECT_FALSE(dialog.IsCameraPageStale());
        dialog.CameraPage()->CameraBox()->setCurrentIndex(1);
        dialog.CameraPage()->UpDownBox()->click();
        dialog.CameraPage()->ChannelTwo()->click();
        // The camera fills the preview with its moving picture.
        RenderTargetView* preview = dialog.CameraPage()->Preview();
        EXPECT_TRUE(
            QTest::qWaitFor([preview] { return preview->FramesPainted() > 0 || preview->TakeFrame(); },
                            testsupport::Patience(10000)));
        dialog.AudioTab()->click();
        EXPECT_EQ(dialog.Pages()->currentIndex(), 0);
        dialog.AudioPage()->MicBox()->setCurrentIndex(1);
        dialog.SureButton()->click();
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_TRUE(dialog.IsCameraPageStale() && dialog.IsAudioPageStale());
    }
    EXPECT_EQ(M()->Devices().GetEngine(), nullptr) << "the dialog's end releases the engine";
    EXPECT_EQ(ReadJson(DevicePath(1)).value("onlyid").toString(), "m1");
    EXPECT_EQ(ReadJson(DevicePath(2)).value("onlyid").toString(), "s0");
    const QJsonObject camera = ReadJson(DevicePath(3));
    EXPECT_EQ(camera.value("onlyid").toString(), "cam-1");
    EXPECT_EQ(camera.value("ver_mirror").toInt(), 1);
    EXPECT_EQ(camera.value("hor_mirror").toInt(), 0);
    EXPECT_EQ(QSettings(IniPath(), QSettings::IniFormat).value("Camera/type").toString(), "1");
    ASSERT_EQ(reports.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(std::get<0>(reports[i]), 9032);
        EXPECT_EQ(std::get<1>(reports[i]), i + 1);
    }

    // The next opening selects them; Cancel, Escape and the close button write nothing.
    reports.clear();
    for (int way = 0; way < 3; ++way) {
        NewDeviceSetting dialog;
        dialog.show();
        // Opened right after the last one's end: its engine comes once that
        // end is over, and fills the page shown.
        ASSERT_TRUE(
            testsupport::WaitFor([&] { return dialog.AudioPage()->MicBox()->currentIndex() == 1; }, 10000));
        dialog.CameraTab()->click();
        EXPECT_EQ(dialog.CameraPage()->CameraBox()->currentIndex(), 1);
        EXPECT_TRUE(dialog.CameraPage()->UpDownBox()->isChecked());
        dialog.CameraPage()->CameraBox()->setCurrentIndex(0);
        if (way == 0) {
            dialog.CancelButton()->click();
        } else if (way == 1) {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(&dialog, &escape);
        } else {
            dialog.close();
        }
        EXPECT_FALSE(dialog.isVisible()) << way;
        EXPECT_TRUE(dialog.IsCameraPageStale()) << "went through the close handler: " << way;
    }
    EXPECT_TRUE(reports.isEmpty());
    EXPECT_EQ(ReadJson(DevicePath(3)).value("onlyid").toString(), "cam-1");
}

TEST_F(DialogTest, DeviceChangesReloadTheShownPageAndMarkTheOther)
{
    NewDeviceSetting dialog;
    dialog.show();
    EXPECT_TRUE(dialog.IsCameraPageStale());
    emit M()->Devices().SigUpdateDevice(1);
    EXPECT_TRUE(dialog.IsCameraPageStale());
    dialog.CameraTab()->click();
    EXPECT_FALSE(dialog.IsCameraPageStale());
    EXPECT_TRUE(dialog.IsAudioPageStale()) << "the first return to the audio tab reloads it";
    emit M()->Devices().SigUpdateDevice(3);
    EXPECT_TRUE(dialog.IsAudioPageStale());
    EXPECT_EQ(dialog.CameraPage()->CameraBox()->count(), 3);
    dialog.AudioTab()->click();
    EXPECT_FALSE(dialog.IsAudioPageStale());
    emit M()->Devices().SigUpdateDevice(2);
    EXPECT_TRUE(dialog.IsCameraPageStale());
}

TEST_F(DialogTest, ThePerformanceTabIsRoleStyleOnesAndEndsItsRunWithTheDialog)
{
    {
        NewDeviceSetting student;
        EXPECT_EQ(student.PerformanceTab(), nullptr);
        EXPECT_EQ(student.Pages()->count(), 2);
    }
    clienttest::TestUser teacher{10001, QStringLiteral("teacher1"), QStringLiteral("token-teacher1"), 1};
    DataProvider::GetInstance()->SetUserSource(&teacher);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString probe = dir.filePath("probe");
    QString why;
    ASSERT_TRUE(testsupport::WriteProgram(probe, "#!/bin/sh\nexec sleep 60\n", &why,
                                          QFile::ReadOwner | QFile::ExeOwner))
        << why.toStdString();
    NewDeviceSetting dialog;
    dialog.show();
    ASSERT_NE(dialog.PerformanceTab(), nullptr);
    EXPECT_TRUE(
        QStringList({"Performance", QString::fromUtf8("性能")}).contains(dialog.PerformanceTab()->text()));
    dialog.CameraTab()->click();
    dialog.PerformanceTab()->click();
    ASSERT_EQ(dialog.Pages()->currentWidget(), dialog.PerformancePage());
    EXPECT_TRUE(dialog.PerformancePage()->isVisible());
    dialog.PerformancePage()->setPrograms({probe, probe});
    dialog.PerformancePage()->StartButton()->click();
    ASSERT_TRUE(testsupport::WaitFor([&] { return dialog.PerformancePage()->runningPid() > 0; }, 5000));
    const qint64 pid = dialog.PerformancePage()->runningPid();
    dialog.AudioTab()->click();
    EXPECT_TRUE(dialog.PerformancePage()->isRunning()) << "another tab leaves the run going";
    dialog.CancelButton()->click();
    EXPECT_FALSE(dialog.PerformancePage()->isRunning());
    EXPECT_TRUE(testsupport::WaitFor([&] { return ::kill(static_cast<pid_t>(pid), 0) != 0; }, 5000))
        << "the probe does not outlive the dialog";
    DataProvider::GetInstance()->SetUserSource(&user);
}

TEST_F(DialogTest, AiNoiseIsWrittenAtTheClick)
{
    IniManager::SetSubConfigIniValue(QStringLiteral("/ai_denoise/is_open"), QStringLiteral("0"));
    NewDeviceSetting dialog;
    dialog.SetAiNoiseOptionVisible(true);
    dialog.show();
    ASSERT_TRUE(dialog.AudioPage()->AiNoiseBox()->isVisible());
    dialog.AudioPage()->AiNoiseBox()->click();
    EXPECT_TRUE(M()->IsAiNoiseEnabled()) << "before Sure or Cancel";
    dialog.CancelButton()->click();
    EXPECT_TRUE(M()->IsAiNoiseEnabled());
}

} // namespace

namespace {

TEST_F(DialogTest, AClassTakesTheEngineFromAnOpenDialog)
{
    EXPECT_EQ(NewDeviceSetting::OpenDialog(), nullptr);
    {
        NewDeviceSetting dialog;
        dialog.show();
        dialog.AudioPage()->MicTestButton()->click();
        ASSERT_EQ(NewDeviceSetting::OpenDialog(), &dialog);
        ASSERT_NE(M()->Devices().GetEngine(), nullptr);
        NewDeviceSetting::CloseOpenDialog();
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_FALSE(dialog.AudioPage()->MicTestButton()->isChecked());
        EXPECT_EQ(M()->Devices().GetEngine(), nullptr);
        // The room's thread waits for the ends before its engine comes.
        ASSERT_TRUE(FinishRoomEnds(testsupport::Patience(10000)));
        EXPECT_FALSE(testsupport::CodeMapped(QStringLiteral("libAVRTStrell")))
            << "the library is gone before the room comes";
        EXPECT_TRUE(reports.isEmpty()) << "closing for a class saves nothing";
    }
    EXPECT_EQ(NewDeviceSetting::OpenDialog(), nullptr);
    NewDeviceSetting::CloseOpenDialog(); // nothing open: nothing happens
}

TEST_F(DialogTest, OnlyAPressInsideTheTitleBarDrags)
{
    NewDeviceSetting dialog;
    dialog.show();
    const QPoint start = dialog.pos();
    // The title bar's outermost row and anything below it start no drag.
    for (const QPoint press : {QPoint(100, 0), QPoint(0, 20), QPoint(100, dialog.height() / 2)}) {
        QTest::mousePress(&dialog, Qt::LeftButton, Qt::NoModifier, press);
        QMouseEvent move(QEvent::MouseMove, press + QPoint(30, 30), Qt::LeftButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(&dialog, &move);
        QTest::mouseRelease(&dialog, Qt::LeftButton, Qt::NoModifier, press + QPoint(30, 30));
        EXPECT_EQ(dialog.pos(), start) << press.x() << "," << press.y();
    }
    QTest::mousePress(&dialog, Qt::LeftButton, Qt::NoModifier, QPoint(100, 20));
    QMouseEvent move(QEvent::MouseMove, QPoint(130, 40), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&dialog, &move);
    EXPECT_EQ(dialog.pos(), start + QPoint(30, 20));
}

} // namespace
