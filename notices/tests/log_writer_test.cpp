// The notice programs' log writer: level names, every level reaching the
// file at once, the fallback line before a file is installed, and rotation
// at 5 MiB keeping 8 older files.
#include "common/LogWriter.h"
#include "testsupport/ForgedLines.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Writes through the notice programs' logger and reads the results back from a captured stdout or
// from the log files. The logger is state shared by the whole process: once a test installs a
// file, later writes go there, so the fallback test must stay ahead of those that install one.
// googletest runs tests in the order they are defined unless told otherwise. Each installing test
// uses its own folder, which keeps its line and file counts apart from the others.
TEST(LogWriter, LevelNames)
{
    // Case does not matter, but spelling does: "warning" is not a known name and gets 1, the level
    // of debug, just as an empty name does.
    const std::vector<std::pair<QByteArray, int>> cases = {
        {"trace", 0}, {"debug", 1},    {"info", 2},    {"warn", 3}, {"WARN", 3},
        {"error", 4}, {"critical", 5}, {"warning", 1}, {"", 1},     {"Critical", 5},
    };
    for (const auto& [name, level] : cases) {
        EXPECT_EQ(notices::LogLevelFromName(name), level) << name.constData();
    }
}

// Runs before any logger is installed in this process (the fallback), then
// installs one.
TEST(LogWriter, FallbackThenFile)
{
    const QString out = testsupport::TempHome() + "/stdout.txt";
    // Empties the buffer into the real stdout first, or earlier output would end up in the
    // captured file.
    std::fflush(stdout);
    // Keeps a second handle to the real stdout, the only way back once descriptor 1 points at the
    // file.
    const int saved = ::dup(1);
    FILE* capture = std::fopen(QFile::encodeName(out).constData(), "w");
    ASSERT_NE(capture, nullptr);
    ::dup2(::fileno(capture), 1);
    notices::WriteLog(notices::kLogInfo, "x");
    notices::WriteLog(notices::kLogCritical, "y");
    for (const auto& line : testsupport::ForgedLines()) {
        notices::WriteLog(notices::kLogWarning, line.text);
    }
    // The captured lines must leave the buffer while descriptor 1 is still the file; flushed later
    // they would go to the real stdout.
    std::fflush(stdout);
    ::dup2(saved, 1);
    ::close(saved);
    std::fclose(capture);
    QFile captured(out);
    ASSERT_TRUE(captured.open(QIODevice::ReadOnly));
    const QByteArray fallback = captured.readAll();
    EXPECT_TRUE(fallback.startsWith("[INFO]:x\n[CRITICAL]:y\n[WARNING]:")) << fallback.constData();
    testsupport::ExpectForgedLinesKept(fallback.toStdString());
    // One line break per write: two plain lines and one for each forged text, so a text that could
    // start a line of its own would raise the count.
    EXPECT_EQ(fallback.count('\n'), 2 + int(testsupport::ForgedLines().size()));

    const QString folder = testsupport::TempHome() + "/logs";
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(notices::InstallLogHandler(QFile::encodeName(folder), "one.log", "debug"));
    const char* names[] = {"debug", "info", "warning", "error", "critical"};
    for (int level = 0; level < 5; ++level) {
        notices::WriteLog(level, QByteArray("line at ") + names[level]);
    }
    // 7 is past the last level, and such a line must be dropped; the count of lines at the end
    // proves it.
    notices::WriteLog(7, "never");
    QFile file(folder + "/one.log");
    // Read while the logger is still installed and without a flush, so lines held back in a buffer
    // would be missing here.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    // Fatal, because the loop below indexes the first five lines.
    ASSERT_GE(lines.size(), 5);
    const char* tags[] = {"[debug]", "[info]", "[warning]", "[error]", "[critical]"};
    for (int level = 0; level < 5; ++level) {
        EXPECT_TRUE(lines[level].contains(tags[level])) << lines[level].constData();
        EXPECT_TRUE(lines[level].endsWith(QByteArray("line at ") + names[level]));
        EXPECT_TRUE(lines[level].contains(QByteArray("] [") + QByteArray::number(::getpid()) + "] ["));
    }
    EXPECT_EQ(lines.size(), 6); // five lines and the empty rest
}

TEST(LogWriter, LinesAreMaskedAndKeptOnTheirLine)
{
    const QString folder = testsupport::TempHome() + "/forged";
    // Unlike in the other tests, the folder is not made beforehand, so installing has to succeed
    // without that.
    ASSERT_TRUE(notices::InstallLogHandler(QFile::encodeName(folder), "forged.log", "debug"));
    for (const auto& line : testsupport::ForgedLines()) {
        notices::WriteLog(notices::kLogError, line.text);
    }
    QFile file(folder + "/forged.log");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    testsupport::ExpectForgedLinesKept(text.toStdString());
    const QList<QByteArray> lines = text.split('\n');
    // One more than the texts, for the empty piece that split leaves after the last line break;
    // the loop stops short of it.
    ASSERT_EQ(lines.size(), int(testsupport::ForgedLines().size()) + 1) << text.constData();
    for (int i = 0; i + 1 < lines.size(); ++i) {
        EXPECT_TRUE(lines[i].contains("] [error] ")) << lines[i].constData();
    }
}

TEST(LogWriter, RotatesAtFiveMebibytesKeepingEight)
{
    const QString folder = testsupport::TempHome() + "/rotate";
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(notices::InstallLogHandler(QFile::encodeName(folder), "r.log", "info"));
    const QByteArray line(64 * 1024, 'z');
    // Enough for ten full files: 5 MiB times 10 over 64 KiB is 800 lines, and the prefixes add a
    // little more. That is beyond the nine files that may exist, so the oldest must have been
    // dropped.
    const qint64 lines = notices::kLogFileMaxBytes * (notices::kLogRotatedFiles + 2) / line.size();
    for (qint64 i = 0; i < lines; ++i) {
        notices::WriteLog(notices::kLogInfo, line);
    }
    const QStringList files = QDir(folder).entryList(QDir::Files, QDir::Name);
    // The current file and its 8 older ones.
    EXPECT_EQ(files.size(), notices::kLogRotatedFiles + 1) << files.join(' ').toStdString();
    EXPECT_TRUE(files.contains("r.8.log"));
    for (const QString& name : files) {
        // The limit holds for the finished file, so a line that would cross it has to go into the
        // next one.
        EXPECT_LE(QFileInfo(folder + '/' + name).size(), notices::kLogFileMaxBytes) << name.toStdString();
    }
}

} // namespace
