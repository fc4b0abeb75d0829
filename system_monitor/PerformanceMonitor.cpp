/*
 * Turns the kernel's running counters into a processor load, a memory load and network rates, and
 * emits them together from a timer. Rates need two readings, so the last raw counters are kept as
 * members and the first reading only sets the baseline. Processor and network results are reused
 * for a second once they exist, while memory is read at each poll. A failed reading leaves the
 * former values in place, so metricsUpdated still carries a full set.
 */
#include "PerformanceMonitor.h"

#include <QFile>
#include <algorithm>

namespace {

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The root always ends in a slash, so that paths can be appended directly: "/tmp/x" gives
// "/tmp/x/proc/stat".
PerformanceMonitor::PerformanceMonitor(QObject* parent, const QString& root)
    : QObject(parent), m_root(root.endsWith('/') ? root : root + '/'), m_timer(this)
{
    connect(&m_timer, &QTimer::timeout, this, &PerformanceMonitor::poll);
    double ignored = 0;
    readCpu(&ignored); // the first raw sample
}

void PerformanceMonitor::start(int intervalMs)
{
    // A second call does nothing, even with another interval.
    if (m_started) {
        return;
    }
    m_started = true;
    // The second sample, the first with a rate, follows a little later from
    // the event loop: the ball's thread does not sleep for it.
    poll();
    // The repeating timer starts only after this delayed poll. With this object as context, the
    // call is dropped if the object is destroyed first.
    QTimer::singleShot(kFirstRateMs, this, [this, intervalMs] {
        poll();
        m_timer.start(intervalMs);
    });
}

// Load between the last two readings of the "cpu" line: the share of time
// neither idle nor waiting for I/O.
bool PerformanceMonitor::readCpu(double* value)
{
    *value = m_cpu;
    // Over a very short span a few clock ticks would swing the load widely, so the last value
    // stands for a second.
    if (m_cpuValid && m_cpuTimer.isValid() && m_cpuTimer.elapsed() < 1000) {
        return true;
    }
    const QByteArray stat = ReadAll(m_root + "proc/stat");
    const QByteArray line = stat.left(stat.indexOf('\n'));
    const QList<QByteArray> fields = line.simplified().split(' ');
    // Five fields are the label and the first four counters, the last of them idle; with fewer,
    // the idle time would be missing.
    if (fields.size() < 5 || fields[0] != "cpu") {
        return false;
    }
    quint64 total = 0;
    quint64 idle = 0;
    // user nice system idle iowait irq softirq steal (guest is inside user)
    for (int i = 1; i < std::min<int>(fields.size(), 9); ++i) {
        bool ok = false;
        const quint64 v = fields[i].toULongLong(&ok);
        if (!ok) {
            // Leaves before the baseline is touched, so the next good reading is still compared
            // with the last good one.
            return false;
        }
        total += v;
        if (i == 4 || i == 5) {
            idle += v;
        }
    }
    const quint64 busy = total - idle;
    // Counters since boot say nothing of the present load; this reading is only the baseline, and
    // the caller gets the initial value.
    if (!m_rateReady) {
        m_rateReady = true;
        m_lastBusy = busy;
        m_lastTotal = total;
        return true;
    }
    if (total <= m_lastTotal || busy < m_lastBusy) {
        // No time passed, or the counters went back: keep the last value.
        m_lastBusy = busy;
        m_lastTotal = total;
        return total == m_lastTotal;
    }
    // Both differences are unsigned and the divisor must not be 0, so this is reached only when
    // the total has grown and the busy time has not shrunk. Busy from 300 to 350 with total from
    // 1000 to 1200 gives 50 of 200, or 25 percent.
    const double load =
        100.0 * static_cast<double>(busy - m_lastBusy) / static_cast<double>(total - m_lastTotal);
    m_lastBusy = busy;
    m_lastTotal = total;
    m_cpu = std::clamp(load, 0.0, 100.0);
    m_cpuValid = true;
    m_cpuTimer.restart();
    *value = m_cpu;
    return true;
}

bool PerformanceMonitor::readMemory()
{
    // -1 marks a line not found, which keeps it apart from a true 0 available.
    qint64 total = -1;
    qint64 available = -1;
    for (const QByteArray& line : ReadAll(m_root + "proc/meminfo").split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() < 2) {
            continue;
        }
        if (parts[0] == "MemTotal:") {
            total = parts[1].toLongLong();
        } else if (parts[0] == "MemAvailable:") {
            available = parts[1].toLongLong();
        }
    }
    if (total <= 0 || available < 0 || available > total) {
        return false;
    }
    // Whole-number division rounds down: 16000000 kB in total with 6000000 available gives 62, not
    // 62.5. The available amount then becomes 5859 MiB.
    m_memoryLoad = static_cast<int>(std::clamp<qint64>((total - available) * 100 / total, 0, 100));
    m_availableMb = static_cast<quint64>(available) >> 10; // kB to MiB
    return true;
}

