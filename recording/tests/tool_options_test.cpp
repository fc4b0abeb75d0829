/*
 * Checks the recording tool's command line at two levels: the parser called in this process, then
 * the built program run as a child. The first compares return codes, help text and parsed values;
 * the second compares exit codes and standard output, so a refusal must also reach whoever started
 * the tool.
 */
#include "RecordToolOptions.h"
#include "testsupport/TestEnv.h"

#include <QProcess>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

int Parse(std::vector<std::string> args, SRecordToolParam& param, std::string& help)
{
    // The name goes in before any pointer is taken: an insert after the loop below could move the
    // strings and leave argv dangling. args is a copy, so the parser gets writable characters and
    // the table's rows stay as they are.
    args.insert(args.begin(), "QZRecordTool");
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    int argc = int(argv.size());
    return RecordToolOptions().ParseInto(argc, argv.data(), param, help);
}

} // namespace

TEST(RecordToolOptions, Table)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> args;
        int code;
        // Compared only where code is 0; in a refused row these and debug are mere filler.
        int width, height;
        bool debug;
    };
    const std::vector<Case> cases = {
        {"nothing", {}, -1, 1280, 720, false},
        {"empty server id", {"--server_unique_id="}, -1, 1280, 720, false},
        {"server id with a slash", {"--server_unique_id=../x"}, -1, 1280, 720, false},
        {"server id alone: defaults", {"--server_unique_id=S"}, 0, 1280, 720, false},
        {"sizes and debug 1",
         {"--server_unique_id=S", "--cef_width=640", "--cef_height=480", "--open_debug=1"},
         0,
         640,
         480,
         true},
        {"debug 2 is off", {"--server_unique_id=S", "--open_debug=2"}, 0, 1280, 720, false},
        {"unknown option", {"--server_unique_id=S", "--colour=red"}, -2, 1280, 720, false},
        {"width not a number", {"--server_unique_id=S", "--cef_width=wide"}, -2, 1280, 720, false},
        {"value missing", {"--server_unique_id=S", "--cef_height"}, -2, 1280, 720, false},
        {"log name with a slash", {"--server_unique_id=S", "--log_name=../../x.log"}, -3, 1280, 720, false},
        {"log name ..", {"--server_unique_id=S", "--log_name=.."}, -3, 1280, 720, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SRecordToolParam param;
        std::string help;
        EXPECT_EQ(Parse(c.args, param, help), c.code);
        EXPECT_TRUE(help.empty());
        if (c.code == 0) {
            EXPECT_EQ(param.server_unique_id, "S");
            EXPECT_EQ(param.cef_width, c.width);
            EXPECT_EQ(param.cef_height, c.height);
            EXPECT_EQ(param.open_debug, c.debug);
        }
    }
    SRecordToolParam param;
    std::string help;
    // Help does not excuse a bad value: --cef_width=x still gives -2. Alone it gives 0 although no
    // server id is set, which without --help is -1 in the table.
    EXPECT_EQ(Parse({"--help", "--cef_width=x"}, param, help), -2) << "a refused line refuses first";
    EXPECT_EQ(Parse({"--help"}, param, help), 0);
    EXPECT_NE(help.find("server unique id ,default is empty."), std::string::npos);
}

TEST(RecordToolProgram, RefusedCommandLinesExitWithTheirCode)
{
    struct Case
    {
        QStringList args;
        // The low eight bits of the parser's code: -1 becomes 255, -2 becomes 254 and -3 becomes
        // 253.
        int exitCode; // as the shell sees it
        const char* console;
    };
    const std::vector<Case> cases = {
        {{}, 255, "Param invalid, code: -1"},
        {{"--server_unique_id=S", "--cef_width=wide"}, 254, "Param invalid, code: -2"},
        {{"--server_unique_id=S", "--nope=1"}, 254, "Param invalid, code: -2"},
        {{"--server_unique_id=S", "--log_name=a/b"}, 253, "Param invalid, code: -3"},
        {{"--help"}, 0, "Specify the cef width "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        QProcess tool;
        tool.start(testsupport::BinDir() + QStringLiteral("/QZRecordTool"), c.args);
        ASSERT_TRUE(testsupport::Ended(tool, 30000));
        // Checked beside the code, since an exit code means nothing after a crash.
        EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit);
        // Its standard error says why when the code is not the one asked
        // for (a checker's report at exit ends it with 1).
        EXPECT_EQ(tool.exitCode(), c.exitCode) << tool.readAllStandardError().toStdString();
        EXPECT_TRUE(tool.readAllStandardOutput().contains(c.console));
    }
}
