// The runtime finds the product's folders without Qt; the base library finds
// them with Qt. Both must name the same places.
#include "base/AppFolders.h"
#include "base/LogBase.h"
#include "base/TextConvert.h"
#include "common/AppPaths.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

using namespace avrt;

namespace {

// Sets the environment variables that decide where the product keeps its data and compares each
// folder and ini path from AppFolders with the one from AppPaths. Env objects hold the settings
// for a single case and put the old ones back before the next. The log path is remembered between
// calls, so the cache is reset around each case.
std::string Utf8(const char16_t* text)
{
    return CTextConvert(text).GetUtf8();
}

class Env
{
public:
    // A null value removes the variable, which is a different case from setting it to an empty
    // string.
    Env(const char* name, const char* value) : m_name(name)
    {
        const char* old = std::getenv(name);
        m_had = old != nullptr;
        // Copied, because changing the environment may invalidate the pointer from getenv.
        m_old = m_had ? old : "";
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    // Restores a variable that was unset by removing it again, not by leaving it empty.
    ~Env()
    {
        if (m_had) {
            ::setenv(m_name.c_str(), m_old.c_str(), 1);
        } else {
            ::unsetenv(m_name.c_str());
        }
    }

private:
    std::string m_name;
    std::string m_old;
    bool m_had = false;
};

TEST(RuntimePaths, FoldersMatchTheBaseLibrary)
{
    // Copied before any case replaces HOME.
    const std::string home = std::getenv("HOME");
    struct Case
    {
        const char* xdgData; // null: unset
        const char* common;  // null: unset
        const char* home;    // null: the test's HOME
    };
    // These strings own the text that the cases point into, so they must outlive the loop.
    const std::string xdg = home + "/xdg-data";
    // Comes down to the same folder as xdg once the double slash, the dot and "sub/.." are
    // resolved.
    const std::string messy = home + "//xdg-data/./sub/../";
    const std::string common = home + "/common-here/";
    const std::string homeSlash = home + "/";
    const Case cases[] = {
        {nullptr, nullptr, nullptr},       {xdg.c_str(), nullptr, nullptr},
        {messy.c_str(), nullptr, nullptr}, {nullptr, common.c_str(), nullptr},
        {"", nullptr, homeSlash.c_str()},
    };
    for (const Case& c : cases) {
        // The three settings last for one pass of the loop and are undone in reverse order at its
        // end.
        Env xdgEnv("XDG_DATA_HOME", c.xdgData);
        Env commonEnv(AppFolders::kCommonDataEnv, c.common);
        Env homeEnv("HOME", c.home != nullptr ? c.home : home.c_str());
        SCOPED_TRACE(std::string(c.xdgData != nullptr ? c.xdgData : "(unset)") + " " +
                     (c.common != nullptr ? c.common : "(unset)"));
        EXPECT_EQ(AppPaths::AppDataDir().toStdString(), AppFolders::AppDataDir());
        EXPECT_EQ(AppPaths::UserDataDir().toStdString(), AppFolders::UserDataDir());
        EXPECT_EQ(AppPaths::LogsDir().toStdString(), AppFolders::LogsDir());
        EXPECT_EQ(AppPaths::ConfigDir().toStdString(), AppFolders::ConfigDir());
        EXPECT_EQ(AppPaths::CommonDataDir().toStdString(), AppFolders::CommonDataDir());
        EXPECT_EQ(AppPaths::TestModeIniPath().toStdString(), AppFolders::TestModeIniPath());
        EXPECT_EQ(AppPaths::UserIniPath().toStdString(), AppFolders::UserIniPath());
        EXPECT_EQ(AppPaths::SettingsIniPath().toStdString(), AppFolders::SettingsIniPath());
        EXPECT_EQ(AppPaths::CommonIniPath().toStdString(), AppFolders::CommonIniPath());

        // Without the reset the previous case's folder would be returned again.
        ResetLogFilePathCache();
        // The first call after a reset settles the folder; the next one ignores its folder
        // argument and only appends the file name.
        EXPECT_EQ(AppPaths::LogsDir().toStdString(), Utf8(GetLogFilePath(u"Tavlo/logs", nullptr)));
        EXPECT_EQ(AppPaths::LogsDir().toStdString() + "/AVRTStrell8_P1_2.log",
                  Utf8(GetLogFilePath(u"ignored once kept", u"AVRTStrell8_P1_2.log")));
    }
    // Keeps the last case's folder from reaching whatever asks for the log path afterwards.
    ResetLogFilePathCache();
}

} // namespace
