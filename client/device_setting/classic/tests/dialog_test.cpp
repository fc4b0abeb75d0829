// The classic dialog's roads on a real event loop: the room's callbacks
// come through the real broadcast bus, the test room is the room service's
// own (not entered: no one is signed in here), the close box and the leave
// time-out are the dialog's.
#include "bus/BroadcastSignalManager.h"
#include "config/ConfigManager.h"
#include "config/IniManager.h"
#include "device_setting/classic/DeviceSetting.h"
#include "device_setting/classic/DeviceSettingResultPages.h"
#include "device_setting/classic/DeviceSettingScale.h"
#include "room/IServiceQZRoom.h"
#include "testsupport/TestEnv.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// A device made of an id and a name. Kind and direction are the same for each one, so the tests
// can send it as microphone, speaker or camera, and the callback it travels in decides what it is.
// It never calls itself default, so a default mark in the dialog's lists comes from the dialog's
// own choice.
class Device : public IQZDevice
{
public:
    Device(DEVICEID id, QString name) : m_id(id), m_name(std::move(name)) {}
    int GetDirection() override { return 0; }
    int GetKind() override { return 1; }
    DEVICEID GetDeviceId() override { return m_id; }
    QString GetName() override { return m_name; }
    void GetGuid(void*) override {}
    QString GetOriginDesc() override { return m_name; }
    QString GetOnlyId() override { return QStringLiteral("only-%1").arg(m_id); }
    quint64 GetEngineDeviceId() override { return m_id; }
    quint64 GetDevHid() override { return m_id; }
    bool GetDefaultFlag2() override { return false; }
    bool IsDefault() override { return false; }
    quint64 GetDefaultMicId() override { return 0; }
    quint64 GetDefaultSpeakerId() override { return 0; }

private:
    DEVICEID m_id;
    QString m_name;
};

// A null name becomes a null pointer in the list, not a device without a name, which lets a test
// put an empty entry among real ones.
QList<QSharedPointer<IQZDevice>> Devices(std::initializer_list<std::pair<DEVICEID, const char*>> list)
{
    QList<QSharedPointer<IQZDevice>> out;
    for (const auto& d : list) {
        out.append(d.second == nullptr ? QSharedPointer<IQZDevice>()
                                       : QSharedPointer<IQZDevice>(new Device(d.first, d.second)));
    }
    return out;
}

// The bus is one for the whole process, so an emit reaches each dialog connected at that time. The
// tests check straight after the emit and so rely on the slots having run when it returns.
BroadcastSignalManager* Bus()
{
    return BroadcastSignalManager::GetInstance();
}

// Each test starts with its own empty settings, and the close box is replaced by a counter and a
// preset answer, so that no test waits for a user unless it asks for the real box.
class ClassicDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        // Set before the first settings call, because the stored statuses and device choices that
        // these tests read back must not come from the real user or from the test before.
        qputenv("HOME", home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
        qputenv("XDG_DATA_HOME", (home.path() + "/.local/share").toUtf8());
        qputenv("TAVLO_COMMON_DATA_DIR", (home.path() + "/common").toUtf8());
        IniManager::SetCommonConfigIniValue(QStringLiteral("/LANGUAGE/userlang"), QStringLiteral("En"));
        *ConfigManager::GetInstance() = ConfigManager();
        devicesetting::ResetScaleForTests();
    }
    // The default leave time-out is long, so in the tests that send the room's answer it is that
    // answer that closes the dialog and not the timer. The box function keeps a pointer to the
    // fixture and reads boxAnswer when asked, so a test can change the answer after the dialog is
    // built.
    DeviceSetting::Options Options(int leaveMs = 20000)
    {
        DeviceSetting::Options options;
        options.webPage = false;
        options.leaveTimeoutMs = leaveMs;
        options.closeBoxAnswer = [this] {
            ++boxShown;
            return boxAnswer;
        };
        return options;
    }
    // The guided detection started and the engine up: page 3.
    void StartOnPageThree(DeviceSetting& dialog)
    {
        // The room exists only after the start, and the engine callback counts only with a room,
        // so the order is fixed. Error 0 leads to page 3, and the engine type 8 given here is the
        // suffix of the device keys used later. A failed ASSERT returns from this helper only, not
        // from the test that called it.
        dialog.show();
        dialog.OnBtnStartDetect();
        ASSERT_EQ(dialog.CurrentPage(), 1);
        emit Bus()->signal_IServiceQZRoomCallback_OnAVSDKSwitched(ESDKSwitchMode(0), EAVSDKType(8), 0);
        ASSERT_EQ(dialog.CurrentPage(), 3);
    }

    QTemporaryDir home;
    int boxShown = 0;
    // 1 goes on detecting; 0 and 2 both leave, as the table of the close road shows.
    int boxAnswer = 1;
};

