#include "logrecords/SysResLogType.h"

#include "LogRecordImpls.h"
#include "report/RealLogModel.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <dirent.h>
#include <set>
#include <unistd.h>
#include <vector>

namespace ns_qz_assistant {

namespace {

// The machine's processes are listed, and their command names read, every
// this many passes; in between only the program's processes of the last
// listing are read. A listing walks every process of the machine, and the
// kernel makes an entry for each while /proc is read. A program process
// started meanwhile, or a process that became the program by an exec, is
// counted from the next listing.
constexpr int kListingPasses = 10;

QByteArray ReadProc(const QString& absolute)
{
    QFile file(CurrentProbeEnv().Path(absolute));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    // These files say they are empty; readAll grows as it reads, where a
    // read of a fixed maximum takes that much memory for each small file.
    return file.readAll();
}

quint64 ClockTicksPerSecond()
{
    const long ticks = sysconf(_SC_CLK_TCK);
    return ticks > 0 ? static_cast<quint64>(ticks) : 100;
}

// utime + stime of /proc/<pid>/stat in 100-ns units; false when the
// process has ended (gone or a zombie).
bool ProcessTimes(quint32 pid, quint64& time100ns)
{
    const QByteArray stat = ReadProc(QStringLiteral("/proc/%1/stat").arg(pid));
    // The command may hold spaces and parentheses: fields follow the last ")".
    const int close = stat.lastIndexOf(')');
    if (close < 0) {
        return false;
    }
    const QList<QByteArray> f = stat.mid(close + 2).split(' ');
    if (f.size() < 13 || f[0] == "Z" || f[0] == "X") {
        return false;
    }
    bool okUser = false;
    bool okSystem = false;
    const quint64 ticks = f[11].toULongLong(&okUser) + f[12].toULongLong(&okSystem);
    if (!okUser || !okSystem) {
        return false;
    }
    time100ns = ticks * 10000000ull / ClockTicksPerSecond();
    return true;
}

quint64 ResidentBytes(quint32 pid)
{
    for (const QByteArray& line : ReadProc(QStringLiteral("/proc/%1/status").arg(pid)).split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').value(0).toULongLong() * 1024;
        }
    }
    return 0;
}

// The process ids a /proc directory lists. Read straight from the
// directory: a listing through QDir stats every entry to tell directories
// from files and makes a sorted list of names, which on a machine of a few
// thousand processes was most of a pass.
std::vector<quint32> ProcessIds(const QString& proc)
{
    std::vector<quint32> ids;
    DIR* dir = ::opendir(QFile::encodeName(proc).constData());
    if (dir == nullptr) {
        return ids;
    }
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN) {
            continue;
        }
        quint64 pid = 0;
        const char* c = entry->d_name;
        for (; *c >= '0' && *c <= '9' && pid <= 0xFFFFFFFFu; ++c) {
            pid = pid * 10 + quint64(*c - '0');
        }
        if (*c == '\0' && c != entry->d_name && pid > 0 && pid <= 0xFFFFFFFFu) {
            ids.push_back(static_cast<quint32>(pid));
        }
    }
    ::closedir(dir);
    return ids;
}

bool NameMatches(const QString& comm, const QString& wanted)
{
    if (comm.compare(wanted, Qt::CaseInsensitive) == 0) {
        return true;
    }
    // The kernel keeps 15 characters of a command name.
    return comm.size() == 15 && wanted.size() > 15 && wanted.left(15).compare(comm, Qt::CaseInsensitive) == 0;
}

} // namespace

struct ProcessCpuMeter
{
    ProcessCpuMeter(quint32 pid, int processors, std::function<quint64()> now)
        : process_id(pid), processor_count(processors > 0 ? processors : 1), nowMs(std::move(now))
    {
        has_handle = QFileInfo::exists(CurrentProbeEnv().Path(QStringLiteral("/proc/%1").arg(pid)));
        alive = has_handle;
    }

    // Load since the previous call in percent of all processors; 0 when no
    // time passed; -1 when there is no value yet or any more.
    float GetCpuUsage()
    {
        if (!has_handle) {
            return -1;
        }
        quint64 times = 0;
        if (!ProcessTimes(process_id, times)) {
            alive = false;
            return -1;
        }
        const qint64 now = static_cast<qint64>(nowMs()) * 10000; // 100-ns units
        const qint64 processTime = static_cast<qint64>(times) / processor_count;
        if (last_process_time != 0 && last_system_time != 0) {
            const qint64 elapsed = now - last_system_time;
            if (elapsed == 0) {
                return 0;
            }
            const double result = (processTime - last_process_time) * 1.0 / elapsed * 100;
            last_process_time = processTime;
            last_system_time = now;
            return static_cast<float>(result);
        }
        last_process_time = processTime;
        last_system_time = now;
        return -1;
    }

