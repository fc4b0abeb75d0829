#pragma once

#include "common/QZExport.h"

#include <QObject>
#include <QString>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

class ThreadTaskDispatcher;

// A named worker thread with an event loop and a queue of named tasks.
// Tasks run one at a time in posting order; called on the thread itself,
// AddTask runs the task inline. Once stop() has begun nothing is queued
// and queued entries are dropped (their functions destroyed, never run).
// RunHereOrAdd runs a task on the caller's thread when the worker is idle,
// still one at a time and in order with every other task; inside it,
// IsCurrentThread() is true.
class QZ_API ThreadTask : public QThread
{
    Q_OBJECT
public:
    using Func = std::function<void()>;

    ThreadTask(const QString& name, Func startFunc = {}, Func stopFunc = {}, QObject* parent = nullptr);
    ~ThreadTask() override;

    void AddTask(const QString& taskName, Func task, Func before = {}, Func after = {});
    // Runs the task at once on the calling thread when nothing is queued or
    // running (the worker then waits for it before its next task), else
    // queues it as AddTask does: a hand-over to a sleeping thread saved. For
    // short tasks that never wait, called from a thread that may run them.
    // True when it ran here.
    bool RunHereOrAdd(const QString& taskName, Func task);
    // Queues the task for the worker, from inside a task as well (on the
    // worker or run here): it runs after the current one and before any
    // task added later.
    void QueueTask(const QString& taskName, Func task);
    // Nothing queued and nothing running: the next RunHereOrAdd runs here.
    bool IsIdle() const;
    // Time-out 0 queues and returns true at once; otherwise waits up to
    // timeoutMs. False when stopping or when the wait ran out (the task
    // then still runs later).
    bool AddTaskAndWait(const QString& taskName, Func task, int timeoutMs);
    bool IsCurrentThread() const;
    void stop();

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
    void Queue(Entry entry);
    static void RunEntry(Entry& entry);

    const QString m_name;
    Func m_startFunc;
    Func m_stopFunc;
    // A standard lock, so that thread checkers see the hand-off of entries.
    mutable std::mutex m_lock;
    std::deque<Entry> m_queue;
    // A task runs (on the worker or a caller's thread); the worker waits
    // on m_idle for a caller's to end.
    bool m_running = false;
    std::condition_variable m_idle;
    ThreadTaskDispatcher* m_dispatcher = nullptr; // lives on the worker thread
    std::atomic<bool> m_stopping{false};
    std::atomic<qint64> m_tid{0};
};
