#pragma once

#include "logrecords/LogTypes.h"

#include <QString>
#include <functional>
#include <string>

// The record of the machine's and the program's resource use. Its sampler
// thread measures once a second (machine load from /proc/stat, the load and
// resident memory of the program's processes, machine memory from
// /proc/meminfo, all under the probe root) and, while reporting is on,
// hands the record to its reporter about once a minute.
//
// Threads: the sampler is the only writer of the measured values and
// publishes the four as one set under a small lock; the setters and GetText
// run on their callers' threads.
namespace ns_qz_assistant {

struct QZ_API SysResSamplerHooks
{
    // Milliseconds of a 32-bit tick count (wraps); default: monotonic clock.
    std::function<quint32()> tickMs;
    // Milliseconds of the time of day; default: system clock.
    std::function<quint64()> nowMs;
    // Told the four values after every pass (program load, machine load,
    // program memory, machine memory); default: the channel's dynamic device
    // facts.
    std::function<void(double, double, double, double)> dynamicInfo;
};

class SysResLogTypeImpl;

class QZ_API SysResLogType : public ILogType
{
public:
    enum class Sampler
    {
        Start,
        None, // tests drive RunPass themselves
    };
    explicit SysResLogType(Sampler sampler = Sampler::Start, SysResSamplerHooks hooks = {});
    ~SysResLogType() override;
    SysResLogType(const SysResLogType&) = delete;
    SysResLogType& operator=(const SysResLogType&) = delete;

    std::string GetText() override;
    emLogType GetType() override { return emSysResLog; }
    bool AddSubNode(const char*, ILogType*) override { return false; }
    IBaseReadWrite* GetRW() override;

    // Empty stops the program-process part of the sampling.
    void SetAppProcessName(const QString& name);
    // Kept for callers; the name read at construction stays.
    void SetMachineName(const char*) {}
    void SetNetworkName(const char* text);
    void SetSoundDeviceName(const char* text);
    void SetSoundDevCaptureName(const char* text);
    void SetVideoDevCaptureName(const char* text);
    void StartSysResUsedStatus();
    void StopSysResUsedStatus();
    void UpdateUsedNetworkName();

    // Called at each minute mark while reporting is on.
    void SetReporter(std::function<void()> reporter);
    // Ends the sampler thread, a pass under way first (its report too); the
    // values stay readable. The destruction does it as well.
    void StopSampler();

    struct Values
    {
        float systemCpu = 0;
        float appCpu = 0;
        float systemRam = 0;
        quint32 appRamMiB = 0;
    };
    Values GetValues() const;
    // One sampler pass (the thread runs one a second); the first call only
    // takes the starting times.
    void RunPass();
    int MeterCount() const;

    SysResLogTypeImpl* Impl() const { return m_impl.get(); }

private:
    std::unique_ptr<SysResLogTypeImpl> m_impl;
};

} // namespace ns_qz_assistant