    quint32 process_id = 0;
    bool has_handle = false;
    qint64 last_process_time = 0;
    qint64 last_system_time = 0;
    int processor_count = 1;
    bool alive = false;
    std::function<quint64()> nowMs;
};

SysResLogTypeImpl::SysResLogTypeImpl(SysResSamplerHooks h) : hooks(std::move(h))
{
    if (!hooks.tickMs) {
        auto timer = std::make_shared<QElapsedTimer>();
        timer->start();
        hooks.tickMs = [timer] { return static_cast<quint32>(timer->elapsed()); };
    }
    if (!hooks.nowMs) {
        hooks.nowMs = [] { return static_cast<quint64>(QDateTime::currentMSecsSinceEpoch()); };
    }
    if (!hooks.dynamicInfo) {
        hooks.dynamicInfo = [](double appCpu, double sysCpu, double appMem, double sysMem) {
            RealLogModel::GetInstance()->SetDeviceDynamicInfo(appCpu, sysCpu, appMem, sysMem);
        };
    }
    app_process_name = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget().section('/', -1);
    machine_name = GetComputerName();
    writer.reset(
        LogJsonReadWriteFactory::Instance().CreateReadWrite<SysResLogJsonReadWrite>(this, &json_object));
}

SysResLogTypeImpl::~SysResLogTypeImpl()
{
    StopSampler();
}

void SysResLogTypeImpl::StopSampler()
{
    {
        std::lock_guard<std::mutex> guard(stop_lock);
        stop = true;
    }
    stop_cv.notify_all();
    if (sampler_thread.joinable()) {
        sampler_thread.join();
    }
}

SysResLogType::Values SysResLogTypeImpl::Values() const
{
    std::lock_guard guard(value_lock);
    return values;
}

void SysResLogTypeImpl::RunPass()
{
    // Machine load: the busy share of all processors since the last pass.
    quint64 idle = 0;
    quint64 total = 0;
    bool statOk = false;
    int processors = 0;
    for (const QByteArray& line : ReadProc("/proc/stat").split('\n')) {
        // The processors' lines come first; the interrupts' line after them
        // holds a number for each interrupt (hundreds), not to be cut up
        // every second.
        if (!line.startsWith("cpu")) {
            if (statOk) {
                break;
            }
            continue;
        }
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.value(0) == "cpu" && f.size() >= 5) {
            for (int i = 1; i < f.size() && i <= 8; ++i) {
                total += f[i].toULongLong();
            }
            idle = f[4].toULongLong() + f.value(5).toULongLong(); // idle + iowait
            statOk = true;
        } else if (f.value(0).startsWith("cpu")) {
            ++processors;
        }
    }
    if (!started) {
        started = true;
        processor_count = processors > 0 ? processors : 1;
        last_idle_time = idle;
        last_total_time = total;
        last_report_tick = hooks.tickMs();
        return;
    }
    SysResLogType::Values next = Values();
    if (statOk) {
        const quint64 dTotal = total - last_total_time;
        const quint64 dIdle = idle - last_idle_time;
        next.systemCpu = dTotal == 0 ? 0.0f : static_cast<float>((dTotal - dIdle) * 100.0 / dTotal);
        last_idle_time = idle;
        last_total_time = total;
    }

    QString name;
    {
        std::lock_guard guard(value_lock);
        name = app_process_name;
    }
    if (!name.isEmpty()) {
        for (auto it = process_meters.begin(); it != process_meters.end();) {
            it = it->second->alive ? std::next(it) : process_meters.erase(it);
        }
        const QString proc = CurrentProbeEnv().Path("/proc");
        if (QFileInfo(proc).isDir()) {
            float loadSum = 0;
            quint64 bytes = 0;
            std::set<quint32> seen;
            const bool listing = !listed || ++passes_since_listing >= kListingPasses;
            std::vector<quint32> pids;
            if (listing) {
                listed = true;
                passes_since_listing = 0;
                pids = ProcessIds(proc);
            } else {
                for (const auto& entry : process_meters) {
                    pids.push_back(entry.first);
                }
            }
            for (const quint32 pid : pids) {
                if (listing &&
                    !NameMatches(
                        QString::fromUtf8(ReadProc(QStringLiteral("/proc/%1/comm").arg(pid))).trimmed(),
                        name)) {
                    continue;
                }
                seen.insert(pid);
                auto& meter = process_meters[pid];
                if (!meter) {
                    meter = std::make_unique<ProcessCpuMeter>(pid, processor_count, hooks.nowMs);
                }
                const float load = meter->GetCpuUsage();
                if (load >= 0) {
                    loadSum += load;
                }
                if (meter->has_handle) {
                    bytes += ResidentBytes(pid);
                }
            }
            // A process gone from the list has ended: its meter goes at the
            // next purge instead of staying for good.
            for (auto& entry : process_meters) {
                if (!seen.count(entry.first)) {
                    entry.second->alive = false;
                }
            }
            next.appCpu = loadSum;
            next.appRamMiB = static_cast<quint32>(bytes / 1024 / 1024);
        }
    }

    const QByteArray meminfo = ReadProc("/proc/meminfo");
    quint64 memTotal = 0;
    quint64 memAvailable = 0;
    bool haveTotal = false;
    bool haveAvailable = false;
    for (const QByteArray& line : meminfo.split('\n')) {
        if (!line.startsWith("Mem")) {
            continue;
        }
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.value(0) == "MemTotal:") {
            memTotal = f.value(1).toULongLong();
            haveTotal = true;
        } else if (f.value(0) == "MemAvailable:") {
            memAvailable = f.value(1).toULongLong();
            haveAvailable = true;
        }
        if (haveTotal && haveAvailable) {
            break;
        }
    }
    if (memTotal > 0 && memAvailable <= memTotal) {
        next.systemRam = static_cast<float>((memTotal - memAvailable) * 100.0 / memTotal);
    }

    std::function<void()> report;
    {
        std::lock_guard guard(value_lock);
        values = next;
        report = reporter;
    }
    hooks.dynamicInfo(next.appCpu, next.systemCpu, next.appRamMiB, next.systemRam);

    const quint32 now = hooks.tickMs();
    if (static_cast<quint32>(now - last_report_tick) > 60000) {
        if (report_enabled.load() && report) {
            report();
        }
        last_report_tick = now;
    }
}

