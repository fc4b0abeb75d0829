// The device managers with their real pages on an offscreen event loop:
// defaults, lists, device files, camera choices, mirrors, levels, the
// event-71 texts, and the small widgets.
#include "DeviceManagers.h"
#include "DevicePages.h"
#include "DeviceWidgets.h"
#include "RecordingObserver.h"
#include "config/ConfigManager.h"
#include "testsupport/TestEnv.h"
#include "utils/DiskQueue.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>
#include <gtest/gtest.h>

using DevInfoInterface::MDT_Camera;
using DevInfoInterface::MDT_Mic;
using DevInfoInterface::MDT_Speaker;
using DevInfoInterface::MediaDevInfo;

namespace {

// The kinds used in these tests are 1 for the microphone, 2 for the speaker and 3 for the camera.
QString DevicePath(int kind)
{
    return ConfigManager::GetInstance()->GetLocalDevicePath(EMediaDevType(kind));
}

void WriteDeviceFile(int kind, const QByteArray& text)
{
    // The product writes these files through the disk writer: its writes
    // land first.
    diskqueue::Drain(20000);
    const QString path = DevicePath(kind);
    // The folder may not exist on a fresh test account, and opening a file does not create it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// Gives an empty array when the file cannot be opened, so a save that wrote nothing fails the text
// comparison.
QByteArray ReadDeviceFile(int kind)
{
    // Saving only queues the write, so the queue is emptied before the file is read.
    diskqueue::Drain(20000);
    QFile file(DevicePath(kind));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList ComboItems(QComboBox* combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i) {
        items << combo->itemText(i);
    }
    return items;
}

// Ids 11 to 13 and hids 101 to 103 do not overlap, so a report that mixed up the two fields would
// show.
QList<MediaDevInfo> Mics()
{
    return {Device(MDT_Mic, "Desk mic", "mic-a", 11, 101), Device(MDT_Mic, "Headset", "mic-b", 12, 102),
            Device(MDT_Mic, "Array", "mic-c", 13, 103)};
}

// A manager with its page attached and an observer, as the facade sets
// them up.
template <class Manager, class Page> struct Kit
{
    Kit()
    {
        // The page is set first because AttachPageSignals takes no argument and connects the page
        // the manager already has.
        manager.SetPageWidget(&page);
        manager.AttachPageSignals();
        manager.SetDevObserver(Unowned(&observer));
    }
    ~Kit()
    {
        // The reverse of the constructor: the signals are cut while the manager still knows its
        // page.
        manager.DetachPageSignals();
        manager.SetPageWidget(nullptr);
    }
    // Members are destroyed from the bottom up, so the manager goes first, then the page, and the
    // observer outlives both users of its unowned pointer.
    RecordingObserver observer;
    Page page;
    Manager manager;
};

using MicKit = Kit<MicManager, MicDeviceWidget>;
using CameraKit = Kit<CameraManager, CameraDeviceWidget>;

class DevicePagesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test begins without saved devices, so a choice written by an earlier one cannot be
        // loaded by chance.
        for (int kind : {1, 2, 3}) {
            QFile::remove(DevicePath(kind));
        }
    }
};

} // namespace

// ---------------------------------------------------------------- scaling

TEST(DeviceScaling, SizesAndStyleSheetsFollowTheRatio)
{
    struct Row
    {
        double ratio;
        int px;
        int expected;
    };
    // A ratio of 0 or below counts as 1. Results are rounded and held at 1 or more: 14 at 0.01 is
    // 0.14 and gives 1, 5 at 1.5 is 7.5 and gives 8, and 0 px gives 1 as well.
    for (const Row& r : {Row{0, 14, 14}, Row{-1, 14, 14}, Row{0.01, 14, 1}, Row{1.5, 14, 21}, Row{2, 14, 28},
                         Row{1.5, 5, 8}, Row{1, 0, 1}}) {
        EXPECT_EQ(DeviceParentWidget::ScaleSizeBy(r.px, r.ratio), r.expected) << r.ratio << " " << r.px;
    }
    const QString handle = QStringLiteral("margin:-4px 0px -4px 0px;border-radius:5px;");
    // Signs are kept, so -4 becomes -6, and 5px becomes 8px by rounding 7.5. A zero stays zero
    // here, unlike in ScaleSizeBy, where the least size is 1.
    EXPECT_EQ(DeviceParentWidget::ScaleStyleSheetBy(handle, 1.5),
              "margin:-6px 0px -6px 0px;border-radius:8px;");
    // Numbers without a unit are scaled in padding too.
    EXPECT_EQ(DeviceParentWidget::ScaleStyleSheetBy("padding: 2 4 2 4;", 2), "padding: 4 8 4 8;");
    EXPECT_EQ(DeviceParentWidget::ScaleStyleSheetBy("margin:3px;", 2), "margin:6px;");
    // The percentage is relative already and stays as it is.
    EXPECT_EQ(DeviceParentWidget::ScaleStyleSheetBy("color:red;width:10%;", 2), "color:red;width:10%;");
    // A bad ratio counts as 1: nothing changes.
    EXPECT_EQ(DeviceParentWidget::ScaleStyleSheetBy(handle, 0), handle);
}

