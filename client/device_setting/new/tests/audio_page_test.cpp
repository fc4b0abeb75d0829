// The "Voice" page over the stand-in engine's devices (listed from the
// engine's own settings file in the test's HOME), offscreen.
#include "common/AppPaths.h"
#include "config/ConfigManager.h"
#include "data/DataProvider.h"
#include "device_setting/DeviceTexts.h"
#include "device_setting/new/NewDeviceSettingAudioPage.h"
#include "device_setting/new/NewDeviceSettingManager.h"
#include "device_setting/new/NewDeviceSettingWidgets.h"
#include "log/LogManager.h"
#include "room/IServiceQZRoom.h"
#include "svc/SVCManager.h"
#include "testmode/LayoutCheck.h"
#include "tests/ClientTestSupport.h"
#include "testsupport/TestEnv.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTextDocumentFragment>
#include <gtest/gtest.h>

namespace {

QString Text(const char* key)
{
    return devicetexts::Text("NewDeviceSettingAudioPage", key);
}

NewDeviceSettingManager* M()
{
    return NewDeviceSettingManager::GetInstance();
}

using clienttest::WriteFile;

// The saved microphone's unique id ("" for a record naming no listed one).
void SaveMic(const QString& onlyid)
{
    ASSERT_TRUE(WriteFile(
        ConfigManager::GetInstance()->GetLocalDevicePath(MEDIA_DEV_MIC),
        QStringLiteral(R"({"id":"77","hid":"10000009","name":"saved","onlyid":"%1"})").arg(onlyid).toUtf8()));
    M()->Devices().LoadSavedDevices();
}

class AudioPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LogManager::InitInstance({LogManager::LOG_MAIN});
        SVCManager::GetInstance();
        DataProvider::GetInstance()->SetUserSource(&user);
        // Four microphones, two of them with one id.
        ASSERT_TRUE(
            WriteFile(AppPaths::ConfigDir() + "/media_engine.json",
                      R"({"microphones":[{"id":"m0","name":"Mic zero"},{"id":"dup","name":"Dup A"},)"
                      R"({"id":"dup","name":"Dup B"},{"id":"m3","name":"Mic three"}],)"
                      R"("speakers":[{"id":"s0","name":"Speaker zero"},{"id":"s1","name":"Speaker one"}]})"));
        M()->Devices().SetEngineLibraryPath(QString::fromUtf8(AVRTSTRELL_LIBRARY));
        M()->Devices().SetEngineBusyCheck({});
        M()->LoadStrellSdk();
        ASSERT_NE(M()->Devices().GetEngine(), nullptr);
    }
    void TearDown() override
    {
        M()->ReleaseEngine();
        EXPECT_TRUE(FinishRoomEnds(testsupport::Patience(10000))) << "the engine's end";
        DataProvider::GetInstance()->SetUserSource(nullptr);
        LogManager::UninitInstance();
    }
    clienttest::TestUser user{10002, QStringLiteral("student1"), QStringLiteral("token-student1"), 2};
};

TEST(AudioPageItems, ItemMapAndDefaultLabel)
{
    const EngineDevice device{4, "abc", "Headset", true};
    const auto mic = NewDeviceSettingAudioPage::ItemMap(device, true);
    EXPECT_EQ(mic.value("devid").toString(), "34415277443");
    EXPECT_EQ(mic.value("devhid").toString(), "10000004");
    EXPECT_EQ(mic.value("onlyid").toString(), "abc");
    EXPECT_EQ(mic.value("name").toString(), "Headset") << "the bare name in the map";
    const auto speaker = NewDeviceSettingAudioPage::ItemMap(device, false);
    EXPECT_EQ(speaker.value("devid").toString(), "34472495923");
    EXPECT_EQ(speaker.value("devhid").toString(), "30000004");
    EXPECT_EQ(NewDeviceSettingAudioPage::ItemText(device), "(default) Headset");
    EXPECT_EQ(NewDeviceSettingAudioPage::ItemText({0, "x", "Plain", false}), "Plain");
}

