#include "testsupport/LeftProcesses.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QHash>
#include <csignal>
#include <cstdlib>
#include <sys/types.h>
#include <unistd.h>

namespace testsupport {

namespace {

constexpr char kMark[] = "TAVLO_TEST_RUN";

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The parent of pid from /proc/pid/stat, whose second field (the command's
// name, in parentheses) may hold spaces and parentheses itself.
qint64 ParentOf(const QString& pid)
{
    const QByteArray stat = ReadAll(QStringLiteral("/proc/%1/stat").arg(pid));
    const int close = stat.lastIndexOf(')');
    if (close < 0) {
        return -1;
    }
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() : -1;
}

bool Marked(const QByteArray& environment)
{
    return environment.split('\0').contains(QByteArray(kMark) + '=' + qgetenv(kMark));
}

QList<qint64> Left()
{
    QList<qint64> left;
    if (qgetenv(kMark).isEmpty()) {
        return left;
    }
    QHash<qint64, qint64> parents;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs);
    for (const QString& pid : pids) {
        parents.insert(pid.toLongLong(), ParentOf(pid));
    }
    const qint64 self = ::getpid();
    for (auto it = parents.constBegin(); it != parents.constEnd(); ++it) {
        if (it.key() == self) {
            continue;
        }
        // A process of the run that one of its processes still holds.
        qint64 up = it.value();
        for (int depth = 0; up > 1 && up != self && depth < 64; ++depth) {
            up = parents.value(up, -1);
        }
        if (up == self) {
            continue;
        }
        const QByteArray environment = ReadAll(QStringLiteral("/proc/%1/environ").arg(it.key()));
        if (Marked(environment)) {
            left << it.key();
        }
    }
    return left;
}

// The crash report's server beside a client: one whose client was killed
// ends its uploads as after a stop and quits when they are done, which a
// stand-in already gone draws out. Its end is the product's own.
bool ReportServer(const QByteArray& command)
{
    const QList<QByteArray> words = command.split('\0');
    return !words.isEmpty() && words.first().endsWith("/QZReport") && words.contains("/mode=server");
}

} // namespace

void MarkTheRun(const QString& run)
{
    setenv(kMark, run.toLocal8Bit().constData(), 1);
}

QStringList ProcessesLeftBehind()
{
    QStringList left;
    for (qint64 pid : Left()) {
        QByteArray command = ReadAll(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (ReportServer(command)) {
            continue;
        }
        command.replace('\0', ' ');
        left << QStringLiteral("%1: %2").arg(pid).arg(QString::fromLocal8Bit(command.trimmed()));
    }
    return left;
}

void EndProcessesLeftBehind()
{
    for (qint64 pid : Left()) {
        ::kill(pid_t(pid), SIGKILL);
    }
}

void EndProcessesOfHome(const QString& home)
{
    if (qgetenv(kMark).isEmpty() || home.isEmpty()) {
        return;
    }
    const QByteArray wanted = "HOME=" + QFile::encodeName(home);
    const qint64 self = ::getpid();
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs);
    for (const QString& pid : pids) {
        if (pid.toLongLong() == self) {
            continue;
        }
        const QByteArray environment = ReadAll(QStringLiteral("/proc/%1/environ").arg(pid));
        if (Marked(environment) && environment.split('\0').contains(wanted)) {
            ::kill(pid_t(pid.toLongLong()), SIGKILL);
        }
    }
}

} // namespace testsupport
