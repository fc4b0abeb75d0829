// Whole log lines (everything after the time stamp) of the base library's own
// call sites: module, "Class::method", thread id and text must stay exactly
// as readers of the logs know them.
#include "http/CurlNetwork.h"
#include "log/LogManager.h"
#include "report/RealLogModel.h"
#include "report/ReportRealLogManager.h"
#include "svc/UTCTimeSync.h"
#include "tests/helpers/HttpTestSupport.h"
#include "thread/ThreadTask.h"
#include "urls/QZUrlManager.h"

#include <QRegularExpression>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// "[yyyy-MM-dd hh:mm:ss.zzz]" opens every line.
constexpr int kTimeStampLength = 25;

// The log's lines without their time stamps.
QStringList Bodies(const QString& log)
{
    QStringList out;
    for (const QString& line : log.split('\n', Qt::SkipEmptyParts)) {
        // The stamp is 23 characters and its two brackets make 25, so what is left begins at the
        // module's bracket. A line shorter than that becomes an empty string.
        out << line.mid(kTimeStampLength);
    }
    return out;
}

QString Tid()
{
    // This is the id of the calling thread, so text built with it matches only lines written on
    // the test's own thread.
    return QString::number(LogManager::CurrentThreadId());
}

TEST(LogGolden, LibraryLinesOnThisThreadKeepTheirExactText)
{
    httptest::EnsureLogs();
    {
        UTCTimeSync sync;
        EXPECT_FALSE(sync.Start(0));
    }
    QString url;
    QZUrlManager::GetInstance()->GetTimeTableURL(nullptr, 1, 1, url);
    {
        RealLogModel model;
        EXPECT_FALSE(model.SetUser(1, 2, 3, QStringLiteral("x")));
    }
    {
        ReportRealLogManager report;
        report.StartReportInfo();
        report.StopReportInfo();
    }
    {
        // One refused address leaves two lines: the check's in the main log and Get's own in the
        // net log. Both are looked for below.
        CurlNetwork curl;
        curl.Get("ftp://golden", nullptr, 1000);
    }

    const QStringList main = Bodies(httptest::ReadMainLog());
    const QString t = Tid();
    const QStringList expected = {
        "[QZAssistant][UTCTimeSync::Start][" + t + "] [Error] interval 0 ms refused",
        "[QZAssistant][QZUrlManager::GetTimeTableURL][" + t +
            "] [Warning] no signed-in user; no address built",
        "[QZAssistant][RealLogModel::SetUser][" + t + "] b_init false",
        "[QZAssistant][ReportRealLogManager::StartReportInfo][" + t + "] [Info] every 30000 ms",
        "[QZAssistant][CurlNetwork::CheckUrlString][" + t + "] url is not avlid, url=ftp://golden",
    };
    // Each entry must equal a whole line, but neither the order nor further lines in the log
    // matter here.
    for (const QString& line : expected) {
        EXPECT_TRUE(main.contains(line)) << line.toStdString();
    }
    // The report's end is written by a thread of its own, once it is done.
    EXPECT_TRUE(std::any_of(main.begin(), main.end(), [](const QString& line) {
        // The two ends of the line are compared separately because the id between them belongs to
        // another thread and is not known here.
        return line.startsWith("[QZAssistant][ReportRealLogManager::StopReportInfo][") &&
               line.endsWith("] [Info] stopped");
    }));
    EXPECT_TRUE(
        Bodies(httptest::ReadNetLog()).contains("[request][CurlNetwork::Get][" + t + "] url is error"));
}

TEST(LogGolden, ThreadLinesCarryTheWorkersId)
{
    httptest::EnsureLogs();
    {
        ThreadTask task(QStringLiteral("GoldenWorker"));
        // Waiting up to 5000 ms for an empty task shows that the worker runs. Leaving the block
        // then destroys the task object, so both the start and the end line are expected once the
        // log is read.
        EXPECT_TRUE(task.AddTaskAndWait(
            QStringLiteral("noop"), [] {}, 5000));
    }
    const QStringList main = Bodies(httptest::ReadMainLog());
    // The \1 ties the id in the text to the one in the brackets: [41] with tid=41 matches, [41]
    // with tid=42 does not.
    const QRegularExpression started(
        R"(^\[QZAssistant\]\[ThreadTask::run\]\[(\d+)\] \[Info\] thread GoldenWorker started, tid=\1$)");
    EXPECT_EQ(main.filter(started).size(), 1);
    const QRegularExpression ended(
        R"(^\[QZAssistant\]\[ThreadTask::run\]\[\d+\] \[Info\] thread GoldenWorker ended$)");
    EXPECT_EQ(main.filter(ended).size(), 1);
}

// The macros from a caller of known name; the tests' target sets the module.
struct GoldenCaller
{
    // The order of the calls gives the indexes main[0] to main[6] in the test below. The net log
    // call takes no index there, so eight calls leave seven main lines and the Qt message is the
    // last.
    static void Write()
    {
        QZ_LOG(LogLevel::Info, "info");
        QZ_LOG(LogLevel::Warning, QStringLiteral("warning %1").arg(2));
        QZ_LOG(LogLevel::Error, QString());
        QZ_LOG(LogLevel::Plain, "plain [Info] stays text");
        // A lambda has a function name of its own, yet the line is expected to carry that of the
        // method around it.
        [] { QZ_LOG(LogLevel::Info, "from a lambda"); }();
        QZ_LOG_FN("Named::Caller", LogLevel::Error, "named");
        QZ_LOG_TO(LogManager::LOG_NET_REQUEST, LogLevel::Plain, "to the net log");
        qWarning("qt says %d", 5);
    }
};

TEST(LogGolden, MacrosWriteModuleFunctionAndLevelTag)
{
    httptest::EnsureLogs();
    // Needed before Write(), or the qWarning in it would not reach the main log and main[6] would
    // not exist.
    LogManager::InstallQtMessageHandler();
    GoldenCaller::Write();
    // A null handler brings back Qt's default one, so Qt messages of later tests do not land in
    // the log.
    qInstallMessageHandler(nullptr);

    const QString t = Tid();
    const QString at = "[QZAssistant_tests][GoldenCaller::Write][" + t + "] ";
    const QStringList main = Bodies(httptest::ReadMainLog());
    // An assertion that ends the test, since the indexes below would run past a shorter list.
    ASSERT_EQ(main.size(), 7);
    EXPECT_EQ(main[0], at + "[Info] info");
    EXPECT_EQ(main[1], at + "[Warning] warning 2");
    EXPECT_EQ(main[2], at + "[Error] ");
    EXPECT_EQ(main[3], at + "plain [Info] stays text");
    EXPECT_EQ(main[4], at + "[Info] from a lambda");
    EXPECT_EQ(main[5], "[QZAssistant_tests][Named::Caller][" + t + "] [Error] named");
    // Qt fills in the function only where it keeps message contexts.
    EXPECT_TRUE(main[6].startsWith("[Qt][")) << main[6].toStdString();
    EXPECT_TRUE(main[6].endsWith("[" + t + "] [Warning] qt says 5")) << main[6].toStdString();
    EXPECT_EQ(Bodies(httptest::ReadNetLog()), QStringList{at + "to the net log"});
}

} // namespace