TEST_F(ClassicDialog, OpeningStartsTheGuidedDetectionOnTheConnectingPage)
{
    DeviceSetting dialog(nullptr, Options());
    dialog.SetOpenedForInspection();
    dialog.OnBtnStartDetect();
    EXPECT_EQ(dialog.CurrentPage(), 1);
    EXPECT_EQ(dialog.DetectionMode(), 1);
    EXPECT_EQ(dialog.RoomsMade(), 1);
    EXPECT_TRUE(dialog.TestRoom());
    EXPECT_FALSE(dialog.ReturnButton()->isVisible());
    EXPECT_TRUE(dialog.ConnectingPage()->Spinning());
    EXPECT_FALSE(dialog.MainPage()->AdvancedButton()->isVisible());
    // An engine failure shows the network-lost page; reconnecting states too.
    emit Bus()->signal_IServiceQZRoomCallback_OnAVSDKSwitched(ESDKSwitchMode(0), EAVSDKType(8), 5);
    // The same callback that leads to page 3 with error 0 leads to page 2 with error 5.
    EXPECT_EQ(dialog.CurrentPage(), 2);
    emit Bus()->signal_IServiceQZRoomNetworkCallback_OnReconnecting(SDK_RECONNECTED);
    EXPECT_EQ(dialog.CurrentPage(), 0);
}

// The box is asked only on page 3 and only when the user closes. A kick-out skips it, so the row
// with answer 1 leaves all the same, and before page 3 there is nothing to ask about.
TEST_F(ClassicDialog, CloseRoadByPageAnswerAndKickOut)
{
    struct Case
    {
        bool pageThree;
        bool kicked;
        int answer;
        bool asked;
        bool leaves; // closes once the room reports it has left
    };
    const Case cases[] = {
        {true, false, 1, true, false}, {true, false, 2, true, true},   {true, false, 0, true, true},
        {true, true, 1, false, true},  {false, false, 1, false, true},
    };
    for (const Case& c : cases) {
        boxShown = 0;
        boxAnswer = c.answer;
        DeviceSetting dialog(nullptr, Options());
        dialog.show();
        dialog.OnBtnStartDetect();
        if (c.pageThree) {
            emit Bus()->signal_IServiceQZRoomCallback_OnAVSDKSwitched(ESDKSwitchMode(0), EAVSDKType(8), 0);
        }
        if (c.kicked) {
            dialog.CloseByUserKickout();
        } else {
            dialog.OnBtnClose();
        }
        EXPECT_EQ(boxShown, c.asked ? 1 : 0) << c.pageThree << c.kicked << c.answer;
        // A close that was agreed to only asks the room to leave, so the dialog is still visible
        // in each row until the leave answer comes.
        EXPECT_TRUE(dialog.isVisible());
        // Another room's leave (nothing was asked to leave yet when the user
        // went on) changes nothing.
        emit Bus()->signal_IServiceQZRoomCallback_OnLeaveQZRoom(0);
        // In the first row the user went on, so no leave was asked for and the callback is taken
        // as another room's; in the other rows it is the awaited answer and closes the dialog.
        EXPECT_EQ(dialog.isVisible(), !c.leaves) << c.pageThree << c.kicked << c.answer;
        // A second answer for the same room changes nothing.
        emit Bus()->signal_IServiceQZRoomCallback_OnLeaveQZRoom(0);
        EXPECT_EQ(dialog.RoomsMade(), 1);
    }
}

