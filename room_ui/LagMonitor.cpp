/*
 * Averages the waits reported by the stall watch and hands the data provider one figure per
 * window, plus a warning for each single long wait. Start registers OnBeat as the listener, Stop
 * removes it, and both clear the window through Reset. No timer runs here: a window is closed by
 * the first beat that arrives after its time is up.
 */
#include "room_ui/LagMonitor.h"

#include "data/DataProvider.h"
#include "log/LogManager.h"
#include "utils/StallWatch.h"

#include <QDateTime>
#include <chrono>

namespace {

qint64 SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

constexpr qint64 kWarningMs = 100;
constexpr qint64 kWindowMs = 60000;

} // namespace

LagMonitor::LagMonitor(QObject* parent, Clock clock)
    : QObject(parent), m_clock(clock ? std::move(clock) : Clock(SteadyMs))
{
}

LagMonitor::~LagMonitor()
{
    Stop();
}

void LagMonitor::Reset()
{
    // -1 marks a window not yet opened; the first beat sets its start, so idle time before it does
    // not count.
    m_windowStartMs = -1;
    m_delaySum = 0;
    m_sampleCount = 0;
}

void LagMonitor::Start()
{
    if (Running()) {
        return;
    }
    StallWatch* watch = StallWatch::Instance();
    if (watch == nullptr) {
        QZ_LOG(LogLevel::Info, QStringLiteral("[LagMonitor] no stall watch runs: no lag figures"));
        return;
    }
    Reset();
    m_listener = watch->AddBeatListener([this](qint64 waitedMs) { OnBeat(waitedMs); });
}

void LagMonitor::Stop()
{
    // The listener captures this, so it has to be gone before the object is. Zero means none is
    // registered, which makes a second Stop harmless.
    if (m_listener != 0) {
        if (StallWatch* watch = StallWatch::Instance()) {
            watch->RemoveBeatListener(m_listener);
        }
        m_listener = 0;
    }
    Reset();
}

void LagMonitor::OnBeat(qint64 waitedMs)
{
    const qint64 now = m_clock();
    if (m_windowStartMs < 0) {
        m_windowStartMs = now;
    }
    ++m_sampleCount;
    m_delaySum += waitedMs;
    if (now - m_windowStartMs >= kWindowMs) {
        // This beat is already counted, so the divisor is at least 1. Waits of 10, 20 and 25 ms
        // give 55 / 3 = 18.
        const qint64 average = m_delaySum / m_sampleCount;
        DataProvider::GetInstance()->AddGuiLagAverageDelay(average, QDateTime::currentMSecsSinceEpoch());
        QZ_LOG(LogLevel::Plain, QStringLiteral("[LagMonitor] GUI average response delay: %1 ms (%2 samples).")
                                    .arg(average)
                                    .arg(m_sampleCount));
        m_windowStartMs = now;
        m_delaySum = 0;
        m_sampleCount = 0;
    }
    if (waitedMs >= kWarningMs) {
        DataProvider::GetInstance()->AddGuiLagDelayWarning(waitedMs, QDateTime::currentMSecsSinceEpoch());
        QZ_LOG(LogLevel::Plain,
               QStringLiteral("[LagMonitor] MINOR LAG: GUI response delayed by %1 ms.").arg(waitedMs));
    }
}
