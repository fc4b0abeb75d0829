#pragma once

#include "LogJsonReadWrite.h"
#include "logrecords/DeviceProbes.h"
#include "logrecords/SysResLogType.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class RealLogModel;

namespace ns_qz_assistant {

class GeneralLogTypeImpl
{
public:
    enum class Writer
    {
        General,
        None, // the composed implementation makes its own
    };
    explicit GeneralLogTypeImpl(Writer writer);
    virtual ~GeneralLogTypeImpl() = default;
    virtual emLogType GetType() { return emGeneralLog; }
    virtual bool AddSubNode(const char*, ILogType*) { return false; }
    virtual void SetMacineId(const char* machineId) { machine_id = machineId ? machineId : ""; }
    std::string GetText() { return writer ? writer->Write() : std::string(); }

    quint64 user_id = 0;
    int role = 0;
    quint64 plain_user_id = 0;
    quint64 room_id = 0;
    int style = 0;
    quint64 course_id = 0;
    std::string app_type;
    std::string app_version;
    std::string machine_id;
    std::string network_type;
    std::string public_ip;
    std::string adapter_address;
    std::string group = "general";
    JsonRWObj json_object;
    std::unique_ptr<IBaseReadWrite> writer;
};

class ComposeGeneralLogTypeImpl : public GeneralLogTypeImpl
{
public:
    ComposeGeneralLogTypeImpl();
    emLogType GetType() override { return emComposeGeneralLog; }
    bool AddSubNode(const char* key, ILogType* sub) override;
    void SetMacineId(const char* machineId) override;

    ILogType* sub = nullptr;
    std::string sub_key;
};

class DevInfoLogTypeImpl
{
public:
    explicit DevInfoLogTypeImpl(RealLogModel* channel);
    void GainStaticInfo();
    void UpdateSpeakerStatus(const QString& name);
    void UpdateMicrophoneStatus(const QString& name);
    void UpdateVCamStatus(const QString& name);
    void UpdateAudio(int flow, const QString& name, std::string& deviceName, bool& isDefault,
                     bool& isCommDefault, std::string& deviceIds);

    std::string log_version = "1.0.1";
    std::string machine_name;
    std::string machine_id;
    std::string os;
    std::string os_version;
    std::string os_arch;
    std::string language;
    std::string system_manufacturer;
    std::string system_model;
    std::string cpu_manufacture;
    std::string cpu_model;
    int cpu_cores = 0;
    int cpu_freq = 0;
    int memory = 0;
    std::string graphic_manufacturer;
    std::string graphic_chip;
    int graphic_memory = 0;
    int display_width = 0;
    int display_height = 0;
    std::string monitor_name;
    std::string monitor_model;
    int monitor_size = 0;
    std::string sound_device;
    std::string sound_device_id;
    bool default_sound_playback = true;
    bool default_voice_playback = true;
    std::string sound_capture_device;
    std::string sound_capture_device_id;
    bool default_sound_recording = true;
    bool default_voice_recording = true;
    std::string video_capture_device;
    std::string video_capture_device_id;
    std::string system_disk_model;
    quint64 system_disk_freespace = 0;
    std::string network_device_id;
    std::string network_device;
    std::string network_type;
    std::string mac_addr;
    std::string gateway_addr;
    std::string local_ip;
    JsonRWObj json_object;
    std::unique_ptr<DevInfoLogJsonReadWrite> writer;

private:
    RealLogModel* m_channel = nullptr;
};

struct ProcessCpuMeter;
class SysResProcFiles;

class SysResLogTypeImpl
{
public:
    explicit SysResLogTypeImpl(SysResSamplerHooks hooks);
    ~SysResLogTypeImpl();
    void StopSampler();

    void RunPass();
    SysResLogType::Values Values() const;

    std::string log_version = "1.0.1";
    std::string machine_name;
    std::string network_device;
    std::string sound_device;
    std::string sound_capture_devices;
    std::string video_capture_devices;
    JsonRWObj json_object;
    std::unique_ptr<SysResLogJsonReadWrite> writer;

    mutable std::mutex value_lock; // the four measured values, the process name, the reporter
    SysResLogType::Values values;
    QString app_process_name;
    std::function<void()> reporter;
    std::atomic<int> report_enabled{0};

    SysResSamplerHooks hooks;
    bool started = false;
    quint64 last_idle_time = 0;
    quint64 last_total_time = 0;
    quint32 last_report_tick = 0;
    std::map<quint32, std::unique_ptr<ProcessCpuMeter>> process_meters;
    int processor_count = 1;
    // Whether the machine's processes were listed yet, and the passes since.
    bool listed = false;
    int passes_since_listing = 0;
    std::unique_ptr<SysResProcFiles> proc_files;

    std::mutex stop_lock;
    std::condition_variable stop_cv;
    bool stop = false;
    std::thread sampler_thread;
};

} // namespace ns_qz_assistant
