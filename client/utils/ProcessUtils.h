#pragma once

#include "utils/ProcTools.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QtGlobal>
#include <functional>

class QObject;

// Process tools of the main program: start a program, find and end the
// processes of an executable name, probe a named lock, and the registry of
// the helper programs this process started.
//
// Names match the executable's file name exactly (letter case ignored);
// only processes of this user are seen, and this process never is.
//
// Threads: every function here may be called from any thread; the helper
// registry is guarded by its own lock.

// Starts path with the parameter text (split like a shell would) in the
// folder of path, as a program of its own, from the launcher thread
// (utils/ProgramRun.h); done, on context's thread, tells whether it
// started. The verb is taken as "open": nothing is ever started elevated.
void RunProgram(const QString& path, const QString& parameters, const QString& verb, QObject* context,
                std::function<void(bool started)> done);

// Pid of the first process (lowest pid) whose executable's file name equals
// the file-name part of path; 0 when there is none.
qint64 FindProcessIdByName(const QString& path);
// Every such pid, lowest first.
QList<qint64> FindProcessIdsByName(const QString& path);

// Up to 30 rounds: end the first matching process (SIGTERM, SIGKILL after
// kTermGraceMs), then pause 100 ms. Always true. A non-empty `folder` limits
// it to copies run from that folder, so another install's programs (or a
// test's) that share a name live on. Whichever the folder, a process another
// live program run from its own folder started (another copy's helper) lives
// on: this one's own and stale ones (their starter gone) are ended.
// True when a live program run from the process's own folder started it
// (this one among them): a helper that program ends itself.
bool StartedByALiveProgramOfItsFolder(qint64 pid);
bool TerminateProcessesByName(const QString& path, const QString& folder = QString());
// The same for several names, with one walk of the process table for all
// of them while none is found (the start's stale helpers).
bool TerminateProcessesByNames(const QStringList& paths, const QString& folder = QString());
// The processes of those names that run now (from that folder when given;
// another copy's helpers live on, as above) are ended on a thread of its own
// (SIGTERM, SIGKILL after kTermGraceMs), so the caller waits for none.
void EndProcessesByNamesLater(const QStringList& paths, const QString& folder = QString());

// True when another holder keeps the named lock (a lock file of that name
// in the runtime folder); the probe leaves nothing behind.
bool IsMutexExist(const QString& name);

// The helper programs this process started, by pid, so that a forced close
// (or, after a crash, the report program) ends exactly those and nothing
// found by name.
class HelperProcesses
{
public:
    // (pid, program file name) of every registered helper.
    using List = QList<QPair<qint64, QString>>;
    // Told the whole list after every change, on the changing thread, with
    // the registry's lock held (so lists arrive in order); it must not call
    // back into the registry.
    using Observer = std::function<void(const List&)>;
    static void SetObserver(Observer observer);

    static void Register(const QString& name, qint64 pid);
    static void Unregister(qint64 pid);
    // Ends every registered pid that still runs an executable of its
    // registered name; returns how many were ended.
    static int EndAll(int graceMs);
    static int Count();
};

// The display gamma ramp: not supported on this platform. Reading and
// applying a ramp report failure and never touch the display.
namespace proeye {

class GammaRamp
{
public:
    static GammaRamp* GetInstance();
    bool ReadCurrentRamp() { return false; }
    bool SetGamma(int red, int green, int blue);
    bool IsUnset() const { return m_red == 0 && m_green == 0 && m_blue == 0; }

private:
    GammaRamp() = default;
    int m_red = 0;
    int m_green = 0;
    int m_blue = 0;
};

} // namespace proeye