// ---------------------------------------------------------------- texts

TEST(DeviceTexts, PagesShowTheCatalogueOfTheInterfaceLanguage)
{
    // Must be made before the pages, which take their captions when they are built.
    MicManager manager; // installs the catalogue
    MicDeviceWidget mic;
    CameraDeviceWidget camera;
    // The expected texts follow the configured language, so the test holds on machines set to
    // either one.
    const bool chinese = ConfigManager::GetInstance()->GetLang() == QLatin1String("Cn");
    EXPECT_EQ(mic.GetPageName(), chinese ? QStringLiteral("麦克风") : QStringLiteral("Microphone"));
    EXPECT_EQ(camera.GetPageName(), chinese ? QStringLiteral("摄像头") : QStringLiteral("Camera"));
    EXPECT_EQ(mic.findChild<QLabel*>("label")->text(),
              chinese ? QStringLiteral("麦克风选择") : QStringLiteral("Microphone option"));
    EXPECT_EQ(QCoreApplication::translate("RoomSettingManager", "#DEVICE_DETECT"),
              chinese ? QStringLiteral("设备检测") : QStringLiteral("Equipment checkout"));
}

TEST(DeviceTexts, EnglishCaptionsAreNotCutOff)
{
    MicManager manager;
    QTranslator english;
    ASSERT_TRUE(english.load(QStringLiteral(":/qm/res/lang/RoomSetting_En.qm")));
    // Qt asks the translator installed last first, so English wins over the catalogue the manager
    // installed, whatever the configured language.
    QCoreApplication::installTranslator(&english);
    MicDeviceWidget mic;
    SpeakerDeviceWidget speaker;
    // The pages hold their captions by now; the translator is taken out so that other tests do not
    // see it.
    QCoreApplication::removeTranslator(&english);
    EXPECT_EQ(mic.findChild<QLabel*>("label")->text(), QStringLiteral("Microphone option"));
    for (QWidget* page : {static_cast<QWidget*>(&mic), static_cast<QWidget*>(&speaker)}) {
        for (const QLabel* label : page->findChildren<QLabel*>()) {
            // A maximum width of QWIDGETSIZE_MAX means that no limit was set, so such a label
            // cannot cut its text.
            if (!label->text().isEmpty() && label->maximumWidth() < QWIDGETSIZE_MAX) {
                // The width the text needs in the label's own font has to fit under the limit.
                EXPECT_GE(label->maximumWidth(), label->fontMetrics().horizontalAdvance(label->text()))
                    << label->text().toStdString();
            }
        }
    }
}

// ---------------------------------------------------------------- defaults

TEST_F(DevicePagesTest, DefaultDeviceIsMarkedOnceAndFollowedByAnUnchosenRecord)
{
    MicKit kit;
    kit.manager.InitDevInfos(Mics());
    MediaDevInfo info = Device(MDT_Mic, "Headset", "mic-b", 12, 102);
    kit.manager.SetDefaultDevInfo(info);
    // The three listed microphones plus a marked copy of the default at the front; the plain
    // "Headset" entry stays in the list.
    ASSERT_EQ(kit.manager.DevInfos().size(), 4);
    EXPECT_EQ(kit.manager.DevInfos().front().name, "(default)Headset");
    EXPECT_EQ(kit.manager.DevInfos().front().isDefault, 1);
    // Nothing chosen yet: the default becomes the choice and the room hears it.
    EXPECT_EQ(kit.manager.AudioSaveInfo().name, "(default)Headset");
    EXPECT_EQ(kit.observer.Starting("OnChangeMediaDev"),
              QStringList{"OnChangeMediaDev 1 (default)Headset 102"});
    EXPECT_EQ(ComboItems(kit.page.Combo()).front(), "(default)Headset");

    // Twice: still one marked entry, at the top, current.
    kit.manager.SetDefaultDevInfo(Device(MDT_Mic, "Array", "mic-c", 13, 103));
    // Still four: the earlier marked copy is replaced, not joined by a second one.
    EXPECT_EQ(kit.manager.DevInfos().size(), 4);
    EXPECT_EQ(ComboItems(kit.page.Combo()).filter("(default)"), QStringList{"(default)Array"});
    EXPECT_EQ(kit.page.Combo()->currentIndex(), 0);
    // The choice was the marked default rather than a device picked by name, so it moves along
    // with the default.
    EXPECT_EQ(kit.manager.AudioSaveInfo().name, "(default)Array");
}

