#include "helpers/LogCapture.h"
#include "imora/TaskLog.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <testsupport/TestEnv.h>

#include <fstream>
#include <regex>
#include <thread>

namespace {

QString LogDir() { return testsupport::TempHome() + "/.local/share/Tavlo/logs/win_svc"; }

std::string ReadAll(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll().toStdString();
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
    ASSERT_FALSE(QDir(LogDir()).exists());
    std::thread([] {
        TTaskLog log;
        log.open("input_task");
        imora::LogDebug("tpeerSvc open!\n");
        imora::LogError("failed %d\n", 7);
        EXPECT_EQ(log.log_path(), (LogDir() + "/input_task_0.log").toStdString());
    }).join();
    const std::string text = ReadAll(LogDir() + "/input_task_0.log");
    const std::regex line(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}@LM_DEBUG@tpeerSvc open!\n)"
                          R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}@LM_ERROR@failed 7\n$)");
    EXPECT_TRUE(std::regex_match(text, line)) << text;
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

TEST(TaskLog, AppDataPath)
{
    std::wstring path;
    ASSERT_TRUE(GetAppDataPath(path, L"\\Tavlo\\logs", L"win_svc", false));
    EXPECT_EQ(QString::fromStdWString(path),
              testsupport::TempHome() + "/.local/share/Tavlo/logs/win_svc");
}
