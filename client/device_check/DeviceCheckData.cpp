#include "device_check/DeviceCheckData.h"

#include "config/ConfigManager.h"
#include "utils/MachineInfo.h"

#include <QSysInfo>
#include <QtGlobal>
#include <algorithm>

namespace {

QString (*g_cpuNameQuery)() = nullptr;

int Clamp(int value, int low, int high)
{
    return std::min(std::max(value, low), high);
}

} // namespace

MergeDeviceSettingDataContent* MergeDeviceSettingDataContent::GetInstance()
{
    static MergeDeviceSettingDataContent* instance = new MergeDeviceSettingDataContent;
    return instance;
}

void MergeDeviceSettingDataContent::SetCpuNameQuery(QString (*query)())
{
    g_cpuNameQuery = query;
    // Another source: the name is asked again at the next reset.
    GetInstance()->m_cpuName.clear();
}

QString MergeDeviceSettingDataContent::QueryCpuName()
{
    return g_cpuNameQuery != nullptr ? g_cpuNameQuery() : MachineInfo::CpuModel().trimmed();
}

int MergeDeviceSettingDataContent::GetTotalMemoryMB()
{
    return std::max(0, MachineInfo::MemoryMiB());
}

void MergeDeviceSettingDataContent::Reset()
{
    m_sums = SpeedMonitorInfo();
    m_cpuRecord = CpuPerfRecord();
    m_netResult = NetTestResult();
    // Read once per process; an empty answer is asked again at the next run.
    if (m_cpuName.isEmpty()) {
        m_cpuName = QueryCpuName();
    }
    m_cpuUsage = m_memoryUsage = m_downloadSpeed = m_uploadSpeed = m_packetLoss = 0;
    m_latency = 0;
    m_micAvailable = m_cameraAvailable = m_speakerAvailable = m_gpuAvailable = false;
    m_speakerLevels.clear();
    m_micLevels.clear();
    m_samples.clear();
    m_audioSampleCount = m_videoSampleCount = 0;
}

void MergeDeviceSettingDataContent::SetNetResult(const NetTestResult& result)
{
    m_netResult = result;
    m_downloadSpeed = result.downloadSpeed;
    m_uploadSpeed = result.uploadSpeed;
    m_latency = qRound(result.latency);
    m_packetLoss = result.packetLoss;
}

void MergeDeviceSettingDataContent::AccumulateSpeedMonitor(const SpeedMonitorInfo& sample)
{
    using namespace speedfield;
    const struct
    {
        int index;
        int high;
    } fields[] = {
        {OutgoingBytesPerSec, 20000}, {IncomingBytesPerSec, 20000}, {AudioUpLoss, 100}, {AudioDownLoss, 100},
        {VideoUpLoss, 100},           {VideoDownLoss, 100},         {AudioRttMs, 1000}, {VideoRttMs, 1000}};
    for (const auto& field : fields) {
        m_sums.values[field.index] += Clamp(sample.values[field.index], 0, field.high);
    }
}

void MergeDeviceSettingDataContent::SetResultItem(const QString& name, int status)
{
    std::lock_guard lock(m_lock);
    m_detail.insert(name, status);
}

void MergeDeviceSettingDataContent::SetRequirements(const RequirementList& list)
{
    std::lock_guard lock(m_lock);
    m_requirements = list;
}

RequirementList MergeDeviceSettingDataContent::GetRequirements() const
{
    std::lock_guard lock(m_lock);
    return m_requirements;
}

QMap<QString, int> MergeDeviceSettingDataContent::GetDetailStatus() const
{
    std::lock_guard lock(m_lock);
    return m_detail;
}

QString MergeDeviceSettingDataContent::GetOSText() const
{
    long major = 0;
    long minor = 0;
    ConfigManager::GetInstance()->GetOSVersion(major, minor);
    return QSysInfo::productType() + QString::number(major);
}
