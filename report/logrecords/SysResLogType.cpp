#include "logrecords/SysResLogType.h"

#include "LogRecordImpls.h"
#include "report/RealLogModel.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/stat.h>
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

quint64 ClockTicksPerSecond()
{
    static const quint64 ticks = [] {
        const long t = sysconf(_SC_CLK_TCK);
        return t > 0 ? static_cast<quint64>(t) : quint64(100);
    }();
    return ticks;
}

quint64 PageBytes()
{
    static const quint64 bytes = [] {
        const long b = sysconf(_SC_PAGESIZE);
        return b > 0 ? static_cast<quint64>(b) : quint64(4096);
    }();
    return bytes;
}

// Skips blanks, then reads a decimal number; false when none starts there.
bool NextNumber(const char*& p, const char* end, quint64& value)
{
    while (p < end && (*p == ' ' || *p == '\t')) {
        ++p;
    }
    if (p == end || *p < '0' || *p > '9') {
        return false;
    }
    value = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + quint64(*p - '0');
    }
    return true;
}

// Skips blanks, then one field of other characters.
void SkipField(const char*& p, const char* end)
{
    while (p < end && *p == ' ') {
        ++p;
    }
    while (p < end && *p != ' ' && *p != '\n') {
        ++p;
    }
}

bool StartsWith(const char* p, const char* end, const char* prefix)
{
    const size_t n = std::strlen(prefix);
    return static_cast<size_t>(end - p) >= n && std::memcmp(p, prefix, n) == 0;
}

const char* LineEnd(const char* p, const char* end)
{
    const void* nl = std::memchr(p, '\n', static_cast<size_t>(end - p));
    return nl ? static_cast<const char*>(nl) : end;
}

const char* NextLine(const char* p, const char* end)
{
    const char* e = LineEnd(p, end);
    return e == end ? end : e + 1;
}

} // namespace

// The pass's /proc files, read with plain system calls into one buffer kept
// from pass to pass. Through QFile each file was stat'ed on opening, its
// name made into a string twice and its bytes gathered by readAll in a
// growing array, then cut into a list of arrays to be parsed: several
// times the kernel's own work, each second for every file.
class SysResProcFiles
{
public:
    // Files are read under root ("" is the real "/").
    void SetRoot(const QString& root) { m_root = QFile::encodeName(root).toStdString(); }

    // The bytes of root + absolute, valid until the next read; false when
    // the file cannot be read.
    bool Read(const char* absolute, const char** begin, const char** end)
    {
        m_path = m_root;
        m_path += absolute;
        return ReadPath(begin, end);
    }
    // The bytes of /proc/<pid>/<leaf>.
    bool Read(quint32 pid, const char* leaf, const char** begin, const char** end)
    {
        SetPidPath(pid, leaf);
        return ReadPath(begin, end);
    }
    // Whether /proc/<pid> is there.
    bool Exists(quint32 pid)
    {
        SetPidPath(pid, nullptr);
        struct stat info;
        return ::stat(m_path.c_str(), &info) == 0;
    }
    bool IsDirectory(const char* absolute)
    {
        m_path = m_root;
        m_path += absolute;
        struct stat info;
        return ::stat(m_path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    }

private:
    void SetPidPath(quint32 pid, const char* leaf)
    {
        m_path = m_root;
        m_path += "/proc/";
        char digits[16];
        const auto written = std::to_chars(digits, digits + sizeof digits, pid);
        m_path.append(digits, written.ptr);
        if (leaf != nullptr) {
            m_path += '/';
            m_path += leaf;
        }
    }
    bool ReadPath(const char** begin, const char** end)
    {
        const int fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            return false;
        }
        // These files say they are empty: read until the end, growing the
        // buffer only for a file larger than any before.
        if (m_buffer.size() < 16384) {
            m_buffer.resize(16384);
        }
        size_t used = 0;
        bool ok = true;
        for (;;) {
            if (used == m_buffer.size()) {
                m_buffer.resize(m_buffer.size() * 2);
            }
            const ssize_t n = ::read(fd, m_buffer.data() + used, m_buffer.size() - used);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                ok = false;
                break;
            }
            if (n == 0) {
                break;
            }
            used += static_cast<size_t>(n);
        }
        ::close(fd);
        *begin = m_buffer.data();
        *end = m_buffer.data() + (ok ? used : 0);
        return ok;
    }

    std::string m_root;
    std::string m_path;
    std::vector<char> m_buffer;
};

