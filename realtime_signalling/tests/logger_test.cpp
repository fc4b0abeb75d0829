// The library's log file: its first line per run, the pattern of every
// line, the levels, and a path that cannot be opened.
#include "core/StrellCore.h"
#include "core/StrellLogger.h"
#include "core/StrellMessageText.h"
#include "core/StrellStates.h"
#include "sap.pb.h"
#include "strell_message.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <testsupport/ForgedLines.h>
#include <thread>
#include <vector>

namespace {

std::string HomePath(const std::string& name)
{
    return std::string(std::getenv("HOME")) + "/" + name;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool Exists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// One run of the library: a core with that level and file, the lines
// written, then the core destroyed (which writes out the queue).
void RunLibrary(int level, const std::string& path)
{
    strell::StrellCoreOptions options;
    options.logLevel = level;
    options.logPath = path;
    strell::StrellCore core(options);
    strell::logger().error("error line %d", 3);
    strell::logger().information("information line %s", std::string("six"));
    strell::logger().debug("debug line");
}

const std::regex kLine(R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3}/([A-Z])\]: (.*))");

TEST(StrellLoggerFile, LevelsDecideWhatIsWritten)
{
    struct Case
    {
        int level;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {0, {}},
        {6, {"E error line 3", "I information line six"}},
        {7, {"E error line 3", "I information line six", "D debug line"}},
    };
    for (const Case& c : cases) {
        const std::string path = HomePath("levels" + std::to_string(c.level) + ".log");
        RunLibrary(c.level, path);
        std::istringstream text(ReadFile(path));
        std::string line;
        ASSERT_TRUE(std::getline(text, line));
        EXPECT_EQ(line.rfind("Local date: ", 0), 0u) << line;
        std::vector<std::string> seen;
        while (std::getline(text, line)) {
            std::smatch m;
            ASSERT_TRUE(std::regex_match(line, m, kLine)) << line;
            seen.push_back(m[1].str() + " " + m[2].str());
        }
        EXPECT_EQ(seen, c.lines) << "level " << c.level;
    }
}

TEST(StrellLoggerFile, EachRunAppendsAndMarksItsStart)
{
    const std::string path = HomePath("append.log");
    RunLibrary(6, path);
    RunLibrary(6, path);
    const std::string text = ReadFile(path);
    std::regex date(R"((^|\n)Local date: \d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\n)");
    EXPECT_EQ(std::distance(std::sregex_iterator(text.begin(), text.end(), date), std::sregex_iterator()), 2);
    EXPECT_EQ(text.rfind("Local date: ", 0), 0u);
}