TEST_F(ClassicDialog, LeaveTimeOutClosesWithoutTheRoomsAnswer)
{
    // Answer 2 agrees to leave, and the test never emits the leave callback, so only the 50 ms
    // timer can close the dialog.
    boxAnswer = 2;
    DeviceSetting dialog(nullptr, Options(50));
    StartOnPageThree(dialog);
    dialog.OnBtnClose();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(testsupport::WaitFor([&] { return !dialog.isVisible(); }, 5000));
    // The system close command takes the same road: a second close is ignored.
    dialog.close();
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(ClassicDialog, EscapeOnTheCloseBoxGoesOnDetecting)
{
    DeviceSetting::Options options = Options();
    // Without the replacement function the dialog opens its real message box.
    options.closeBoxAnswer = nullptr;
    DeviceSetting dialog(nullptr, options);
    StartOnPageThree(dialog);
    // Scheduled before OnBtnClose, because the box is modal and the call returns only once it is
    // closed; the timer fires inside the box's own event loop.
    QTimer::singleShot(100, [] {
        QWidget* box = QApplication::activeModalWidget();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->objectName(), "device_setting_close_box");
        QTest::keyClick(box, Qt::Key_Escape);
    });
    dialog.OnBtnClose();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.CurrentPage(), 3);
    // "End" on the real box leaves.
    QTimer::singleShot(100, [] {
        QWidget* box = QApplication::activeModalWidget();
        ASSERT_NE(box, nullptr);
        auto* end = box->findChild<QPushButton*>("close_box_end");
        ASSERT_NE(end, nullptr);
        QTest::mouseClick(end, Qt::LeftButton);
    });
    // Runs the box again with the second timer waiting. Its end button only starts the leave, so
    // the room's answer is still needed before the dialog hides.
    dialog.OnBtnClose();
    emit Bus()->signal_IServiceQZRoomCallback_OnLeaveQZRoom(0);
    EXPECT_FALSE(dialog.isVisible());
}

// Runs two detections in one dialog, the first failing and the second passing, and follows what
// carries over: the log type and position stay, while the statuses and the stored flag follow the
// latest run.
TEST_F(ClassicDialog, FailedReportRetestsOnANewRoomAndPassClosesAndStores)
{
    // An earlier run passed everything.
    for (const char* key : {"/Default/SpeakerStatus", "/Default/MicphoneStatus", "/Default/CamerStatus"}) {
        // Stored before the dialog is built, so that it starts out normal and the failure below
        // has something to replace.
        IniManager::SetSubConfigIniValue(key, "1");
    }
    DeviceSetting dialog(nullptr, Options());
    dialog.SetDetectionLogType(0);
    dialog.SetDetectionLogPosition(7);
    StartOnPageThree(dialog);
    emit Bus()->signal_IServiceQZRoomAudioCallback_OnAudioDeviceList(EDD_Input, Devices({{1, "Mic"}}));
    ASSERT_TRUE(dialog.IsDeviceNormal());
    // Type 1 is reported with status 0 and type 3 is missing altogether; the one failure is enough
    // to bring up the report on page 6.
    dialog.DetectingPage()->HandleSessionMessage(22, "svc",
                                                 R"([{"Type":1,"Status":0},{"Type":2,"Status":1}])");
    ASSERT_EQ(dialog.CurrentPage(), 6);
    // This run's verdict replaces the stored one.
    EXPECT_EQ(dialog.Status(1), 0);
    EXPECT_FALSE(dialog.IsDeviceNormal());
    QString stored;
    IniManager::GetConfigIniValue("/AUTOTEST/ISTESTOK", "", stored);
    EXPECT_EQ(stored, "0");
    EXPECT_EQ(dialog.ReportPage()->ResultButton()->text(), "Retest");
    // The retest shows the connecting page at once, but the new room is made only when the old one
    // reports that it has left; until then RoomsMade stays at 1.
    QTest::mouseClick(dialog.ReportPage()->ResultButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.CurrentPage(), 1);
    EXPECT_EQ(dialog.LogRecord().type, 0);
    EXPECT_EQ(dialog.LogRecord().position, 7);
    emit Bus()->signal_IServiceQZRoomCallback_OnLeaveQZRoom(0);
    EXPECT_EQ(dialog.RoomsMade(), 2);
    EXPECT_TRUE(dialog.isVisible());

    emit Bus()->signal_IServiceQZRoomCallback_OnAVSDKSwitched(ESDKSwitchMode(0), EAVSDKType(8), 0);
    // Walks the second run through the later steps in order, each message 21 naming the next one
    // by its type.
    for (int type : {2, 3, 4}) {
        dialog.DetectingPage()->HandleSessionMessage(21, "svc", QStringLiteral(R"({"Type":%1})").arg(type));
    }
    dialog.DetectingPage()->HandleSessionMessage(
        22, "svc", R"([{"Type":1,"Status":1},{"Type":2,"Status":1},{"Type":3,"Status":1}])");
    EXPECT_TRUE(dialog.IsDeviceNormal());
    // The list from the service covers types 1 to 3 only. The graphics status, type 4, is 1 after
    // this click on the page and is stored as GPUStatus.
    QTest::mouseClick(dialog.DetectingPage()->Button1(), Qt::LeftButton);
    ASSERT_EQ(dialog.CurrentPage(), 6);
    QString ok;
    IniManager::GetConfigIniValue("/AUTOTEST/ISTESTOK", "", ok);
    EXPECT_EQ(ok, "1");
    EXPECT_EQ(dialog.Status(4), 1);
    EXPECT_TRUE(dialog.LastDetectionLogText().contains("type=0&"));
    // On a passing report the same button closes instead of testing again, and again only after
    // the room's leave answer.
    QTest::mouseClick(dialog.ReportPage()->ResultButton(), Qt::LeftButton);
    emit Bus()->signal_IServiceQZRoomCallback_OnLeaveQZRoom(0);
    EXPECT_FALSE(dialog.isVisible());
    // The default of -5 is a value no status has, so a key that was never written would show.
    EXPECT_EQ(IniManager::GetSubConfigIniIntValue("/Default/GPUStatus", -5), 1);
}

