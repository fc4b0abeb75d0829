#pragma once

#include "common/QZExport.h"

#include <QString>
#include <QStringList>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

class ThreadTask;

// Registry of the named worker threads of the process. Keeps their full
// names (the OS keeps only 15 characters).
class QZ_API ThreadManager
{
public:
    static ThreadManager* GetInstance();

    void Register(ThreadTask* task);
    // Waits while StopAllThreadTask on another thread is stopping the task,
    // so that a task deleted then outlives that stop.
    void Unregister(ThreadTask* task);
    // Stops every registered thread; returns when all have ended.
    void StopAllThreadTask();

    QStringList ThreadNames() const;
    // Full name of a registered thread by kernel id; empty when unknown.
    QString NameOfThread(qint64 tid) const;
    // Sets the OS name of the calling thread (cut to 15 characters) and
    // remembers the full one.
    static void NameCurrentThread(const QString& fullName);

private:
    ThreadManager() = default;
    // A standard lock, so that thread checkers see what it guards.
    mutable std::mutex m_lock;
    std::map<ThreadTask*, QString> m_tasks;
    // The task StopAllThreadTask is stopping, and the thread that stops it.
    ThreadTask* m_stopping = nullptr;
    std::thread::id m_stopper;
    std::condition_variable m_stopped;
};
