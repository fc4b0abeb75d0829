// The classic dialog's pages and tables: the scale, the guided-detection
// messages, the verdict, the main page, and the pictures they draw.
#include "config/ConfigManager.h"
#include "config/IniManager.h"
#include "device_setting/classic/DeviceSettingDetectionPages.h"
#include "device_setting/classic/DeviceSettingResultPages.h"
#include "device_setting/classic/DeviceSettingScale.h"
#include "room_settings/RenderTargetView.h"
#include "speed_sample/SpeedFields.h"
#include "testsupport/TestEnv.h"

#include <QApplication>
#include <QJsonDocument>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A private profile and a language for each test.
class ClassicPages : public ::testing::Test
{
protected:
    // The order counts: the environment is pointed at the temporary folder before SetLanguage
    // writes a setting and builds a ConfigManager, so what they resolve from these variables lies
    // in this test's own profile. A page has to be made after this, or it could take its texts and
    // sizes from the profile of an earlier test.
    void SetUp() override
    {
        // A fatal failure here makes googletest skip the test body. Without the check an unusable
        // folder gives an empty path, and the settings would go to "/.config".
        ASSERT_TRUE(home.isValid());
        qputenv("HOME", home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
        qputenv("XDG_DATA_HOME", (home.path() + "/.local/share").toUtf8());
        qputenv("TAVLO_COMMON_DATA_DIR", (home.path() + "/common").toUtf8());
        SetLanguage("En");
        devicesetting::ResetScaleForTests();
        container.resize(958, 539);
    }
    // The ratio is kept for the whole process, so one left behind by a test would also size the
    // widgets of tests outside this fixture.
    void TearDown() override { devicesetting::ResetScaleForTests(); }
    // The code is written first and the manager rebuilt after it, so that the new one can pick it
    // up. Assigning over the singleton keeps its address, and pointers to it stay valid. Call this
    // before making a page whose texts are to be checked.
    static void SetLanguage(const QString& code)
    {
        IniManager::SetCommonConfigIniValue(QStringLiteral("/LANGUAGE/userlang"), code);
        *ConfigManager::GetInstance() = ConfigManager();
    }

    // Googletest makes a new fixture for each test, so each one gets a new folder. Members are
    // destroyed in reverse order: the container goes first, then the folder is removed.
    QTemporaryDir home;
    QWidget container;
};

TEST_F(ClassicPages, ScaleRatioTable)
{
    struct Case
    {
        const char* setting;
        int windowWidth;
        int n;
        // The size after the cut to int: with setting "0" a window of 501 gives half of 1002, and
        // 161 * 0.5 = 80.5 becomes 80. At 2004 the size stays 161, so a wider window does not
        // enlarge. A width of 0 and the settings "2", "x", "-1" and "" leave it unchanged too.
        int expected;
    };
    const Case cases[] = {
        {"0", 1002, 161, 161}, {"0", 2004, 161, 161}, {"0", 501, 161, 80},
        {"0", 0, 161, 161},    {"0.5", 0, 161, 80},   {"2", 501, 161, 161},
        {"x", 501, 161, 161},  {"-1", 0, 161, 161},   {"", 1002, 161, 161},
    };
    for (const Case& c : cases) {
        bool invalid = false;
        const double ratio =
            devicesetting::ScaleRatioFrom(QString::fromLatin1(c.setting), c.windowWidth, &invalid);
        EXPECT_EQ(int(c.n * ratio), c.expected) << c.setting << " " << c.windowWidth;
    }
    bool invalid = false;
    // The ratio for "x" is the same 1 that a valid setting can give, so only the flag tells the
    // caller that the text was unreadable.
    devicesetting::ScaleRatioFrom("x", 0, &invalid);
    EXPECT_TRUE(invalid);
    // Read once per process: the test-mode setting set later changes nothing.
    IniManager::SetTestmodeIniValue("/TestMode/DeviceSettingScaled", "0.5");
    // This first call fixes the ratio at 0.5. The next one still gives 80, although the file says
    // "1" by then.
    EXPECT_EQ(ScaleDeviceSettingSize(161), 80);
    IniManager::SetTestmodeIniValue("/TestMode/DeviceSettingScaled", "1");
    EXPECT_EQ(ScaleDeviceSettingSize(161), 80);
    // Without the reset the cached 0.5 would answer again, and the last check would see 80
    // whatever the file holds.
    devicesetting::ResetScaleForTests();
    IniManager::SetTestmodeIniValue("/TestMode/DeviceSettingScaled", "garbage");
    EXPECT_EQ(ScaleDeviceSettingSize(161), 161);
}

TEST_F(ClassicPages, PicturesLoadFromTheResources)
{
    for (const char* name : {"btn1.png", "loading.png", "progress_speaker.png", "volumepulse.png",
                             "correct.png", "neterror.png", "normal-resolved.png", "speaker_huge.png"}) {
        const QPixmap picture(QStringLiteral(":/DeviceSetting/res/DeviceSetting/") + QLatin1String(name));
        // QPixmap reports a wrong resource path only by being null; on screen the picture would
        // just be blank.
        EXPECT_FALSE(picture.isNull()) << name;
    }
    EXPECT_EQ(QPixmap(":/DeviceSetting/res/DeviceSetting/progress_mic.png").size(), QSize(154, 34));
    // The width matters to the volume display: frames 0 to 9 are cut from this strip at 132 pixels
    // each, 10 * 132 = 1320. A picture of another width would shift them.
    EXPECT_EQ(QPixmap(":/DeviceSetting/res/DeviceSetting/volumepulse.png").size(), QSize(1320, 40));
}

// Each message type with its step and the answers it leads to.
TEST_F(ClassicPages, DetectingPageFollowsTheServiceMessages)
{
    DeviceSettingDetectingPage page(&container);
    page.OnShowPage();
    // QWidget::isVisible() is true only when the parents are shown as well, so without this the
    // visibility checks below would fail even for widgets the page has shown.
    container.show();
    QSignalSpy answers(&page, &DeviceSettingDetectingPage::SendStringToServer);
    QSignalSpy results(&page, &DeviceSettingDetectingPage::SetDetectResult);

    // Sent with 21, a message is one JSON object whose Type selects the step: 1 and 5 lead to step
    // 0, 2 to step 1, 3 to step 2 and 4 to step 3. The list of results comes with 22, in the tests
    // further down.
    page.HandleSessionMessage(21, "svc", R"({"Type":1,"Description":"Welcome"})");
    EXPECT_EQ(page.CurrentStep(), 0);
    EXPECT_EQ(page.Bubble()->text(), "Welcome");
    EXPECT_TRUE(page.Title()->isVisible());

    page.HandleSessionMessage(
        21, "svc",
        R"({"Type":2,"Description":"Can you hear me?","Control":"button",)"
        R"("Options":[{"Content":"Yes","Index":0},{"Content":"No","Index":1},{"Content":"?","Index":5}]})");
    // There are two buttons for three options. Index 0 labels button 1, and the extra option with
    // Index 5 must not disturb that label.
    EXPECT_EQ(page.CurrentStep(), 1);
    EXPECT_EQ(page.Title()->text(), "Test speaker");
    EXPECT_TRUE(page.Button1()->isVisible());
    EXPECT_TRUE(page.Button2()->isVisible());
    EXPECT_EQ(page.Button1()->text(), "Yes");
    QTest::mouseClick(page.Button2(), Qt::LeftButton);
    ASSERT_EQ(answers.size(), 1);
    // Options count from 0 but the answer counts from 1: "No" has Index 1, sits on button 2 and is
    // sent as 2.
    EXPECT_EQ(answers[0][0].toString(), R"({"Index":2})");
    // The buttons go once an answer is sent, so one question cannot be answered twice.
    EXPECT_FALSE(page.Button1()->isVisible());

    // Only Index 1: button 2 alone.
    page.HandleSessionMessage(21, "svc",
                              R"({"Type":2,"Control":"button","Options":[{"Content":"Again","Index":1}]})");
    EXPECT_FALSE(page.Button1()->isVisible());
    EXPECT_TRUE(page.Button2()->isVisible());

    page.HandleSessionMessage(21, "svc",
                              R"({"Type":3,"Description":"Say hello to me","Control":"audio-in"})");
    EXPECT_EQ(page.CurrentStep(), 2);
    EXPECT_TRUE(page.VolumePulse()->isVisible());
    // A step's result is reported when the message of the next step arrives: Type 3 ends step 1
    // and reports the speaker with 1. The count of one also shows that neither the click on "No"
    // nor the repeated Type 2 reported anything.
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results[0][0].value<eQuickDebugType>(), QUICK_DEBUG_SPEAKER);
    EXPECT_EQ(results[0][1].toInt(), 1);

