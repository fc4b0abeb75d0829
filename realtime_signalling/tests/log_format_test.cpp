// Every line the library writes through its logger with a literal format
// has as many arguments as its format has specifiers: Poco writes a format
// without arguments as it stands ("%?X" in the log) and one with too few or
// too many with an error mark in place of the value.
#include <cctype>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Call
{
    std::string file;
    int line = 0;
    std::string format; // empty when the format is not a literal
    int arguments = 0;  // after the format
};

// Skips a string or character literal starting at text[i]; returns the
// index after it, and appends its contents to out when given.
std::size_t SkipLiteral(const std::string& text, std::size_t i, std::string* out)
{
    const char quote = text[i++];
    while (i < text.size() && text[i] != quote) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            if (out) {
                out->append(text, i, 2);
            }
            i += 2;
            continue;
        }
        if (out) {
            out->push_back(text[i]);
        }
        ++i;
    }
    return i + 1;
}

// The calls of logger().<level>( in one source text.
std::vector<Call> CallsIn(const std::string& file, const std::string& text)
{
    static const std::regex start(
        R"(logger\(\)\s*\.\s*(trace|debug|information|notice|warning|error|critical|fatal)\s*\()");
    std::vector<Call> calls;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), start); it != std::sregex_iterator();
         ++it) {
        Call call;
        call.file = file;
        const std::size_t begin = static_cast<std::size_t>(it->position() + it->length());
        call.line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + it->position(), '\n'));
        // The arguments, split at commas outside brackets and literals.
        std::vector<std::string> args(1);
        std::string literal;
        bool onlyLiterals = true;
        int depth = 0;
        std::size_t i = begin;
        while (i < text.size()) {
            const char c = text[i];
            if (c == '"' || c == '\'') {
                const std::size_t end = SkipLiteral(text, i, args.size() == 1 ? &literal : nullptr);
                args.back().append(text, i, end - i);
                i = end;
                continue;
            }
            if (c == '(' || c == '[' || c == '{') {
                ++depth;
            } else if (c == ')' || c == ']' || c == '}') {
                if (depth == 0) {
                    break;
                }
                --depth;
            } else if (c == ',' && depth == 0) {
                args.emplace_back();
                ++i;
                continue;
            }
            if (args.size() == 1 && !std::isspace(static_cast<unsigned char>(c))) {
                onlyLiterals = false;
            }
            args.back().push_back(c);
            ++i;
        }
        call.format = onlyLiterals ? literal : std::string();
        call.arguments = static_cast<int>(args.size()) - 1;
        calls.push_back(call);
    }
    return calls;
}

int SpecifiersIn(const std::string& format)
{
    static const std::regex specifier(R"(%(%|(\[\d+\])?[-+0 #]*\d*(\.\d+)?[lLh?]?[a-zA-Z]))");
    int count = 0;
    for (auto it = std::sregex_iterator(format.begin(), format.end(), specifier);
         it != std::sregex_iterator(); ++it) {
        if (it->str() != "%%") {
            ++count;
        }
    }
    return count;
}

TEST(StrellLogFormats, TheWalkReadsCallsAsTheyAreWritten)
{
    const std::vector<Call> calls = CallsIn("x", "logger().information(\"a %?X b %s\", f(1, 2), \"c,d\");\n"
                                                 "logger().error(\"100%% %d\"\n  \" more %s\", n, s);\n"
                                                 "logger().error(name + \" %s\", e);\n"
                                                 "logger().information(\"idle %?X.\");");
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].arguments, 2);
    EXPECT_EQ(SpecifiersIn(calls[0].format), 2);
    EXPECT_EQ(calls[1].line, 2);
    EXPECT_EQ(SpecifiersIn(calls[1].format), 2);
    EXPECT_EQ(calls[1].arguments, 2);
    EXPECT_TRUE(calls[2].format.empty());
    EXPECT_EQ(SpecifiersIn(calls[3].format), 1);
    EXPECT_EQ(calls[3].arguments, 0);
}

TEST(StrellLogFormats, EveryLiteralFormatGetsItsArguments)
{
    namespace fs = std::filesystem;
    int checked = 0;
    for (const char* folder : {"api", "core", "message", "net", "session"}) {
        for (const fs::directory_entry& entry :
             fs::recursive_directory_iterator(fs::path(STRELL_SOURCE_DIR) / folder)) {
            const std::string ext = entry.path().extension().string();
            if (ext != ".cpp" && ext != ".h") {
                continue;
            }
            std::ifstream in(entry.path());
            std::stringstream text;
            text << in.rdbuf();
            for (const Call& call : CallsIn(entry.path().filename().string(), text.str())) {
                if (call.format.empty()) {
                    continue;
                }
                ++checked;
                EXPECT_EQ(SpecifiersIn(call.format), call.arguments)
                    << call.file << ":" << call.line << ": \"" << call.format << "\"";
            }
        }
    }
    EXPECT_GT(checked, 100);
}

} // namespace
