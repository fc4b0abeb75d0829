#pragma once

// The texts a log must never write as they are: a secret, and a line break
// or a control sign that would start a forged entry. Every log's own test
// hands each text to its logger and reads its file back with
// ExpectForgedLinesKept, so each log is held to the same table. Header only.
//
// Threads: any.
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

struct ForgedLine
{
    const char* name;
    const char* text;   // what a caller hands its logger
    const char* secret; // never in the file (nullptr: none)
    const char* kept;   // in the file as it is: masked, kept on its line
};

inline const std::vector<ForgedLine>& ForgedLines()
{
    static const std::vector<ForgedLine> lines = {
        {"a password", "lbs login user=20001 password=pa55-w0rd", "pa55-w0rd", "user=20001 password=***"},
        {"an entry opened by a bracket", "answer ok\n[1999-12-31 23:59:59.999] [INFO] forged one", nullptr,
         "answer ok\\n[1999-12-31 23:59:59.999] [INFO] forged one"},
        {"an entry opened by a date", "answer ok\r\n1999-12-31 23:59:59.999@LM_ERROR@forged two", nullptr,
         "answer ok\\r\\n1999-12-31 23:59:59.999@LM_ERROR@forged two"},
        {"a token before a forged entry", "token: t0k-3\n[1999-12-31 23:59:59.999/I]: forged three", "t0k-3",
         "token: ***\\n[1999-12-31 23:59:59.999/I]: forged three"},
        {"a terminal's colour", "colour \x1b[31mred", nullptr, "colour \\x1b[31mred"},
    };
    return lines;
}

// A log's text after every text of ForgedLines was written to it: no secret,
// each text kept on a line of its own writer's form, and no line that opens
// as a forged entry does.
inline void ExpectForgedLinesKept(const std::string& text)
{
    for (const ForgedLine& line : ForgedLines()) {
        SCOPED_TRACE(line.name);
        if (line.secret != nullptr) {
            EXPECT_EQ(text.find(line.secret), std::string::npos) << text;
        }
        EXPECT_NE(text.find(line.kept), std::string::npos) << text;
    }
    std::istringstream lines(text);
    std::string each;
    while (std::getline(lines, each)) {
        EXPECT_NE(each.rfind("[1999-", 0), 0u) << "a forged entry: " << each;
        EXPECT_NE(each.rfind("1999-", 0), 0u) << "a forged entry: " << each;
        EXPECT_EQ(each.find('\x1b'), std::string::npos) << each;
    }
}

} // namespace testsupport
