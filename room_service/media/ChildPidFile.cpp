/*
 * Records the pid and program of a started child and later kills that child if it is still
 * running. Write stores the record and Remove drops it after a normal end. TakeLeftover consumes a
 * remaining record, checks the process against it and sends the kill; EndLeftover adds a wait to
 * that, KillLeftover does not.
 */
#include "ChildPidFile.h"

#include "common/AppPaths.h"
#include "log/LogManager.h"
#include "utils/DiskQueue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <chrono>
#include <csignal>
#include <sys/stat.h>
#include <sys/types.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kEndWaitMs = 3000;

bool IsAlive(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray text = stat.readAll();
    // The program name stands in parentheses and may itself contain spaces or ")", so the last ")"
    // is the one that closes it. In "42 (a) b) S 1" the state letter S follows two characters
    // later.
    const int close = text.lastIndexOf(')');
    // A zombie has ended; only its parent's wait is missing.
    return close > 0 && text.size() > close + 2 && text.at(close + 2) != 'Z';
}

bool OwnedByThisUser(qint64 pid)
{
    struct stat info = {};
    const QByteArray path = QStringLiteral("/proc/%1").arg(pid).toLocal8Bit();
    return ::stat(path.constData(), &info) == 0 && info.st_uid == ::geteuid();
}

} // namespace

namespace ChildPidFile {

QString Path(const QString& name)
{
    return AppPaths::UserDataDir() + QStringLiteral("/run/") + name + QStringLiteral(".pid");
}

bool Write(const QString& name, qint64 pid, const QString& program)
{
    const QString path = Path(name);
    // TakeLeftover compares this path with the resolved /proc link, so symbolic links must be
    // resolved here too. A program that does not exist gives an empty path and no record.
    const QString canonical = QFileInfo(program).canonicalFilePath();
    if (pid <= 0 || canonical.isEmpty() || !AppPaths::EnsureDir(QFileInfo(path).absolutePath())) {
        return false;
    }
    // Through the disk writer, in order with the removals; a read after it
    // finds it.
    diskqueue::Replace(path, QStringLiteral("%1\n%2\n").arg(pid).arg(canonical).toUtf8());
    return true;
}

void Remove(const QString& name, qint64 pid)
{
    QByteArray bytes;
    if (!diskqueue::Read(Path(name), &bytes)) {
        return;
    }
    const QList<QByteArray> lines = bytes.split('\n');
    if (!lines.isEmpty() && lines.first().trimmed().toLongLong() == pid) {
        diskqueue::Remove(Path(name));
    }
}

qint64 TakeLeftover(const QString& name)
{
    const QString path = Path(name);
    QByteArray bytes;
    if (!diskqueue::Read(path, &bytes)) {
        return 0;
    }
    const QList<QByteArray> lines = bytes.left(4096).split('\n');
    // Removed before the checks, so one record leads to at most one kill, whatever they find.
    diskqueue::Remove(path);
    bool ok = false;
    const qint64 pid = lines.isEmpty() ? 0 : lines.first().trimmed().toLongLong(&ok);
    const QString program = lines.size() > 1 ? QString::fromUtf8(lines.at(1).trimmed()) : QString();
    // To kill(), 0 and negative numbers mean groups of processes, and 1 is the init process; none
    // of them may reach it, nor may our own pid.
    if (!ok || pid <= 1 || pid == ::getpid() || program.isEmpty()) {
        QZ_LOG(LogLevel::Warning, QStringLiteral("%1: unreadable pid file dropped").arg(name));
        return 0;
    }
    // A pid taken over by another program, or by another user, is not ours.
    const QString running = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath();
    // A process that is gone has no link to resolve, so running is empty and cannot equal program.
    if (!IsAlive(pid) || !OwnedByThisUser(pid) || running != program) {
        QZ_LOG(LogLevel::Info,
               QStringLiteral("%1: recorded pid %2 is not a leftover of ours").arg(name).arg(pid));
        return 0;
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("%1: ending leftover pid %2").arg(name).arg(pid));
    ::kill(pid_t(pid), SIGKILL);
    return pid;
}

bool EndLeftover(const QString& name)
{
    const qint64 pid = TakeLeftover(name);
    if (pid <= 0) {
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kEndWaitMs);
    // A zombie counts as ended: its parent (not us) reaps it.
    while (IsAlive(pid) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // False also when the killed child is still there after the wait.
    return !IsAlive(pid);
}

bool KillLeftover(const QString& name)
{
    return TakeLeftover(name) > 0;
}

} // namespace ChildPidFile
