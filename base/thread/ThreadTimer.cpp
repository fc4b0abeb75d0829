/*
 * Runs a repeating function on a worker thread of its own. StartTimer and StopTimer raise
 * m_generation and hand Apply to that thread, where m_timer is created, set and deleted. A start
 * or timeout that carries an older number does not call its function.
 */
#include "thread/ThreadTimer.h"

#include "log/LogManager.h"
#include "thread/ThreadTask.h"

#include <QTimer>

ThreadTimer::ThreadTimer(const QString& name, QObject* parent)
    : QObject(parent), m_thread(std::make_unique<ThreadTask>(name, ThreadTask::Func{}, [this] {
          // The worker's last step: its timer goes on the thread it lives on.
          delete m_timer;
          m_timer = nullptr;
      }))
{
}

ThreadTimer::~ThreadTimer()
{
    m_active = false;
    ++m_generation;
    // Joins the worker here, while the other members its functions use still exist.
    m_thread.reset();
}

void ThreadTimer::StartTimer(std::function<void()> func, int intervalMs)
{
    if (!func) {
        QZ_LOG(LogLevel::Plain, "task null");
        return;
    }
    const quint64 generation = ++m_generation;
    m_active = true;
    m_thread->AddTask("ThreadTimer::StartTimer", [this, generation, func = std::move(func), intervalMs] {
        Apply(generation, func, intervalMs);
    });
}

void ThreadTimer::StopTimer()
{
    const quint64 generation = ++m_generation;
    m_active = false;
    m_thread->AddTask("ThreadTimer::StopTimer", [this, generation] { Apply(generation, {}, 0); });
}

void ThreadTimer::Apply(quint64 generation, std::function<void()> func, int intervalMs)
{
    if (m_timer == nullptr) {
        m_timer = new QTimer;
    }
    m_timer->stop();
    // The timer is reused, so without this each restart would leave one more stale lambda
    // connected.
    m_timer->disconnect();
    // A later start or stop already queued behind this one decides.
    if (!func || m_generation.load() != generation) {
        return;
    }
    QObject::connect(m_timer, &QTimer::timeout, m_timer, [this, generation, func] {
        // StopTimer raises the number before its Apply runs; a timeout in between skips func.
        if (m_generation.load() == generation) {
            func();
        }
    });
    m_timer->start(intervalMs);
}
