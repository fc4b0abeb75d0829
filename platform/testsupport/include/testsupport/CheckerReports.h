#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QtGlobal>
#include <initializer_list>

class QProcess;

namespace testsupport {

// A checker's report (leak, race, bad access) of a program a test started
// ends that program, often after the test has seen what it waited for, and
// is written where no one looks: its standard error, read into a buffer or
// dropped. The test main points every checker's log of the programs this
// process starts into one folder ("checker-report.<pid>" files) and fails
// the running test with each report that shows up there, whoever started
// the program (a fixture's stand-in, a client, a client's child). The
// test program's own reports stay on its standard error, as before.

// The folder, under the test's private HOME; empty before the test main
// set it.
QString CheckerReportsFolder();
// Points the checkers' log_path of every program started from here on
// into folder (the test main calls it once, with a folder it made).
void SendCheckerReportsTo(const QString& folder);
// The report of process pid, if it left one (the thread checker's count of
// its matched suppressions is none); a test that plants a fault on purpose
// takes its report with Claim so it is not counted as a failure.
QString CheckerReportOf(qint64 pid);
QString ClaimCheckerReport(qint64 pid);
// The reports (or their parts) not yet counted, one after another, each
// headed by its file's name; and the same as failures of the running test
// (or of the run, outside a test), after which they are counted.
QString PendingCheckerReports();
void FailOnCheckerReports(const char* where);

// A fault planted on purpose runs only in a copy of the test program: the
// test that wants its report starts the copy on the one planted test, with
// variable set to value in its environment (its two outputs merged), and
// the planted test runs only where Planted says it is that copy.
bool Planted(const char* variable, const char* value);
void StartPlantedCopy(QProcess& copy, const char* variable, const char* value, const char* test,
                      const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

// A race planted on purpose: the copy's planted test and a frame the
// thread checker's report of it must show.
struct PlantedRace
{
    const char* planted;
    const char* test;
    const char* frame;
};
// Runs each race in a copy of the test program (from `environment`) and
// expects the copy to end with the thread checker's race report (exit 66)
// showing the race's frame; the test claims the report as its own.
void ExpectRacesReported(const char* variable, std::initializer_list<PlantedRace> races,
                         const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

} // namespace testsupport
