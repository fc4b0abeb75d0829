#pragma once

// A side's processor time read from /proc: every process that belongs to
// it (its own threads' ticks and the children it reaped) between two
// snapshots, and where that time went by thread name.
#include <QString>
#include <map>
#include <utility>
#include <vector>

namespace processcost {

// A process's processor ticks: its own threads', the children it reaped,
// and each live thread's by name.
struct ProcessTicks
{
    QString name;
    qint64 own = 0;
    qint64 reaped = 0;
    std::map<qint64, std::pair<QString, qint64>> threads;
};

using Snapshot = std::map<qint64, ProcessTicks>;

Snapshot Take(const std::vector<qint64>& pids);

// A side's processor seconds between two snapshots, and by thread name
// ("program/thread").
struct Cost
{
    double seconds = 0;
    std::map<QString, double> byThread;
};

Cost Between(const Snapshot& before, const Snapshot& after);

// The side's share of a core over the window and its busiest threads.
void Print(const char* what, const Cost& cost, int seconds);

} // namespace processcost
