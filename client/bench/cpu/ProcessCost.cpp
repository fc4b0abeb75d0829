/*
 * Turns the kernel's cumulative tick counters into the cost of a time window. Take copies the
 * counters of the given processes and their threads at one moment, Between subtracts an earlier
 * copy from a later one and converts ticks to seconds, and Print sets the result against the
 * window's length. No state is kept between calls, so the caller holds both snapshots and passes
 * them in order.
 */
#include "ProcessCost.h"

#include "DemoClass.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace processcost {

namespace {

// utime, stime, cutime, cstime of a /proc stat line; false when unreadable.
bool ReadTicks(const QString& path, qint64* own, qint64* reaped)
{
    QFile stat(path);
    if (!stat.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray text = stat.readAll();
    // The name in parentheses may itself hold spaces or ')', so fields are counted from the last
    // one: index 0 is then the state, and 11 to 14 are the four times.
    const int close = text.lastIndexOf(')');
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    if (close <= 0 || fields.size() < 15) {
        return false;
    }
    *own = fields.at(11).toLongLong() + fields.at(12).toLongLong();
    *reaped = fields.at(13).toLongLong() + fields.at(14).toLongLong();
    return true;
}

QString ThreadName(qint64 pid, qint64 tid)
{
    QFile comm(QStringLiteral("/proc/%1/task/%2/comm").arg(pid).arg(tid));
    // The kernel ends the name with a newline, hence the trim; a thread already gone gets an empty
    // name.
    return comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll()).trimmed() : QString();
}

} // namespace

Snapshot Take(const std::vector<qint64>& pids)
{
    Snapshot snapshot;
    for (const qint64 pid : pids) {
        ProcessTicks ticks;
        // A process that has exited is left out of the snapshot and does not fail it.
        if (!ReadTicks(QStringLiteral("/proc/%1/stat").arg(pid), &ticks.own, &ticks.reaped)) {
            continue;
        }
        ticks.name = democlass::NameOf(pid);
        const QStringList tasks =
            QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString& task : tasks) {
            qint64 own = 0;
            qint64 unused = 0;
            if (ReadTicks(QStringLiteral("/proc/%1/task/%2/stat").arg(pid).arg(task), &own, &unused)) {
                ticks.threads[task.toLongLong()] = {ThreadName(pid, task.toLongLong()), own};
            }
        }
        snapshot[pid] = ticks;
    }
    return snapshot;
}

Cost Between(const Snapshot& before, const Snapshot& after)
{
    const double tick = 1.0 / double(sysconf(_SC_CLK_TCK));
    Cost cost;
    for (const auto& [pid, end] : after) {
        const auto start = before.find(pid);
        // A process absent from the earlier snapshot counts from zero; one absent from the later
        // adds nothing here.
        const qint64 was = start == before.end() ? 0 : start->second.own + start->second.reaped;
        cost.seconds += double(end.own + end.reaped - was) * tick;
        for (const auto& [tid, thread] : end.threads) {
            qint64 threadWas = 0;
            if (start != before.end()) {
                const auto known = start->second.threads.find(tid);
                threadWas = known == start->second.threads.end() ? 0 : known->second.second;
            }
            // Threads sharing a program and thread name add up in one row. Those that ended before
            // the later snapshot have no row, though their ticks remain in the process total, so
            // rows can sum to less than seconds.
            cost.byThread[end.name + QLatin1Char('/') + thread.first] +=
                double(thread.second - threadWas) * tick;
        }
    }
    return cost;
}

void Print(const char* what, const Cost& cost, int seconds)
{
    // The percentage is of one core: 3 processor seconds in 10 s print 30.0, and several busy
    // threads can pass 100.
    std::printf("  %-22s %6.2f processor seconds in %d s (%.1f %% of a core)\n", what, cost.seconds, seconds,
                100.0 * cost.seconds / seconds);
    std::vector<std::pair<double, QString>> threads;
    for (const auto& [name, spent] : cost.byThread) {
        threads.emplace_back(spent, name);
    }
    // Sorting through reverse iterators puts the largest first, so the loop below can stop at the
    // first zero.
    std::sort(threads.rbegin(), threads.rend());
    for (size_t i = 0; i < threads.size() && i < 12 && threads[i].first > 0; ++i) {
        std::printf("      %6.1f %%  %s\n", 100.0 * threads[i].first / seconds,
                    qPrintable(threads[i].second));
    }
    std::fflush(stdout);
}

} // namespace processcost
