#include "svc/UTCTimeSync.h"

#include "log/LogManager.h"
#include "thread/ThreadAffinity.h"
#include "thread/ThreadTimer.h"

#include <limits>

UTCTimeSync::UTCTimeSync(QObject* parent) : QObject(parent) {}

UTCTimeSync::~UTCTimeSync()
{
    // The worker must be gone before the members its tick touches.
    delete m_timer;
    m_timer = nullptr;
}

bool UTCTimeSync::Start(qint64 intervalMs)
{
    QZ_CHECK_THREAD(this);
    if (intervalMs <= 0 || intervalMs > std::numeric_limits<int>::max()) {
        QZ_LOG(LogLevel::Error, QStringLiteral("interval %1 ms refused").arg(intervalMs));
        return false;
    }
    // The worker thread only exists once an interval came: an unused object
    // has nothing to stop, even after the application object is gone.
    if (m_timer == nullptr) {
        m_timer = new ThreadTimer(QStringLiteral("UTCTimeSync"), this);
    }
    m_timer->StopTimer();
    m_intervalMs = intervalMs;
    m_timer->StartTimer([this] { OnTick(); }, static_cast<int>(intervalMs));
    return true;
}

void UTCTimeSync::Stop()
{
    QZ_CHECK_THREAD(this);
    if (m_timer != nullptr) {
        m_timer->StopTimer();
    }
}

bool UTCTimeSync::IsActive() const
{
    return m_timer != nullptr && m_timer->IsActive();
}

void UTCTimeSync::OnTick()
{
    ++m_ticks;
}