TEST_F(DevicePagesTest, DefaultTakesTheListedFieldsOfItsGuidAndKeepsARealMarkedName)
{
    MicKit kit;
    // A real device whose own name holds the marker must survive defaults.
    QList<MediaDevInfo> list = Mics();
    // Put first, where the manager's own marked entry goes, so removing an old default by position
    // or by its text would hit this device.
    list.prepend(Device(MDT_Mic, "x (default)", "mic-x", 10, 100));
    kit.manager.InitDevInfos(list);
    // The guid mic-c alone finds the listed "Array"; the name, id and hid passed here give way to
    // the listed ones, so the hid becomes 103 and not 999.
    kit.manager.SetDefaultDevInfo(Device(MDT_Mic, "stale name", "mic-c", 0, 999));
    EXPECT_EQ(kit.manager.DefaultInfo().name, "(default)Array");
    EXPECT_EQ(kit.manager.DefaultInfo().devhid, 103u);
    kit.manager.SetDefaultDevInfo(Device(MDT_Mic, "Desk mic", "mic-a", 11, 101));
    QStringList names;
    for (const MediaDevInfo& d : kit.manager.DevInfos()) {
        names << d.name;
    }
    // The mark has moved from "Array" to "Desk mic", and the device with the marker in its own
    // name is still there as an ordinary entry.
    EXPECT_EQ(names, (QStringList{"(default)Desk mic", "x (default)", "Desk mic", "Headset", "Array"}));
    // The page lists it too, beside the one default entry, and it can be picked.
    EXPECT_EQ(ComboItems(kit.page.Combo()),
              (QStringList{"(default)Desk mic", "x (default)", "Desk mic", "Headset", "Array"}));
    emit kit.page.emitChangeDev(QStringLiteral("x (default)"));
    EXPECT_EQ(kit.manager.AudioSaveInfo().name, "x (default)");
    EXPECT_EQ(kit.manager.AudioSaveInfo().onlyid, "mic-x");
    // A default without a name changes nothing but the earlier mark.
    kit.manager.SetDefaultDevInfo(Device(MDT_Mic, "", "unknown", 0, 0));
    // The three microphones and the "x (default)" device remain, with no marked copy in front.
    EXPECT_EQ(kit.manager.DevInfos().size(), 4);
    EXPECT_EQ(kit.manager.DevInfos().front().name, "x (default)");
}

TEST_F(DevicePagesTest, AnExplicitChoiceStaysUntilItsDeviceGoes)
{
    MicKit kit;
    kit.manager.InitDevInfos(Mics());
    kit.manager.SetDefaultDevInfo(Device(MDT_Mic, "Desk mic", "mic-a", 11, 101));
    // Index 2 is "Headset", after "(default)Desk mic" and "Desk mic". This line moves the box, and
    // the signal below gives the manager the choice.
    kit.page.Combo()->setCurrentIndex(2);
    emit kit.page.emitChangeDev(QStringLiteral("Headset"));
    EXPECT_EQ(kit.manager.AudioSaveInfo().name, "Headset");
    // Reports are compact JSON with the keys in alphabetical order and the ids as strings. A
    // device picked in the page is reported with action 0.
    EXPECT_EQ(
        kit.manager.Reports().last(),
        R"({"action":0,"auto_update_volume":0,"hid":"102","id":"12","is_default":0,"name":"Headset","onlyid":"mic-b"})");
    // A new default: the explicit choice stays selected in the page.
    kit.manager.SetDefaultDevInfo(Device(MDT_Mic, "Array", "mic-c", 13, 103));
    EXPECT_EQ(kit.manager.AudioSaveInfo().name, "Headset");
    // The new default rebuilds the entries, so the page has to find the chosen name again instead
    // of keeping an index.
    EXPECT_EQ(kit.page.Combo()->currentText(), "Headset");
    // The chosen device leaves the list: the choice falls back to the default.
    kit.manager.InitDevInfos({Device(MDT_Mic, "Array", "mic-c", 13, 103)});
    kit.manager.SetDefaultDevInfo(Device(MDT_Mic, "Array", "mic-c", 13, 103));
    // "Headset" is no longer listed, so the explicit choice lapses and the marked default takes
    // its place.
    EXPECT_EQ(kit.manager.AudioSaveInfo().name, "(default)Array");
}

TEST_F(DevicePagesTest, ANewListReportsEachDeviceAndReappliesTheDefault)
{
    MicKit kit;
    kit.manager.InitDevInfos(Mics());
    kit.manager.SetDefaultDevInfo(Device(MDT_Mic, "Desk mic", "mic-a", 11, 101));
    // Remembers where the reports stood, so that only those of the second list are looked at.
    const int before = kit.manager.Reports().size();
    kit.manager.InitDevInfos(Mics());
    const QStringList fresh = kit.manager.Reports().mid(before);
    // One report with action 2 for each listed device; the marked copy is not reported as a
    // fourth.
    EXPECT_EQ(fresh.filter(R"("action":2)").size(), 3);
    // Nobody sets the default again here: the manager keeps it and marks it anew when a list
    // arrives.
    EXPECT_EQ(kit.manager.DevInfos().front().name, "(default)Desk mic");
    EXPECT_EQ(ComboItems(kit.page.Combo()),
              (QStringList{"(default)Desk mic", "Desk mic", "Headset", "Array"}));
}

