/*
 * Runs work on the media thread for the media jobs: at once if the caller is already on it,
 * otherwise as a queued task. Tasks queued through OnMediaThread or Reposted are wrapped by
 * Guarded and do nothing once Close has run, while PostToMediaThread queues its task without that
 * check. Drain waits for the queue from another thread, up to a time limit.
 */
#include "MediaJobParts.h"
#include "log/LogManager.h"
#include "thread/ThreadTask.h"

#include <utility>

namespace room_media {

MediaThreadParts::MediaThreadParts(QSharedPointer<ThreadTask> thread)
    : m_guard(std::make_shared<Guard>()), m_thread(std::move(thread))
{
}

bool MediaThreadParts::OnMediaThread(const char* name, std::function<void()> fn)
{
    if (!m_thread) {
        QZ_LOG_FN(QStringLiteral("MediaManager::") + QLatin1String(name), LogLevel::Info,
                  QStringLiteral("no media thread"));
        return false;
    }
    if (m_thread->IsCurrentThread()) {
        fn();
        return true;
    }
    m_thread->AddTask(QLatin1String(name), Guarded(std::move(fn)));
    // Only true means that fn has run; false covers both a queued task and a missing thread.
    return false;
}

bool MediaThreadParts::Reposted(const char* name, std::function<void()> fn)
{
    if (OnIt()) {
        return false;
    }
    OnMediaThread(name, std::move(fn));
    return true;
}

bool MediaThreadParts::OnMediaThreadOrNone() const
{
    return !m_thread || m_thread->IsCurrentThread();
}

bool MediaThreadParts::OnIt() const
{
    return m_thread && m_thread->IsCurrentThread();
}

std::function<void()> MediaThreadParts::Guarded(std::function<void()> fn) const
{
    // The task shares ownership of the guard, so it can still check it after this object is gone.
    auto guard = m_guard;
    return [guard, fn = std::move(fn)] {
        std::shared_lock<std::shared_mutex> lock(guard->lock);
        if (guard->open) {
            fn();
        }
    };
}

void MediaThreadParts::PostToMediaThread(const char* name, std::function<void()> fn)
{
    if (m_thread) {
        m_thread->AddTask(QLatin1String(name), std::move(fn));
    }
}

void MediaThreadParts::Drain(const char* name, int timeoutMs)
{
    if (m_thread && !m_thread->IsCurrentThread()) {
        m_thread->AddTaskAndWait(QLatin1String(name), {}, timeoutMs);
    }
}

void MediaThreadParts::Close()
{
    // Guarded tasks hold the shared side while they run, so this waits for a running one to end.
    // Calling Close from inside such a task would deadlock.
    std::unique_lock<std::shared_mutex> lock(m_guard->lock);
    m_guard->open = false;
}

} // namespace room_media
