/*
 * Finds this user's processes by program name in /proc and ends them, and keeps a registry of
 * helper processes that can be ended together. The ending functions match the file name, then the
 * folder if one is given, and pass over a helper whose parent is another live program of its own
 * folder. The registry's calls share one lock, and changes are told to the observer while it is
 * held. Probing a named lock file and starting a program detached are done here too.
 */
#include "utils/ProcessUtils.h"

#include "common/AppPaths.h"
#include "log/LogManager.h"
#include "utils/ProgramRun.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLockFile>
#include <QProcess>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

// Only the file name of the path counts, so a copy of the program in another folder is found too.
// The lowest pid comes first, and this process is left out.
QList<qint64> FindProcessIdsByName(const QString& path)
{
    QList<qint64> pids;
    const QString name = QFileInfo(path).fileName();
    if (name.isEmpty()) {
        return pids;
    }
    const qint64 self = ::getpid();
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid || pid == self || !proctools::IsOwnUser(pid) || !proctools::IsAlive(pid)) {
            continue;
        }
        if (proctools::ExecutableName(pid).compare(name, Qt::CaseInsensitive) == 0) {
            pids.append(pid);
        }
    }
    std::sort(pids.begin(), pids.end());
    return pids;
}

namespace {

// An empty path stays empty, so a program whose path is not known is not taken to lie in some
// folder.
QString FolderOf(const QString& path)
{
    return path.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(path).absolutePath());
}

} // namespace

bool StartedByALiveProgramOfItsFolder(qint64 pid)
{
    const qint64 parent = proctools::ParentPid(pid);
    // A process whose starter has ended is normally adopted by process 1, so a parent of 1 or less
    // means that the starter is gone.
    if (parent <= 1 || !proctools::IsAlive(parent)) {
        return false;
    }
    const QString folder = FolderOf(proctools::ExecutablePath(pid));
    // "/opt/app/helper" started by "/opt/app/main" gives true; started from a shell in "/usr/bin"
    // it gives false.
    return !folder.isEmpty() && FolderOf(proctools::ExecutablePath(parent)) == folder;
}