    page.HandleSessionMessage(21, "svc", R"({"Type":4,"Control":"video-in"})");
    EXPECT_EQ(page.CurrentStep(), 3);
    EXPECT_TRUE(page.CameraView()->isVisible());
    EXPECT_FALSE(page.VolumePulse()->isVisible());
    // Type 4 ends step 2 in the same way and adds one more result.
    EXPECT_EQ(results.size(), 2);

    page.HandleSessionMessage(21, "svc", R"({"Type":5})");
    EXPECT_EQ(page.CurrentStep(), 0);
    // Type 5 brought no options, yet button 2 must still send an answer.
    QTest::mouseClick(page.Button2(), Qt::LeftButton);
    ASSERT_EQ(answers.size(), 2);
}

TEST_F(ClassicPages, DetectingPageIgnoresBadMessagesAndShowsMarkupAsText)
{
    DeviceSettingDetectingPage page(&container);
    page.OnShowPage();
    container.show();
    // An unknown Control does not stop the message: the step follows Type and the text is shown.
    // The label must be set to plain text, because QLabel's default format would detect the tags
    // and render them.
    page.HandleSessionMessage(21, "svc", R"({"Type":2,"Description":"<b>bold</b>","Control":"other"})");
    EXPECT_EQ(page.Bubble()->textFormat(), Qt::PlainText);
    EXPECT_EQ(page.Bubble()->text(), "<b>bold</b>");
    EXPECT_EQ(page.CurrentStep(), 1);
    // The messages go to one page in this order. The second leaves "x" in the bubble, and the
    // check after the loop shows that the three after it did not replace it.
    for (const char* bad :
         {"not json", R"({"Description":"x"})", R"({"Type":77})", R"({"Type":"2"})", "[1,2]"}) {
        page.HandleSessionMessage(21, "svc", QString::fromUtf8(bad));
        EXPECT_EQ(page.CurrentStep(), 1) << bad;
    }
    // A description alone still speaks.
    EXPECT_EQ(page.Bubble()->text(), "x");
    // Over 4 KiB: ignored whole.
    page.HandleSessionMessage(21, "svc",
                              QStringLiteral(R"({"Type":3,"Description":"%1"})").arg(QString(5000, 'a')));
    // Had the message been read, Type 3 would have moved the page to step 2. Step and bubble are
    // both checked, so taking over half of an oversized message fails as well.
    EXPECT_EQ(page.CurrentStep(), 1);
    EXPECT_EQ(page.Bubble()->text(), "x");
}

