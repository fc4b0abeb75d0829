#include "LogJsonReadWrite.h"

#include "LogRecordImpls.h"

#include <QJsonDocument>
#include <cstdio>

namespace ns_qz_assistant {

namespace {

QJsonValue Text(const std::string& text)
{
    return QJsonValue(QString::fromStdString(text));
}

} // namespace

std::string OneDecimal(float value)
{
    char buffer[128] = {};
    std::snprintf(buffer, sizeof(buffer), "%.1f", static_cast<double>(value));
    return buffer;
}

void JsonReadWrite::Store(const char* key, const QJsonValue& value)
{
    QJsonObject object = m_object.toObject();
    object.insert(QLatin1String(key), value);
    m_object = object;
}

std::string JsonReadWrite::Print() const
{
    if (!m_object.isObject()) {
        return {};
    }
    return QJsonDocument(m_object.toObject()).toJson(QJsonDocument::Indented).toStdString();
}

std::string DevInfoLogJsonReadWrite::Write()
{
    const DevInfoLogTypeImpl& r = *m_record;
    Store("log_version", Text(r.log_version));
    Store("machine_name", Text(r.machine_name));
    Store("os", Text(r.os));
    Store("os_version", Text(r.os_version));
    Store("os_arch", Text(r.os_arch));
    Store("language", Text(r.language));
    Store("system_manufacturer", Text(r.system_manufacturer));
    Store("system_model", Text(r.system_model));
    Store("cpu_manufacture", Text(r.cpu_manufacture));
    Store("cpu_model", Text(r.cpu_model));
    Store("cpu_cores", r.cpu_cores);
    Store("cpu_freq", r.cpu_freq);
    Store("memory", r.memory);
    Store("graphic_manufacturer", Text(r.graphic_manufacturer));
    Store("graphic_chip", Text(r.graphic_chip));
    Store("graphic_memory", r.graphic_memory);
    Store("display_width", r.display_width);
    Store("display_height", r.display_height);
    Store("monitor_name", Text(r.monitor_name));
    Store("monitor_model", Text(r.monitor_model));
    Store("monitor_size", r.monitor_size);
    Store("sound_device", Text(r.sound_device));
    Store("sound_device_id", Text(r.sound_device_id));
    Store("default_sound_playback", r.default_sound_playback);
    Store("default_voice_playback", r.default_voice_playback);
    Store("sound_capture_device", Text(r.sound_capture_device));
    Store("sound_capture_device_id", Text(r.sound_capture_device_id));
    Store("default_sound_recording", r.default_sound_recording);
    Store("default_voice_recording", r.default_voice_recording);
    Store("video_capture_device", Text(r.video_capture_device));
    Store("video_capture_device_id", Text(r.video_capture_device_id));
    Store("system_disk_model", Text(r.system_disk_model));
    // A double holds every byte count below 2^53, far beyond any disk.
    Store("system_disk_freespace", static_cast<double>(r.system_disk_freespace));
    Store("network_device_id", Text(r.network_device_id));
    Store("network_device", Text(r.network_device));
    Store("network_type", Text(r.network_type));
    Store("local_ip", Text(r.local_ip));
    Store("mac_addr", Text(r.mac_addr));
    Store("gateway_addr", Text(r.gateway_addr));
    return Print();
}

std::string GeneralLogJsonReadWrite::Write()
{
    Store("log_type", Text(m_record->group));
    return Print();
}

ComposeGeneralLogJsonReadWrite::ComposeGeneralLogJsonReadWrite(ComposeGeneralLogTypeImpl* record,
                                                               JsonRWObj* tool)
    : GeneralLogJsonReadWrite(record, tool)
{
}

std::string ComposeGeneralLogJsonReadWrite::Write()
{
    auto* composed = dynamic_cast<ComposeGeneralLogTypeImpl*>(m_record);
    if (composed && composed->sub) {
        if (IBaseReadWrite* subWriter = composed->sub->GetRW()) {
            subWriter->Write(); // refreshes the sub-writer's object
            if (auto* json = dynamic_cast<JsonReadWrite*>(subWriter)) {
                SetSubObject(composed->sub_key.c_str(), json->Object());
            }
        }
    }
    return GeneralLogJsonReadWrite::Write();
}

bool ComposeGeneralLogJsonReadWrite::SetSubObject(const char* name, const QJsonValue& value)
{
    if (!name || value.isNull() || value.isUndefined() || (value.isObject() && value.toObject().isEmpty())) {
        return false;
    }
    QJsonObject object = m_object.toObject();
    object.remove(QLatin1String(name));
    object.insert(QLatin1String(name), value);
    m_object = object;
    return true;
}

std::string SysResLogJsonReadWrite::Write()
{
    const SysResLogTypeImpl& r = *m_record;
    const SysResLogType::Values values = r.Values();
    Store("log_version", Text(r.log_version));
    Store("machine_name", Text(r.machine_name));
    Store("system_cpu", Text(OneDecimal(values.systemCpu)));
    Store("app_cpu", Text(OneDecimal(values.appCpu)));
    Store("system_ram", Text(OneDecimal(values.systemRam)));
    Store("app_ram_size", static_cast<qint64>(values.appRamMiB));
    Store("network_device", Text(r.network_device));
    Store("sound_device", Text(r.sound_device));
    Store("sound_capture_devices", Text(r.sound_capture_devices));
    Store("video_capture_devices", Text(r.video_capture_devices));
    return Print();
}

LogJsonReadWriteFactory& LogJsonReadWriteFactory::Instance()
{
    static LogJsonReadWriteFactory factory;
    return factory;
}

} // namespace ns_qz_assistant
