// The stand-in's log on standard error: each line masked and kept on its
// line, "[time] [where] text".
#include "BackendLog.h"
#include "testsupport/ForgedLines.h"
#include "testsupport/TestEnv.h"

#include <QFile>
#include <cstdio>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <unistd.h>

namespace {

TEST(BackendLog, LinesAreMaskedAndKeptOnTheirLine)
{
    const QByteArray path = QFile::encodeName(testsupport::TempHome() + "/backend stderr.txt");
    // Whatever is still buffered must go to the old standard error before the descriptor is
    // switched, or it would land in the captured text.
    std::fflush(stderr);
    // Keeps a second descriptor for the real standard error, the only way back to it once dup2 has
    // replaced the first.
    const int saved = ::dup(STDERR_FILENO);
    ASSERT_GE(saved, 0);
    FILE* capture = std::fopen(path.constData(), "w");
    ASSERT_NE(capture, nullptr);
    ::dup2(::fileno(capture), STDERR_FILENO);
    for (const auto& line : testsupport::ForgedLines()) {
        backend::Log("Signin", line.text);
    }
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    std::fclose(capture);

    QFile file(QFile::decodeName(path));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::string text = file.readAll().toStdString();
    testsupport::ExpectForgedLinesKept(text);
    const std::regex form(R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3}\] \[Signin\] .+)");
    std::istringstream lines(text);
    std::string each;
    size_t count = 0;
    while (std::getline(lines, each)) {
        EXPECT_TRUE(std::regex_match(each, form)) << each;
        ++count;
    }
    // A line break let through from a forged text would split it and raise this count; a dropped
    // line would lower it.
    EXPECT_EQ(count, testsupport::ForgedLines().size()) << text;
}

} // namespace
