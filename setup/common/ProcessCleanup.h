#pragma once

// Ends the system's programs before their files are replaced. A program is
// matched by the exact file name of its executable (the last part of
// /proc/<pid>/exe, letter case ignored; the 15-character comm would cut
// long names), among this user's processes only, never this process. Each
// is sent SIGTERM, then SIGKILL after the term wait; the whole wait for one
// process is bounded, and one that outlives it counts as a failure.
//
// Threads: the install thread; calls block for the waits.

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace setup {

struct CleanupTimes
{
    int termWaitMs = 5000; // after SIGTERM
    int killWaitMs = 5000; // after SIGKILL (10 s in all)
    int graceMs = 3000;    // the windowed check's one grace period
    // When set, only programs whose executable lies under this folder (the
    // install folder QZSetup replaces) count.
    QString scope;
};

// The windowed install's list and the silent path's.
const QStringList& CleanupProgramNames();
const QStringList& LegacyProgramNames();

struct RunningProcess
{
    int pid = 0;
    QString name;
};
// This user's processes whose executable is named name (case ignored);
// false when /proc cannot be read.
bool ListProcessesNamed(const QString& name, std::vector<RunningProcess>* out,
                        const QString& scope = QString());

// Processes of other users whose executable lies under scope (a
// machine-wide install's folder), their uid in *uids; this user's own are
// not listed. Only root can see every user's.
std::vector<RunningProcess> OtherUsersProgramsUnder(const QString& scope, std::vector<unsigned>* uids);
// The programs other users have open from a machine-wide install's folder,
// as "name (pid N, user)": the install's files are not replaced or removed
// under them, and they are not this user's to end. Each user's relay is
// the install's own service, ended and started by the install steps, so it
// is not listed. Empty when none runs.
QStringList OtherUsersOpenPrograms(const QString& folder);

// The path pid runs from, without the " (deleted)" the kernel adds once the
// file is replaced or removed (*replaced then true); empty when unknown.
QString RunningExecutable(int pid, bool* replaced = nullptr);

// Ends one process whose executable is named name (another that took its
// pid since is left alone): SIGTERM, SIGKILL after the term wait. Any
// user's process when this is root. True when it has ended.
bool EndProcess(int pid, const QString& name, const CleanupTimes& times = CleanupTimes());
// True when every process found was ended.
bool KillProcessByName(const QString& name, const CleanupTimes& times = CleanupTimes());
// False when the process list cannot be read.
bool IsProcessRunning(const QString& name, bool* running, const QString& scope = QString());
bool FindRunningProcess(const QString& name);

// Ends the list, then checks it with one grace period for the whole walk;
// afterKill runs between the two (tests). On failure *message gets the text
// for the user.
bool KillRunningProcesses(const QStringList& names, const CleanupTimes& times, QString* message,
                          const std::function<void()>& afterKill = nullptr);
void KillLegacyProcesses(const CleanupTimes& times = CleanupTimes());

} // namespace setup
