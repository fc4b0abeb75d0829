#include "device_check/WizardReport.h"

#include "device_check/DeviceCheckData.h"
#include "device_check/DeviceCheckManager.h"
#include "device_check/ResultPage.h"
#include "device_check/WizardPages.h"

namespace {

QString Number(double value)
{
    return QString::number(value, 'g', 6);
}

QString Availability(bool on)
{
    return on ? QStringLiteral("Available") : QStringLiteral("Unavailable");
}

} // namespace

WizardReport::WizardReport(WizardPages& pages, QObject* parent) : QObject(parent), m_pages(pages)
{
    auto* manager = MergeDeviceSettingManager::GetInstance();
    manager->ClearReportSucceeded();
    connect(manager, &MergeDeviceSettingManager::UpdateResPage, this, &WizardReport::OnVerdict);
    connect(manager, &MergeDeviceSettingManager::ReportDeviceCheckFailed, this, &WizardReport::OnFailed);
}

void WizardReport::Request()
{
    m_pages.result()->showEvaluating();
    MergeDeviceSettingManager::GetInstance()->ReportDeviceCheck();
}

void WizardReport::OnVerdict(const QMap<QString, int>& detail, int state)
{
    MergeDeviceSettingResultPage* page = m_pages.result();
    page->showResult();
    page->setPassed(state == 1);
    auto* data = MergeDeviceSettingDataContent::GetInstance();
    page->setItemValue(QStringLiteral("System"), data->GetOSText());
    page->setItemValue(QStringLiteral("CPU"), data->GetCpuName());
    page->setItemValue(QStringLiteral("CPU Usage"), QStringLiteral("%1%").arg(Number(data->m_cpuUsage)));
    page->setItemValue(QStringLiteral("RAM"),
                       QStringLiteral("%1M").arg(MergeDeviceSettingDataContent::GetTotalMemoryMB()));
    page->setItemValue(QStringLiteral("RAM Usage"), QStringLiteral("%1%").arg(Number(data->m_memoryUsage)));
    page->setItemValue(QStringLiteral("GPU"), Availability(data->m_gpuAvailable));
    page->setItemValue(QStringLiteral("Download Speed"),
                       QStringLiteral("%1K/s").arg(Number(data->m_downloadSpeed)));
    page->setItemValue(QStringLiteral("Network latency"), QStringLiteral("%1ms").arg(data->m_latency));
    page->setItemValue(QStringLiteral("Microphone"), Availability(data->m_micAvailable));
    page->setItemValue(QStringLiteral("Loudspeaker"), Availability(data->m_speakerAvailable));
    page->setItemValue(QStringLiteral("Camera"), Availability(data->m_cameraAvailable));
    for (auto it = detail.constBegin(); it != detail.constEnd(); ++it) {
        page->setItemStatus(it.key(), it.value() == 1);
    }
    emit resultShown();
}

void WizardReport::OnFailed()
{
    m_pages.result()->showError();
    emit failed();
}