// Both readings are taken before the results are joined, so a failed processor reading does not
// keep memory from being refreshed.
bool PerformanceMonitor::sample(double* cpuUsage, int* memoryLoad, quint64* availableMemoryMb)
{
    const bool cpu = readCpu(cpuUsage);
    const bool memory = readMemory();
    *memoryLoad = m_memoryLoad;
    *availableMemoryMb = m_availableMb;
    return cpu && memory;
}

bool PerformanceMonitor::sampleNetwork(double* uploadKBps, double* downloadKBps)
{
    *uploadKBps = m_upload;
    *downloadKBps = m_download;
    // No rate is worked out over less than a second; the caller gets the last ones, which are 0
    // just after the baseline.
    if (m_networkSampled && m_networkTimer.elapsed() < 1000) {
        return true;
    }
    QFile dev(m_root + "proc/net/dev");
    if (!dev.open(QIODevice::ReadOnly)) {
        return false;
    }
    quint64 received = 0;
    quint64 sent = 0;
    for (const QByteArray& line : dev.readAll().split('\n')) {
        const int colon = line.indexOf(':');
        if (colon < 0) {
            continue; // the two header lines
        }
        const QByteArray name = line.left(colon).trimmed();
        const QString sys = m_root + "sys/class/net/" + QString::fromLatin1(name);
        const bool loopback = ReadAll(sys + "/type").trimmed() == "772" || name == "lo";
        const QByteArray state = ReadAll(sys + "/operstate").trimmed();
        // Some interfaces, tunnels among them, report "unknown" while working, so for these the
        // lowest bit of the flags decides: 0x1003 counts as up, 0x1002 does not.
        const bool up = state == "up" || (state == "unknown" &&
                                          (ReadAll(sys + "/flags").trimmed().toInt(nullptr, 16) & 0x1) != 0);
        if (loopback || !up) {
            continue;
        }
        const QList<QByteArray> fields = line.mid(colon + 1).simplified().split(' ');
        // After the colon, field 0 is the bytes received and field 8 the bytes sent, so nine
        // fields are needed.
        if (fields.size() >= 9) {
            received += fields[0].toULongLong();
            sent += fields[8].toULongLong();
        }
    }
    if (!m_networkSampled) {
        m_received = received;
        m_sent = sent;
        m_networkSampled = true;
        m_networkTimer.start();
        m_upload = m_download = 0;
        *uploadKBps = *downloadKBps = 0;
        return true;
    }
    const qint64 ms = m_networkTimer.elapsed();
    if (ms <= 0) {
        return false;
    }
    const double seconds = ms / 1000.0;
    // The sum can fall when an interface goes down or its counters restart; the unsigned
    // difference would then wrap to a huge rate, so 0 is given. Otherwise 2097152 more bytes in 4
    // s make 2048 KB over 4, or 512 KB/s.
    m_download = received >= m_received ? (received - m_received) / 1024.0 / seconds : 0;
    m_upload = sent >= m_sent ? (sent - m_sent) / 1024.0 / seconds : 0;
    m_received = received;
    m_sent = sent;
    m_networkTimer.restart();
    *uploadKBps = m_upload;
    *downloadKBps = m_download;
    return true;
}

void PerformanceMonitor::poll()
{
    double cpu = 0;
    int memory = 0;
    quint64 available = 0;
    // The result can be ignored, here and for the network: the outputs are filled on failure too.
    sample(&cpu, &memory, &available);
    double up = 0;
    double down = 0;
    sampleNetwork(&up, &down);
    emit metricsUpdated(cpu, memory, available, up, down);
}