TEST_F(AudioPageTest, RefreshSelectsTheSavedMicrophone)
{
    const struct
    {
        const char* saved;
        int position;
        const char* name;
    } cases[] = {
        {"", 0, "Mic zero"},     // names no listed device
        {"m3", 3, "Mic three"},  // saved at position 3
        {"dup", 2, "Dup B"},     // two matches: the later one
        {"gone", 0, "Mic zero"}, // no longer listed
    };
    NewDeviceSettingAudioPage page;
    for (const auto& c : cases) {
        SaveMic(QString::fromUtf8(c.saved));
        M()->Devices().SetHeldMic({});
        page.RefreshDevices();
        ASSERT_EQ(page.MicBox()->count(), 4);
        EXPECT_EQ(page.MicBox()->currentIndex(), c.position) << c.saved;
        const auto held = M()->Devices().GetHeldMic();
        EXPECT_EQ(held.name, c.name) << c.saved;
        EXPECT_EQ(held.devhid, 10000000u + c.position) << c.saved;
        EXPECT_NE(held.devid, 0u) << "clearing the box left no empty record behind";
    }
    EXPECT_EQ(page.SpeakerBox()->count(), 2);
    EXPECT_EQ(M()->Devices().GetHeldSpeaker().onlyid, "s0");
    // A chosen speaker is held with its engine index.
    page.SpeakerBox()->setCurrentIndex(1);
    EXPECT_EQ(M()->Devices().GetHeldSpeaker().onlyid, "s1");
    EXPECT_EQ(M()->Devices().GetHeldSpeaker().devhid, 30000001u);
}

// A device named as real machines name it (not this machine's stand-in
// names): the list cuts it as it paints, with the whole name in its tooltip.
TEST_F(AudioPageTest, ALongDeviceNameIsWholeInItsListsTooltip)
{
    const QString name =
        QStringLiteral("Tiger Lake-LP Smart Sound Technology Audio Controller Speaker + Headphones");
    NewDeviceSettingAudioPage page;
    page.RefreshDevices();
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    for (QComboBox* box : {page.MicBox(), page.SpeakerBox()}) {
        ASSERT_GE(box->currentIndex(), 0) << box->objectName().toStdString();
        box->setItemText(box->currentIndex(), name);
        EXPECT_EQ(QTextDocumentFragment::fromHtml(box->toolTip()).toPlainText(), name)
            << box->objectName().toStdString();
    }
    for (const QString& line : layoutcheck::Check(&page).clipped) {
        EXPECT_FALSE(line.contains(QStringLiteral("_box"))) << line.toStdString();
    }
}

TEST_F(AudioPageTest, VolumesPassThroughAndTestsExcludeEachOther)
{
    NewDeviceSettingAudioPage page;
    page.RefreshDevices();
    page.MicSlider()->setValue(200);
    EXPECT_EQ(M()->Devices().GetEngine()->GetMicVolume(), 200);
    page.SpeakerSlider()->setValue(90);
    EXPECT_EQ(M()->Devices().GetEngine()->GetSpeakerVolume(), 90);

    page.MicTestButton()->click();
    EXPECT_TRUE(page.MicTestButton()->isChecked());
    emit M()->Devices().SigAudioLeavel(1, 6, 10);
    EXPECT_EQ(page.MicMeter()->Level(), 6) << "levels go to the microphone meter during its test";
    EXPECT_EQ(page.SpeakerMeter()->Level(), 0);
    EXPECT_EQ(page.MicTestButton()->text(), Text("#MIC_TEST_STOP"));

    page.SpeakerTestButton()->click();
    EXPECT_TRUE(page.SpeakerTestButton()->isChecked());
    EXPECT_FALSE(page.MicTestButton()->isChecked()) << "starting one test stops the other";
    EXPECT_EQ(page.MicMeter()->Level(), 0);
    EXPECT_EQ(page.MicTestButton()->text(), Text("#MIC_TEST_START"));
    emit M()->Devices().SigAudioLeavel(1, 4, 10);
    EXPECT_EQ(page.SpeakerMeter()->Level(), 4);

    page.MicTestButton()->click();
    EXPECT_FALSE(page.SpeakerTestButton()->isChecked());
    EXPECT_EQ(page.SpeakerMeter()->Level(), 0);
    page.StopTests();
    EXPECT_FALSE(page.MicTestButton()->isChecked());
    EXPECT_EQ(page.MicMeter()->Level(), 0);
    emit M()->Devices().SigAudioLeavel(1, 3, 10);
    EXPECT_EQ(page.SpeakerMeter()->Level(), 3) << "with no test running the speaker meter moves";
}

TEST(AudioPageNoEngine, ButtonsOnlyChangeTheirTexts)
{
    NewDeviceSettingManager::GetInstance()->ReleaseEngine();
    NewDeviceSettingAudioPage page;
    page.RefreshDevices();
    EXPECT_EQ(page.MicBox()->count(), 0);
    page.MicTestButton()->click();
    EXPECT_EQ(page.MicTestButton()->text(), Text("#MIC_TEST_STOP"));
    EXPECT_FALSE(page.AiNoiseBox()->isVisibleTo(&page));
    page.SetAiNoiseOptionVisible(true);
    EXPECT_TRUE(page.AiNoiseBox()->isVisibleTo(&page));
}

} // namespace
