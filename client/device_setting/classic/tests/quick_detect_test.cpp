// The quick detection on a real event loop: the device rows (states, the
// microphone count, default marking, the camera default file) and the
// quick detect page's tabs, statuses and level strip.
#include "config/ConfigManager.h"
#include "config/IniManager.h"
#include "device_setting/classic/DeviceList.h"
#include "device_setting/classic/DeviceSettingQuickDetectPage.h"
#include "device_setting/classic/DeviceSettingScale.h"
#include "room_settings/RenderTargetView.h"
#include "utils/DiskQueue.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// The unique id is made from the number, so id 43 gives "only-43", the text the camera default
// test later expects under "onlyid" in the saved file.
QSharedPointer<sList_Item> Record(int kind, quint64 id, const QString& name, bool isDefault = false)
{
    auto item = QSharedPointer<sList_Item>::create();
    item->device_id = id;
    item->unique_id = QStringLiteral("only-%1").arg(id);
    item->device_name = name;
    item->is_default = isDefault;
    item->quick_type = kind;
    return item;
}

// Rows come out in the order of the pairs, and none is marked as default because Record's last
// argument is left at false.
DeviceItemList Records(int kind, std::initializer_list<std::pair<quint64, const char*>> list)
{
    auto out = DeviceItemList::create();
    for (const auto& entry : list) {
        out->append(Record(kind, entry.first, QString::fromUtf8(entry.second)));
    }
    return out;
}

// Every test gets its own temporary home, so a camera file or ini value written by one test is not
// found by the next. The holder is the parent of the lists and pages under test.
class QuickDetect : public ::testing::Test
{
protected:
    // The environment goes first: the ini write and the fresh ConfigManager that follow must
    // already see this test's folders. Assigning a new ConfigManager over the singleton drops the
    // state an earlier test left in it.
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        qputenv("HOME", home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
        qputenv("XDG_DATA_HOME", (home.path() + "/.local/share").toUtf8());
        qputenv("TAVLO_COMMON_DATA_DIR", (home.path() + "/common").toUtf8());
        // The tests compare status and hint texts word for word in English, so the language is
        // fixed before any row or page is built.
        IniManager::SetCommonConfigIniValue(QStringLiteral("/LANGUAGE/userlang"), QStringLiteral("En"));
        *ConfigManager::GetInstance() = ConfigManager();
        devicesetting::ResetScaleForTests();
        holder.resize(958, 539);
        // QWidget::isVisible is true only when all parents are shown too. Without this call the
        // visibility checks that expect true would fail, and those that expect false would prove
        // nothing.
        holder.show();
    }
    QString CameraFile() const
    {
        QString folder;
        IniManager::GetCommonConfigPath(folder);
        return folder + QStringLiteral("/config/camera.json");
    }
    // A file that can't be opened is reported but does not stop the test: the result is then an
    // empty object, and the value checks of the caller fail as well.
    QJsonObject CameraJson() const
    {
        // Written through the disk writer.
        diskqueue::Drain(20000);
        QFile file(CameraFile());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QJsonDocument::fromJson(file.readAll()).object();
    }
    // A microphone row whose timer never fires by itself.
    static DeviceListItem* Microphone(DeviceList& list)
    {
        // Needs a list with at least one row, and the microphone must be the first: value(0) gives
        // a null pointer for an empty list.
        DeviceListItem* row = list.Items().value(0);
        // One hour in milliseconds, far longer than a test runs. The tests call OnCountdownTick
        // themselves, so the count moves only when they say so.
        row->Timer()->setInterval(3600 * 1000);
        return row;
    }

    // Declared before the holder, so it is destroyed after it: the widgets are gone before the
    // folder is removed.
    QTemporaryDir home;
    QWidget holder;
};

