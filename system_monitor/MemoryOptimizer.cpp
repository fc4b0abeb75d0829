/*
 * Asks the kernel to page out the user's other processes and adds up how far their resident memory
 * fell. The constructor records the product's running processes with their identities; each run
 * lists its targets afresh, then measures, pages out and measures again one process at a time. It
 * ends by flushing the resolver cache and raising the recorded processes that are still the same
 * ones. Process facts are read under the given proc folder, while the system calls act on real
 * pids.
 */
#include "MemoryOptimizer.h"

#include "ProcessInspector.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtDebug>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

namespace {

#ifndef MADV_PAGEOUT
constexpr int MADV_PAGEOUT = 21;
#endif

// Resident bytes of a process, -1 when it cannot be read.
long long Resident(const QString& proc, pid_t pid)
{
    QFile statm(QStringLiteral("%1/%2/statm").arg(proc).arg(pid));
    if (!statm.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QList<QByteArray> fields = statm.readAll().simplified().split(' ');
    bool ok = false;
    // The second field of statm is the resident size in pages: 2560 pages of 4096 bytes make
    // 10485760 bytes. A short or empty file gives an empty field, which fails to convert and ends
    // as -1.
    const long long pages = fields.value(1).toLongLong(&ok);
    return ok ? pages * ::sysconf(_SC_PAGESIZE) : -1;
}

// The private writable ranges of a process: what paging out can free.
std::vector<iovec> Ranges(const QString& proc, pid_t pid)
{
    std::vector<iovec> ranges;
    QFile maps(QStringLiteral("%1/%2/maps").arg(proc).arg(pid));
    if (!maps.open(QIODevice::ReadOnly)) {
        return ranges;
    }
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // The second field holds the permissions, as in "rw-p". Position 1 must be 'w' and
        // position 3 'p', so "r--p" (read-only) and "rw-s" (shared) are passed over.
        if (fields.size() < 2 || fields[1].size() < 4 || fields[1][1] != 'w' || fields[1][3] != 'p') {
            continue;
        }
        const QList<QByteArray> bounds = fields[0].split('-');
        bool a = false;
        bool b = false;
        // The bounds are hexadecimal and the end is exclusive: "1000-3000" is a range of 0x2000,
        // or 8192, bytes.
        const quint64 start = bounds.value(0).toULongLong(&a, 16);
        const quint64 end = bounds.value(1).toULongLong(&b, 16);
        if (a && b && end > start) {
            ranges.push_back(iovec{reinterpret_cast<void*>(start), static_cast<size_t>(end - start)});
        }
    }
    return ranges;
}

// True when the kernel accepted at least one batch; a process without matching ranges gives false.
bool PageOut(const QString& proc, pid_t pid)
{
    // The descriptor stays tied to the process it was opened for. Should that one exit and its pid
    // be reused, the calls below fail instead of reaching the newcomer. It is therefore opened
    // before the ranges are read.
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0) {
        return false;
    }
    const std::vector<iovec> ranges = Ranges(proc, pid);
    bool any = false;
    // Linux takes at most 1024 ranges in one call, so they go in batches: 1200 ranges make 512,
    // 512 and 176.
    for (size_t i = 0; i < ranges.size(); i += 512) {
        const size_t count = std::min<size_t>(512, ranges.size() - i);
        // The call stands left of the ||, so later batches still run after one has succeeded.
        any = ::syscall(SYS_process_madvise, pidfd, &ranges[i], count, MADV_PAGEOUT, 0) >= 0 || any;
    }
    ::close(pidfd);
    return any;
}

void FlushResolverCache()
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.resolve1"), QStringLiteral("/org/freedesktop/resolve1"),
        QStringLiteral("org.freedesktop.resolve1.Manager"), QStringLiteral("FlushCaches"));
    const QDBusMessage reply = QDBusConnection::systemBus().call(call, QDBus::Block, 2000);
    // A failure is only logged; the freed amount does not depend on it.
    if (reply.type() == QDBusMessage::ErrorMessage) {
        qWarning() << "resolver cache not flushed:" << reply.errorMessage();
    }
}

} // namespace

// "exe" comes first because the kernel cuts "comm" to 15 characters: a 16-character name such as
// "qzvideoeffectapp" would not match its entry in the name sets. "comm" serves where the link
// cannot be read. The result is lower case, so entries in those sets must be too.
QString ProcessName(const QString& procRoot, pid_t pid)
{
    const QFileInfo exe(QStringLiteral("%1/%2/exe").arg(procRoot).arg(pid));
    const QString target = exe.symLinkTarget();
    if (!target.isEmpty()) {
        return QFileInfo(target).fileName().toLower();
    }
    QFile comm(QStringLiteral("%1/%2/comm").arg(procRoot).arg(pid));
    return comm.open(QIODevice::ReadOnly) ? QString::fromUtf8(comm.readAll()).trimmed().toLower() : QString();
}