TEST_F(ClassicPages, ResultListAndTheAnimationCheck)
{
    struct Case
    {
        const char* content;
        int status; // what SendDetectResult carries at once; 99: nothing
    };
    // A list that passes gives no verdict yet: the page goes to step 4 and waits for the user's
    // answer about the animation. A failed or unreadable list is reported at once with -1. Types 4
    // and 6 may have status 0 without failing the list; Type 7 may not, and an entry without a
    // Status counts as failed.
    const Case cases[] = {
        {R"([{"Type":1,"Status":1},{"Type":2,"Status":1},{"Type":3,"Status":1}])", 99},
        {R"([{"Type":1,"Status":1},{"Type":4,"Status":0},{"Type":6,"Status":0}])", 99},
        // A failed kind the report does not skip fails here too: one verdict.
        {R"([{"Type":1,"Status":1},{"Type":7,"Status":0}])", -1},
        {R"([{"Type":2}])", -1},
        {R"([{"Type":3,"Status":0}])", -1},
        {"not json", -1},
        {R"({"Type":1})", -1},
    };
    for (const Case& c : cases) {
        // A new page for each case, since the page keeps its step and the list it was given.
        DeviceSettingDetectingPage page(&container);
        QSignalSpy verdicts(&page, &DeviceSettingDetectingPage::SendDetectResult);
        page.HandleSessionMessage(22, "svc", QString::fromUtf8(c.content));
        if (c.status == 99) {
            EXPECT_EQ(verdicts.size(), 0) << c.content;
            EXPECT_EQ(page.CurrentStep(), 4) << c.content;
        } else {
            ASSERT_EQ(verdicts.size(), 1) << c.content;
            EXPECT_EQ(verdicts[0][1].toInt(), c.status) << c.content;
        }
    }
    // Step 4: "Normal play" passes with the saved list, "Can't play" fails.
    for (int button : {1, 2}) {
        DeviceSettingDetectingPage page(&container);
        page.OnShowPage();
        container.show();
        QSignalSpy verdicts(&page, &DeviceSettingDetectingPage::SendDetectResult);
        QSignalSpy results(&page, &DeviceSettingDetectingPage::SetDetectResult);
        const QString list = R"([{"Type":1,"Status":1}])";
        page.HandleSessionMessage(22, "svc", list);
        EXPECT_EQ(page.Button1()->text(), "Normal play");
        QTest::mouseClick(button == 1 ? page.Button1() : page.Button2(), Qt::LeftButton);
        ASSERT_EQ(verdicts.size(), 1);
        // The list must come back as the same string, not as JSON written anew, because the text
        // is compared whole.
        EXPECT_EQ(verdicts[0][0].toString(), list);
        // The user's "Can't play" gives 0, which stays distinct from the -1 of a failed device
        // list.
        EXPECT_EQ(verdicts[0][1].toInt(), button == 1 ? 1 : 0);
        EXPECT_EQ(results.last()[0].value<eQuickDebugType>(), QUICK_DEBUG_GRAPHICS);
    }
}