TEST_F(DevicePagesTest, PickingTheMarkedDefaultReportsItAsDefault)
{
    MicKit kit;
    kit.manager.InitDevInfos(Mics());
    kit.manager.SetDefaultDevInfo(Device(MDT_Mic, "Headset", "mic-b", 12, 102));
    // The entry is picked by its marked text, so the manager must tell it from the plain "Headset"
    // with the same ids.
    emit kit.page.emitChangeDev(QStringLiteral("(default)Headset"));
    // The marker stays in the reported name, and is_default is 1 where the plain entry gives 0.
    EXPECT_EQ(
        kit.manager.Reports().last(),
        R"({"action":0,"auto_update_volume":0,"hid":"102","id":"12","is_default":1,"name":"(default)Headset","onlyid":"mic-b"})");
}

// ---------------------------------------------------------------- files

TEST_F(DevicePagesTest, MicrophoneFileLoadsSavesAndRefusesBadContent)
{
    struct Row
    {
        const char* name;
        QByteArray file;
        QString expectedChoice; // "" : nothing loaded
    };
    // The first three files are usable and end in a choice, even when their device has a new hid
    // or is gone. The last three are refused: an id of 0, an id that is no number, and text that
    // does not parse.
    const Row rows[] = {
        {"listed under the same name and hid",
         R"({"id":"12","hid":"102","name":"Headset","onlyid":"mic-b","auto_update_volume":1,"is_default":0})",
         "Headset"},
        {"listed under another hid", R"({"id":"12","hid":"555","name":"Headset","onlyid":"mic-b"})",
         "Headset"},
        {"not listed: the first one", R"({"id":"77","hid":"7","name":"Gone","onlyid":"gone"})", "Desk mic"},
        {"id 0", R"({"id":"0","hid":"102","name":"Headset","onlyid":"mic-b"})", ""},
        {"id not a number", R"({"id":"twelve","hid":"102","name":"Headset"})", ""},
        {"not JSON", "{id:", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        WriteDeviceFile(1, r.file);
        // A new manager and page for each row, so a refused file cannot seem to load through the
        // choice of the row before.
        MicKit kit;
        kit.manager.InitDevInfos(Mics());
        // Loading comes after the list, because the saved device is looked up among the listed
        // ones.
        kit.page.onLoadLocalConfig(nullptr);
        if (r.expectedChoice.isEmpty()) {
            EXPECT_TRUE(kit.manager.AudioSaveInfo().name.isEmpty());
            // A refused file must not make the room change its device either, so the log has to be
            // empty.
            EXPECT_TRUE(kit.observer.calls.isEmpty()) << kit.observer.calls.join('|').toStdString();
            continue;
        }
        EXPECT_EQ(kit.manager.AudioSaveInfo().name, r.expectedChoice);
        EXPECT_EQ(kit.page.Combo()->currentText(), r.expectedChoice);
        EXPECT_EQ(kit.observer.Starting("OnChangeMediaDev").size(), 1);
        // A choice loaded from the file is reported with action 3, unlike one picked by hand.
        EXPECT_TRUE(kit.manager.Reports().last().contains(R"("action":3)"));
    }
    // Same name and hid: the file's values stand, automatic volume included.
    WriteDeviceFile(1, rows[0].file);
    MicKit kit;
    kit.manager.InitDevInfos(Mics());
    kit.page.onLoadLocalConfig(nullptr);
    EXPECT_EQ(kit.manager.AudioSaveInfo().autoUpdateVolume, 1);
    EXPECT_TRUE(kit.page.AutoAdjustBox()->isChecked());
    // Automatic volume fixes the slider at 100 and locks it, as when the box is ticked by hand.
    EXPECT_FALSE(kit.page.VolumeSlider()->isEnabled());
    EXPECT_EQ(kit.page.VolumeSlider()->value(), 100);

    kit.page.onSaveConfig();
    // The file differs from the reports: it has no action, and is_default is a JSON boolean
    // instead of 0 or 1.
    EXPECT_EQ(
        ReadDeviceFile(1),
        R"({"auto_update_volume":1,"hid":"102","id":"12","is_default":false,"name":"Headset","onlyid":"mic-b"})");
}

TEST_F(DevicePagesTest, SavingWithoutADeviceWritesNothingAndKrispIsCaseSensitive)
{
    {
        MicKit kit;
        // With no device chosen, the save must leave any existing file alone and report nothing.
        kit.page.onSaveConfig();
        EXPECT_FALSE(QFile::exists(DevicePath(1)));
        EXPECT_TRUE(kit.manager.Reports().isEmpty());
    }
    // The two names differ in the capital letter that decides whether the room is told.
    for (const auto& [name, krisp] :
         {std::pair<QString, bool>{"Krisp Microphone", true}, {"krisp mic", false}}) {
        MicKit kit;
        kit.manager.InitDevInfos({Device(MDT_Mic, name, "k", 5, 6)});
        emit kit.page.emitChangeDev(name);
        kit.page.onSaveConfig();
        // Counts the notices of picking and saving together, so the room hears of it once for
        // both.
        EXPECT_EQ(kit.observer.Starting("OnKrispDeviceSelected").size(), krisp ? 1 : 0) << name.toStdString();
    }
}

TEST_F(DevicePagesTest, SpeakerSavesItsKeysAndPlaysOnlyAnExistingSound)
{
    Kit<SpeakerManager, SpeakerDeviceWidget> kit;
    kit.manager.InitDevInfos({Device(MDT_Speaker, "Desk speaker", "spk-a", 21, 201)});
    emit kit.page.emitChangeDev(QStringLiteral("Desk speaker"));
    kit.page.onSaveConfig();
    // A speaker has no automatic volume, so its file lacks the auto_update_volume key of the
    // microphone's.
    EXPECT_EQ(ReadDeviceFile(2),
              R"({"hid":"201","id":"21","is_default":false,"name":"Desk speaker","onlyid":"spk-a"})");
    // Saving is reported with action 4.
    EXPECT_EQ(kit.manager.Reports().last(),
              R"({"action":4,"hid":"201","id":"21","is_default":0,"name":"Desk speaker","onlyid":"spk-a"})");
    // The build puts the test sound beside the program: that file plays.
    kit.page.PlayButton()->click();
    const QString sound = QCoreApplication::applicationDirPath() + QStringLiteral("/sound/playout.wav");
    // The expectation follows the file's presence: without the sound, the click must ask the room
    // for nothing.
    EXPECT_EQ(kit.observer.Starting("StartPlayoutTestSpeaker").size(), QFileInfo::exists(sound) ? 1 : 0);
    // Volumes reach the room; the room's own volume does not echo back.
    kit.page.VolumeSlider()->setValue(40);
    // Volumes set through the manager move the slider silently; 170 is cut to the slider's end at
    // 100. Only the 40 set on the slider itself is sent to the room.
    kit.manager.SetVolume(70);
    kit.manager.SetVolume(170);
    EXPECT_EQ(kit.observer.Starting("OnSpeakerSystemVolume"), QStringList{"OnSpeakerSystemVolume 40"});
    EXPECT_EQ(kit.page.VolumeSlider()->value(), 100);
}

TEST_F(DevicePagesTest, AutomaticVolumeSendsOneHundredAndLocksTheSlider)
{
    MicKit kit;
    kit.page.AutoAdjustBox()->setChecked(true);
    // The room gets the full volume at the moment the automatic mode starts.
    EXPECT_EQ(kit.observer.Starting("OnMicSystemVolume").last(), "OnMicSystemVolume 100");
    EXPECT_FALSE(kit.page.VolumeSlider()->isEnabled());
    EXPECT_EQ(kit.manager.AudioSaveInfo().autoUpdateVolume, 1);
    // Marks the log, to show that unticking unlocks the slider without sending the room another
    // volume.
    const int sent = kit.observer.calls.size();
    kit.page.AutoAdjustBox()->setChecked(false);
    EXPECT_TRUE(kit.page.VolumeSlider()->isEnabled());
    EXPECT_EQ(kit.observer.calls.size(), sent);
    EXPECT_EQ(kit.manager.AudioSaveInfo().autoUpdateVolume, 0);
}

// ---------------------------------------------------------------- camera

namespace {
// The hids are those the preview calls carry; the small ids 31 and 32 are what gets saved as id.
QList<MediaDevInfo> Cameras()
{
    return {Device(MDT_Camera, "Front camera", "cam-a", 31, 50000000),
            Device(MDT_Camera, "Side camera", "cam-b", 32, 50000001)};
}
} // namespace

TEST_F(DevicePagesTest, CameraTakesTheFirstCameraAndPreviewsByDeviceId)
{
    CameraKit kit;
    // An empty default, before any list, must neither become the choice nor be reported.
    kit.manager.SetDefaultDevInfo(MediaDevInfo());
    EXPECT_TRUE(kit.manager.CameraSaveInfo().name.isEmpty());
    EXPECT_TRUE(kit.manager.Reports().isEmpty());

    kit.manager.InitDevInfos(Cameras());
    // The first listed camera is chosen as soon as the list arrives, whereas a microphone waits
    // for a default or a pick.
    EXPECT_EQ(kit.manager.CameraSaveInfo().name, "Front camera");
    // This automatic choice is reported with action 1, and the camera's record carries its two
    // mirrors.
    EXPECT_EQ(
        kit.manager.Reports().last(),
        R"({"action":1,"hid":"50000000","hor_mirror":0,"id":"31","name":"Front camera","onlyid":"cam-a","ver_mirror":0})");
    // The target exists before the page is shown, so the preview can name its window when the page
    // is selected.
    EXPECT_NE(kit.manager.PreviewTarget(), 0u);
    kit.page.OnPageSelected();
    EXPECT_EQ(kit.observer.Starting("StartTestCameraPreview"),
              QStringList{"StartTestCameraPreview 50000000 110 1"});
}

TEST_F(DevicePagesTest, CameraPreviewWithoutAHardwareIdUsesTheFirstDeviceIdAndNoMirrors)
{
    CameraKit kit;
    // A hid of 0 counts as missing, so the preview below falls back to the id, 31.
    kit.manager.InitDevInfos({Device(MDT_Camera, "Front camera", "cam-a", 31, 0)});
    kit.page.TBBox()->setChecked(true);
    // Drops the lines of the list and of the tick, leaving those of the preview start.
    kit.observer.calls.clear();
    emit kit.page.emitClickTabCamera();
    // The whole log in order: the preview starts first, then both mirrors are sent as off,
    // although the box was ticked a moment before.
    EXPECT_EQ(kit.observer.calls, (QStringList{"StartTestCameraPreview 31 110 1", "OnCameraHorMirror 110 0",
                                               "OnCameraVerMirror 110 0"}));
}

TEST_F(DevicePagesTest, CameraMirrorsTravelAndSaveWithTheChoice)
{
    CameraKit kit;
    auto preview = std::make_unique<RecordingPreview>();
    // The left-right box does nothing without a preview host, so the host has to be set before it
    // is ticked.
    kit.page.SetPreviewHost(preview.get());
    kit.manager.InitDevInfos(Cameras());
    emit kit.page.emitChangeDev(QStringLiteral("Side camera"));
    // Another camera is sent as a change of the preview, not as a second start.
    EXPECT_EQ(kit.observer.Starting("ChangeCameraForTestPreview"),
              QStringList{"ChangeCameraForTestPreview Side camera 110 1"});
    kit.page.TBBox()->setChecked(true);
    kit.page.TBBox()->setChecked(false);
    EXPECT_EQ(kit.observer.Starting("OnCameraVerMirror"),
              (QStringList{"OnCameraVerMirror 110 1", "OnCameraVerMirror 110 0"}));
    kit.page.LRBox()->setChecked(true);
    // The left-right mirror goes to the host's preview, while the top-bottom one goes to the room
    // through the observer.
    EXPECT_TRUE(preview->mirror);
    EXPECT_EQ(kit.manager.CameraSaveInfo().horMirror, 1);
    // Clears the log so that the restore below is known to come from the save.
    kit.observer.calls.clear();
    kit.page.onSaveConfig();
    EXPECT_EQ(
        ReadDeviceFile(3),
        R"({"hid":"50000001","hor_mirror":1,"id":"32","name":"Side camera","onlyid":"cam-b","ver_mirror":0})");
    EXPECT_EQ(kit.observer.Starting("OnRestoreLocalVideo"), QStringList{"OnRestoreLocalVideo 50000001"});

    // The next class: the saved camera and its mirrors come back.
    CameraKit next;
    // The list alone would choose "Front camera"; the saved one replaces it in the next step.
    next.manager.InitDevInfos(Cameras());
    next.page.onLoadLocalConfig(nullptr);
    EXPECT_EQ(next.manager.CameraSaveInfo().name, "Side camera");
    EXPECT_EQ(next.page.Combo()->currentText(), "Side camera");
    EXPECT_TRUE(next.page.LRBox()->isChecked());
    EXPECT_FALSE(next.page.TBBox()->isChecked());
    // The room is told of the loaded camera, with 3 as the camera type.
    EXPECT_TRUE(next.observer.calls.contains("OnChangeMediaDev 3 Side camera 50000001"));
}

TEST_F(DevicePagesTest, CameraSaveWithoutADeviceRestoresTheCameraInUse)
{
    CameraKit kit;
    kit.page.onSaveConfig();
    EXPECT_FALSE(QFile::exists(DevicePath(3)));
    // With nothing chosen the save still gives the local video back, with 0 for the camera, and
    // writes no file.
    EXPECT_EQ(kit.observer.calls, QStringList{"OnRestoreLocalVideo 0"});
}

TEST_F(DevicePagesTest, ACameraSavedOutOfClassIsFoundByItsNameWithItsMirrors)
{
    // The out-of-class dialog's file: the engine's unique id, this list's
    // name.
    WriteDeviceFile(3, R"({"id":"34568760225","hid":"50000001","onlyid":"synthetic-camera-1",)"
                       R"("name":"Side camera","ver_mirror":1,"hor_mirror":0})");
    CameraKit kit;
    kit.manager.InitDevInfos(Cameras());
    kit.page.onLoadLocalConfig(nullptr);
    EXPECT_EQ(kit.manager.CameraSaveInfo().name, "Side camera");
    EXPECT_EQ(kit.manager.CameraSaveInfo().onlyid, "cam-b") << "the listed camera's own fields";
    // The mirrors are the one thing taken over from the file; the ids come from the list.
    EXPECT_EQ(kit.manager.CameraSaveInfo().verMirror, 1);
    EXPECT_EQ(kit.page.Combo()->currentText(), "Side camera");
    EXPECT_TRUE(kit.page.TBBox()->isChecked());
    EXPECT_TRUE(kit.observer.calls.contains("OnChangeMediaDev 3 Side camera 50000001"));
}

TEST_F(DevicePagesTest, UnlistedSavedCameraFallsBackToTheFirstWithoutMirrors)
{
    WriteDeviceFile(
        3, R"({"id":"99","hid":"50000009","onlyid":"gone","name":"Gone","ver_mirror":1,"hor_mirror":1})");
    CameraKit kit;
    kit.manager.InitDevInfos(Cameras());
    kit.page.onLoadLocalConfig(nullptr);
    EXPECT_EQ(kit.manager.CameraSaveInfo().name, "Front camera");
    // The mirrors belonged to the camera that is gone and must not be applied to the one that
    // replaces it.
    EXPECT_EQ(kit.manager.CameraSaveInfo().horMirror, 0);
    EXPECT_EQ(kit.manager.CameraSaveInfo().verMirror, 0);
    EXPECT_FALSE(kit.page.LRBox()->isChecked());
}

// ---------------------------------------------------------------- levels

TEST(DeviceLevels, LevelsLightBarsAndTheMeterDrawsThemByDirection)
{
    struct Row
    {
        int level;
        int bars;
    };
    // Eleven levels make a bar, with a started bar counted: 11 gives 1, 12 gives 2 and 99 gives 9.
    // Levels below 0 light none, and from 99 up the count stays at 9.
    for (const Row& r :
         {Row{-5, 0}, Row{0, 0}, Row{1, 1}, Row{11, 1}, Row{12, 2}, Row{99, 9}, Row{100, 9}, Row{250, 9}}) {
        EXPECT_EQ(MediaDeviceManager::BarsForLevel(r.level), r.bars) << r.level;
    }
    const auto render = [](Qt::LayoutDirection direction, int width) {
        AudioLevelWidget meter;
        meter.setLayoutDirection(direction);
        meter.resize(width, 10);
        meter.SetLevel(3);
        QImage image(width, 10, QImage::Format_ARGB32);
        // QImage starts with undefined pixels; a transparent ground shows later where the meter
        // painted nothing.
        image.fill(Qt::transparent);
        // Empty flags leave out the window background that render would draw by default, so only
        // the meter's own painting is seen.
        meter.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        return image;
    };
    const auto litBars = [](const QImage& image) {
        QString bars;
        for (int i = 0; i < 10; ++i) {
            // Bars start 24 pixels apart. At a width of 226 the last begins at 216 and is 10 wide,
            // so an offset of 5 samples each in its middle.
            const QColor c = image.pixelColor(i * 24 + 5, 5);
            bars += c == QColor(Qt::green) ? 'G' : c == QColor(Qt::gray) ? '.' : '?';
        }
        return bars;
    };
    // Three lit bars out of ten, counted from the side where reading begins.
    EXPECT_EQ(litBars(render(Qt::LeftToRight, 226)), "GGG.......");
    EXPECT_EQ(litBars(render(Qt::RightToLeft, 226)), ".......GGG");
    // Narrower than the gaps: nothing drawn at all.
    const QImage narrow = render(Qt::LeftToRight, 100);
    for (int x = 0; x < 100; ++x) {
        ASSERT_EQ(narrow.pixelColor(x, 5).alpha(), 0) << x;
    }
}

TEST(DeviceLevels, SliderPressJumpsToTheClickedPlace)
{
    struct Row
    {
        int x;
        bool rtl;
        int expected;
    };
    // The place is a share of the width of 200, cut to a whole number: x 1 is 0.5 and gives 0,
    // while counted from the right it is 99.5 and gives 99.
    for (const Row& r : {Row{100, false, 50}, Row{100, true, 50}, Row{1, false, 0}, Row{1, true, 99},
                         Row{200, false, 100}, Row{0, true, 100}}) {
        EXPECT_EQ(CustomSlider::ValueAt(0, 100, r.x, 200, r.rtl), r.expected) << r.x << r.rtl;
    }
    CustomSlider slider(Qt::Horizontal);
    slider.setRange(0, 100);
    slider.resize(200, 20);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(150, 10), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // Delivered straight to the slider, so it need not be shown; 150 of 200 pixels is 75 in the
    // range 0 to 100.
    QCoreApplication::sendEvent(&slider, &press);
    EXPECT_EQ(slider.value(), 75);
}

TEST(DeviceLevels, PagesSelectAndVolumeQuietly)
{
    MicDeviceWidget mic;
    QSignalSpy volumes(&mic, &DeviceParentWidget::emitMediaDevVolume);
    QSignalSpy camera(&mic, &DeviceParentWidget::emitClickTabCamera);
    // A volume set by program must not be sent out again as if the user had moved the slider.
    mic.SetVolume(30);
    mic.OnPageSelected();
    EXPECT_EQ(volumes.count(), 0);
    EXPECT_EQ(camera.count(), 0);
    EXPECT_EQ(mic.VolumeSlider()->value(), 30);
    // Not an audio record: no automatic state shown.
    mic.UpdateAllDevInfo(Mics());
    mic.AutoAdjustBox()->setChecked(true);
    // The page gets a plain device record here, so it changes neither the ticked box nor the
    // selected entry, which stays the first microphone.
    mic.ShowLoadedDevice(Device(MDT_Mic, "Headset", "mic-b", 12, 102));
    EXPECT_TRUE(mic.AutoAdjustBox()->isChecked());
    EXPECT_EQ(mic.Combo()->currentText(), "Desk mic");

    CameraDeviceWidget cam;
    QSignalSpy lr(&cam, &DeviceParentWidget::emitChangeLRMirror);
    QSignalSpy tb(&cam, &DeviceParentWidget::emitChangeTBMirror);
    cam.LRBox()->setChecked(true);
    cam.LRBox()->setChecked(false);
    cam.TBBox()->setChecked(true);
    cam.TBBox()->setChecked(false);
    EXPECT_EQ(lr.count(), 0); // no preview host
    // The top-bottom box sends on each change, host or not, so ticking and unticking give two
    // signals.
    EXPECT_EQ(tb.count(), 2);
    cam.TBBox()->setChecked(true);
    // A record that is no camera's carries no mirrors, so the page clears the box that was just
    // ticked.
    cam.ShowLoadedDevice(Device(MDT_Mic, "Mic", "m", 1, 2));
    EXPECT_FALSE(cam.TBBox()->isChecked());
}

// ---------------------------------------------------------------- device notices

TEST(DeviceNotices, VideoEntriesOfTheDeviceFolderComeAndGo)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Watches the temporary folder passed in, so plain files can play the devices that come and
    // go.
    BehindCameraWidget widget(nullptr, folder.path());
    QSignalSpy notices(&widget, &BehindCameraWidget::emitUpdateCameraLocalDevice);
    const auto touch = [&](const QString& name) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    };
    // Made before the video entry, so a notice for the wrong kind of entry would disturb the
    // counts below.
    touch("audio0");
    touch("video0");
    // Folder changes are noticed through the event loop, so the loop is turned for up to five
    // seconds.
    ASSERT_TRUE(testsupport::WaitFor([&] { return notices.count() >= 1; }, 5000));
    EXPECT_EQ(notices.at(0).at(0).toString(), "{65E8773D-8F56-11D0-A3B9-00A0C9223196}");
    ASSERT_TRUE(QFile::remove(folder.filePath("video0")));
    ASSERT_TRUE(testsupport::WaitFor([&] { return notices.count() >= 2; }, 5000));
    // A camera that leaves is announced with an empty text, one that arrives with a fixed one.
    EXPECT_EQ(notices.at(1).at(0).toString(), "");
    // Other entries say nothing: only the new camera's notice follows.
    QFile::remove(folder.filePath("audio0"));
    touch("video1");
    ASSERT_TRUE(testsupport::WaitFor([&] { return notices.count() >= 3; }, 5000));
    // Once the notice for video1 is in, an exact count of three shows that removing audio0 was
    // passed over.
    EXPECT_EQ(notices.count(), 3);
    EXPECT_EQ(notices.at(2).at(0).toString(), "{65E8773D-8F56-11D0-A3B9-00A0C9223196}");
}

TEST_F(DevicePagesTest, CameraNoticesAskTheRoomToRefreshItsList)
{
    CameraKit kit;
    // Emitted by hand in place of a real device change; the refresh does not depend on the text it
    // carries.
    emit kit.manager.BehindWidget()->emitUpdateCameraLocalDevice(QString());
    kit.manager.OnUpdateLocalDevice(QStringLiteral("anything"));
    EXPECT_EQ(kit.observer.calls, (QStringList{"OnRefreshLocalCameraList", "OnRefreshLocalCameraList"}));
    MicKit mic;
    // A microphone manager takes the same call but asks the room for nothing.
    mic.manager.OnUpdateLocalDevice(QString());
    EXPECT_TRUE(mic.observer.calls.isEmpty());
}
