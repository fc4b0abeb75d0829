/*
 * Gathers the reports that sanitizer runtimes in child programs write to files and turns them into
 * test failures. SendCheckerReportsTo records the folder and puts a log_path into the environment,
 * so it has to run before the programs it should cover are started. A shared record keeps, per
 * file, how many bytes have been dealt with: FailOnCheckerReports fails the test for text past
 * that mark and moves it, while ClaimCheckerReport moves it for a report that a test provoked. One
 * mutex guards the folder and the marks, and until a folder is set the reading functions find
 * nothing.
 */
#include "testsupport/CheckerReports.h"

#include "testsupport/TestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <string>

namespace testsupport {
namespace {

const char kReportName[] = "checker-report";

struct Reports
{
    std::mutex lock;
    QString folder;
    // How much of each report file has been counted (shown as a failure or
    // claimed by the test that planted it).
    std::map<QString, qint64> counted;
};

Reports& State()
{
    static Reports reports;
    return reports;
}

// A sanitizer adds a dot and its pid to log_path, so folder /tmp/r and pid 4242 give
// /tmp/r/checker-report.4242.
QString ReportPath(const QString& folder, qint64 pid)
{
    return QStringLiteral("%1/%2.%3").arg(folder, QLatin1String(kReportName)).arg(pid);
}

QByteArray ReadFrom(const QString& path, qint64 offset)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(offset)) {
        return {};
    }
    return file.readAll();
}

// The thread checker's count of its matched suppressions, which it writes
// at a program's end (print_suppressions), is no report: taken out of text
// and into summary, so a run shows which entries matched without failing.
QByteArray WithoutSummary(const QByteArray& text, QByteArray* summary)
{
    QByteArray rest;
    bool inSummary = false;
    for (const QByteArray& line : text.split('\n')) {
        if (line.startsWith("ThreadSanitizer: Matched ")) {
            inSummary = true;
        } else if (inSummary) {
            // A summary entry is a number, a blank and a text with a colon: "2 race:Foo" stays in
            // the summary, while "WARNING: ThreadSanitizer" has no number before its blank and
            // goes back to the report.
            const int space = line.indexOf(' ');
            bool counted = false;
            if (space > 0) {
                line.left(space).toInt(&counted);
            }
            inSummary = counted && line.indexOf(':', space) > space;
        }
        QByteArray& into = inSummary ? *summary : rest;
        into += line;
        into += '\n';
    }
    // The loop ends each piece with a newline, the last one too: "a\n" splits into "a" and "",
    // which join as "a\n\n", and the chop restores "a\n".
    rest.chop(1);
    return rest;
}

// (file name, new text) of every report with text not yet counted; counts it.
std::vector<std::pair<QString, QByteArray>> TakePending(Reports& reports)
{
    // Reads the folder and moves the marks without locking, so the caller has to hold
    // reports.lock.
    std::vector<std::pair<QString, QByteArray>> pending;
    if (reports.folder.isEmpty()) {
        return pending;
    }
    const QFileInfoList files =
        QDir(reports.folder)
            .entryInfoList({QLatin1String(kReportName) + QStringLiteral(".*")}, QDir::Files, QDir::Name);
    for (const QFileInfo& info : files) {
        // The key is the absolute path, as in ClaimCheckerReport; a file met for the first time
        // starts at 0, so its whole text is new.
        qint64& counted = reports.counted[info.absoluteFilePath()];
        if (info.size() <= counted) {
            continue;
        }
        QByteArray summary;
        const QByteArray read = ReadFrom(info.absoluteFilePath(), counted);
        // Moves by what was read, not by info.size(), since a program may still be writing: 100
        // counted and 40 read make 140, and later text is left for the next call.
        counted += read.size();
        const QByteArray text = WithoutSummary(read, &summary);
        if (!summary.isEmpty()) {
            std::fprintf(stdout, "%s (suppressions):\n%s", qPrintable(info.fileName()), summary.constData());
        }
        if (!text.trimmed().isEmpty()) {
            pending.emplace_back(info.fileName(), std::move(text));
        }
    }
    return pending;
}

} // namespace

QString CheckerReportsFolder()
{
    Reports& reports = State();
    std::lock_guard<std::mutex> hold(reports.lock);
    return reports.folder;
}

void SendCheckerReportsTo(const QString& folder)
{
    QDir().mkpath(folder);
    Reports& reports = State();
    {
        std::lock_guard<std::mutex> hold(reports.lock);
        reports.folder = QDir(folder).absolutePath();
    }
    // Each checker reads its own variable (an address checker's build reads
    // the leak and undefined-behaviour ones too); the last log_path wins, so
    // the options the run set stay as they are. This process's checkers read
    // theirs at its start: its own reports stay on its standard error.
    const QByteArray logPath =
        "log_path=" + QFile::encodeName(QDir(folder).absoluteFilePath(QLatin1String(kReportName)));
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"}) {
        const QByteArray options = qgetenv(name);
        // Options of halt_on_error=1 become halt_on_error=1:log_path=/tmp/r/checker-report. The
        // path is absolute because a child may run in another working directory.
        setenv(name, (options.isEmpty() ? logPath : options + ':' + logPath).constData(), 1);
    }
}