TEST_F(ClassicPages, GpuSwitchedOffAsksToTurnItOn)
{
    // Only 2 accepts the offer: the setting is switched on, a restart is requested and no verdict
    // is sent. Both 1 and 0 decline.
    for (int answer : {2, 1, 0}) {
        // Set again in each round, because the first answer, 2, makes the page write "1"; without
        // this the next rounds would not ask. The spelling of the key is part of it and has to
        // match the page's.
        IniManager::SetSubConfigIniValue("/CefGpu/enabel", "0");
        DeviceSettingDetectingPage page(&container);
        int asked = 0;
        // The hook answers in place of the prompt, so the test does not wait for a user.
        page.gpuPromptForTests = [&] {
            ++asked;
            return answer;
        };
        QSignalSpy restart(&page, &DeviceSettingDetectingPage::SetNeedRestartSignal);
        QSignalSpy verdicts(&page, &DeviceSettingDetectingPage::SendDetectResult);
        page.HandleSessionMessage(22, "svc", R"([{"Type":1,"Status":1}])");
        EXPECT_EQ(asked, 1);
        QString gpu;
        IniManager::GetSubConfigIniValue("/CefGpu/enabel", "", gpu);
        if (answer == 2) {
            EXPECT_EQ(restart.size(), 1);
            EXPECT_EQ(gpu, "1");
            EXPECT_EQ(verdicts.size(), 0);
        } else {
            EXPECT_EQ(restart.size(), 0);
            ASSERT_EQ(verdicts.size(), 1);
            // The device list itself passes, so this 0 comes from declining the prompt and not
            // from a failed device.
            EXPECT_EQ(verdicts[0][1].toInt(), 0);
        }
    }
    IniManager::SetSubConfigIniValue("/CefGpu/enabel", "1");
    DeviceSettingDetectingPage page(&container);
    page.gpuPromptForTests = [] {
        ADD_FAILURE() << "asked with the GPU on";
        return 0;
    };
    page.HandleSessionMessage(22, "svc", R"([{"Type":1,"Status":1}])");
}

