/*
 * Finds which of the user's processes load the processor by reading the /proc folder twice and
 * comparing the times used. takeSnapshot walks the folder and readSample fills one sample per
 * process; both queries take a first snapshot at once, and a timer takes the second and calls back
 * with sorted results. The only state kept in the object is the /proc path: each query carries its
 * first snapshot and its clock inside the timer's lambda, so queries may overlap.
 * TerminateProcesses works on such results and reads each process anew before it sends a signal.
 */
#include "ProcessInspector.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Highest processor share first, and the larger memory first among equal shares, which is common
// where many processes stand at 0.
void SortInfos(QVector<ProcessInspector::ProcessInfo>& infos)
{
    std::sort(infos.begin(), infos.end(), [](const auto& a, const auto& b) {
        if (a.cpuPercent != b.cpuPercent) {
            return a.cpuPercent > b.cpuPercent;
        }
        return a.memoryMb > b.memoryMb;
    });
}

int Cpus()
{
    // hardware_concurrency may return 0 when the count is unknown, and Share divides by this
    // number.
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

// The time between the starts of the two readings, as it passed: a busy
// machine fires the timer late and reads /proc slowly, and the times the
// processes used over that longer span, set against the planned window,
// came out above what they had.
int MeasuredWindowMs(const QElapsedTimer& sinceFirstReading)
{
    // At least 1, since Share divides by the window.
    return static_cast<int>(std::max<qint64>(sinceFirstReading.elapsed(), 1));
}

} // namespace

ProcessInspector::ProcessInspector(const QString& procRoot) : m_proc(procRoot) {}

bool ProcessInspector::isListedProcessName(const QString& name)
{
    // Built once, on the first call; the set also drops names the list holds twice.
    static const QSet<QString> names = [] {
        // The product's and the system's programs in this platform's form,
        // then the session's own on Linux.
        const QStringList list{
            "system", "system idle process", "idle", "registry", "smss", "csrss", "wininit", "winlogon",
            "services", "lsass", "svchost", "fontdrvhost", "dwm", "explorer", "sihost", "taskhostw",
            "spoolsv", "audiodg", "searchindexer", "shellexperiencehost", "startmenuexperiencehost",
            "widgets", "textinputhost", "orvanestudycenter", "qzcefsubprocess", "qzclient", "qzreport",
            "vidloop", "snaplet", "bandmeter", "qzpdfviewer", "pico-speed", "voxmill", "qzvideoeffect",
            "qzupdate", "qzclient", "qznettooldetect", "qzcefsubprocess", "qzdoctor", "manycam", "voxmill",
            "krisp",
            // Linux: init, kernel helpers, display servers, shells, sessions,
            // audio and bus daemons.
            "init", "systemd", "kthreadd", "xorg", "xvfb", "xwayland", "gnome-shell", "kwin_x11",
            "kwin_wayland", "plasmashell", "xfwm4", "mutter", "bash", "sh", "dash", "zsh", "fish", "sshd",
            "login", "gnome-session-binary", "xfce4-session", "lxsession", "startplasma-x11", "dbus-daemon",
            "dbus-broker", "pulseaudio", "pipewire", "pipewire-pulse", "wireplumber", "at-spi-bus-launcher",
            "qzsystemmonitor"};
        QSet<QString> set;
        for (const QString& entry : list) {
            set.insert(entry.toLower());
        }
        return set;
    }();
    // Brings the name to the form of the set's entries: " Bash.EXE " becomes "bash".
    QString key = name.trimmed().toLower();
    if (key.endsWith(QLatin1String(".exe"))) {
        key.chop(4);
    }
    return names.contains(key);
}

bool ProcessInspector::isExcludedProcess(pid_t pid, const QString& name)
{
    return pid == 0 || pid == 4 || isListedProcessName(name);
}