TEST(StrellLoggerFile, APathThatCannotBeOpenedLeavesTheLibraryWithoutFile)
{
    const std::string path = HomePath("no/such/folder/strell.log");
    testing::internal::CaptureStderr();
    RunLibrary(7, path);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("failed to set log path(" + path + ") exception: "), std::string::npos) << err;
    EXPECT_FALSE(Exists(path));

    // An empty path makes no file and writes nowhere.
    testing::internal::CaptureStderr();
    RunLibrary(7, "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// What a host sees in its log: the date line, stamped lines and the dump of
// a registration without the password-bearing body.
TEST(StrellLoggerFile, HomeLogHoldsStampedLinesAndDumpsWithoutSecrets)
{
    const std::string path = HomePath("strell_ua.log");
    {
        strell::StrellCoreOptions options;
        options.logLevel = 7;
        options.logPath = path;
        strell::StrellCore core(options);
        strell::logger().information("user agent add setting %s:%s", std::string("k"), std::string("v"));
        RegRequest body;
        body.set_key("user-1");
        body.set_password("pa55word");
        Poco::AutoPtr<strell::StrellRequest> reg =
            strell::CreateStrellRequest(StrellMessage_Method_REG, body, "access");
        reg->message()->mutable_from()->set_key("user-1");
        if (strell::debugEnabled()) {
            strell::logger().debug(">>>>>>>>>>");
            strell::logger().debug(strell::StrellMessageToString(reg->message()));
        }
    }
    const std::string text = ReadFile(path);
    EXPECT_EQ(text.rfind("Local date: ", 0), 0u);
    EXPECT_TRUE(
        std::regex_search(text, std::regex(R"(\n\[[0-9: .-]{23}/I\]: user agent add setting k:v\n)")));
    EXPECT_NE(text.find("  event: \"access\"\n"), std::string::npos);
    EXPECT_EQ(text.find("body"), std::string::npos);
    EXPECT_EQ(text.find("pa55word"), std::string::npos);
}

// Every line passes the secret masker on its way to the file, whatever
// wrote it, and stays one line (the table every log is held to).
TEST(StrellLoggerFile, SecretsInALineAreMaskedInTheFile)
{
    const std::string path = HomePath("masked.log");
    {
        strell::StrellCoreOptions options;
        options.logLevel = 6;
        options.logPath = path;
        strell::StrellCore core(options);
        strell::logger().information("lbs http://h/lbs?key=user-1&token=t0ken-77 chatToken: c4at-9");
        for (const auto& line : testsupport::ForgedLines()) {
            strell::logger().warning(std::string(line.text));
        }
    }
    const std::string text = ReadFile(path);
    EXPECT_NE(text.find("lbs http://h/lbs?key=user-1&token=*** chatToken: ***"), std::string::npos) << text;
    EXPECT_EQ(text.find("t0ken-77"), std::string::npos);
    EXPECT_EQ(text.find("c4at-9"), std::string::npos);
    // ... and stays on its line: the date's line, then one line each.
    testsupport::ExpectForgedLinesKept(text);
    std::istringstream lines(text);
    std::string each;
    int count = 0;
    while (std::getline(lines, each)) {
        EXPECT_TRUE(count == 0 || std::regex_match(each, kLine)) << each;
        ++count;
    }
    EXPECT_EQ(count, 2 + int(testsupport::ForgedLines().size())) << text;
}

// A library thread may still write while its core ends and the next one
// starts (a transport let go on a timer's thread after its core ends): the
// logger and what it writes through stay alive for it, and the file of the
// core after them gets its lines as before.
TEST(StrellLoggerFile, LinesWrittenWhileCoresEndAndStartAreSafe)
{
    std::atomic<bool> stop{false};
    std::atomic<int> written{0};
    std::vector<std::thread> writers;
    for (int i = 0; i < 3; ++i) {
        writers.emplace_back([&]() {
            while (!stop) {
                strell::logger().information("late line %d", 1);
                ++written;
            }
        });
    }
    const std::string churn = HomePath("churn.log");
    for (int round = 0; round < 100; ++round) {
        strell::StrellCoreOptions options;
        options.logLevel = 6;
        options.logPath = churn;
        strell::StrellCore core(options);
    }
    stop = true;
    for (std::thread& writer : writers) {
        writer.join();
    }
    EXPECT_GT(written.load(), 0);
    EXPECT_NE(ReadFile(churn).find("]: late line 1\n"), std::string::npos);

    const std::string path = HomePath("after-churn.log");
    RunLibrary(6, path);
    EXPECT_NE(ReadFile(path).find("/I]: information line six\n"), std::string::npos) << ReadFile(path);
}

TEST(StrellStateNames, TablesAsTheLogPrintsThem)
{
    EXPECT_STREQ(strell::StateName(strell::CONNECTING), "CONNECTING");
    EXPECT_STREQ(strell::StateName(strell::MEDIA_ERROR), "MEDIA_ERROR");
    EXPECT_STREQ(strell::StateName(strell::SESSION_PREPAREING), "SESSION_PREPAREING");
    EXPECT_STREQ(strell::StateName(strell::UA_STATE_LBS_ADDR_READY), "UA_STATE_LBS_ADDR_READY");
    EXPECT_STREQ(strell::StateName(static_cast<strell::SessionState>(6)), "UNKNOWN");
    EXPECT_STREQ(strell::StateName(static_cast<strell::UserAgentState>(-1)), "UNKNOWN");
}

} // namespace
