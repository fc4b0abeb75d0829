/*
 * Refuses each performance run while counting and logging it, and keeps a speed test address only
 * if it is valid.
 */
#include "helpers/PerfStandIns.h"

#include "log/LogManager.h"

#include <QUrl>

void PerfTesterStandIn::setNetworkSpeedTestUrl(const QString& url)
{
    // An address without a scheme is replaced by an empty one, logged as "none".
    const QUrl parsed(url);
    m_speedTestUrl = parsed.isValid() && !parsed.scheme().isEmpty() ? url : QString();
}

void PerfTesterStandIn::setAverageCpuUsage(int percent)
{
    m_averageCpuUsage = percent;
}

bool PerfTesterStandIn::startPerformanceTest()
{
    ++m_refused;
    QZ_LOG(LogLevel::Info, QStringLiteral("performance run refused: test programs not built (speed test %1)")
                               .arg(m_speedTestUrl.isEmpty() ? QStringLiteral("none") : m_speedTestUrl));
    return false;
}
