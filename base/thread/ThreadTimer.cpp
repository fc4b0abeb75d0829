#include "thread/ThreadTimer.h"

#include "log/LogManager.h"
#include "thread/ThreadTask.h"

#include <QTimer>

// The timer goes with the worker's last step, however the worker is
// stopped: the client's exit stops every worker before its owners are
// destroyed, and a task queued after that never runs.
ThreadTimer::ThreadTimer(const QString& name, QObject* parent)
    : QObject(parent), m_thread(std::make_unique<ThreadTask>(name, nullptr, [this] {
          delete m_timer;
          m_timer = nullptr;
      }))
{
}

ThreadTimer::~ThreadTimer()
{
    m_thread->StopAndJoin();
}

void ThreadTimer::StartTimer(std::function<void()> func, int intervalMs)
{
    if (!func) {
        QZ_LOG(LogLevel::Plain, "task null");
        return;
    }
    m_thread->AddTaskAndWait(
        "ThreadTimer::StartTimer",
        [this, func = std::move(func), intervalMs] {
            if (!m_timer) {
                m_timer = new QTimer;
            }
            m_timer->stop();
            m_timer->disconnect();
            QObject::connect(m_timer, &QTimer::timeout, m_timer, func);
            m_timer->start(intervalMs);
        },
        -1);
}

void ThreadTimer::StopTimer()
{
    m_thread->AddTaskAndWait(
        "ThreadTimer::StopTimer",
        [this] {
            if (m_timer) {
                m_timer->stop();
            }
        },
        -1);
}

bool ThreadTimer::IsActive() const
{
    bool active = false;
    m_thread->AddTaskAndWait(
        "ThreadTimer::IsActive", [&] { active = m_timer && m_timer->isActive(); }, -1);
    return active;
}
