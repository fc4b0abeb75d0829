#include "common/AppPaths.h"
#include "data/DataProvider.h"
#include "helpers/FixtureRecords.h"
#include "helpers/FixtureSettings.h"
#include "testsupport/TestEnv.h"

#include <QWidget>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

TEST(DataProviderTest, ScaleRatioTable)
{
    struct Case
    {
        double x;
        int width;
        double ratio;
    };
    const Case cases[] = {
        {1.25, 2560, 1.0}, {1.75, 2560, 0.8},      {1.75, 1920, 2.0 / 3},    {2.5, 1920, 0.4},
        {2.5, 3000, 0.4},  {2.5, 3001, 0.8},       {1.0, 3840, 0.8},         {1.5, 1920, 2.0 / 3},
        {1.3, 1920, 0.8},  {1.375, 1920, 2.0 / 3}, {2.125, 1920, 1 / 2.125}, {2.125, 2560, 1 / 2.125},
        {1.0, 1366, 1.0},  {0.0, 1920, 1.0},       {-1.0, 3840, 1.0},        {1.0, -1, 1.0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(1.0 / DataProvider::ScaleForDisplay(c.x, c.width), c.ratio, 1e-9)
            << "x " << c.x << " width " << c.width;
    }
}

TEST(DataProviderTest, ScaledValuesRoundHalfAwayAndStayPositive)
{
    struct Case
    {
        int value;
        double ratio;
        int expected;
    };
    const Case cases[] = {
        {0, 1.0, 1}, {-5, 1.0, 1}, {3, 0.5, 2}, {5, 0.5, 3}, {100, 2.0 / 3, 67}, {10, 0.8, 8}, {1, 0.4, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DataProvider::ScaleValue(c.value, c.ratio), c.expected) << c.value << " x " << c.ratio;
    }
    // Without a screen the ratio falls back to 1.
    DataProvider data;
    EXPECT_DOUBLE_EQ(data.GetDeviceSettingScaleRatio(), 1.0);
    EXPECT_DOUBLE_EQ(data.GetDeviceSettingScaleRatio(0.5), 0.5);
    EXPECT_DOUBLE_EQ(data.GetDeviceSettingScaleRatio(-2.0), 1.0);
    EXPECT_EQ(data.GetDeviceSettingScaledValue(0), 1);
    EXPECT_EQ(data.GetDeviceSettingScaledValue(-4), 1);
    EXPECT_EQ(data.GetDeviceSettingScaledValue(40, 0.5), 20);
    EXPECT_FALSE(data.GetDeviceSettingScreenResolution().isValid());
}

TEST(DataProviderTest, RoleFromUidKeepsTheWholeByte)
{
    struct Case
    {
        quint64 role;
        int expected;
    };
    for (const Case& c :
         {Case{0, 0}, Case{1, 1}, Case{125, 125}, Case{224, 224}, Case{240, 240}, Case{255, 255}}) {
        const qint64 uid = static_cast<qint64>((c.role << 56) | 0x00ABCDEF12345678ULL);
        EXPECT_EQ(DataProvider::GetUserRoleFromUid(uid), c.expected) << c.role;
    }
}

TEST(DataProviderTest, CountersHostListAndCallbacks)
{
    DataProvider data;
    EXPECT_EQ(data.GetLastClassIndex(), 0);
    EXPECT_EQ(data.CreateLastClassIndex(), 1);
    EXPECT_EQ(data.CreateLastClassIndex(), 2);
    EXPECT_EQ(data.GetLastClassIndex(), 2);

    data.SetCourseTableHostList({"a.example", "first", 0});
    data.SetCourseTableHostList({"a.example", "second", 5});
    data.SetCourseTableHostList({"A.example", "case differs", 0});
    data.ModifyCourseTableHostList({"a.example", "ignored", 42});
    data.ModifyCourseTableHostList({"missing", "", 7});
    const QVector<MainHostInfo> hosts = data.GetCourseTableHostList();
    ASSERT_EQ(hosts.size(), 2);
    EXPECT_EQ(hosts[0].name, "first");
    EXPECT_EQ(hosts[0].delay, 42);
    EXPECT_EQ(hosts[1].host, "A.example");
    EXPECT_EQ(hosts[1].delay, 0);

    int owner = 0;
    int called = 0;
    data.addUpdateCallback(&owner, [&called] { called = 1; });
    data.addUpdateCallback(&owner, [&called] { called = 2; });
    EXPECT_EQ(called, 0) << "kept, never called";

    EXPECT_TRUE(data.IsSupportRegionLogin());
    EXPECT_FALSE(data.IsStudyCenter());
    EXPECT_TRUE(data.GetRulesInfo().isEmpty());
    data.SetRulesInfo(QJsonObject{{"a", 1}});
    EXPECT_EQ(data.GetRulesInfo().value("a").toInt(), 1);
}

TEST(DataProviderTest, MessageBoxParents)
{
    DataProvider data;
    // Widgets are only handed back here, never touched.
    alignas(QWidget) static char roomBytes[sizeof(QWidget)];
    alignas(QWidget) static char labelBytes[sizeof(QWidget)];
    auto* room = reinterpret_cast<QWidget*>(roomBytes);
    auto* label = reinterpret_cast<QWidget*>(labelBytes);

    EXPECT_EQ(data.GetMessageBoxParent(), nullptr) << "the (absent) main window";
    data.SetTimeLabelWidget(label);
    EXPECT_EQ(data.GetNoticeMsgBoxParent(), label);
    data.SetCanShowMainFrame(false);
    EXPECT_EQ(data.GetMessageBoxParent(), nullptr) << "the room widget, even when null";
    EXPECT_EQ(data.GetNoticeMsgBoxParent(), nullptr);
    data.SetCanShowMainFrame(true);
    data.SetRoomWidget(room);
    EXPECT_EQ(data.GetMessageBoxParent(), room);
    EXPECT_EQ(data.GetNoticeMsgBoxParent(), room);
}

TEST(DataProviderTest, RoomSettingsAndAccessRules)
{
    DataProvider data;
    EXPECT_FALSE(data.GetAccessRuleEnable());
    EXPECT_TRUE(data.GetAccessRuleDenoiseAllowed());
    EXPECT_TRUE(data.GetAccessRuleBeautyAllowed());
    EXPECT_TRUE(data.GetAccessRuleKrispAllowed());
    EXPECT_TRUE(data.GetAccessRuleStickerAllowed());
    EXPECT_TRUE(data.GetAccessRuleVirtualBackgroundAllowed());
    data.SetAccessRuleEnable(true);
    data.ResetAccessRulePermissions();
    EXPECT_FALSE(data.GetAccessRuleEnable());
    EXPECT_FALSE(data.GetAccessRuleDenoiseAllowed());
    EXPECT_FALSE(data.GetAccessRuleBeautyAllowed());
    EXPECT_FALSE(data.GetAccessRuleKrispAllowed());
    EXPECT_TRUE(data.GetAccessRuleStickerAllowed());
    EXPECT_FALSE(data.GetAccessRuleVirtualBackgroundAllowed());

    EXPECT_EQ(data.getValueByKey(0), "CK_SXKHD");
    EXPECT_EQ(data.getValueByKey(21), "PG_QZ_SPYL_TJ_SCJD_SUCESS");
    EXPECT_EQ(data.getValueByKey(31), "CK_QZ_GB_TJ");
    EXPECT_EQ(data.getValueByKey(32), "");
    EXPECT_EQ(data.getValueByKey(-1), "");

    EXPECT_TRUE(data.beautySwitchIsOn());
    EXPECT_EQ(data.GetCountryCode(), 0);
    EXPECT_EQ(data.GetRoleType(), "");
    EXPECT_EQ(data.GetTeaGroup(), "");
    data.SetMaxRtt(250L);
    data.SetCountryCode(86L);
    EXPECT_EQ(data.GetMaxRtt(), 250);
    EXPECT_EQ(data.GetCountryCode(), 86);
}

TEST(DataProviderTest, UserComesFromTheRegisteredSource)
{
    DataProvider data;
    EXPECT_EQ(data.GetQZUser(), nullptr);
    EXPECT_EQ(data.GetCurrentUserID(), 0u);
    fixtures::FixtureUser user;
    fixtures::RecordingUserSource source;
    source.user = &user;
    source.userId = 55;
    data.SetUserSource(&source);
    EXPECT_EQ(data.GetQZUser(), &user);
    EXPECT_EQ(data.GetCurrentUserID(), 55u);
    EXPECT_EQ(source.userAsked, 1);
    EXPECT_EQ(source.idAsked, 1);
    data.SetUserSource(nullptr);
    EXPECT_EQ(data.GetQZUser(), nullptr);
}

TEST(DataProviderTest, CurrentCourseIsOnlyAWeakReference)
{
    DataProvider data;
    EXPECT_TRUE(data.getCurrentCourse().isNull());
    QSharedPointer<IQZCourse> first(new fixtures::FixtureCourse);
    data.SetCurrentCourse(first);
    EXPECT_EQ(data.getCurrentCourse(), first);
    QSharedPointer<IQZCourse> second(new fixtures::FixtureCourse);
    data.SetCurrentCourse(second);
    EXPECT_EQ(data.getCurrentCourse(), second);
    EXPECT_FALSE(first.isNull()) << "the previous course lives on with its holder";
    second.reset();
    EXPECT_TRUE(data.getCurrentCourse().isNull());

    // Readers on HTTP worker threads while the GUI thread replaces the
    // course; a sanitizer build (-DSANITIZE=thread) checks the guard.
    QSharedPointer<IQZCourse> live(new fixtures::FixtureCourse);
    std::atomic<bool> stop{false};
    std::atomic<int> liveSeen{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&data, &stop, &liveSeen, &live] {
            while (!stop.load()) {
                if (data.getCurrentCourse() == live) {
                    ++liveSeen;
                }
            }
        });
    }
    for (int i = 0; i < 2000; ++i) {
        data.SetCurrentCourse(i % 2 == 0 ? live : QSharedPointer<IQZCourse>(new fixtures::FixtureCourse));
    }
    data.SetCurrentCourse(live);
    ASSERT_TRUE(testsupport::WaitFor([&liveSeen] { return liveSeen.load() > 0; }, 5000));
    stop = true;
    for (std::thread& reader : readers) {
        reader.join();
    }
}

TEST(DataProviderTest, GatewayBaseFollowsTheTestModeHost)
{
    fixtures::ResetSettingsFiles();
    DataProvider data;
    fixtures::WriteEveryHost();
    EXPECT_EQ(data.GetIgatewayHost(), "https://gatewayhost.test/");
    fixtures::WriteIni(AppPaths::TestModeIniPath(), "TestMode/igateway_host", "127.0.0.1:9000");
    EXPECT_EQ(data.GetIgatewayHost(), "https://127.0.0.1:9000/");
    fixtures::WriteIni(AppPaths::TestModeIniPath(), "TestMode/PlainHttp", "1");
    EXPECT_EQ(data.GetIgatewayHost(), "http://127.0.0.1:9000/");
}