// Runs each kind through both answers with two rows in the list, because a test on one row also
// changes what its neighbour shows.
TEST_F(QuickDetect, RowStatesForSpeakerAndCamera)
{
    struct Case
    {
        int kind;
        bool yes;
        const char* status;
        // The two numbers differ for the same answer: a yes leaves detect_state 2 and
        // detect_result 1, a no leaves 3 and 2.
        int state;
        int result;
        // Only a camera that passed offers to become the default. Record leaves is_default false
        // here, so the button isn't held back by the row already being the default.
        bool setDefaultShown;
    };
    const Case cases[] = {
        {QUICK_DEBUG_CAMERA, true, "Device is normal", 2, 1, true},
        {QUICK_DEBUG_CAMERA, false, "Device exception", 3, 2, false},
        {QUICK_DEBUG_SPEAKER, true, "Device is normal", 2, 1, false},
        {QUICK_DEBUG_SPEAKER, false, "Device exception", 3, 2, false},
    };
    for (const Case& c : cases) {
        // A new list per case, so no state or signal count carries over. It lives on the stack as
        // a child of the holder and leaves its parent when it is destroyed at the end of the pass.
        DeviceList list(&holder);
        list.AddItem(Record(c.kind, 7, "Device A"));
        list.AddItem(Record(c.kind, 8, "Device B"));
        list.SetListVisible(true);
        DeviceListItem* row = list.Items().at(0);
        DeviceListItem* other = list.Items().at(1);
        QSignalSpy detecting(&list, &DeviceList::DeviceDetecting);
        QSignalSpy stopped(&list, &DeviceList::StopDetecting);
        EXPECT_TRUE(row->CheckButton()->isVisible());
        EXPECT_TRUE(row->StatusLabel()->text().isEmpty());

        // A press without a release has to start the test. The same holds for the yes and no
        // buttons.
        QTest::mousePress(row->CheckButton(), Qt::LeftButton);
        ASSERT_EQ(detecting.size(), 1);
        // The second signal argument carries the device id; 7 shows that the pressed row was
        // reported and not its neighbour, 8.
        EXPECT_EQ(detecting.at(0).at(1).toULongLong(), 7u);
        EXPECT_TRUE(row->YesButton()->isVisible());
        EXPECT_TRUE(row->NoButton()->isVisible());
        EXPECT_FALSE(row->CheckButton()->isVisible());
        // While one row tests, the others show only their names.
        EXPECT_FALSE(other->CheckButton()->isVisible());
        EXPECT_TRUE(other->NameLabel()->isVisible());

        // The answer ends the test: one StopDetecting with the verdict as its second argument, and
        // the check buttons of both rows come back.
        QTest::mousePress(c.yes ? row->YesButton() : row->NoButton(), Qt::LeftButton);
        ASSERT_EQ(stopped.size(), 1);
        EXPECT_EQ(stopped.at(0).at(1).toBool(), c.yes);
        EXPECT_EQ(row->StatusLabel()->text(), c.status);
        EXPECT_EQ(row->Record()->detect_state, c.state);
        EXPECT_EQ(row->Record()->detect_result, c.result);
        EXPECT_EQ(row->SetDefaultButton()->isVisible(), c.setDefaultShown) << c.kind << c.yes;
        EXPECT_FALSE(row->YesButton()->isVisible());
        EXPECT_TRUE(row->CheckButton()->isVisible());
        EXPECT_TRUE(other->CheckButton()->isVisible());
    }
}

// Hiding the list is no answer. The running test is dropped, the row goes back to its check
// button, and no StopDetecting is sent that a listener could take for a verdict.
TEST_F(QuickDetect, HidingTheListMidTestAbandonsItWithoutAResult)
{
    DeviceList list(&holder);
    list.AddItem(Record(QUICK_DEBUG_CAMERA, 1, "Cam"));
    list.AddItem(Record(QUICK_DEBUG_MICROPHONE, 2, "Mic"));
    list.SetListVisible(true);
    QSignalSpy stopped(&list, &DeviceList::StopDetecting);
    DeviceListItem* camera = list.Items().at(0);
    DeviceListItem* mic = list.Items().at(1);
    // Set by hand because the Microphone helper takes the first row, which is the camera here.
    mic->Timer()->setInterval(3600 * 1000);
    QTest::mousePress(camera->CheckButton(), Qt::LeftButton);
    list.SetListVisible(false);
    list.SetListVisible(true);
    EXPECT_FALSE(camera->YesButton()->isVisible());
    EXPECT_TRUE(camera->CheckButton()->isVisible());
    // State 0 means no verdict was stored; a finished test would have left 2 or 3.
    EXPECT_EQ(camera->Record()->detect_state, 0);

    QTest::mousePress(mic->CheckButton(), Qt::LeftButton);
    // One tick puts the count under way, so that hiding has both a running timer and a countdown
    // text to clear.
    mic->OnCountdownTick();
    list.SetListVisible(false);
    EXPECT_FALSE(mic->Timer()->isActive());
    EXPECT_TRUE(mic->CountdownLabel()->text().isEmpty());
    // The spy was set up before both tests, so this covers the dropped camera test as well as the
    // microphone one.
    EXPECT_EQ(stopped.size(), 0);
}