TEST_F(ClassicPages, ServerTextByLanguageVolumeFramesAndQuality)
{
    struct Case
    {
        const char* lang;
        const char* in;
        const char* out;
    };
    // OnDoServerText changes its argument in place. The same Chinese line is turned into
    // traditional characters for zh-TW and left alone for En; a line it does not know passes
    // through unchanged.
    const Case cases[] = {
        {"zh-TW", "再对我说Hello", "再對我說Hello"},
        {"En", "再对我说Hello", "再对我说Hello"},
        {"Cn", "Welcome", "Welcome"},
        {"zh-HK", "unknown line", "unknown line"},
        {"ja", "Welcome", "Welcome"},
        {"ms", "Can you hear me?", "Can you hear me?"},
    };
    for (const Case& c : cases) {
        SetLanguage(c.lang);
        DeviceSettingDetectingPage page(&container);
        QString text = QString::fromUtf8(c.in);
        page.OnDoServerText(text);
        EXPECT_EQ(text, QString::fromUtf8(c.out)) << c.lang;
    }
    SetLanguage("En");
    // Each frame covers 11 levels, rounded up: 11 is still frame 1 and 12 begins frame 2. Level
    // 100 would round up to 10 and is held at 9, the last frame of the picture.
    const std::pair<int, int> frames[] = {{0, 0}, {1, 1}, {11, 1}, {12, 2}, {99, 9}, {100, 9}, {5000, 9}};
    for (const auto& f : frames) {
        EXPECT_EQ(DeviceSettingDetectingPage::VolumeFrame(f.first), f.second) << f.first;
    }
    DeviceSettingDetectingPage page(&container);
    page.ShowVolumeLevel(5000);
    // 5000 is held at frame 9, and 9 * 132 = 1188 is the offset into the 1320 pixel strip.
    EXPECT_TRUE(page.VolumePulse()->styleSheet().contains("0 0 0 1188 0"))
        << page.VolumePulse()->styleSheet().toStdString();
    SpeedMonitorEventArgsRoom record;
    record.values[speedfield::OutgoingBytesPerSec] = 2048;
    record.values[speedfield::IncomingBytesPerSec] = 5120;
    // 7 stands for a quality that has no word of its own. The caption is compared whole, so the
    // two rates set above must not appear in it.
    record.values[speedfield::Quality] = 7;
    page.ShowNetworkQuality(record);
    // No Chinese comma in English, no empty word for a quality without one.
    EXPECT_EQ(page.Caption()->text(), "Current network: unknown");
    record.values[speedfield::Quality] = speedfield::QualityGood;
    page.ShowNetworkQuality(record);
    EXPECT_TRUE(page.Caption()->text().startsWith("Current network: good"));
}

TEST_F(ClassicPages, ReportVerdictTable)
{
    struct Case
    {
        const char* content;
        bool passed;
        int speaker; // icon state: 1 pass, 0 fail, -1 neutral
    };
    // The verdict covers the whole list, the icon one entry: with Type 1 passed and Type 2 lacking
    // a Status, the speaker shows 1 and the check still fails. Types 4 to 6 may fail without
    // changing the verdict, while Types 0 and 7 may not. Empty or unreadable content is a failed
    // check, not a neutral one.
    const Case cases[] = {
        {R"([{"Type":1,"Status":1},{"Type":2,"Status":1},{"Type":3,"Status":1}])", true, 1},
        {R"([{"Type":4,"Status":0},{"Type":5,"Status":0},{"Type":6,"Status":0}])", true, -1},
        {R"([{"Type":0,"Status":0}])", false, -1},
        {R"([{"Type":7,"Status":0}])", false, -1},
        // A device passes only on status 1: unknown or missing is no pass.
        {R"([{"Type":1,"Status":2}])", false, 0},
        {R"([{"Type":1}])", false, 0},
        {R"([{"Type":1,"Status":"1"}])", false, 0},
        {R"([{"Type":1,"Status":1},{"Type":2}])", false, 1},
        {R"([{"Type":1,"Status":0}])", false, 0},
        {"", false, -1},
        {"not json", false, -1},
        {R"({"head":[]})", false, -1},
    };
    for (const Case& c : cases) {
        const auto verdict = DeviceSettingReportPage::Judge(QString::fromUtf8(c.content));
        EXPECT_EQ(verdict.passed, c.passed) << c.content;
        // A list without Type 1 reads as -1 here, the neutral icon.
        EXPECT_EQ(verdict.icons.value(1, -1), c.speaker) << c.content;
    }
}