// On false the sample may be partly filled (pid and parent are set before the kernel thread
// check), so callers use it only on true.
bool ProcessInspector::readSample(pid_t pid, ProcessSample* sample) const
{
    const QString dir = QStringLiteral("%1/%2").arg(m_proc).arg(pid);
    struct stat info
    {
    };
    // The owner of the process's folder tells whose process it is, so the files of other users'
    // processes are never opened. A process that has ended fails here too.
    if (::stat(QFile::encodeName(dir).constData(), &info) != 0 || info.st_uid != ::getuid()) {
        return false;
    }
    QFile statFile(dir + "/stat");
    if (!statFile.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray stat = statFile.readAll();
    // "pid (comm) state ppid ..."; comm may hold spaces and parentheses.
    const int open = stat.indexOf('(');
    // The last parenthesis ends the name. In "42 (a (b) c) S 1" open is 3 and close is 11, and the
    // text from close + 2 starts at the state "S"; the first ")" would have cut inside the name
    // and shifted all the fields.
    const int close = stat.lastIndexOf(')');
    if (open < 0 || close < open) {
        return false;
    }
    const QList<QByteArray> fields = stat.mid(close + 2).simplified().split(' ');
    // The highest index read below is 19. The list starts at the third field of the stat file, so
    // an index is the documented field number less 3: user time is field 14, here 11, and the
    // start time is field 22, here 19.
    if (fields.size() < 20) {
        return false;
    }
    // sysconf gives -1 on failure; the lower bound keeps the divisions below from dividing by
    // zero.
    const long ticks = std::max(1L, ::sysconf(_SC_CLK_TCK));
    sample->pid = pid;
    sample->parentPid = static_cast<pid_t>(fields[1].toLong());
    // Kernel threads (children of kthreadd) are no programs of the user.
    if (sample->parentPid == 2 || pid == 2) {
        return false;
    }
    // Clock ticks to units of 100 ns: at 100 ticks a second, 250 ticks are 2.5 s, or 25,000,000
    // units. Multiplying before dividing keeps the fraction of a second.
    sample->userTime = fields[11].toULongLong() * 10000000ull / static_cast<quint64>(ticks);
    sample->kernelTime = fields[12].toULongLong() * 10000000ull / static_cast<quint64>(ticks);
    // Left in clock ticks, as it is only compared for equality and never used as a time.
    sample->startTime = fields[19].toULongLong();
    QFile statm(dir + "/statm");
    if (statm.open(QIODevice::ReadOnly)) {
        // The second number of statm is the resident size in pages. When the file can't be read
        // the size stays 0 and the process is still reported.
        sample->workingSet = statm.readAll().simplified().split(' ').value(1).toULongLong() *
                             static_cast<quint64>(::sysconf(_SC_PAGESIZE));
    }
    // The link can't be read for some processes; the name then comes from the stat file, where the
    // kernel cuts it to 15 characters. Either way it is in lower case, as the name sets are.
    sample->imagePath = QFileInfo(dir + "/exe").symLinkTarget();
    sample->name = (sample->imagePath.isEmpty() ? QString::fromUtf8(stat.mid(open + 1, close - open - 1))
                                                : QFileInfo(sample->imagePath).fileName())
                       .trimmed()
                       .toLower();
    return true;
}

QVector<ProcessInspector::ProcessSample> ProcessInspector::takeSnapshot(const QSet<QString>* names) const
{
    QVector<ProcessSample> samples;
    const pid_t self = ::getpid();
    for (const QString& entry : QDir(m_proc).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        // Entries of /proc that are not numbers, such as "sys", are no processes. This program
        // leaves itself out as well.
        const pid_t pid = entry.toInt(&ok);
        if (!ok || pid == self) {
            continue;
        }
        ProcessSample sample;
        if (!readSample(pid, &sample)) {
            continue; // gone meanwhile, or another user's
        }
        // With names given, the list of excluded programs is not consulted, so a caller can ask
        // for one of them by name.
        if (names != nullptr ? (pid == 0 || pid == 4 || !names->contains(sample.name))
                             : isExcludedProcess(pid, sample.name)) {
            continue;
        }
        samples << sample;
    }
    return samples;
}

double ProcessInspector::Share(quint64 before, quint64 after, int windowMs, int cpus)
{
    // A smaller later time can come from a pid that was reused between the snapshots; the unsigned
    // difference would wrap to a huge number.
    if (after <= before) {
        return 0;
    }
    // A millisecond is 10,000 units of 100 ns. A growth of 2,000,000 units (200 ms) over 1000 ms
    // is 20 % of one processor, and 5 % of a machine with 4.
    const double share =
        static_cast<double>(after - before) / (windowMs * 10000.0) * 100.0 / std::max(1, cpus);
    return std::min(share, 100.0);
}

void ProcessInspector::queryByNames(const QStringList& names, Callback callback, int windowMs)
{
    // The callback runs before this returns when no usable name is given or nothing matches, and
    // otherwise later from the timer. Callers must cope with both.
    if (!callback) {
        return;
    }
    QSet<QString> set;
    for (const QString& name : names) {
        QString key = name.trimmed().toLower();
        if (key.endsWith(QLatin1String(".exe"))) {
            key.chop(4);
        }
        if (!key.isEmpty()) {
            set.insert(key);
        }
    }
    if (set.isEmpty()) {
        callback({});
        return;
    }
    QElapsedTimer clock;
    clock.start();
    const QVector<ProcessSample> first = takeSnapshot(&set);
    if (first.isEmpty()) {
        callback({});
        return;
    }
    // With this object as the timer's context, deleting it before the window ends drops the query
    // and the callback is never called. The window is at least 100 ms, as processor times grow in
    // whole clock ticks.
    QTimer::singleShot(std::max(windowMs, 100), this, [this, set, first, callback, clock]() {
        QHash<pid_t, quint64> before;
        for (const ProcessSample& s : first) {
            before.insert(s.pid, s.kernelTime + s.userTime);
        }
        // Taken before the second snapshot, so that the span runs from start to start and leaves
        // out the second reading's own duration.
        const int window = MeasuredWindowMs(clock);
        QVector<ProcessInfo> infos;
        for (const ProcessSample& s : takeSnapshot(&set)) {
            // A process that started within the window has no earlier time to compare with and is
            // listed with 0.
            const double share = before.contains(s.pid)
                                     ? Share(before.value(s.pid), s.kernelTime + s.userTime, window, Cpus())
                                     : 0;
            infos << ProcessInfo{static_cast<unsigned long>(s.pid),
                                 s.name,
                                 share,
                                 s.workingSet >> 20,
                                 s.imagePath,
                                 s.startTime};
        }
        SortInfos(infos);
        callback(infos);
    });
}

// Adds up the busy processes of each program under its highest ordinary ancestor, so that a
// program with many helpers shows as one entry. Children at 3 % and 2 % under one parent give one
// entry of 5 %, with the parent's pid, name and path.
void ProcessInspector::queryTopProcesses(Callback callback, int count, int windowMs)
{
    if (!callback) {
        return;
    }
    QElapsedTimer clock;
    clock.start();
    const QVector<ProcessSample> first = takeSnapshot();
    if (first.isEmpty()) {
        callback({});
        return;
    }
    QTimer::singleShot(std::max(windowMs, 100), this, [this, first, callback, count, clock]() {
        QHash<pid_t, quint64> before;
        for (const ProcessSample& s : first) {
            before.insert(s.pid, s.kernelTime + s.userTime);
        }
        const int window = MeasuredWindowMs(clock);
        const QVector<ProcessSample> second = takeSnapshot();
        QHash<pid_t, ProcessSample> byPid;
        for (const ProcessSample& s : second) {
            byPid.insert(s.pid, s);
        }
        struct Group
        {
            ProcessInfo info;
            quint64 bytes = 0;
        };
        // The hash has no fixed order, so the roots are also kept in the order they were found.
        QHash<pid_t, Group> groups;
        QVector<pid_t> order;
        for (const ProcessSample& s : second) {
            if (!before.contains(s.pid)) {
                continue;
            }
            const double share = Share(before.value(s.pid), s.kernelTime + s.userTime, window, Cpus());
            // Nearly idle processes are left out altogether: their memory is not in the group's
            // sum either.
            if (share <= 0.1) {
                continue;
            }
            // Up to the highest ancestor that is still an ordinary process.
            pid_t root = s.pid;
            // The depth limit ends the climb even if parents read at different moments form a
            // loop.
            for (int depth = 0; depth < 64 && byPid.contains(root); ++depth) {
                const pid_t parent = byPid.value(root).parentPid;
                if (parent == 0 || parent == 4 || parent == root || !byPid.contains(parent) ||
                    isExcludedProcess(parent, byPid.value(parent).name)) {
                    break;
                }
                root = parent;
            }
            if (!groups.contains(root)) {
                // The entry takes the root's identity even when the root itself is idle and adds
                // nothing to the sums.
                const ProcessSample& identity = byPid.contains(root) ? byPid[root] : s;
                groups.insert(root, Group{ProcessInfo{static_cast<unsigned long>(root), identity.name, 0, 0,
                                                      identity.imagePath, identity.startTime},
                                          0});
                order << root;
            }
            Group& group = groups[root];
            group.info.cpuPercent += share;
            group.bytes += s.workingSet;
        }
        QVector<ProcessInfo> infos;
        for (const pid_t root : order) {
            Group group = groups.value(root);
            // The sum of the members' rounded and separately measured shares can pass 100.
            group.info.cpuPercent = std::min(group.info.cpuPercent, 100.0);
            // Bytes are summed first and cut to whole MiB once, so that small members are not each
            // rounded down to 0.
            group.info.memoryMb = group.bytes >> 20;
            infos << group.info;
        }
        SortInfos(infos);
        if (infos.size() > count) {
            infos.resize(count);
        }
        callback(infos);
    });
}

int TerminateProcesses(const QVector<ProcessInspector::ProcessInfo>& processes, const QString& procRoot)
{
    // procRoot only changes where the processes are read; the signal below goes to the real pid.
    const ProcessInspector inspector(procRoot);
    int ended = 0;
    for (const ProcessInspector::ProcessInfo& info : processes) {
        ProcessInspector::ProcessSample now;
        // A pid is reused in time: only the very process that was listed.
        if (info.pid == 0 || !inspector.readSample(static_cast<pid_t>(info.pid), &now) ||
            now.startTime != info.startTime || now.name != info.name) {
            continue;
        }
        // Success means that the signal was sent; the process may still show in /proc for a
        // moment.
        if (::kill(static_cast<pid_t>(info.pid), SIGKILL) == 0) {
            ++ended;
        }
    }
    return ended;
}