// The verdict depends on whether a level report arrives once the count has ticked, not on how loud
// it is. Both runs use the same row, which also shows that a finished count can be started again.
TEST_F(QuickDetect, MicrophoneCountNeedsALevelAfterItsFirstTick)
{
    DeviceList list(&holder);
    list.AddItem(Record(QUICK_DEBUG_MICROPHONE, 5, "Mic"));
    list.SetListVisible(true);
    DeviceListItem* row = Microphone(list);
    QSignalSpy stopped(&list, &DeviceList::StopDetecting);
    QSignalSpy levels(&list, &DeviceList::SetMicrophoneVolume);

    // Reports only before the first tick: exception.
    QTest::mousePress(row->CheckButton(), Qt::LeftButton);
    EXPECT_EQ(row->CountdownLabel()->text(), "Checking 10");
    EXPECT_TRUE(row->Timer()->isActive());
    // Sent before the first tick, so it is neither passed on as a volume nor counted for the
    // verdict, although 80 is a loud level.
    list.SetAudioLevel(~0ull, 80);
    EXPECT_EQ(levels.size(), 0);
    QStringList shown;
    // Ten ticks make a full run from "Checking 10": the first shows 9, the ninth shows 1, and the
    // tenth ends the test and sends the verdict.
    for (int i = 0; i < 10; ++i) {
        row->OnCountdownTick();
        shown << row->CountdownLabel()->text();
    }
    EXPECT_EQ(shown.first(), "Checking 9");
    EXPECT_EQ(shown.at(8), "Checking 1");
    ASSERT_EQ(stopped.size(), 1);
    EXPECT_FALSE(stopped.at(0).at(1).toBool());
    // The end of the count sends a last volume of 0, so the level display doesn't stay at the last
    // value heard.
    EXPECT_EQ(levels.last().at(0).toInt(), 0);
    EXPECT_EQ(row->StatusLabel()->text(), "Device exception");
    EXPECT_FALSE(row->Timer()->isActive());
    // The counter is back at its start value, ready for the next press.
    EXPECT_EQ(row->Countdown(), 10);
    // A stray tick after the end changes nothing.
    row->OnCountdownTick();
    EXPECT_EQ(stopped.size(), 1);

    // One report of 0 mid-count: normal.
    QTest::mousePress(row->CheckButton(), Qt::LeftButton);
    for (int i = 0; i < 10; ++i) {
        row->OnCountdownTick();
        // This is after the fifth tick, when the count is running. A level of 0 still proves that
        // the device reports, so the run ends as normal.
        if (i == 4) {
            list.SetAudioLevel(~0ull, 0);
        }
    }
    // The spy keeps counting over both runs, so the second verdict is at index 1.
    ASSERT_EQ(stopped.size(), 2);
    EXPECT_TRUE(stopped.at(1).at(1).toBool());
    EXPECT_EQ(row->StatusLabel()->text(), "Device is normal");
    EXPECT_FALSE(row->SetDefaultButton()->isVisible()) << "microphones offer no default";
}

