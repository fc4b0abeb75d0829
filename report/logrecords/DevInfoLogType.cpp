#include "logrecords/DevInfoLogType.h"

#include "LogRecordImpls.h"
#include "log/LogManager.h"
#include "report/RealLogModel.h"

#include <QtMath>
#include <cmath>

namespace ns_qz_assistant {

namespace {

const char* const kSurveyFunction = "ns_qz_assistant::DevInfoLogTypeImpl::GainStaticInfo";

void Note(const QString& text)
{
    QZ_LOG_FN(QString::fromLatin1(kSurveyFunction), LogLevel::Info, text);
}

void Step(const char* what)
{
    Note(QStringLiteral("DevInfoLogTypeImpl::GainStaticInfo %1").arg(QLatin1String(what)));
}

std::string Narrow(const QString& text)
{
    return text.toStdString();
}

// A leading decimal number, as atoi reads it (0 when there is none).
int LeadingInt(const QString& text)
{
    const QString trimmed = text.trimmed();
    int end = 0;
    if (end < trimmed.size() && (trimmed[end] == '-' || trimmed[end] == '+')) {
        ++end;
    }
    while (end < trimmed.size() && trimmed[end].isDigit()) {
        ++end;
    }
    bool ok = false;
    const int value = trimmed.left(end).toInt(&ok);
    return ok ? value : 0;
}

} // namespace

DevInfoLogTypeImpl::DevInfoLogTypeImpl(RealLogModel* channel) : m_channel(channel)
{
    writer.reset(
        LogJsonReadWriteFactory::Instance().CreateReadWrite<DevInfoLogJsonReadWrite>(this, &json_object));
    GainStaticInfo();
}

void DevInfoLogTypeImpl::GainStaticInfo()
{
    Step("Begin!");
    machine_name = GetComputerName();
    machine_id = "unkown";
    QString shortName;
    GetOsName(shortName);
    os_version = Narrow(shortName);
    os_arch = IsOs64Bit() ? "64-bit" : "32-bit";
    Step("os_arch get ok!");
    language = Narrow(GetSystemLocaleName());
    Step("os_language get ok!");

    WmiQueryer wmi;
    WmiPropertyMap board;
    wmi.QueryFirst(QStringLiteral("Win32_BaseBoard"), board);
    system_manufacturer = board.contains("Manufacturer") ? Narrow(board.value("Manufacturer")) : "unkown";
    Step("system_manifacturer get ok!");
    WmiPropertyMap product;
    wmi.QueryFirst(QStringLiteral("Win32_ComputerSystemProduct"), product);
    system_model = product.contains("Name") ? Narrow(product.value("Name")) : "unkown";
    Step("system_model get ok!");

    WmiPropertyMap cpu;
    wmi.QueryFirst(QStringLiteral("Win32_Processor"), cpu);
    cpu_manufacture = cpu.contains("Manufacturer") ? Narrow(cpu.value("Manufacturer")) : "unkown";
    Step("cpu_manufacturer get ok!");
    cpu_model = cpu.contains("Name") ? Narrow(cpu.value("Name")) : "unkown";
    Step("cpu_model get ok!");
    cpu_cores = cpu.contains("NumberOfCores") ? LeadingInt(cpu.value("NumberOfCores")) : -1;
    Step("cpu_cores get ok!");
    cpu_freq = cpu.contains("MaxClockSpeed") ? LeadingInt(cpu.value("MaxClockSpeed")) : -1;
    Step("cpu_freq get ok!");

    memory = GetMemoryMiB();
    Step("memory get ok!");

    // Several adapters: the first one not named Intel wins (the integrated
    // chip is the weaker one); one map collects them all, as the query does.
    WmiResultSet& video = wmi.Query(QStringLiteral("Win32_VideoController"));
    const bool several = video.GetCount() > 1;
    WmiPropertyMap adapter;
    while (video.Next(adapter)) {
        graphic_manufacturer = adapter.contains("AdapterCompatibility")
                                   ? Narrow(adapter.value("AdapterCompatibility"))
                                   : "unkown";
        if (adapter.contains("AdapterRAM")) {
            graphic_memory = static_cast<int>(adapter.value("AdapterRAM").toULongLong() >> 20);
            Step("graphic_memory get ok!");
        } else {
            graphic_memory = 0;
        }
        if (!adapter.contains("Caption")) {
            continue;
        }
        graphic_chip = Narrow(adapter.value("Caption"));
        if (several) {
            if (adapter.value("Caption").toLower().contains(QLatin1String("intel"))) {
                continue;
            }
            Step("ignore intel nuclear adapter!");
            break;
        }
    }
    Step("graphic info get ok!");

    const QSize screen = CurrentProbeEnv().primaryScreenSize();
    display_width = screen.width();
    display_height = screen.height();
    MonitorInfoList monitors;
    monitors.Enumerate();
    MonitorInfo monitor;
    for (int i = 0; i < monitors.GetCount(); ++i) {
        monitors.GetAt(i, monitor);
        if (monitor.is_primary) {
            display_width = static_cast<int>(monitor.mode_width);
            display_height = static_cast<int>(monitor.mode_height);
            break;
        }
    }
    Step("primary display wh info get ok!");
    monitor_model = monitor.monitor_name;
    monitor_size = static_cast<int>(std::sqrt(double(monitor.width_mm) * monitor.width_mm +
                                              double(monitor.height_mm) * monitor.height_mm) /
                                        25.4 +
                                    0.5);
    Step("primary monitor_size get ok!");

    WmiResultSet& desktops = wmi.Query(QStringLiteral("Win32_DesktopMonitor"));
    WmiPropertyMap desktop;
    const QString model = monitor.monitor_model;
    while (desktops.Next(desktop)) {
        if (desktop.value("PNPDeviceID").contains(model)) {
            if (desktop.contains("Caption")) {
                monitor_name = Narrow(desktop.value("Caption"));
            }
            break;
        }
    }
    Step("monitor_name get ok!");

    UpdateSpeakerStatus(QString());
    Step("UpdateSpeakerStatus ok!");
    UpdateMicrophoneStatus(QString());
    Step("UpdateMicrophoneStatus ok!");
    UpdateVCamStatus(QString());
    Step("UpdateVCamStatus ok!");

    const quint32 diskNumber = GetVolumeDiskNumber(QStringLiteral("/"));
    system_disk_model = "unkown";
    WmiResultSet& disks = wmi.Query(QStringLiteral("Win32_DiskDrive"));
    WmiPropertyMap disk;
    while (disks.Next(disk)) {
        if (!disk.contains("Index") || LeadingInt(disk.value("Index")) != static_cast<int>(diskNumber)) {
            continue;
        }
        if (disk.contains("Caption")) {
            system_disk_model = Narrow(disk.value("Caption"));
        }
        break;
    }
    Step("disk_model get ok!");
    system_disk_freespace = CurrentProbeEnv().freeSpaceBytes(CurrentProbeEnv().Path("/"));
    Step("system_disk_freespace get ok!");

    network_device = "unkown";
    network_device_id = "unkown";
    QList<NetworkAdapterInfo> adapters;
    EnumNetworkAdapters(adapters);
    for (const NetworkAdapterInfo& info : adapters) {
        if (info.is_local_address) {
            switch (info.kind) {
            case AdapterEthernet:
                network_type = "Lan";
                break;
            case AdapterWireless:
                network_type = "ieee80211";
                break;
            case AdapterWirelessUp:
                network_type = "wifi";
                break;
            default:
                network_type = "unkown";
                break;
            }
            network_device = info.description;
            local_ip = info.ip_address;
            network_device_id = NetworkAdapterHardwareIds(info.description);
            mac_addr = info.mac_address;
            gateway_addr = info.gateway;
        }
        Step("network_device info get ok!");
    }
    os = "Linux";

    RealLogModel* channel = m_channel ? m_channel : RealLogModel::GetInstance();
    channel->SetDeviceInfo(cpu_cores, cpu_freq, cpu_model.c_str(), display_width, display_height,
                           language.c_str(), graphic_chip.c_str(), graphic_memory, memory, os.c_str(),
                           os_arch.c_str(), os_version.c_str(), system_disk_freespace);
}

void DevInfoLogTypeImpl::UpdateSpeakerStatus(const QString& name)
{
    UpdateAudio(AudioPlayback, name, sound_device, default_sound_playback, default_voice_playback,
                sound_device_id);
}

void DevInfoLogTypeImpl::UpdateMicrophoneStatus(const QString& name)
{
    UpdateAudio(AudioRecording, name, sound_capture_device, default_sound_recording, default_voice_recording,
                sound_capture_device_id);
}

void DevInfoLogTypeImpl::UpdateAudio(int flow, const QString& name, std::string& deviceName, bool& isDefault,
                                     bool& isCommDefault, std::string& deviceIds)
{
    const AudioEndpointName def = GetDefaultAudioEndpointName(flow, AudioConsole);
    QString device = def.endpoint_name;
    QString search = def.interface_name;
    if (!name.isEmpty()) {
        device = name;
        search = GetAudioEndpointInterfaceName(name, flow);
        if (search.isEmpty()) {
            search = name;
        }
    }
    deviceName = device.toStdString();
    const AudioEndpointName comm = GetDefaultAudioEndpointName(flow, AudioCommunications);
    isDefault = device.compare(def.endpoint_name, Qt::CaseInsensitive) == 0;
    isCommDefault = device.compare(comm.endpoint_name, Qt::CaseInsensitive) == 0;
    QStringList ids;
    // A microphone is often a USB device of its own.
    if (!GetDeviceHardwareIds(ids, search, DeviceClassMedia) && flow == AudioRecording) {
        ids.clear();
        GetDeviceHardwareIds(ids, search, DeviceClassUsb);
    }
    deviceIds = JoinHardwareIds(ids);
}

void DevInfoLogTypeImpl::UpdateVCamStatus(const QString& name)
{
    QString device = name;
    if (device.isEmpty()) {
        QStringList cameras;
        EnumVideoCaptureDevices(cameras);
        if (cameras.isEmpty()) {
            return;
        }
        device = cameras.first();
    }
    video_capture_device = device.toStdString();
    QStringList ids;
    GetDeviceHardwareIds(ids, device, DeviceClassAll);
    video_capture_device_id = JoinHardwareIds(ids);
}

DevInfoLogType::DevInfoLogType(RealLogModel* channel) : m_impl(std::make_unique<DevInfoLogTypeImpl>(channel))
{
}

DevInfoLogType::~DevInfoLogType() = default;

std::string DevInfoLogType::GetText()
{
    return m_impl->writer ? m_impl->writer->Write() : std::string();
}

IBaseReadWrite* DevInfoLogType::GetRW()
{
    return m_impl->writer.get();
}

void DevInfoLogType::UpdateSpeakerStatus(const QString& name)
{
    m_impl->UpdateSpeakerStatus(name);
}

void DevInfoLogType::UpdateMicrophoneStatus(const QString& name)
{
    m_impl->UpdateMicrophoneStatus(name);
}

void DevInfoLogType::UpdateVCamStatus(const QString& name)
{
    m_impl->UpdateVCamStatus(name);
}

void DevInfoLogType::SetMachineId(const char* machineId)
{
    m_impl->machine_id = machineId ? machineId : "";
}

std::string DevInfoLogType::GetMachineId() const
{
    return m_impl->machine_id;
}

std::string DevInfoLogType::GetPlaySoundDevName() const
{
    return m_impl->sound_device;
}

std::string DevInfoLogType::GetSoundCaptureDevName() const
{
    return m_impl->sound_capture_device;
}

std::string DevInfoLogType::GetVideoCaptureDevName() const
{
    return m_impl->video_capture_device;
}

std::string DevInfoLogType::GetUsedNetworkAdapterName() const
{
    return m_impl->network_device;
}

} // namespace ns_qz_assistant
