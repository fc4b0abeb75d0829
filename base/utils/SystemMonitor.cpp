/*
 * Reports CPU and memory load in percent from the kernel's text files under /proc. The CPU
 * counters are running totals, so a load figure needs two readings: GetCPUUsage compares a fresh
 * one with m_previous, then keeps it for the next call. Initialize must succeed before that, and
 * m_lock guards this state. The memory figure comes from a single reading and needs neither the
 * state nor Initialize.
 */
#include "utils/SystemMonitor.h"

#include "log/LogManager.h"

#include <QFile>
#include <QList>
#include <cmath>
#include <mutex>

namespace {

QByteArray ReadProc(const char* path)
{
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly)) {
        return QByteArray();
    }
    // /proc files report size 0: read until the end.
    return file.readAll();
}

} // namespace

SystemMonitor* SystemMonitor::GetInstance()
{
    static SystemMonitor instance;
    return &instance;
}

SystemMonitor::CpuSample SystemMonitor::ParseCpuSample(const QByteArray& procStat)
{
    CpuSample sample;
    const int end = procStat.indexOf('\n');
    const QByteArray line = procStat.left(end < 0 ? procStat.size() : end);
    // simplified() folds the two spaces after "cpu"; left in, they would give an empty field and
    // shift every column by one.
    const QList<QByteArray> fields = line.simplified().split(' ');
    if (fields.size() < 5 || fields.at(0) != "cpu") {
        return sample;
    }
    // user nice system idle iowait irq softirq steal; guest time is already
    // counted in user and nice.
    quint64 values[8] = {};
    for (int i = 0; i < 8 && i + 1 < fields.size(); ++i) {
        bool ok = false;
        values[i] = fields.at(i + 1).toULongLong(&ok);
        if (!ok) {
            return sample;
        }
    }
    // Waiting for I/O counts as idle: "cpu 100 0 50 800 50 0 0 0" gives total 1000, idle 850 and
    // busy 150.
    const quint64 idle = values[3] + values[4];
    quint64 total = 0;
    for (quint64 v : values) {
        total += v;
    }
    sample.total = total;
    sample.busy = total - idle;
    sample.valid = true;
    return sample;
}

int SystemMonitor::CpuPercent(const CpuSample& previous, const CpuSample& current)
{
    // The differences below are unsigned and would wrap if a counter fell; equal totals would
    // divide by zero. The first call after Initialize also ends here, as its previous sample is
    // not valid yet.
    if (!previous.valid || !current.valid || current.total <= previous.total ||
        current.busy < previous.busy) {
        return 0;
    }
    // From busy 300 of 1000 to busy 350 of 1200: 50 of 200 ticks, so 25.
    const double share =
        100.0 * double(current.busy - previous.busy) / double(current.total - previous.total);
    return qBound(0, static_cast<int>(std::lround(share)), 100);
}

int SystemMonitor::MemoryPercent(const QByteArray& meminfo)
{
    quint64 total = 0;
    quint64 available = 0;
    bool haveAvailable = false;
    for (const QByteArray& line : meminfo.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 2) {
            continue;
        }
        if (fields.at(0) == "MemTotal:") {
            total = fields.at(1).toULongLong();
        } else if (fields.at(0) == "MemAvailable:") {
            available = fields.at(1).toULongLong();
            haveAvailable = true;
        }
    }
    // Empty text, as ReadProc gives on failure, leaves total at 0 and so ends here too.
    if (total == 0 || !haveAvailable || available > total) {
        return -1;
    }
    return static_cast<int>(std::lround(100.0 * double(total - available) / double(total)));
}

bool SystemMonitor::Initialize()
{
    std::lock_guard lock(m_lock);
    if (!ParseCpuSample(ReadProc("/proc/stat")).valid) {
        QZ_LOG(LogLevel::Info, "ERROR: /proc/stat cannot be read");
        m_initialized = false;
        return false;
    }
    m_initialized = true;
    m_previous = CpuSample();
    return true;
}

void SystemMonitor::Uninitialize()
{
    std::lock_guard lock(m_lock);
    m_initialized = false;
    m_previous = CpuSample();
}

int SystemMonitor::GetCPUUsage()
{
    std::lock_guard lock(m_lock);
    if (!m_initialized) {
        QZ_LOG(LogLevel::Info, "ERROR: SystemMonitor not initialized");
        return -1;
    }
    const CpuSample current = ParseCpuSample(ReadProc("/proc/stat"));
    if (!current.valid) {
        QZ_LOG(LogLevel::Info, "ERROR: /proc/stat cannot be read");
        return -1;
    }
    const int percent = CpuPercent(m_previous, current);
    // Each result covers the time since the last successful call, whoever made it. A failed read
    // returns earlier and keeps the old base.
    m_previous = current;
    return percent;
}

int SystemMonitor::GetMemoryUsage()
{
    const int percent = MemoryPercent(ReadProc("/proc/meminfo"));
    if (percent < 0) {
        QZ_LOG(LogLevel::Info, "ERROR: /proc/meminfo cannot be read");
    }
    return percent;
}
