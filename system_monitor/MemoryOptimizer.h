#pragma once

#include <QPair>
#include <QSet>
#include <QString>
#include <QVector>
#include <sys/types.h>

// "Boost RAM": asks this user's other processes to give their memory back
// (process_madvise MADV_PAGEOUT where the system permits it), flushes the
// resolver's cache and raises the product's own processes a little. The
// product's own processes, the session's and this one are never trimmed.
//
// Threads: made on the GUI thread; run() blocks (a D-Bus call of up to 2 s,
// every process's memory map), so it runs on a worker, one run at a time.
class MemoryOptimizer
{
public:
    // procRoot: the /proc folder (a fixture in tests).
    explicit MemoryOptimizer(const QString& procRoot = QStringLiteral("/proc"));

    // The resident memory given back, in MiB (0 when the list cannot be read).
    double run();

    // The processes run() would trim now.
    QVector<pid_t> targets() const;

    // Never trimmed (the shell, the display and the product's own helpers).
    static const QSet<QString>& ProtectedNames();
    // The product's programs: never trimmed, raised a little.
    static const QSet<QString>& ProductNames();
    const QVector<pid_t>& productPids() const { return m_productPids; }

private:
    QString m_proc;
    QVector<pid_t> m_productPids;
    // Start time and name of each, so that a reused pid is left alone.
    QVector<QPair<quint64, QString>> m_productIdentities;
};

// The executable name of a process (its "comm", or the file name of "exe"),
// lower case; empty when gone.
QString ProcessName(const QString& procRoot, pid_t pid);
// This user's process ids under procRoot.
QVector<pid_t> OwnProcesses(const QString& procRoot);