QVector<pid_t> OwnProcesses(const QString& procRoot)
{
    QVector<pid_t> pids;
    const uid_t me = ::getuid();
    // The proc folder also holds folders that are not processes; their names fail to convert to a
    // number. A process that ends before the stat is left out as well.
    for (const QString& entry : QDir(procRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const int pid = entry.toInt(&ok);
        struct stat info
        {
        };
        if (ok && pid > 0 && ::stat(QFile::encodeName(procRoot + '/' + entry).constData(), &info) == 0 &&
            info.st_uid == me) {
            pids << pid;
        }
    }
    return pids;
}

const QSet<QString>& MemoryOptimizer::ProductNames()
{
    // The product's programs, the class client first: a class in progress
    // must not have its memory paged out from under it.
    static const QSet<QString> names{
        "qzclient",          "qzcefsubprocess", "qzorvane",          "qzreport",        "qzrecordtool",
        "qzlaunch",          "qzupdate",        "qzpdfviewer",       "qznettooldetect", "qzvideoeffectapp",
        "qzbeautyprocessor", "voxmill",         "orvanestudycenter", "assistpanel"};
    return names;
}

const QSet<QString>& MemoryOptimizer::ProtectedNames()
{
    // Names are compared whole, not by prefix, so a helper with a name of its own needs its own
    // entry.
    static const QSet<QString> names{
        // The product's own programs.
        "qzcefsubprocess", "qzorvane", "qzreport", "voxmill", "orvanestudycenter", "manycam", "krisp",
        // The session itself.
        "systemd", "init", "xorg", "xvfb", "xwayland", "gnome-shell", "kwin_x11", "kwin_wayland",
        "plasmashell", "dbus-daemon", "dbus-broker", "pulseaudio", "pipewire", "wireplumber", "bash", "sh",
        "zsh", "sshd", "login", "gdm-x-session", "xdg-desktop-portal"};
    return names;
}

// Product processes started after this are not recorded, so run() does not raise them; targets()
// still keeps them out by name.
MemoryOptimizer::MemoryOptimizer(const QString& procRoot) : m_proc(procRoot)
{
    const ProcessInspector inspector(m_proc);
    for (const pid_t pid : OwnProcesses(m_proc)) {
        ProcessInspector::ProcessSample sample;
        if (ProductNames().contains(ProcessName(m_proc, pid)) && inspector.readSample(pid, &sample)) {
            // Both lists grow together: run() pairs a pid with its identity by index.
            m_productPids << pid;
            m_productIdentities << qMakePair(sample.startTime, sample.name);
        }
    }
}

QVector<pid_t> MemoryOptimizer::targets() const
{
    QVector<pid_t> out;
    const pid_t self = ::getpid();
    for (const pid_t pid : OwnProcesses(m_proc)) {
        const QString name = ProcessName(m_proc, pid);
        // An empty name means the process is gone or unreadable, and what cannot be identified is
        // left alone. The recorded pids are checked as well as the names, which covers a product
        // process whose name has since changed.
        if (pid != self && !name.isEmpty() && !ProtectedNames().contains(name) &&
            !ProductNames().contains(name) && !m_productPids.contains(pid)) {
            out << pid;
        }
    }
    return out;
}

double MemoryOptimizer::run()
{
    const QVector<pid_t> pids = targets();
    long long freed = 0;
    for (const pid_t pid : pids) {
        const long long before = Resident(m_proc, pid);
        // A refusal (an older kernel, no permission) counts as a process
        // that cannot be opened: skipped.
        if (before < 0 || !PageOut(m_proc, pid)) {
            continue;
        }
        const long long after = Resident(m_proc, pid);
        // A process that exited (-1) or grew meanwhile adds nothing, so the sum cannot go down.
        // From 200 MiB to 150 MiB adds 50 MiB.
        if (after >= 0 && after < before) {
            freed += before - after;
        }
    }
    FlushResolverCache();
    const ProcessInspector inspector(m_proc);
    // The recorded pids may be old by now; only one with the same start time and name is raised. A
    // negative nice value means higher priority and normally needs a privilege.
    for (int i = 0; i < m_productPids.size(); ++i) {
        ProcessInspector::ProcessSample now;
        if (inspector.readSample(m_productPids[i], &now) && now.startTime == m_productIdentities[i].first &&
            now.name == m_productIdentities[i].second) {
            ::setpriority(PRIO_PROCESS, static_cast<id_t>(m_productPids[i]), -5); // refusals ignored
        }
    }
    return static_cast<double>(freed) / 1048576.0;
}
