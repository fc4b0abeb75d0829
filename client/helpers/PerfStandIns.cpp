#include "helpers/PerfStandIns.h"

#include "data/DataProvider.h"
#include "log/LogManager.h"
#include "records/IQZUser.h"
#include "svc/SVCManager.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

MergeDeviceSettingManager* MergeDeviceSettingManager::GetInstance()
{
    static MergeDeviceSettingManager* instance = new MergeDeviceSettingManager;
    return instance;
}

void MergeDeviceSettingManager::GetDeviceCheckRequirements()
{
    QZ_LOG(LogLevel::Info, QStringLiteral("device check requirements: no device check pages yet"));
}

void MergeDeviceSettingManager::UploadDeviceLogin()
{
    QZ_LOG(LogLevel::Info, QStringLiteral("device sign-in record: no device check pages yet"));
}

void MergeDeviceSettingManager::CheckLoopbackRequired(int reason)
{
    QZ_LOG(LogLevel::Info, QStringLiteral("loopback check %1: no device check pages yet").arg(reason));
}

void MergeDeviceSettingManager::CheckNeedDeviceCheck()
{
    QZ_LOG(LogLevel::Info, QStringLiteral("device check: no device check pages yet"));
}

void OmniPerfTester::setNetworkSpeedTestUrl(const QString& url)
{
    const QUrl parsed(url);
    m_speedTestUrl = parsed.isValid() && !parsed.scheme().isEmpty() ? url : QString();
}

void OmniPerfTester::setAverageCpuUsage(int percent)
{
    m_averageCpuUsage = percent;
}

void OmniPerfTester::startPerformanceTest()
{
    ++m_runs;
    QZ_LOG(LogLevel::Info, QStringLiteral("performance run %1: speed test %2; test programs not built")
                               .arg(m_runs)
                               .arg(m_speedTestUrl.isEmpty() ? QStringLiteral("skipped") : m_speedTestUrl));
    // The caller sets the average right after the start; the results go
    // out once that has happened.
    QTimer::singleShot(0, this, [this]() {
        const IQZUser* user = DataProvider::GetInstance()->GetQZUser();
        if (user != nullptr) {
            const QJsonObject results{{"cpu", QJsonObject{{"average_cpu_usage", m_averageCpuUsage}}}};
            SVCManager::GetInstance()->InsertLog(
                9030, 0, user->GetUID(), 0, 0, 0, 0, 0,
                QString::fromUtf8(QJsonDocument(results).toJson(QJsonDocument::Compact)));
        }
        emit uploadFinish();
    });
}

AvailabilityWindow::AvailabilityWindow(QWidget* parent) : QWidget(parent, Qt::Dialog)
{
    setObjectName(QStringLiteral("availabilityWindow"));
    auto* layout = new QVBoxLayout(this);
    m_text = new QLabel(this);
    layout->addWidget(m_text);
}

void AvailabilityWindow::SetAvailability(bool scoreKnown, bool all, bool denoise, bool beauty, bool krisp,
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

QString AvailabilityWindow::Text() const
{
    return m_text->text();
}