TEST_F(ClassicPages, ReportPageStoresTheVerdict)
{
    DeviceSettingReportPage page(&container);
    container.show();
    QSignalSpy reports(&page, &DeviceSettingReportPage::ReportResult);

    // The result is handed over before the page is shown; the stored value, the texts and the
    // button are checked after the show.
    page.SetGuideFlowResult(R"([{"Type":1,"Status":1}])", 0);
    page.OnShowPage();
    QString stored;
    IniManager::GetConfigIniValue("/AUTOTEST/ISTESTOK", "", stored);
    EXPECT_EQ(stored, "1");
    EXPECT_EQ(page.ResultButton()->text(), "Return");
    EXPECT_TRUE(page.ResultText()->text().startsWith("You have passed detect."));
    EXPECT_EQ(page.ResultText()->styleSheet(), "QLabel{color:rgb(58,72,91);}");
    // The expected size goes through the same scaling function, so the check holds at whatever
    // ratio is in force.
    EXPECT_EQ(page.Icon(4)->width(), ScaleDeviceSettingSize(40));
    QTest::mouseClick(page.ResultButton(), Qt::LeftButton);
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports[0][0].toBool());

    // The same page is used again on purpose: a failed result must replace the stored "1" and the
    // "Return" left by the passed one. ISTESTOK is also one of the two keys that decide whether
    // the check is recommended after sign-in.
    page.SetGuideFlowResult("garbage", 1);
    page.SetMoreDevicesAvailable(true);
    page.OnShowPage();
    IniManager::GetConfigIniValue("/AUTOTEST/ISTESTOK", "", stored);
    EXPECT_EQ(stored, "0");
    EXPECT_EQ(page.ResultButton()->text(), "Retest");
    EXPECT_TRUE(page.MoreDevicesText()->isVisible());
    EXPECT_EQ(page.MoreDevicesText()->x(), ScaleDeviceSettingSize(300));
    page.SetCheckLinkAllowed(false);
    page.OnShowPage();
    EXPECT_FALSE(page.CheckButton()->isVisible());
}

TEST_F(ClassicPages, MainPageWidgetsByModeLanguageAndBandwidth)
{
    struct Case
    {
        const char* lang;
        const char* stored;
        bool inspection;
        int captionWidth;
        const char* label;
    };
    // "-1" means never measured. Other text counts as a stored value: "4800" is divided by 1000
    // and shown as 4.8, and the unreadable "x" is shown as 0.0. The caption width depends on the
    // language.
    const Case cases[] = {
        {"En", "-1", false, 100, "Detect Bandwidth..."},
        {"ms", "4800", true, 200, "Last Bandwidth 4.8 Mbps"},
        {"th", "x", false, 204, "Last Bandwidth 0.0 Mbps"},
        {"ar-SA", nullptr, true, 120, "Detect Bandwidth..."},
    };
    for (const Case& c : cases) {
        SetLanguage(c.lang);
        // A null case is written as "-1" and not skipped, or the "x" of the case before it would
        // still be in the file.
        IniManager::SetSubConfigIniValue("/BandWidth/BandWidthValue", c.stored ? c.stored : "-1");
        QWidget holder;
        holder.resize(958, 539);
        DeviceSettingMainPage page(&holder);
        page.InitUI(true);
        if (c.inspection) {
            page.SetInspectionMode();
        }
        QSignalSpy colour(&page, &DeviceSettingMainPage::ChangeParentBkColor);
        holder.show();
        page.OnShowPage();
        // Shown twice so that the count proves the colour is signalled at each show and not only
        // at the first.
        page.OnShowPage();
        EXPECT_EQ(colour.size(), 2);
        EXPECT_EQ(page.AdvancedButton()->isVisible(), !c.inspection) << c.lang;
        EXPECT_TRUE(page.StartButton()->isVisible()) << "the guided detection's Start";
        EXPECT_EQ(page.AnimationCaption()->width(), c.captionWidth) << c.lang;
        EXPECT_EQ(page.BandwidthLabel()->text(), c.label) << c.lang;
        // Allowed: the labelled button always; the tip beside it invites a
        // first run, a stored value shows under it instead.
        const bool measured = c.stored != nullptr && QByteArray(c.stored) != "-1";
        EXPECT_EQ(page.BandwidthTipButton()->isVisible(), !measured) << c.lang;
        EXPECT_TRUE(page.BandwidthButton()->isVisible()) << c.lang;
        EXPECT_EQ(page.BandwidthButton()->text(), "Detect Bandwidth");
        if (!measured) {
            // Checked only while the tip is visible; with a stored value the label takes its
            // place.
            EXPECT_LE(page.BandwidthTipButton()->geometry().right(), page.BandwidthButton()->x())
                << "the tip lies beside the button, not over it";
        }
        EXPECT_EQ(page.BandwidthLabel()->isVisible(), measured) << c.lang;
        EXPECT_EQ(page.DeviceIcons().size(), 4);
        EXPECT_EQ(page.DeviceIcons()[1]->size(), QSize(80, 80));
    }
}