// A list the service sends without a device's status fails the run on every
// road: the report shows the problem, the stored statuses and the auto-test
// flag say the same.
TEST_F(ClassicDialog, DeviceWithoutStatusFailsTheReportAndTheStoredFlag)
{
    // The flag and the statuses start as passed, so that each 0 read below must have been written
    // by this run.
    IniManager::SetConfigIniValue("/AUTOTEST/ISTESTOK", "1");
    for (const char* key : {"/Default/SpeakerStatus", "/Default/MicphoneStatus", "/Default/CamerStatus"}) {
        IniManager::SetSubConfigIniValue(key, "1");
    }
    // One list leaves out the camera's status and the other gives it as 2; both must end as 0, so
    // only a status of 1 counts as working.
    const char* lists[] = {
        R"([{"Type":1,"Status":1},{"Type":2,"Status":1},{"Type":3}])",
        R"([{"Type":1,"Status":1},{"Type":2,"Status":1},{"Type":3,"Status":2}])",
    };
    for (const char* list : lists) {
        SCOPED_TRACE(list);
        DeviceSetting dialog(nullptr, Options());
        StartOnPageThree(dialog);
        dialog.DetectingPage()->HandleSessionMessage(22, "svc", list);
        ASSERT_EQ(dialog.CurrentPage(), 6);
        EXPECT_EQ(dialog.Status(1), 1);
        EXPECT_EQ(dialog.Status(3), 0);
        EXPECT_FALSE(dialog.IsDeviceNormal());
        EXPECT_EQ(IniManager::GetSubConfigIniIntValue("/Default/CamerStatus", -5), 0);
        QString stored;
        IniManager::GetConfigIniValue("/AUTOTEST/ISTESTOK", "", stored);
        EXPECT_EQ(stored, "0");
        EXPECT_EQ(dialog.ReportPage()->ResultButton()->text(), "Retest");
        EXPECT_FALSE(dialog.ReportPage()->ResultText()->text().startsWith("You have passed detect."));
        // Puts the passed values back, or the second list would find the zeros of the first and
        // prove nothing.
        IniManager::SetConfigIniValue("/AUTOTEST/ISTESTOK", "1");
        IniManager::SetSubConfigIniValue("/Default/CamerStatus", "1");
    }
}