// The pairs fit steps of eleven, rounded up: 11 gives 1, 12 gives 2, and 95 gives 9. Values below
// zero become 0 and values above 99 stay at 9, so the result keeps within 0 to 9.
TEST_F(QuickDetect, MicrophoneLevelSteps)
{
    DeviceList list(&holder);
    list.AddItem(Record(QUICK_DEBUG_MICROPHONE, 5, "Mic"));
    list.SetListVisible(true);
    DeviceListItem* row = Microphone(list);
    QTest::mousePress(row->CheckButton(), Qt::LeftButton);
    // Without this tick the reports would be dropped, as the count has to be past its first tick
    // before levels are passed on.
    row->OnCountdownTick();
    QSignalSpy levels(&list, &DeviceList::SetMicrophoneVolume);
    const std::pair<int, int> cases[] = {{-5, 0}, {0, 0},  {1, 1},  {11, 1},
                                         {12, 2}, {95, 9}, {99, 9}, {250, 9}};
    for (const auto& c : cases) {
        list.SetAudioLevel(~0ull, c.first);
        // Must stop the test on failure: last() may not be called on an empty spy.
        ASSERT_FALSE(levels.isEmpty());
        EXPECT_EQ(levels.last().at(0).toInt(), c.second) << c.first;
    }
}

TEST_F(QuickDetect, ListDropsDuplicateNamesStacksRowsAndKeepsOneDefault)
{
    DeviceList list(&holder);
    list.resize(ScaleDeviceSettingSize(620), ScaleDeviceSettingSize(170));
    for (int i = 0; i < 7; ++i) {
        // Ids run from 40 to 46, and only the second row, id 41, starts as the default.
        list.AddItem(Record(QUICK_DEBUG_CAMERA, 40 + i, QStringLiteral("Camera %1").arg(i), i == 1));
    }
    // The id is new but the name is not. The row is refused by name alone, so the list stays at
    // seven.
    list.AddItem(Record(QUICK_DEBUG_CAMERA, 99, "Camera 0"));
    ASSERT_EQ(list.Items().size(), 7);
    list.SetListVisible(true);
    const int rowHeight = ScaleDeviceSettingSize(30);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(list.Items().at(i)->y(), i * rowHeight);
    }
    // 170 design pixels: five whole rows, the rest clipped below.
    EXPECT_EQ(list.height() / rowHeight, 5);
    EXPECT_EQ(list.Items().at(1)->DefaultLabel()->text(), "Default Device");

    // Row 3 has id 43 and is not the default, so a passed test makes its set default button
    // appear.
    DeviceListItem* row = list.Items().at(3);
    QSignalSpy defaults(&list, &DeviceList::SetDefault);
    QTest::mousePress(row->CheckButton(), Qt::LeftButton);
    QTest::mousePress(row->YesButton(), Qt::LeftButton);
    ASSERT_TRUE(row->SetDefaultButton()->isVisible());
    QTest::mouseClick(row->SetDefaultButton(), Qt::LeftButton);
    ASSERT_EQ(defaults.size(), 1);
    EXPECT_EQ(defaults.at(0).at(0).toULongLong(), 43u);
    // The mark moves in one step: the new row gets it, the old default loses both the flag and its
    // label, and the button goes since there is nothing left to set.
    EXPECT_TRUE(row->Record()->is_default);
    EXPECT_FALSE(list.Items().at(1)->Record()->is_default);
    EXPECT_TRUE(list.Items().at(1)->DefaultLabel()->text().isEmpty());
    EXPECT_FALSE(row->SetDefaultButton()->isVisible());
    const QJsonObject saved = CameraJson();
    EXPECT_EQ(saved.value("id").toString(), "43");
    EXPECT_EQ(saved.value("name").toString(), "Camera 3");
    EXPECT_EQ(saved.value("onlyid").toString(), "only-43");
}