namespace {

// utime + stime of /proc/<pid>/stat in 100-ns units; false when the
// process has ended (gone or a zombie).
bool ProcessTimes(SysResProcFiles& files, quint32 pid, quint64& time100ns)
{
    const char* begin = nullptr;
    const char* end = nullptr;
    if (!files.Read(pid, "stat", &begin, &end)) {
        return false;
    }
    // The command may hold spaces and parentheses: fields follow the last ")".
    const char* close = end;
    while (close > begin && close[-1] != ')') {
        --close;
    }
    if (close == begin) {
        return false;
    }
    const char* p = close; // at the blank after ")"
    while (p < end && *p == ' ') {
        ++p;
    }
    if (p == end || *p == 'Z' || *p == 'X') {
        return false;
    }
    // State, then ppid .. cmajflt (ten fields), then utime and stime.
    for (int i = 0; i < 11; ++i) {
        SkipField(p, end);
    }
    quint64 user = 0;
    quint64 system = 0;
    if (!NextNumber(p, end, user) || !NextNumber(p, end, system)) {
        return false;
    }
    time100ns = (user + system) * 10000000ull / ClockTicksPerSecond();
    return true;
}

// The resident set, as status's VmRSS counts it: statm's second field in
// pages, which the kernel makes without the rest of status's report.
quint64 ResidentBytes(SysResProcFiles& files, quint32 pid)
{
    const char* p = nullptr;
    const char* end = nullptr;
    quint64 size = 0;
    quint64 resident = 0;
    if (!files.Read(pid, "statm", &p, &end) || !NextNumber(p, end, size) || !NextNumber(p, end, resident)) {
        return 0;
    }
    return resident * PageBytes();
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
    ProcessCpuMeter(SysResProcFiles& files, quint32 pid, int processors, std::function<quint64()> now)
        : process_id(pid), processor_count(processors > 0 ? processors : 1), nowMs(std::move(now))
    {
        has_handle = files.Exists(pid);
        alive = has_handle;
    }

    // Load since the previous call in percent of all processors; 0 when no
    // time passed; -1 when there is no value yet or any more.
    float GetCpuUsage(SysResProcFiles& files)
    {
        if (!has_handle) {
            return -1;
        }
        quint64 times = 0;
        if (!ProcessTimes(files, process_id, times)) {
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
    if (!proc_files) {
        proc_files = std::make_unique<SysResProcFiles>();
    }
    SysResProcFiles& files = *proc_files;
    files.SetRoot(CurrentProbeEnv().root);

    // Machine load: the busy share of all processors since the last pass.
    quint64 idle = 0;
    quint64 total = 0;
    bool statOk = false;
    int processors = 0;
    const char* p = nullptr;
    const char* end = nullptr;
    if (files.Read("/proc/stat", &p, &end)) {
        for (; p < end; p = NextLine(p, end)) {
            // The processors' lines come first; the interrupts' line after
            // them holds a number for each interrupt (hundreds), not to be
            // read every second.
            if (!StartsWith(p, end, "cpu")) {
                if (statOk) {
                    break;
                }
                continue;
            }
            if (p + 3 < end && p[3] == ' ') {
                const char* q = p + 3;
                quint64 field[8] = {};
                int count = 0;
                while (count < 8 && NextNumber(q, LineEnd(q, end), field[count])) {
                    ++count;
                }
                if (count >= 4) {
                    for (int i = 0; i < count; ++i) {
                        total += field[i];
                    }
                    idle = field[3] + field[4]; // idle + iowait
                    statOk = true;
                }
            } else {
                ++processors;
            }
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
        if (files.IsDirectory("/proc")) {
            float loadSum = 0;
            quint64 bytes = 0;
            std::set<quint32> seen;
            const bool listing = !listed || ++passes_since_listing >= kListingPasses;
            std::vector<quint32> pids;
            if (listing) {
                listed = true;
                passes_since_listing = 0;
                pids = ProcessIds(CurrentProbeEnv().Path("/proc"));
            } else {
                for (const auto& entry : process_meters) {
                    pids.push_back(entry.first);
                }
            }
            for (const quint32 pid : pids) {
                if (listing) {
                    const char* comm = nullptr;
                    const char* commEnd = nullptr;
                    if (!files.Read(pid, "comm", &comm, &commEnd) ||
                        !NameMatches(QString::fromUtf8(comm, int(commEnd - comm)).trimmed(), name)) {
                        continue;
                    }
                }
                seen.insert(pid);
                auto& meter = process_meters[pid];
                if (!meter) {
                    meter = std::make_unique<ProcessCpuMeter>(files, pid, processor_count, hooks.nowMs);
                }
                const float load = meter->GetCpuUsage(files);
                if (load >= 0) {
                    loadSum += load;
                }
                if (meter->has_handle) {
                    bytes += ResidentBytes(files, pid);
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

    quint64 memTotal = 0;
    quint64 memAvailable = 0;
    bool haveTotal = false;
    bool haveAvailable = false;
    if (files.Read("/proc/meminfo", &p, &end)) {
        for (; p < end && !(haveTotal && haveAvailable); p = NextLine(p, end)) {
            const char* q = p;
            if (StartsWith(p, end, "MemTotal:")) {
                q += 9;
                haveTotal = NextNumber(q, end, memTotal);
            } else if (StartsWith(p, end, "MemAvailable:")) {
                q += 13;
                haveAvailable = NextNumber(q, end, memAvailable);
            }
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