// Feeds the results one by one. Speaker, microphone and graphics at 1 do not write the flag, since
// graphics does not stand in for the camera that is still missing.
TEST_F(ClassicDialog, IsTestOkOnlyWithThreeWorkingDevices)
{
    DeviceSetting dialog(nullptr, Options());
    const std::pair<eQuickDebugType, int> steps[] = {{QUICK_DEBUG_SPEAKER, 1},
                                                     {QUICK_DEBUG_MICROPHONE, 1},
                                                     {QUICK_DEBUG_GRAPHICS, 1},
                                                     {QUICK_DEBUG_CAMERA, 0}};
    for (const auto& s : steps) {
        dialog.SetDetectResult(s.first, s.second);
        QString ok;
        // The default "unset" tells a key that was never written from one written as 0, and the
        // failed camera must not write one either.
        IniManager::GetConfigIniValue("/AUTOTEST/ISTESTOK", "unset", ok);
        EXPECT_EQ(ok, "unset");
    }
    EXPECT_FALSE(dialog.IsDeviceNormal());
    dialog.SetDetectResult(QUICK_DEBUG_CAMERA, 1);
    QString ok;
    IniManager::GetConfigIniValue("/AUTOTEST/ISTESTOK", "unset", ok);
    EXPECT_EQ(ok, "1");
    // Never cleared by the dialog.
    dialog.SetDetectResult(QUICK_DEBUG_CAMERA, 0);
    // A single failed result leaves the flag at 1; it is a failed list from the service that
    // stores 0, as the tests with message 22 show.
    IniManager::GetConfigIniValue("/AUTOTEST/ISTESTOK", "unset", ok);
    EXPECT_EQ(ok, "1");
}

TEST_F(ClassicDialog, DeviceListsChoicesAndLevels)
{
    // The 8 at the end is the engine type that StartOnPageThree reports, and the choice is stored
    // before that, so the first list already finds it.
    IniManager::SetSubConfigIniValue("/Default/AudioInputDevice_8", "12");
    DeviceSetting dialog(nullptr, Options());
    StartOnPageThree(dialog);
    // The stored choice is the current one when listed, else the room's.
    emit Bus()->signal_IServiceQZRoomAudioCallback_OnAudioDeviceList(
        EDD_Input, Devices({{11, "Mic one"}, {12, "Mic two"}, {13, "Mic three"}, {0, nullptr}}));
    ASSERT_TRUE(dialog.DeviceList(2));
    // Four entries were sent and the null one is dropped, so neither the list nor the log's count
    // includes it. List 1 holds speakers, 2 microphones and 3 cameras.
    EXPECT_EQ(dialog.DeviceList(2)->size(), 3);
    EXPECT_EQ(dialog.CurrentDeviceId(2), 12u);
    // The mark follows the stored choice 12, as the test devices never say they are the default.
    EXPECT_TRUE(dialog.DeviceList(2)->at(1)->is_default);
    EXPECT_EQ(dialog.LogRecord().micnum, 3);
    emit Bus()->signal_IServiceQZRoomAudioCallback_OnAudioDeviceList(
        EDD_Output, Devices({{21, "Speaker"}, {22, "Phones"}}));
    const DEVICEID roomsSpeaker = dialog.TestRoom()->Devices()->GetAudioDevice(EDD_Output);
    EXPECT_EQ(dialog.CurrentDeviceId(1), roomsSpeaker) << "no stored speaker: the room's";
    EXPECT_TRUE(dialog.ReportPage()->MoreDevicesAvailable());

    emit Bus()->signal_IServiceQZRoomVideoCallback_OnVideoDeviceList(
        Devices({{31, "Front camera"}, {32, "Rear camera"}, {33, "rear camera"}}));
    // Names that differ only in case count as one camera, and the later entry wins: of 32 and 33,
    // "rear camera" stays. The log counts the two that are left, not the three sent.
    ASSERT_EQ(dialog.DeviceList(3)->size(), 2);
    EXPECT_EQ(dialog.DeviceList(3)->at(1)->device_name, "rear camera");
    EXPECT_EQ(dialog.LogRecord().videonum, 2);

    // The choices go under the engine type's keys.
    dialog.SaveDeviceStatus();
    QString stored;
    IniManager::GetSubConfigIniValue("/Default/AudioInputDevice_8", "", stored);
    EXPECT_EQ(stored, "12");
    IniManager::GetSubConfigIniValue("/Default/AudioOutputDevice_8", "", stored);
    EXPECT_EQ(stored, QString::number(roomsSpeaker));

    // Only the local user's level (all bits set) moves the meter.
    dialog.DetectingPage()->HandleSessionMessage(21, "svc", R"({"Type":3,"Control":"audio-in"})");
    // The meter shows its level through its style sheet, so comparing the text before and after
    // tells whether it moved. The level of user 20001 leaves it alone, and the same level under
    // the local id changes it.
    const QString before = dialog.DetectingPage()->VolumePulse()->styleSheet();
    emit Bus()->signal_IServiceQZRoomAudioCallback_OnAudioData(20001, 100, 0);
    EXPECT_EQ(dialog.DetectingPage()->VolumePulse()->styleSheet(), before);
    emit Bus()->signal_IServiceQZRoomAudioCallback_OnAudioData(USERID(0xFFFFFFFFFFFFFFFFull), 100, 0);
    EXPECT_NE(dialog.DetectingPage()->VolumePulse()->styleSheet(), before);

    emit Bus()->signal_IServiceQZRoomCallback_OnRoomIDChanged("ittest_20001_7");
    EXPECT_EQ(dialog.LogRecord().roomid, "ittest_20001_7");
}

