#include "utils/ProcTools.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <csignal>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace proctools {

QString ExecutablePath(qint64 pid)
{
    QString target = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
    // A replaced executable still names its old file.
    const QString deleted = QStringLiteral(" (deleted)");
    if (target.endsWith(deleted)) {
        target.chop(deleted.size());
    }
    return target;
}

QString ExecutableName(qint64 pid)
{
    const QString path = ExecutablePath(pid);
    return path.isEmpty() ? QString() : QFileInfo(path).fileName();
}

namespace {

// The fields of /proc/<pid>/stat after "pid (comm) ", the state first (the
// name may hold spaces and parentheses: it ends at the last ')'); empty
// without such a process.
QList<QByteArray> StatFields(qint64 pid)
{
    if (pid <= 0) {
        return {};
    }
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray text = stat.readAll();
    const int close = text.lastIndexOf(')');
    if (close < 0 || close + 2 >= text.size()) {
        return {};
    }
    return text.mid(close + 2).split(' ');
}

} // namespace

bool IsAlive(qint64 pid)
{
    const QList<QByteArray> fields = StatFields(pid);
    if (fields.isEmpty() || fields.at(0).isEmpty()) {
        return false;
    }
    const char state = fields.at(0).at(0);
    return state != 'Z' && state != 'X';
}

qint64 ParentPid(qint64 pid)
{
    // State, then ppid.
    const QList<QByteArray> fields = StatFields(pid);
    return fields.size() > 1 ? fields.at(1).toLongLong() : 0;
}

bool IsEnding(qint64 pid)
{
    // State, then ppid, pgrp, session, tty, tpgid, flags.
    const QList<QByteArray> fields = StatFields(pid);
    if (fields.size() < 7) {
        return false;
    }
    const char state = fields.at(0).isEmpty() ? '?' : fields.at(0).at(0);
    if (state == 'Z' || state == 'X') {
        return true;
    }
    constexpr unsigned long kExiting = 0x4; // PF_EXITING
    bool parsed = false;
    const unsigned long flags = fields.at(6).toULong(&parsed);
    if (parsed && (flags & kExiting) != 0) {
        return true;
    }
    // A kill the main thread has not taken yet: blocked in the kernel, or
    // stopped before its exit.
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return false;
    }
    constexpr quint64 kKill = quint64(1) << (SIGKILL - 1);
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("SigPnd:") || line.startsWith("ShdPnd:")) {
            const quint64 pending = line.mid(7).trimmed().toULongLong(&parsed, 16);
            if (parsed && (pending & kKill) != 0) {
                return true;
            }
        }
    }
    return false;
}

bool IsOwnUser(qint64 pid)
{
    struct stat info
    {
    };
    const QByteArray dir = QStringLiteral("/proc/%1").arg(pid).toLocal8Bit();
    return ::stat(dir.constData(), &info) == 0 && info.st_uid == ::getuid();
}

bool EndProcess(qint64 pid, int graceMs)
{
    if (pid <= 0 || pid == ::getpid()) {
        return false;
    }
    if (!IsAlive(pid)) {
        return true;
    }
    ::kill(static_cast<pid_t>(pid), SIGTERM);
    QElapsedTimer timer;
    timer.start();
    bool forced = false;
    while (IsAlive(pid)) {
        if (!forced && timer.elapsed() >= graceMs) {
            ::kill(static_cast<pid_t>(pid), SIGKILL);
            forced = true;
        }
        if (timer.elapsed() >= graceMs + 2000) {
            return false;
        }
        QThread::msleep(10);
    }
    return true;
}

void ShareHeapArenas()
{
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, 2);
#endif
    // A library that advises its buffer huge gets 2 MiB pages for it, all
    // resident however little it uses (x264's output buffer: 1.8 MiB for
    // frames of a few KiB).
    ::prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0);
}

bool ReturnFreedHeap()
{
#if defined(__GLIBC__)
    return malloc_trim(0) == 1;
#else
    return false;
#endif
}

} // namespace proctools
