#pragma once

#include <QStringList>

namespace testsupport {

// Marks this test run (the test main calls it first): every program a test
// starts inherits the mark, and so do the programs they start, in a
// session of their own too.
void MarkTheRun(const QString& run);

// The processes with this run's mark that no process of the run holds any
// more: their parents' line does not reach this process (one started in a
// session of its own, a restart or a report, whose starter has ended). Each
// as "pid: command line". What a test starts must end with it. Not listed:
// the crash report's server beside a client, which quits by itself once
// its client has gone and its uploads are over (ended below all the same).
QStringList ProcessesLeftBehind();

// Ends those processes (by their pids, only the marked ones).
void EndProcessesLeftBehind();

// Ends this run's processes whose HOME is home (a client's profile): what a
// client started and left when it was stopped or killed (its crash report's
// server, a restart), which has no use once its client has gone.
void EndProcessesOfHome(const QString& home);

} // namespace testsupport