SysResLogType::SysResLogType(Sampler sampler, SysResSamplerHooks hooks)
    : m_impl(std::make_unique<SysResLogTypeImpl>(std::move(hooks)))
{
    if (sampler == Sampler::Start) {
        SysResLogTypeImpl* impl = m_impl.get();
        impl->sampler_thread = std::thread([impl] {
            impl->RunPass();
            std::unique_lock<std::mutex> guard(impl->stop_lock);
            while (!impl->stop_cv.wait_for(guard, std::chrono::milliseconds(1000),
                                           [impl] { return impl->stop; })) {
                guard.unlock();
                impl->RunPass();
                guard.lock();
            }
            impl->process_meters.clear();
        });
    }
}

SysResLogType::~SysResLogType() = default;

void SysResLogType::StopSampler()
{
    m_impl->StopSampler();
}

std::string SysResLogType::GetText()
{
    return m_impl->writer ? m_impl->writer->Write() : std::string();
}

IBaseReadWrite* SysResLogType::GetRW()
{
    return m_impl->writer.get();
}

void SysResLogType::SetAppProcessName(const QString& name)
{
    std::lock_guard guard(m_impl->value_lock);
    m_impl->app_process_name = name;
}

void SysResLogType::SetNetworkName(const char* text)
{
    m_impl->network_device = text ? text : "";
}

void SysResLogType::SetSoundDeviceName(const char* text)
{
    m_impl->sound_device = text ? text : "";
}

void SysResLogType::SetSoundDevCaptureName(const char* text)
{
    m_impl->sound_capture_devices = text ? text : "";
}

void SysResLogType::SetVideoDevCaptureName(const char* text)
{
    m_impl->video_capture_devices = text ? text : "";
}

void SysResLogType::StartSysResUsedStatus()
{
    m_impl->report_enabled = 1;
}

void SysResLogType::StopSysResUsedStatus()
{
    m_impl->report_enabled = 0;
}

void SysResLogType::UpdateUsedNetworkName()
{
    std::string device = "unkown";
    QList<NetworkAdapterInfo> adapters;
    EnumNetworkAdapters(adapters);
    for (const NetworkAdapterInfo& adapter : adapters) {
        if (!adapter.is_local_address) {
            continue;
        }
        device = NetworkAdapterHardwareIds(adapter.description);
    }
    m_impl->network_device = device;
}

void SysResLogType::SetReporter(std::function<void()> reporter)
{
    std::lock_guard guard(m_impl->value_lock);
    m_impl->reporter = std::move(reporter);
}

SysResLogType::Values SysResLogType::GetValues() const
{
    return m_impl->Values();
}

void SysResLogType::RunPass()
{
    m_impl->RunPass();
}

int SysResLogType::MeterCount() const
{
    return static_cast<int>(m_impl->process_meters.size());
}

} // namespace ns_qz_assistant
