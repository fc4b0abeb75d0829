/*
 * Keeps one counted thread per course key, with the map and its counts guarded by a single mutex.
 * CreateThread adds a holder and WithdrawThread takes one away; ReleaseThread is a withdrawal
 * followed by the join.
 */
#include "MediaThreadRegistry.h"

MediaThreadRegistry& MediaThreadRegistry::GetInstance()
{
    static MediaThreadRegistry registry;
    return registry;
}

void MediaThreadRegistry::CreateThread(quint64 courseKey)
{
    std::lock_guard<std::mutex> g(m_lock);
    Entry& e = m_threads[courseKey];
    if (e.thread.isNull()) {
        e.thread.reset(new ThreadTask(QStringLiteral("MediaMainThread")));
        e.holders = 0;
    }
    ++e.holders;
}

QSharedPointer<ThreadTask> MediaThreadRegistry::GetThread(quint64 courseKey)
{
    std::lock_guard<std::mutex> g(m_lock);
    auto it = m_threads.find(courseKey);
    return it == m_threads.end() ? QSharedPointer<ThreadTask>() : it->second.thread;
}

void MediaThreadRegistry::ReleaseThread(quint64 courseKey)
{
    // Joined without the lock: a task still running there may use the
    // registry. A new CreateThread for the key meanwhile makes a new thread.
    if (const QSharedPointer<ThreadTask> last = WithdrawThread(courseKey)) {
        last->StopAndJoin();
    }
}

QSharedPointer<ThreadTask> MediaThreadRegistry::WithdrawThread(quint64 courseKey)
{
    std::lock_guard<std::mutex> g(m_lock);
    auto it = m_threads.find(courseKey);
    // The count drops only for an entry that exists. With two holders the first call leaves 1 and
    // returns empty, the second reaches 0 and goes on.
    if (it == m_threads.end() || it->second.thread.isNull() || --it->second.holders > 0) {
        return {};
    }
    // Copied before the erase, which destroys the entry's own pointer.
    QSharedPointer<ThreadTask> last = it->second.thread;
    m_threads.erase(it);
    return last;
}

int MediaThreadRegistry::HolderCount(quint64 courseKey)
{
    std::lock_guard<std::mutex> g(m_lock);
    auto it = m_threads.find(courseKey);
    return it == m_threads.end() ? 0 : it->second.holders;
}
