#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <sys/types.h>

// Which of this user's processes use the processor: two snapshots of /proc
// a short window apart, each process's share of the whole machine from the
// growth of its user and system time. Answers through a callback on the
// GUI thread.
//
// Threads: the GUI thread (the second snapshot runs from a timer).
class ProcessInspector : public QObject
{
public:
    struct ProcessSample
    {
        pid_t pid = 0;
        pid_t parentPid = 0;
        QString name;
        quint64 kernelTime = 0; // 100 ns units
        quint64 userTime = 0;
        quint64 workingSet = 0; // bytes
        QString imagePath;
        quint64 startTime = 0; // clock ticks after boot: with the pid, the identity
    };
    struct ProcessInfo
    {
        unsigned long pid = 0;
        QString name;
        double cpuPercent = 0;
        quint64 memoryMb = 0;
        QString imagePath;
        quint64 startTime = 0;
    };
    using Callback = std::function<void(const QVector<ProcessInfo>&)>;

    // procRoot: the /proc folder (a fixture in tests).
    explicit ProcessInspector(const QString& procRoot = QStringLiteral("/proc"));

    static bool isListedProcessName(const QString& name);
    static bool isExcludedProcess(pid_t pid, const QString& name);

    // This user's processes; with names only those, else all not excluded.
    QVector<ProcessSample> takeSnapshot(const QSet<QString>* names = nullptr) const;
    void queryByNames(const QStringList& names, Callback callback, int windowMs);
    void queryTopProcesses(Callback callback, int count, int windowMs);

    // The process's share between two times of it over a window.
    static double Share(quint64 before, quint64 after, int windowMs, int cpus);
    // The sample of one process, false when it is gone or not this user's.
    bool readSample(pid_t pid, ProcessSample* sample) const;

private:
    QString m_proc;
};

// Ends the processes with SIGKILL while each is still the one listed (same
// start time and name) and this user's; the number ended.
int TerminateProcesses(const QVector<ProcessInspector::ProcessInfo>& processes,
                       const QString& procRoot = QStringLiteral("/proc"));
