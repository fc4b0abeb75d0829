#include "helpers/LogCapture.h"
#include "log/TaskLog.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <cctype>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <testsupport/ForgedLines.h>
#include <testsupport/TestEnv.h>
#include <thread>

namespace {

QString LogDir()
{
    return testsupport::TempHome() + "/.local/share/Tavlo/logs/win_svc";
}

std::string ReadAll(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll().toStdString();
}

// "yyyy-MM-dd hh:mm:ss.zzz@" followed by the rest of the line.
bool StampedLine(const std::string& line, const std::string& rest)
{
    const char* shape = "dddd-dd-dd dd:dd:dd.ddd@";
    if (line.size() != 24 + rest.size() || line.compare(24, std::string::npos, rest) != 0) {
        return false;
    }
    for (size_t i = 0; i < 24; ++i) {
        if (shape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(line[i])) : line[i] != shape[i]) {
            return false;
        }
    }
    return true;
}

void MakeSparse(const QString& path, qint64 size)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.resize(size));
}

} // namespace

TEST(TaskLog, FolderIsCreatedAndLinesReadTimePriorityText)
{
    // A data folder of its own, so the log folder is surely missing.
    const QString dataHome = testsupport::TempHome() + "/fresh-data";
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", dataHome.toLocal8Bit());
    const QString logDir = dataHome + "/Tavlo/logs/win_svc";
    ASSERT_FALSE(QDir(logDir).exists());
    std::thread([&] {
        TTaskLog log;
        log.open("input_task");
        imora::LogDebug("tpeerSvc open!\n");
        imora::LogError("failed %d\n", 7);
        EXPECT_EQ(log.log_path(), (logDir + "/input_task_0.log").toStdString());
    }).join();
    qputenv("XDG_DATA_HOME", saved);
    const std::string text = ReadAll(logDir + "/input_task_0.log");
    const size_t split = text.find('\n') + 1;
    EXPECT_TRUE(StampedLine(text.substr(0, split), "LM_DEBUG@tpeerSvc open!\n")) << text;
    EXPECT_TRUE(StampedLine(text.substr(split), "LM_ERROR@failed 7\n")) << text;
}

// Without a data folder of the user's the log is kept nowhere shared.
TEST(TaskLog, WithoutADataFolderTheLogStaysOnStderr)
{
    const QByteArray home = qgetenv("HOME");
    const QByteArray data = qgetenv("XDG_DATA_HOME");
    qunsetenv("HOME");
    qunsetenv("XDG_DATA_HOME");
    std::thread([&] {
        TTaskLog log;
        EXPECT_EQ(log.open("homeless_task"), -1);
        EXPECT_TRUE(log.log_path().empty()) << log.log_path();
        log.close();
    }).join();
    qputenv("HOME", home);
    qputenv("XDG_DATA_HOME", data);
}

TEST(TaskLog, FilesRollAtFiftyMegabytes)
{
    MakeSparse(LogDir() + "/input_task_0.log", 52428800);
    MakeSparse(LogDir() + "/parse_task_0.log", 49 * 1024 * 1024);
    std::thread([] {
        TTaskLog log;
        log.open("input_task");
        EXPECT_EQ(log.log_path(), (LogDir() + "/input_task_1.log").toStdString());
        imora::LogDebug("next file\n");
    }).join();
    std::thread([] {
        TTaskLog log;
        log.open("parse_task");
        EXPECT_EQ(log.log_path(), (LogDir() + "/parse_task_0.log").toStdString());
        imora::LogDebug("appended\n");
    }).join();
    EXPECT_NE(ReadAll(LogDir() + "/input_task_1.log").find("next file"), std::string::npos);
    EXPECT_EQ(QFileInfo(LogDir() + "/parse_task_0.log").size(),
              49 * 1024 * 1024 + static_cast<qint64>(std::string("@LM_DEBUG@appended\n").size() + 23));
    EXPECT_EQ(GetFileSize64(L"/nonexistent/file"), 0u);
}

TEST(TaskLog, EachThreadWritesItsOwnFileAndCloseStopsAll)
{
    svctest::LogCapture mine("main_thread");
    std::thread([] {
        TTaskLog log;
        log.open("other");
        imora::LogDebug("from other\n");
    }).join();
    imora::LogDebug("from main\n");
    EXPECT_TRUE(mine.contains("from main"));
    EXPECT_FALSE(mine.contains("from other"));

    // A thread without a log of its own writes nowhere (not to stderr either).
    std::thread([] { imora::LogDebug("orphan line\n"); }).join();
    EXPECT_FALSE(mine.contains("orphan line"));

    TTaskLog().close();
    imora::LogDebug("after close\n");
    EXPECT_FALSE(mine.contains("after close"));
}

// Each text is one line of the thread's file, masked, in the library's form;
// a dump's lines follow its title's as ACE makes them.
TEST(TaskLog, LinesAreMaskedAndKeptOnTheirLine)
{
    std::string text;
    std::thread([&] {
        svctest::LogCapture log("forged_task");
        for (const auto& line : testsupport::ForgedLines()) {
            imora::LogError("%s\n", line.text);
        }
        imora::LogHexDump("packet_head:", "AB", 2);
        text = log.text();
    }).join();
    testsupport::ExpectForgedLinesKept(text);
    std::istringstream lines(text);
    std::string each;
    for (const auto& line : testsupport::ForgedLines()) {
        ASSERT_TRUE(std::getline(lines, each));
        EXPECT_NE(each.find("@LM_ERROR@"), std::string::npos) << line.name << ": " << each;
    }
    ASSERT_TRUE(std::getline(lines, each));
    EXPECT_TRUE(StampedLine(each, "LM_ERROR@packet_head: - HEXDUMP 2 bytes")) << each;
    ASSERT_TRUE(std::getline(lines, each));
    EXPECT_EQ(each.rfind("41 42", 0), 0u) << each;
    EXPECT_FALSE(std::getline(lines, each)) << each;
}

TEST(TaskLog, AppDataPath)
{
    std::wstring path;
    ASSERT_TRUE(GetAppDataPath(path, L"\\Tavlo\\logs", L"win_svc", false));
    EXPECT_EQ(QString::fromStdWString(path), testsupport::TempHome() + "/.local/share/Tavlo/logs/win_svc");
}