TEST_F(ClassicPages, PagesWithoutAWidgetParentStayEmpty)
{
    // The pages build their widgets on the parent, and a plain QObject cannot hold any. Each call
    // below must then return without touching a widget, even for a message that would otherwise
    // bring up buttons; the window id is 0.
    QObject notAWidget;
    DeviceSettingDetectingPage detecting(&notAWidget);
    detecting.OnShowPage();
    detecting.HandleSessionMessage(21, "", R"({"Type":2,"Control":"button"})");
    detecting.ShowVolumeLevel(50);
    EXPECT_EQ(detecting.GetVideoWindowId(), 0u);
    DeviceSettingReportPage report(&notAWidget);
    report.OnShowPage();
    DeviceSettingConnectingPage connecting(&notAWidget);
    connecting.OnShowPage();
    connecting.OnHidePage();
    DeviceSettingMainPage main(&notAWidget);
    main.InitUI(true);
    main.OnShowPage();
}

TEST_F(ClassicPages, ConnectingSpinnerRestartsAtEachShow)
{
    DeviceSettingConnectingPage page(&container);
    page.OnShowPage();
    EXPECT_TRUE(page.Spinning());
    // The spinner has to move on first, or the 0 checked at the end would also be true of one that
    // never ran.
    ASSERT_TRUE(testsupport::WaitFor([&] { return page.FrameIndex() >= 3; }, 5000));
    page.OnHidePage();
    EXPECT_FALSE(page.Spinning());
    page.OnShowPage();
    // No events are processed between the show and this line, so a timer cannot have advanced the
    // index yet.
    EXPECT_EQ(page.FrameIndex(), 0);
}

TEST_F(ClassicPages, NetworkCheckOnFixtureTrees)
{
    QTemporaryDir root;
    // Adds one network link as a folder below the given root, in the layout of /sys/class/net, so
    // the check does not depend on the machine's own network. A null address leaves the address4
    // file out.
    auto link = [&](const char* name, const char* type, const char* state, const char* address) {
        const QString folder = root.path() + "/sys/class/net/" + name;
        QDir().mkpath(folder);
        auto write = [&](const char* file, const char* text) {
            QFile f(folder + "/" + file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            // The QFile closes at the end of this lambda, which flushes the text before
            // IsNetworkConnected reads it.
            f.write(text);
        };
        write("type", type);
        write("operstate", state);
        if (address != nullptr) {
            write("address4", address);
        }
    };
    // The links add up, and each of the first three lacks something: lo is the loopback although
    // it has an address, eth0 is down, and wlan0 is up without an address. Only eth1 has type 1,
    // state "up" and an address, so it alone turns the answer to true, with the others still
    // present.
    link("lo", "772", "unknown", "127.0.0.1");
    EXPECT_FALSE(IsNetworkConnected(root.path()));
    link("eth0", "1", "down", "10.0.0.2");
    EXPECT_FALSE(IsNetworkConnected(root.path()));
    link("wlan0", "1", "up", nullptr);
    EXPECT_FALSE(IsNetworkConnected(root.path()));
    link("eth1", "1", "up", "10.0.0.3");
    EXPECT_TRUE(IsNetworkConnected(root.path()));
}

} // namespace
