#pragma once

#include "thread/ThreadTask.h"

#include <QSharedPointer>
#include <map>
#include <mutex>

// The process-wide table of course media threads ("MediaMainThread"), keyed
// by the course key. Every CreateThread for a key counts one holder: rooms
// that share a course share its thread, and only the last ReleaseThread
// stops it. A stopped thread is joined outside the lock, so a task on a
// course thread may still call the registry.
class MediaThreadRegistry
{
public:
    static MediaThreadRegistry& GetInstance();

    void CreateThread(quint64 courseKey);
    // Empty when the key has no thread.
    QSharedPointer<ThreadTask> GetThread(quint64 courseKey);
    // Never on the thread it may stop.
    void ReleaseThread(quint64 courseKey);
    // The same without the stop: the thread, when this was its last holder,
    // for the caller to stop where a join may wait (else empty). A new
    // CreateThread for the key makes a new thread from here on.
    QSharedPointer<ThreadTask> WithdrawThread(quint64 courseKey);

    // Holders counted for a key (0 when none).
    int HolderCount(quint64 courseKey);

private:
    struct Entry
    {
        QSharedPointer<ThreadTask> thread;
        int holders = 0;
    };
    std::mutex m_lock;
    std::map<quint64, Entry> m_threads;
};
