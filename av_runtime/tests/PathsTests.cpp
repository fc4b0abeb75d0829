// The runtime finds the product's folders without Qt; the base library finds
// them with Qt. Both must name the same places.
#include "base/LogBase.h"
#include "base/TextConvert.h"
#include "common/AppPaths.h"

#include <cstdlib>
#include <gtest/gtest.h>

using namespace avrt;

namespace {

std::string Utf8(const char16_t* text)
{
    return CTextConvert(text).GetUtf8();
}

TEST(RuntimePaths, LogFolderMatchesTheBaseLibrary)
{
    const std::string saved = std::getenv("XDG_DATA_HOME") != nullptr ? std::getenv("XDG_DATA_HOME") : "";
    for (int withXdg = 0; withXdg < 2; ++withXdg) {
        if (withXdg == 0) {
            ::unsetenv("XDG_DATA_HOME");
        } else {
            ::setenv("XDG_DATA_HOME", (std::string(std::getenv("HOME")) + "/xdg-data").c_str(), 1);
        }
        ResetLogFilePathCache();
        EXPECT_EQ(AppPaths::LogsDir().toStdString(), Utf8(GetLogFilePath(u"Tavlo/logs", nullptr)));
        EXPECT_EQ(AppPaths::LogsDir().toStdString() + "/AVRTStrell8_P1_2.log",
                  Utf8(GetLogFilePath(u"ignored once kept", u"AVRTStrell8_P1_2.log")));
    }
    ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
    ResetLogFilePathCache();
}

} // namespace