// Reads from the file's start whatever has been counted, and leaves the mark alone: text not yet
// counted still fails a later FailOnCheckerReports.
QString CheckerReportOf(qint64 pid)
{
    const QString folder = CheckerReportsFolder();
    if (folder.isEmpty() || pid <= 0) {
        return QString();
    }
    QByteArray summary;
    return QString::fromLocal8Bit(WithoutSummary(ReadFrom(ReportPath(folder, pid), 0), &summary));
}

QString ClaimCheckerReport(qint64 pid)
{
    // Comes before the lock is taken, because CheckerReportOf locks the same mutex and a
    // std::mutex cannot be locked twice by one thread.
    const QString text = CheckerReportOf(pid);
    Reports& reports = State();
    std::lock_guard<std::mutex> hold(reports.lock);
    if (!reports.folder.isEmpty() && pid > 0) {
        const QString path = QFileInfo(ReportPath(reports.folder, pid)).absoluteFilePath();
        qint64& counted = reports.counted[path];
        // The max keeps the mark from moving back. Without a report there is no file, its size
        // reads as 0, and the mark stays.
        counted = std::max<qint64>(counted, QFileInfo(path).size());
    }
    return text;
}

// Looks without counting: find adds no entry and no mark moves, so a second call returns the same
// text again.
QString PendingCheckerReports()
{
    Reports& reports = State();
    std::lock_guard<std::mutex> hold(reports.lock);
    QString text;
    if (reports.folder.isEmpty()) {
        return text;
    }
    const QFileInfoList files =
        QDir(reports.folder)
            .entryInfoList({QLatin1String(kReportName) + QStringLiteral(".*")}, QDir::Files, QDir::Name);
    for (const QFileInfo& info : files) {
        const auto found = reports.counted.find(info.absoluteFilePath());
        QByteArray summary;
        const QByteArray part = WithoutSummary(
            ReadFrom(info.absoluteFilePath(), found == reports.counted.end() ? 0 : found->second), &summary);
        if (!part.trimmed().isEmpty()) {
            text += QStringLiteral("\n%1:\n").arg(info.fileName()) + QString::fromLocal8Bit(part);
        }
    }
    return text;
}

void FailOnCheckerReports(const char* where)
{
    std::vector<std::pair<QString, QByteArray>> pending;
    {
        // Held only while the reports are taken, so that a test listener reacting to ADD_FAILURE
        // can call these functions without a deadlock.
        Reports& reports = State();
        std::lock_guard<std::mutex> hold(reports.lock);
        pending = TakePending(reports);
    }
    for (const auto& [name, text] : pending) {
        ADD_FAILURE() << "a program started " << where << " ended with a checker's report ("
                      << name.toStdString() << "):\n"
                      << text.toStdString();
    }
}

// True in a copy that StartPlantedCopy launched with this pair, which lets one test body tell
// whether it is the copy or the parent.
bool Planted(const char* variable, const char* value)
{
    return qgetenv(variable) == value;
}

void StartPlantedCopy(QProcess& copy, const char* variable, const char* value, const char* test,
                      const QProcessEnvironment& environment)
{
    QProcessEnvironment planted = environment;
    planted.insert(QLatin1String(variable), QLatin1String(value));
    copy.setProcessEnvironment(planted);
    copy.setProcessChannelMode(QProcess::MergedChannels);
    copy.start(QCoreApplication::applicationFilePath(),
               {QStringLiteral("--gtest_filter=%1").arg(QLatin1String(test))});
}

// The environment has to carry the log_path that SendCheckerReportsTo set, else the report goes to
// the copy's own output and the claimed text is empty. A failed ASSERT returns from here, so the
// races after it are not run.
void ExpectRacesReported(const char* variable, std::initializer_list<PlantedRace> races,
                         const QProcessEnvironment& environment)
{
    for (const PlantedRace& race : races) {
        SCOPED_TRACE(race.planted);
        QProcess copy;
        StartPlantedCopy(copy, variable, race.planted, race.test, environment);
        ASSERT_TRUE(copy.waitForStarted(Patience(30000)));
        // Taken while the copy is held as running: QProcess gives 0 once it has seen the end, and
        // the report's file is named after the pid.
        const qint64 pid = copy.processId();
        ASSERT_TRUE(Ended(copy, 90000));
        const std::string output = copy.readAll().toStdString();
        EXPECT_EQ(copy.exitStatus(), QProcess::NormalExit) << output;
        // ThreadSanitizer's default exit code after a report; a plain failed test would give 1.
        EXPECT_EQ(copy.exitCode(), 66) << output;
        // Claimed so that FailOnCheckerReports does not count the planted race as a failure later.
        const std::string report = ClaimCheckerReport(pid).toStdString();
        EXPECT_NE(report.find("WARNING: ThreadSanitizer: data race"), std::string::npos) << output << report;
        EXPECT_NE(report.find(race.frame), std::string::npos) << report;
    }
}

} // namespace testsupport
