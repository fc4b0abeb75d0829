/*
 * Tells whether the GUI thread kept serving its events. GuiPulse measures the gaps between timer
 * beats in the running process, while the stall functions pick lines out of a log, compare them
 * with limits stretched for slow machines and drop those already known.
 */
#include "testsupport/Responsive.h"

#include "testsupport/TestEnv.h"

#include <QRegularExpression>
#include <algorithm>

namespace testsupport {

GuiPulse::GuiPulse(int intervalMs)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(intervalMs);
    // A blocked event loop delays the beat, so the gap between two beats shows the block, the
    // normal interval included.
    QObject::connect(&m_timer, &QTimer::timeout, this, [this]() {
        const qint64 now = m_clock.elapsed();
        m_longestMs = std::max(m_longestMs, now - m_lastMs);
        m_lastMs = now;
        ++m_beats;
    });
    m_clock.start();
    m_timer.start();
}

// Counts the gap still open too: with a longest of 40 ms, a last beat at 1000 and the clock at
// 1300, the result is 300.
qint64 GuiPulse::LongestGapMs() const
{
    return std::max(m_longestMs, m_clock.elapsed() - m_lastMs);
}

void GuiPulse::Reset()
{
    m_lastMs = m_clock.elapsed();
    m_longestMs = 0;
    m_beats = 0;
}

QStringList StallsOver(const QString& logs, int limitMs)
{
    static const QRegularExpression stall(QStringLiteral(
        "\\[StallWatch\\] GUI thread stalled (\\d+) ms \\(cpu (\\d+) ms, blocked (\\d+) ms[^)]*\\)[^\\n]*"));
    QStringList over;
    for (auto it = stall.globalMatch(logs); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        // Only processor and blocked time count, not the whole stall: 100 ms of cpu and 150 ms
        // blocked stay under a limit of 300 even if the line says 500 ms stalled.
        if (match.captured(2).toLongLong() + match.captured(3).toLongLong() > limitMs) {
            over << match.captured(0);
        }
    }
    return over;
}

int StallLimitMs()
{
    // The allowance is added after the scaling, so the slowdown does not multiply it.
    return Patience(kStallLimitMs) + kCheckersFirstNamingMs;
}

int ResponsiveLimitMs()
{
    return Patience(kResponsiveLimitMs) + kCheckersFirstNamingMs;
}

qint64 OwnMs(const QJsonObject& stall)
{
    return qint64(stall.value(QStringLiteral("cpuMs")).toDouble() +
                  stall.value(QStringLiteral("blockedMs")).toDouble());
}

QStringList NewStalls(const QStringList& stalls)
{
    // What the watch notes for each stall still known on the GUI thread.
    static const char* const kKnown[] = {
        // The courseware video's player is stopped on the GUI thread, which
        // waits for the media framework's own threads to let go.
        "in QVideoWidget (HideToParent) of MediaPlay",
    };
    QStringList fresh;
    for (const QString& line : stalls) {
        bool known = false;
        for (const char* note : kKnown) {
            known = known || line.contains(QLatin1String(note));
        }
        if (!known) {
            fresh << line;
        }
    }
    return fresh;
}

QStringList StallsOverTheLimit(const QString& logs)
{
    return NewStalls(StallsOver(logs, StallLimitMs()));
}

} // namespace testsupport
