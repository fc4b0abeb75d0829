#include "room_ui/LagMonitor.h"

#include "data/DataProvider.h"
#include "log/LogManager.h"
#include "thread/ThreadAffinity.h"

#include <QCoreApplication>
#include <QDateTime>
#include <chrono>
#include <pthread.h>
#include <sched.h>

namespace {

qint64 SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

constexpr int kIntervalMs = 50;
constexpr qint64 kWarningMs = 100;
constexpr qint64 kWindowMs = 60000;

} // namespace

LagMonitor::HeartbeatEvent::HeartbeatEvent(qint64 sentMs) : QEvent(EventType()), m_sentMs(sentMs) {}

// The event is made on the monitor's thread and read and freed on the
// interface thread; Qt's queue orders that out of a thread checker's sight,
// so both ends take the hand-over lock the post is made under.
LagMonitor::HeartbeatEvent::~HeartbeatEvent()
{
    thread_affinity::HandOverSeen();
}

bool LagMonitor::HeartbeatEvent::Is(const QEvent* event)
{
    thread_affinity::HandOverSeen();
    return event != nullptr && event->type() == EventType();
}

qint64 LagMonitor::HeartbeatEvent::SentMs() const
{
    thread_affinity::HandOverSeen();
    return m_sentMs;
}

QEvent::Type LagMonitor::HeartbeatEvent::EventType()
{
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

LagMonitor::LagMonitor(QObject* watched, QObject* parent, Clock clock)
    : QThread(parent), m_watched(watched), m_clock(clock ? std::move(clock) : Clock(SteadyMs))
{
    HeartbeatEvent::EventType();
    if (watched) {
        watched->installEventFilter(this);
    }
}

LagMonitor::~LagMonitor()
{
    Stop();
    if (m_watched) {
        m_watched->removeEventFilter(this);
        RemoveQueued();
    }
}

void LagMonitor::RemoveQueued()
{
    if (m_watched) {
        QCoreApplication::removePostedEvents(m_watched, HeartbeatEvent::EventType());
    }
}

void LagMonitor::Start()
{
    if (isRunning() || !m_watched) {
        return;
    }
    RemoveQueued();
    m_stop.store(false);
    m_pending.store(false, std::memory_order_release);
    m_windowStartMs = -1;
    m_delaySum = 0;
    m_sampleCount = 0;
    start(QThread::TimeCriticalPriority);
}

void LagMonitor::Stop()
{
    m_stop.store(true);
    if (isRunning()) {
        wait();
    }
    RemoveQueued();
    m_pending.store(false, std::memory_order_release);
    m_windowStartMs = -1;
    m_delaySum = 0;
    m_sampleCount = 0;
}

void LagMonitor::run()
{
    int policy = 0;
    sched_param param{};
    if (pthread_getschedparam(pthread_self(), &policy, &param) == 0 && policy == SCHED_OTHER) {
        QZ_LOG(LogLevel::Info,
               QStringLiteral(
                   "[LagMonitor] time-critical priority refused without privileges; running at normal "
                   "priority."));
    }
    while (!m_stop.load()) {
        bool expected = false;
        if (m_pending.compare_exchange_strong(expected, true, std::memory_order_acq_rel)) {
            // Read once: the interface thread may destroy the object meanwhile.
            QObject* watched = m_watched.data();
            if (watched) {
                [[maybe_unused]] thread_affinity::HandOver handOver;
                QCoreApplication::postEvent(watched, new HeartbeatEvent(m_clock()));
            } else {
                m_pending.store(false, std::memory_order_release);
            }
        }
        msleep(kIntervalMs);
    }
}

bool LagMonitor::eventFilter(QObject* object, QEvent* event)
{
    if (object != m_watched.data() || !HeartbeatEvent::Is(event)) {
        return false;
    }
    const qint64 now = m_clock();
    const qint64 wait = now - static_cast<HeartbeatEvent*>(event)->SentMs();
    m_pending.store(false, std::memory_order_release);
    if (m_windowStartMs < 0) {
        m_windowStartMs = now;
    }
    ++m_sampleCount;
    m_delaySum += wait;
    if (now - m_windowStartMs >= kWindowMs) {
        const qint64 average = m_delaySum / m_sampleCount;
        DataProvider::GetInstance()->AddGuiLagAverageDelay(average, QDateTime::currentMSecsSinceEpoch());
        QZ_LOG(LogLevel::Plain, QStringLiteral("[LagMonitor] GUI average response delay: %1 ms (%2 samples).")
                                    .arg(average)
                                    .arg(m_sampleCount));
        m_windowStartMs = now;
        m_delaySum = 0;
        m_sampleCount = 0;
    }
    if (wait >= kWarningMs) {
        DataProvider::GetInstance()->AddGuiLagDelayWarning(wait, QDateTime::currentMSecsSinceEpoch());
        QZ_LOG(LogLevel::Plain,
               QStringLiteral("[LagMonitor] MINOR LAG: GUI response delayed by %1 ms.").arg(wait));
    }
    return true;
}