// No detection was started, so there is no room, although the dialog is already connected to the
// bus. With a room the first callback would lead to page 3 and the device list would be filled.
TEST_F(ClassicDialog, CallbacksWithoutARoomChangeNothing)
{
    DeviceSetting dialog(nullptr, Options());
    emit Bus()->signal_IServiceQZRoomCallback_OnAVSDKSwitched(ESDKSwitchMode(0), EAVSDKType(8), 0);
    emit Bus()->signal_IServiceQZRoomCallback_OnSessionMessage(21, "svc", R"({"Type":2})");
    emit Bus()->signal_IServiceQZRoomAudioCallback_OnAudioDeviceList(EDD_Input, Devices({{1, "Mic"}}));
    emit Bus()->signal_IServiceQZRoomCallback_OnLeaveQZRoom(0);
    EXPECT_EQ(dialog.CurrentPage(), 0);
    EXPECT_EQ(dialog.DetectingPage()->CurrentStep(), 0);
    EXPECT_FALSE(dialog.DeviceList(2));
}

TEST_F(ClassicDialog, RestartRequestLeavesAndCloses)
{
    DeviceSetting dialog(nullptr, Options());
    StartOnPageThree(dialog);
    // The close box would still answer 1, go on, yet the dialog closes after the leave, so a
    // restart does not depend on that answer.
    dialog.CloseAndRestartQZ();
    EXPECT_TRUE(dialog.RestartRequested());
    EXPECT_EQ(dialog.CurrentPage(), 0);
    emit Bus()->signal_IServiceQZRoomCallback_OnLeaveQZRoom(0);
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(ClassicDialog, RightToLeftSwapsTheTitleButtons)
{
    for (const char* lang : {"En", "ar-SA"}) {
        IniManager::SetCommonConfigIniValue(QStringLiteral("/LANGUAGE/userlang"), QLatin1String(lang));
        *ConfigManager::GetInstance() = ConfigManager();
        DeviceSetting dialog(nullptr, Options());
        const int w = dialog.width();
        const bool rtl = QLatin1String(lang) == QLatin1String("ar-SA");
        // The two buttons change sides, each with its own margin. With a width of 958 the return
        // button moves from 20 to 890 and the close button from 928 to 20.
        EXPECT_EQ(dialog.ReturnButton()->x(), rtl ? w - 68 : 20) << lang;
        EXPECT_EQ(dialog.CloseButton()->x(), rtl ? 20 : w - 30) << lang;
    }
}

} // namespace
