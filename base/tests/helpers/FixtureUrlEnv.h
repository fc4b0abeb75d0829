#pragma once

// A fixed world for the address builders: test hosts, test salts, a device
// id, this machine described by fixture files, pinned clocks and a signed-in
// fixture user.

#include "FixtureRecords.h"
#include "FixtureSettings.h"
#include "common/AppPaths.h"
#include "config/ConfigManager.h"
#include "config/IniManager.h"
#include "config/MachineFacts.h"
#include "data/DataProvider.h"
#include "urls/UrlText.h"
#include "utils/TimeUtils.h"

#include <QDir>
#include <gtest/gtest.h>

namespace fixtures {

constexpr qint64 kServerSeconds = 1700000000;
constexpr qint64 kLocalSeconds = 1700000100;

class UrlEnvTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetSettingsFiles();
        const QString testMode = AppPaths::TestModeIniPath();
        const char* const hosts[][2] = {
            {"MainApiHost", "api.test"},
            {"LoginHost", "login.test"},
            {"GatewayHost", "gw.test"},
            {"PlayerClientHost", "player.test"},
            {"CheckerHost", "checker.test"},
            {"CrmApiHost", "crm.test"},
            {"SaleHost", "sale.test"},
            {"StudentApiHost", "stu.test"},
            {"StudentCenterHost", "center.test"},
            {"InitSettingHost", "init.test"},
        };
        for (const auto& host : hosts) {
            WriteIni(testMode, QString("TestMode/") + host[0], host[1]);
        }
        IniManager::SetCommonConfigIniValue("/SIGN/login_salt", "0123456789abcdef");
        IniManager::SetCommonConfigIniValue("/SIGN/weblog_salt", "WebLogSaltForTests");
        IniManager::SetCommonConfigIniValue("/Device/DEVID", "dev-1");
        IniManager::SetCommonConfigIniValue("/MAC/ADDRESS", "00:11:22:33:44:55");

        const QString facts = QDir::homePath() + "/facts";
        WriteFile(facts + "/os-release", "ID=debian\nVERSION_ID=\"12\"\n");
        WriteFile(facts + "/dmi/sys_vendor", "Maker Ltd.\n");
        WriteFile(facts + "/dmi/product_name", "Book 13\n");
        MachineFacts::Sources sources;
        sources.osReleasePath = facts + "/os-release";
        sources.dmiDir = facts + "/dmi";
        ConfigManager::GetInstance()->SetMachineFacts(MachineFacts(sources));
        UrlText::SetClocks([] { return kServerSeconds; }, [] { return kLocalSeconds; });

        user.relId = 1001;
        user.roleStyle = 1;
        user.occup = 2;
        user.type = "tea";
        user.chatToken = "chat+tok";
        user.ssoToken = "sso tok";
        course.id = 555;
        course.style = 9;
        course.subType = 5;
        course.startTime = 1700000000;
        course.endTime = 1700003600;
        course.courseId = 77;
        course.countryCode = "CN";
        source.user = &user;
        source.userId = 1001;
        DataProvider::GetInstance()->SetUserSource(&source);
    }

    void TearDown() override
    {
        DataProvider::GetInstance()->SetUserSource(nullptr);
        DataProvider::GetInstance()->SetStudyCenter(false);
        UrlText::SetClocks({}, {});
    }

    static QString Hour12() { return TimeUtils::GetHourlySystem() ? "1" : "0"; }
    static QString OsInfo() { return "debian12" + MachineFacts::BitSuffix(); }

    FixtureUser user;
    FixtureCourse course;
    RecordingUserSource source;
};

} // namespace fixtures