// Saving a default replaces the record, but the mirror flags survive if the old record belongs to
// the same camera. Any other content, including text that isn't a JSON object, gives flags of 0
// and must not make the save fail.
TEST_F(QuickDetect, CameraDefaultFileTable)
{
    struct Case
    {
        const char* name;
        const char* before; // nullptr: no file
        int mirror;         // the flags the new record keeps
    };
    const Case cases[] = {
        {"missing", nullptr, 0},
        {"another camera's mirrored record", R"({"id":"7","onlyid":"usb-7","ver_mirror":1,"hor_mirror":1})",
         0},
        {"this camera's mirrored record", R"({"id":"42","onlyid":"usb-1","ver_mirror":1,"hor_mirror":1})", 1},
        {"not JSON", "{ camera", 0},
        {"an array", "[1,2]", 0},
        {"empty object", "{}", 0},
    };
    for (const Case& c : cases) {
        // Removes what the previous case saved; otherwise the "missing" case would depend on the
        // order of the table.
        QFile::remove(CameraFile());
        if (c.before != nullptr) {
            QDir().mkpath(QFileInfo(CameraFile()).path());
            // The file object ends with this block, which closes it and flushes the text before
            // SaveCameraDefault looks at it.
            QFile file(CameraFile());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.before);
        }
        // The quotes in the name check that it is escaped on writing: unescaped, the file would
        // not parse and the name would not come back whole.
        ASSERT_TRUE(DeviceListItem::SaveCameraDefault(42, "Front \"HD\"", "usb-1")) << c.name;
        const QJsonObject saved = CameraJson();
        EXPECT_EQ(saved.value("id").toString(), "42") << c.name;
        EXPECT_EQ(saved.value("name").toString(), "Front \"HD\"") << c.name;
        EXPECT_EQ(saved.value("onlyid").toString(), "usb-1") << c.name;
        // The room's camera page reads the same record: the flags of this
        // camera only.
        QMap<QString, QString> read;
        // The reader names the id differently from the file: "id" in the JSON is read back as
        // "devid".
        ConfigManager::GetInstance()->ReadDeviceInfoFromLocal(MEDIA_DEV_CAMERA, read);
        EXPECT_EQ(read.value("devid"), "42") << c.name;
        EXPECT_EQ(read.value("onlyid"), "usb-1") << c.name;
        // A flag that is absent also converts to 0, so this accepts both a missing flag and a
        // stored 0.
        EXPECT_EQ(read.value("ver_mirror").toInt(), c.mirror) << c.name;
        EXPECT_EQ(read.value("hor_mirror").toInt(), c.mirror) << c.name;
    }
}

class QuickPage : public QuickDetect
{
protected:
    // The base set-up must run first, as the page needs the shown holder and the English setting.
    // The animation widget is handed over before InitUI and the page is shown last.
    void SetUp() override
    {
        QuickDetect::SetUp();
        anim = new QWidget(&holder);
        // Starts hidden, so that a visible animation in a test can only be the page's doing.
        anim->hide();
        page = new DeviceSettingQuickDetectPage(&holder);
        page->SetAnimWidget(anim);
        page->InitUI();
        page->OnShowPage();
    }
    // Deleting the page takes it out of the holder's children, so the holder doesn't delete it
    // again. The animation widget is left for the holder to delete.
    void TearDown() override { delete page; }
    // Kinds 1, 2 and 3 are speakers, microphones and cameras. Three cameras go in but only two
    // rows come out, because the page leaves out "Rear camera".
    void Feed()
    {
        page->UpdateAudioDeviceList(EDD_Output, Records(1, {{11, "Speakers"}, {12, "Phones"}}));
        page->UpdateAudioDeviceList(EDD_Input, Records(2, {{21, "Mic"}}));
        page->UpdateVideoDeviceList(Records(3, {{31, "Front"}, {32, "Rear camera"}, {33, "rear cam"}}));
    }

    QWidget* anim = nullptr;
    DeviceSettingQuickDetectPage* page = nullptr;
};