namespace {

// Another live program of the install started it: a helper of another
// copy (the demo's second client, a class's other member on one machine),
// which ends it itself. Ours (started by this process) and stale ones
// (their starter gone) are not.
bool AnotherProgramsHelper(qint64 pid)
{
    return proctools::ParentPid(pid) != ::getpid() && StartedByALiveProgramOfItsFolder(pid);
}

// This user's live processes other than this one whose program file is
// named one of names (case ignored), lowest first.
QList<qint64> FindProcessIdsByNames(const QStringList& names)
{
    QList<qint64> found;
    const qint64 self = ::getpid();
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid || pid == self) {
            continue;
        }
        // The name first: it rules out nearly every process at the cost of
        // one link read.
        const QString executable = proctools::ExecutableName(pid);
        const bool named = std::any_of(names.begin(), names.end(), [&executable](const QString& name) {
            return !name.isEmpty() && executable.compare(name, Qt::CaseInsensitive) == 0;
        });
        if (named && proctools::IsOwnUser(pid) && proctools::IsAlive(pid)) {
            found.append(pid);
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace

bool TerminateProcessesByNames(const QStringList& paths, const QString& folder)
{
    QStringList names;
    for (const QString& path : paths) {
        names.append(QFileInfo(path).fileName());
    }
    // One walk through /proc settles the case that nothing is running; otherwise each name would
    // cost at least one walk of its own.
    if (FindProcessIdsByNames(names).isEmpty()) {
        return true;
    }
    // Some are there: each name its own rounds, as one by one.
    for (const QString& path : paths) {
        TerminateProcessesByName(path, folder);
    }
    return true;
}

void EndProcessesByNamesLater(const QStringList& paths, const QString& folder)
{
    QStringList names;
    for (const QString& path : paths) {
        names.append(QFileInfo(path).fileName());
    }
    // Cleaned to compare equal with a program's folder: "/opt/app/bin/../" becomes "/opt/app". An
    // empty folder matches programs anywhere.
    const QString dir = folder.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    QList<qint64> found;
    for (qint64 pid : FindProcessIdsByNames(names)) {
        if ((dir.isEmpty() || QFileInfo(proctools::ExecutablePath(pid)).absolutePath() == dir) &&
            !AnotherProgramsHelper(pid)) {
            found.append(pid);
        }
    }
    if (found.isEmpty()) {
        return;
    }
    // Each may take its grace to go; the pids are those found now, so a
    // program started meanwhile is never among them.
    std::thread([found]() {
        // Works on a copy of the list, since the function has returned by now. The programs are
        // ended one after another, so the waits add up.
        for (qint64 pid : found) {
            proctools::EndProcess(pid, proctools::kTermGraceMs);
        }
    }).detach();
}

// The lowest pid when several run, 0 when none does.
qint64 FindProcessIdByName(const QString& path)
{
    const QList<qint64> pids = FindProcessIdsByName(path);
    return pids.isEmpty() ? 0 : pids.first();
}

bool TerminateProcessesByName(const QString& path, const QString& folder)
{
    const QString dir = folder.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    // Each round looks afresh and ends at most one process, so the number of rounds also bounds
    // how many are ended. One that survives is found again and uses up another round. The caller
    // is blocked throughout.
    for (int round = 0; round < proctools::kTerminateRounds; ++round) {
        qint64 pid = 0;
        for (qint64 candidate : FindProcessIdsByName(path)) {
            if ((dir.isEmpty() || QFileInfo(proctools::ExecutablePath(candidate)).absolutePath() == dir) &&
                !AnotherProgramsHelper(candidate)) {
                pid = candidate;
                break;
            }
        }
        if (pid == 0) {
            break;
        }
        proctools::EndProcess(pid, proctools::kTermGraceMs);
        QThread::msleep(proctools::kRoundPauseMs);
    }
    return true;
}

bool IsMutexExist(const QString& name)
{
    // The name becomes a file name, and a slash would point into another folder.
    if (name.isEmpty() || name.contains('/')) {
        return false;
    }
    // A lock file cannot be made in a missing folder, and that failure would read as "not held"
    // below.
    AppPaths::EnsureDir(AppPaths::RuntimeDir());
    QLockFile probe(AppPaths::RuntimeDir() + '/' + name + QStringLiteral(".lock"));
    // With 0 a lock does not go stale by age, so a holder that has run for hours still counts.
    probe.setStaleLockTime(0);
    // Getting the lock proves that nobody held it; it is given back at once, so the probe does not
    // itself pass for a holder.
    if (probe.tryLock(0)) {
        probe.unlock();
        return false;
    }
    // Other failures, such as a missing permission, count as not held.
    return probe.error() == QLockFile::LockFailedError;
}

void RunProgram(const QString& path, const QString& parameters, const QString& verb, QObject* context,
                std::function<void(bool started)> done)
{
    if (!verb.isEmpty() && verb != QLatin1String("open")) {
        QZ_LOG_FN(QStringLiteral("RunProgram"), LogLevel::Info,
                  QStringLiteral("verb %1 taken as open: nothing starts elevated").arg(verb));
    }
    ProgramRun::Options options;
    // The program starts in its own folder: "/opt/app/tool" runs in "/opt/app".
    options.workingDirectory = QFileInfo(path.left(259)).absolutePath();
    ProgramRun::StartDetached(path, QProcess::splitCommand(parameters), options, context,
                              [done](bool started, qint64) {
                                  if (done) {
                                      done(started);
                                  }
                              });
}

namespace {

// Maps each helper's pid to its program's file name, which EndAll compares with what runs under
// that pid by then.
struct HelperRegistry
{
    std::mutex lock;
    QHash<qint64, QString> names;
    HelperProcesses::Observer observer;
};

HelperRegistry& Helpers()
{
    static HelperRegistry registry;
    return registry;
}

// The registry's lock held.
void TellObserver(const HelperRegistry& registry)
{
    if (!registry.observer) {
        return;
    }
    HelperProcesses::List list;
    for (auto it = registry.names.cbegin(); it != registry.names.cend(); ++it) {
        list.append({it.key(), it.value()});
    }
    // The hash has no fixed order; sorted, the same helpers give the same list.
    std::sort(list.begin(), list.end());
    registry.observer(list);
}

} // namespace

// A new observer is told the present list at once. It runs with the registry's lock held, so it
// must not call back into HelperProcesses.
void HelperProcesses::SetObserver(Observer observer)
{
    std::lock_guard lock(Helpers().lock);
    Helpers().observer = std::move(observer);
    TellObserver(Helpers());
}

void HelperProcesses::Register(const QString& name, qint64 pid)
{
    // For kill, 0 and negative numbers stand for groups of processes, not for one helper.
    if (pid <= 0) {
        return;
    }
    std::lock_guard lock(Helpers().lock);
    Helpers().names.insert(pid, QFileInfo(name).fileName());
    TellObserver(Helpers());
}

void HelperProcesses::Unregister(qint64 pid)
{
    std::lock_guard lock(Helpers().lock);
    // An unknown pid, such as one EndAll has taken out already, tells the observer nothing.
    if (Helpers().names.remove(pid) > 0) {
        TellObserver(Helpers());
    }
}

int HelperProcesses::Count()
{
    std::lock_guard lock(Helpers().lock);
    return Helpers().names.size();
}

int HelperProcesses::EndAll(int graceMs)
{
    QHash<qint64, QString> names;
    {
        std::lock_guard lock(Helpers().lock);
        // The list is taken out under the lock and worked through without it, as each helper may
        // take up to its grace to end. A helper registered meanwhile stays in the registry and is
        // not ended by this call.
        names.swap(Helpers().names);
        TellObserver(Helpers());
    }
    int ended = 0;
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        // A pid that was reused by another program is left alone.
        if (proctools::ExecutableName(it.key()).compare(it.value(), Qt::CaseInsensitive) != 0 ||
            !proctools::IsOwnUser(it.key())) {
            continue;
        }
        if (proctools::EndProcess(it.key(), graceMs)) {
            ++ended;
        }
    }
    return ended;
}

namespace proeye {

// The one instance is built at the first call and belongs to this function; callers must not
// delete it.
GammaRamp* GammaRamp::GetInstance()
{
    static GammaRamp instance;
    return &instance;
}

bool GammaRamp::SetGamma(int red, int green, int blue)
{
    Q_UNUSED(red)
    Q_UNUSED(green)
    Q_UNUSED(blue)
    return false;
}

} // namespace proeye
