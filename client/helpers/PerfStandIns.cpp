#include "helpers/PerfStandIns.h"

#include "log/LogManager.h"

#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

DeviceCheckStandIn* DeviceCheckStandIn::GetInstance()
{
    static DeviceCheckStandIn* instance = new DeviceCheckStandIn;
    return instance;
}

void DeviceCheckStandIn::GetDeviceCheckRequirements()
{
    QZ_LOG(LogLevel::Info, QStringLiteral("device check requirements: no device check pages yet"));
}

void DeviceCheckStandIn::UploadDeviceLogin()
{
    QZ_LOG(LogLevel::Info, QStringLiteral("device sign-in record: no device check pages yet"));
}

void DeviceCheckStandIn::CheckLoopbackRequired(int reason)
{
    QZ_LOG(LogLevel::Info, QStringLiteral("loopback check %1: no device check pages yet").arg(reason));
}

void DeviceCheckStandIn::CheckNeedDeviceCheck()
{
    QZ_LOG(LogLevel::Info, QStringLiteral("device check: no device check pages yet"));
}

void PerfTesterStandIn::setNetworkSpeedTestUrl(const QString& url)
{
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

AvailabilityStandIn::AvailabilityStandIn(QWidget* parent) : QWidget(parent, Qt::Dialog)
{
    setObjectName(QStringLiteral("availabilityWindow"));
    auto* layout = new QVBoxLayout(this);
    m_text = new QLabel(this);
    layout->addWidget(m_text);
}

void AvailabilityStandIn::SetAvailability(bool scoreKnown, bool all, bool denoise, bool beauty, bool krisp,
                                          bool sticker, bool virtualBackground, bool accentSwitch)
{
    auto state = [](bool on) { return on ? QStringLiteral("Available") : QStringLiteral("Disabled"); };
    QStringList lines;
    lines << (scoreKnown ? QStringLiteral("Device score known") : QStringLiteral("Device score unknown"));
    lines << QStringLiteral("All features: %1").arg(state(all));
    lines << QStringLiteral("AI noise reduction: %1").arg(state(denoise));
    lines << QStringLiteral("Beauty: %1").arg(state(beauty));
    lines << QStringLiteral("Krisp: %1").arg(state(krisp));
    lines << QStringLiteral("Stickers: %1").arg(state(sticker));
    lines << QStringLiteral("Virtual background: %1").arg(state(virtualBackground));
    lines << QStringLiteral("Accent switch: %1").arg(state(accentSwitch));
    m_text->setText(lines.join(QLatin1Char('\n')));
}

QString AvailabilityStandIn::Text() const
{
    return m_text->text();
}
