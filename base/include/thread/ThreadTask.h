#pragma once

#include "common/QZExport.h"

#include <QObject>
#include <QString>
#include <QThread>
#include <atomic>
#include <deque>
#include <functional>
#include <mutex>

class ThreadTaskDispatcher;

// A named worker thread with an event loop and a queue of named tasks.
// Tasks run one at a time in posting order; called on the thread itself,
// AddTask runs the task inline. Once StopAndJoin() has begun nothing is queued
// and queued entries are dropped (their functions destroyed, never run).
class QZ_API ThreadTask : public QThread
{
    Q_OBJECT
public:
    using Func = std::function<void()>;

    ThreadTask(const QString& name, Func startFunc = {}, Func stopFunc = {}, QObject* parent = nullptr);
    ~ThreadTask() override;

    void AddTask(const QString& taskName, Func task, Func before = {}, Func after = {});
    // Time-out 0 queues and returns true at once; otherwise waits up to
    // timeoutMs. False when stopping or when the wait ran out (the task
    // then still runs later).
    bool AddTaskAndWait(const QString& taskName, Func task, int timeoutMs);
    bool IsCurrentThread() const;
    // Ends the loop, drops what is queued and joins the thread (called on
    // the thread itself, only the first two). The join waits for the task
    // in progress, as does the destructor's.
    void StopAndJoin();

    QString Name() const { return m_name; }
    bool IsStopping() const { return m_stopping.load(); }
    // Kernel thread id once the thread runs, else 0.
    qint64 ThreadId() const { return m_tid.load(); }

protected:
    void run() override;

private:
    friend class ThreadTaskDispatcher;
    struct Entry
    {
        QString name;
        Func before;
        Func task;
        Func after;
    };
    void RunOne();
    static void RunEntry(Entry& entry);

    const QString m_name;
    Func m_startFunc;
    Func m_stopFunc;
    // A standard lock, so that thread checkers see the hand-off of entries.
    mutable std::mutex m_lock;
    std::deque<Entry> m_queue;
    ThreadTaskDispatcher* m_dispatcher = nullptr; // lives on the worker thread
    std::atomic<bool> m_stopping{false};
    std::atomic<qint64> m_tid{0};
};