TEST_F(QuickPage, TabsLayTheirKindOut)
{
    // Before any device list: the device tabs are disabled, all untested.
    for (int kind : {1, 2, 3}) {
        EXPECT_FALSE(page->Tab(kind)->isEnabled()) << kind;
    }
    // The animation tab has no device list to wait for, so it can be used from the start.
    EXPECT_TRUE(page->Tab(4)->isEnabled());
    EXPECT_EQ(page->TipLabel(2)->text(), "Not detected");
    Feed();
    for (int kind : {1, 2, 3}) {
        EXPECT_TRUE(page->Tab(kind)->isEnabled()) << kind;
    }
    // A list for a kind that is not current stays hidden.
    EXPECT_FALSE(page->List(3)->isVisible());
    ASSERT_EQ(page->List(3)->Items().size(), 2) << "\"Rear\" is left out, \"rear\" kept";
    EXPECT_EQ(page->List(3)->Items().at(1)->Record()->device_name, "rear cam");

    struct Case
    {
        int kind;
        // Compared exactly, with the leading blank of the first hint and the trailing blank of the
        // second.
        const char* hint1;
        bool icon;
        bool activity;
        bool preview;
        bool animShown;
    };
    const Case cases[] = {
        {1, " When testing, select whether you can hear the sound.", true, false, false, false},
        {2, "When testing, please talk into the microphone. ", true, true, false, false},
        {3, "When testing, please keep camera opened.", false, false, true, false},
        {4, "", false, false, false, true},
    };
    for (const Case& c : cases) {
        // Put back to "0" before each press, so a "1" afterwards can only come from that press.
        // Opening tab 4 writes it; the device tabs leave it alone.
        IniManager::SetConfigIniValue("/AUTOTEST/ISGPUTEST", "0");
        QTest::mousePress(page->Tab(c.kind), Qt::LeftButton);
        EXPECT_EQ(page->CurrentKind(), c.kind);
        EXPECT_EQ(page->Hint1()->text(), c.hint1) << c.kind;
        EXPECT_EQ(page->Hint1()->isVisible(), c.kind != 4) << c.kind;
        EXPECT_EQ(page->Icon()->isVisible(), c.icon) << c.kind;
        EXPECT_EQ(page->Activity()->isVisible(), c.activity) << c.kind;
        for (int k : {1, 2, 3}) {
            EXPECT_EQ(page->List(k)->isVisible(), k == c.kind) << c.kind << k;
        }
        // The preview may not exist yet on tabs opened before the camera one, so the pointer is
        // tested before its visibility.
        EXPECT_EQ(page->CameraPreview() != nullptr && page->CameraPreview()->isVisible(), c.preview)
            << c.kind;
        EXPECT_EQ(anim->isVisible(), c.animShown) << c.kind;
        EXPECT_EQ(page->OkButton()->isVisible(), c.kind == 4);
        EXPECT_EQ(page->Prompt()->isVisible(), c.kind == 4);
        QString gpu;
        IniManager::GetConfigIniValue("/AUTOTEST/ISGPUTEST", "", gpu);
        EXPECT_EQ(gpu, c.kind == 4 ? "1" : "0") << c.kind;
    }
    // The current tab again changes nothing.
    IniManager::SetConfigIniValue("/AUTOTEST/ISGPUTEST", "0");
    // The loop ended on tab 4, so this press finds it already current and must not write the value
    // again.
    QTest::mousePress(page->Tab(4), Qt::LeftButton);
    QString gpu;
    IniManager::GetConfigIniValue("/AUTOTEST/ISGPUTEST", "", gpu);
    EXPECT_EQ(gpu, "0");
    // Leaving and coming back makes it current again: written again.
    page->OnHidePage();
    QTest::mousePress(page->Tab(4), Qt::LeftButton);
    IniManager::GetConfigIniValue("/AUTOTEST/ISGPUTEST", "", gpu);
    EXPECT_EQ(gpu, "1");
}

