#pragma once

#include "logrecords/AbnormalLogTypes.h"
#include "logrecords/DevInfoLogType.h"
#include "logrecords/LogTypes.h"
#include "logrecords/SysResLogType.h"

#include <QtGlobal>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>

class RealLogModel;

// The process-wide owner of the structured log records: one plain general
// record and up to three composed records (device information, system
// resources, abnormal events), built on first use by the mode flag, and the
// operations that turn the abnormal-status file and current events into
// records sent through the statistics channel.
//
// Threads: Instance is safe against concurrent first calls; the rest takes
// no lock of its own and relies on the records' locks and on the channel.
namespace ns_qz_assistant {

// The machine as the device record describes it, for services that send
// it along (the feature switches).
struct SOSInfo
{
    std::string os;
    std::string os_version;
    std::string os_arch;
    std::string language;
    std::string cpu_model;
    int cpu_cores = 0;
    int cpu_freq = 0;
    int memory = 0;
    std::string graphic_chip;
    int graphic_memory = 0;
    int display_width = 0;
    int display_height = 0;
    std::string network_device;
    std::string network_type;
    quint64 system_disk_freespace = 0;
    double device_dpi = 1.0;
    std::string device_name;
    std::string system_manifacturer;
    std::string system_model;
};

class QZ_API LogCollector
{
public:
    enum ModeBits : quint32
    {
        ModeDevInfo = 1,
        ModeSysRes = 2,
        ModeAbnormalWatch = 4,
        ModeAbnormal = 8,
    };
    struct Options
    {
        quint32 mode = 7;
        RealLogModel* channel = nullptr; // null: RealLogModel::GetInstance()
        AbnormalWatcherHooks abnormalHooks;
        SysResLogType::Sampler sampler = SysResLogType::Sampler::Start;
        SysResSamplerHooks samplerHooks;
    };

    static void SetCollectorModeFlag(quint32 mode);
    static LogCollector& Instance();
    // The process's collector when Instance made it already, else null:
    // for readers that must not start the collector's samplers.
    static LogCollector* IfMade();

    explicit LogCollector(Options options);
    ~LogCollector();
    LogCollector(const LogCollector&) = delete;
    LogCollector& operator=(const LogCollector&) = delete;

    ILogType* GetGeneralLog() const;
    ILogType* GetComposeDevGeneralLog() const;
    ILogType* GetComposeSysGeneralLog() const;
    ILogType* GetComposeSysAbnormalGeneralLog() const;

    template <typename T> T* GetLogTypeOf() const
    {
        ILogType* composed = nullptr;
        if (std::is_same<T, DevInfoLogType>::value) {
            composed = GetComposeDevGeneralLog();
        } else if (std::is_same<T, SysResLogType>::value) {
            composed = GetComposeSysGeneralLog();
        } else if (std::is_same<T, SysAbnormalLogType>::value) {
            composed = GetComposeSysAbnormalGeneralLog();
        }
        auto* c = dynamic_cast<ComposeGeneralLogType*>(composed);
        return c ? dynamic_cast<T*>(c->GetSubLogType()) : nullptr;
    }

    // False without a device record.
    bool getSosInfo(SOSInfo& out) const;
    void UploadDevInfoToElk();
    void UploadUpdateInfoToElk();
    void LocalCrashInfo();
    void UploadCrashToElk();
    void UploadCrashRestartToElk();
    void UploadDumpUploadMsgToElk();
    void UpdateVADevIdFromDevToSysRes();
    // Frees the record set before exit; the getters then return null.
    void FreeWhenExist();

private:
    struct Records;
    bool Send(const std::string& name, const std::string& key, const std::string& text);
    quint64 NowMs() const;
    // Stamps the abnormal-event record's event and sends it.
    void SendEvent(ILogType* event, const std::function<void(ILogType*)>& stamp);

    RealLogModel* m_channel = nullptr;
    std::function<quint64()> m_nowMs;
    std::unique_ptr<Records> m_records;
};

} // namespace ns_qz_assistant