// Follows the page's statuses from stored results to new ones. Here 1 is normal and 0 is an
// exception, unlike a row's detect_result, where an exception is 2.
TEST_F(QuickPage, StatusesLevelStripAndAnimationVerdict)
{
    // The arguments are in tab order: speakers passed, microphone failed, camera has the unknown
    // value 7, and the animation was not tested.
    page->SetLastDetectStatus(1, 0, 7, -1);
    EXPECT_EQ(page->TipLabel(4)->text(), "Not detected") << "the animation tab at once";
    EXPECT_EQ(page->TipLabel(1)->text(), "Not detected") << "the others with their lists";
    Feed();
    EXPECT_EQ(page->TipLabel(1)->text(), "Device is normal");
    EXPECT_TRUE(page->Dot(1)->styleSheet().contains("green.png"));
    EXPECT_EQ(page->TipLabel(2)->text(), "Device exception");
    EXPECT_TRUE(page->Dot(2)->styleSheet().contains("red.png"));
    EXPECT_EQ(page->TipLabel(3)->text(), "Not detected") << "an unknown status leaves the text";
    EXPECT_TRUE(page->TipLabel(3)->isVisible());

    // Starting the detection selects the speaker tab, so the microphone tab has to be pressed
    // next.
    page->StartQuickDetect();
    EXPECT_TRUE(page->Tab(1)->isChecked());
    QTest::mousePress(page->Tab(2), Qt::LeftButton);
    DeviceListItem* mic = page->List(2)->Items().at(0);
    mic->Timer()->setInterval(3600 * 1000);
    QSignalSpy results(page, &DeviceSettingQuickDetectPage::SetDetectResult);
    QTest::mousePress(mic->CheckButton(), Qt::LeftButton);
    mic->OnCountdownTick();
    page->OnMicrophoneLevel(20001, 100, 0);
    EXPECT_TRUE(page->Activity()->styleSheet().contains("0 1188 0 0 0")) << "other users' levels ignored";
    // The id with all bits set is the one the page accepts as the local microphone. Level 100 lies
    // above the last step, so it gives frame 9.
    page->OnMicrophoneLevel(~0ull, 100, 0);
    EXPECT_TRUE(page->Activity()->styleSheet().contains("volumepulse.png) 0 0 0 1188 0")) << "frame 9";
    // Nine ticks plus the one above make ten, which ends the count. The level heard in between
    // makes the verdict normal, and the strip falls back to frame 0.
    for (int i = 0; i < 9; ++i) {
        mic->OnCountdownTick();
    }
    EXPECT_TRUE(page->Activity()->styleSheet().contains("volumepulse.png) 0 1188 0 0 0")) << "frame 0";
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results.at(0).at(1).toInt(), 1);
    // The stored status was 0 from SetLastDetectStatus, so this shows that a new result replaces
    // the old one.
    EXPECT_EQ(page->Status(2), 1);
    EXPECT_EQ(page->TipLabel(2)->text(), "Device is normal");

    QTest::mousePress(page->Tab(4), Qt::LeftButton);
    // The animation has no row to judge it; the page's own button gives the verdict. It sends
    // result 0, hides the animation and puts the mark in its place.
    QTest::mouseClick(page->FailedButton(), Qt::LeftButton);
    ASSERT_EQ(results.size(), 2);
    EXPECT_EQ(results.at(1).at(0).toInt(), QUICK_DEBUG_GRAPHICS);
    EXPECT_EQ(results.at(1).at(1).toInt(), 0);
    EXPECT_TRUE(page->Mark()->isVisible());
    EXPECT_TRUE(page->Mark()->styleSheet().contains("problem.png"));
    EXPECT_FALSE(anim->isVisible());
    EXPECT_EQ(page->Prompt()->text(), "Failed to detect, may not be able to attend the anim course");
}

TEST_F(QuickPage, ShowingAgainDestroysTheOldRows)
{
    Feed();
    // A QPointer turns null when its object is destroyed. No event loop runs before the check, so
    // the rows have to be deleted at once; a deferred delete would leave it set.
    QPointer<DeviceListItem> old = page->List(1)->Items().at(0);
    page->OnHidePage();
    page->OnShowPage();
    EXPECT_TRUE(old.isNull());
    EXPECT_TRUE(page->List(1)->findChildren<DeviceListItem*>().isEmpty());
    Feed();
    // The same names are accepted again: the old rows are gone and can't make the new ones count
    // as duplicates.
    EXPECT_EQ(page->List(1)->Items().size(), 2);
}

} // namespace
