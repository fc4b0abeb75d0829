#include "common/ProcessCleanup.h"

#include "common/Languages.h"
#include "common/RelayService.h"
#include "common/SetupLog.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace setup {

QString RunningExecutable(int pid, bool* replaced)
{
    QString path = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
    // The kernel's mark of a file no longer under its name (an update
    // replaced or an uninstall removed it); the folder is still the one it
    // ran from.
    const bool gone = path.endsWith(QLatin1String(" (deleted)"));
    if (gone) {
        path.chop(10);
    }
    if (replaced != nullptr) {
        *replaced = gone;
    }
    return path;
}

namespace {

QString ExecutablePath(int pid)
{
    return RunningExecutable(pid);
}

QString ExecutableName(int pid)
{
    return QFileInfo(ExecutablePath(pid)).fileName();
}

// A zombie has ended; only its parent's wait is missing.
bool HasEnded(int pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return true;
    }
    const QByteArray text = stat.readAll();
    const int close = text.lastIndexOf(')');
    return close < 0 || text.mid(close + 2, 1) == "Z" || text.mid(close + 2, 1) == "X";
}

int OpenPidFd(int pid)
{
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

// Waits until pid has ended, at most ms; through its pidfd when there is
// one, else by looking at /proc.
bool WaitEnded(int pid, int pidfd, int ms)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        if (HasEnded(pid)) {
            return true;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                .count();
        if (left <= 0) {
            return HasEnded(pid);
        }
        if (pidfd >= 0) {
            pollfd p{pidfd, POLLIN, 0};
            ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 50)));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min<long long>(left, 20)));
        }
    }
}

bool SendSignal(int pid, int pidfd, int signal)
{
#ifdef SYS_pidfd_send_signal
    if (pidfd >= 0) {
        return ::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0) == 0;
    }
#endif
    (void)pidfd;
    return ::kill(pid, signal) == 0;
}

} // namespace

std::vector<RunningProcess> OtherUsersProgramsUnder(const QString& scope, std::vector<unsigned>* uids)
{
    std::vector<RunningProcess> found;
    const QString folder = QDir::cleanPath(scope) + '/';
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const int pid = entry.toInt(&number);
        struct stat st
        {
        };
        if (!number || ::stat(QFile::encodeName("/proc/" + entry).constData(), &st) != 0 ||
            st.st_uid == ::geteuid() || HasEnded(pid)) {
            continue;
        }
        const QString exe = ExecutablePath(pid);
        if (exe.startsWith(folder)) {
            found.push_back(RunningProcess{pid, QFileInfo(exe).fileName()});
            uids->push_back(st.st_uid);
        }
    }
    return found;
}

QStringList OtherUsersOpenPrograms(const QString& folder)
{
    std::vector<unsigned> uids;
    const std::vector<RunningProcess> others = OtherUsersProgramsUnder(folder, &uids);
    QStringList named;
    for (std::size_t i = 0; i < others.size(); ++i) {
        if (others[i].name == QLatin1String(kRelayProgramName)) {
            continue;
        }
        struct passwd pw = {};
        struct passwd* found = nullptr;
        std::vector<char> buffer(16384);
        const bool known = ::getpwuid_r(uids[i], &pw, buffer.data(), buffer.size(), &found) == 0 && found;
        named << QStringLiteral("%1 (pid %2, %3)")
                     .arg(others[i].name)
                     .arg(others[i].pid)
                     .arg(known ? QString::fromLocal8Bit(pw.pw_name) : QString::number(uids[i]));
    }
    return named;
}

const QStringList& CleanupProgramNames()
{
    static const QStringList names{
        "QZLaunch",        "QZClient",         "QZUpdate",        "QZReport",          "AssistPanel",
        "QZDoctor",        "QZWow64",          "wow_helper",      "QZSpeechSpeedTest", "QZScreenShot",
        "QZNetToolDetect", "QZReportEx",       "QZCefSubProcess", "QZGuardian",        "QZRecordTool",
        "voxmill",         "QZVideoEffectApp", "QZNetworkProbe",  "QZSystemMonitor",   "QZBeautyProcessor",
        "QZCdnProbe"};
    return names;
}

const QStringList& LegacyProgramNames()
{
    static const QStringList names{
        "TavloClassic",   "QZLaunch",        "QZClient",          "TavloClassicLog",
        "QZReport",       "AssistPanel",     "QZRecordTool",      "QZVideoEffectApp",
        "QZReportEx",     "QZGuardian",      "QZCefSubProcess",   "voxmill",
        "QZNetworkProbe", "QZSystemMonitor", "QZBeautyProcessor", "QZCdnProbe"};
    return names;
}

bool ListProcessesNamed(const QString& name, std::vector<RunningProcess>* out, const QString& scope)
{
    const QString under = scope.isEmpty() ? QString() : QDir::cleanPath(scope) + '/';
    QDir proc(QStringLiteral("/proc"));
    if (!proc.exists()) {
        return false;
    }
    const uid_t me = ::getuid();
    const int self = static_cast<int>(::getpid());
    out->clear();
    for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const int pid = entry.toInt(&numeric);
        if (!numeric || pid == self) {
            continue;
        }
        struct stat st
        {
        };
        if (::stat(QFile::encodeName("/proc/" + entry).constData(), &st) != 0 || st.st_uid != me) {
            continue;
        }
        const QString path = ExecutablePath(pid);
        const QString exe = QFileInfo(path).fileName();
        if (!under.isEmpty() && !path.startsWith(under)) {
            continue;
        }
        if (!exe.isEmpty() && exe.compare(name, Qt::CaseInsensitive) == 0 && !HasEnded(pid)) {
            out->push_back({pid, exe});
        }
    }
    return true;
}

bool EndProcess(int pid, const QString& name, const CleanupTimes& times)
{
    const int pidfd = OpenPidFd(pid);
    // The pid may have been reused since it was found: the pidfd pins it.
    if (pidfd >= 0 && ExecutableName(pid).compare(name, Qt::CaseInsensitive) != 0) {
        ::close(pidfd);
        return true;
    }
    SetupLog("TerminateProcess name=%s ", name.toUtf8().constData());
    bool ok = true;
    if (!SendSignal(pid, pidfd, SIGTERM)) {
        const bool gone = errno == ESRCH;
        if (!gone) {
            SetupLog("TerminateProcess failed, process=%s, pid=%d, error=%d", name.toUtf8().constData(), pid,
                     errno);
            ok = false;
        }
    } else if (!WaitEnded(pid, pidfd, times.termWaitMs)) {
        SendSignal(pid, pidfd, SIGKILL);
        if (!WaitEnded(pid, pidfd, times.killWaitMs)) {
            SetupLog("Wait process exit failed, process=%s, pid=%d, result=%d, error=%d",
                     name.toUtf8().constData(), pid, 258, 0);
            ok = false;
        }
    }
    if (pidfd >= 0) {
        ::close(pidfd);
    }
    return ok;
}

bool KillProcessByName(const QString& name, const CleanupTimes& times)
{
    std::vector<RunningProcess> found;
    if (!ListProcessesNamed(name, &found, times.scope)) {
        SetupLog("Create process snapshot failed, process=%s, error=%d", name.toUtf8().constData(), errno);
        return false;
    }
    bool ok = true;
    for (const RunningProcess& p : found) {
        ok = EndProcess(p.pid, p.name, times) && ok;
    }
    return ok;
}

bool IsProcessRunning(const QString& name, bool* running, const QString& scope)
{
    std::vector<RunningProcess> found;
    if (!ListProcessesNamed(name, &found, scope)) {
        return false;
    }
    *running = !found.empty();
    return true;
}

bool FindRunningProcess(const QString& name)
{
    bool running = false;
    return IsProcessRunning(name, &running) && running;
}

bool KillRunningProcesses(const QStringList& names, const CleanupTimes& times, QString* message,
                          const std::function<void()>& afterKill)
{
    for (const QString& name : names) {
        KillProcessByName(name, times);
    }
    if (afterKill) {
        afterKill();
    }
    bool graceUsed = false;
    bool ok = true;
    for (int i = 0; i < names.size() && ok; ++i) {
        bool running = false;
        if (!IsProcessRunning(names[i], &running, times.scope)) {
            ok = false;
        } else if (running && !graceUsed) {
            std::this_thread::sleep_for(std::chrono::milliseconds(times.graceMs));
            graceUsed = true;
            --i;
        } else if (running) {
            SetupLog("KillRunningProcesses: %s still runs", names[i].toUtf8().constData());
            ok = false;
        }
    }
    if (!ok && message) {
        *message =
            SystemLanguageId() == 2052
                ? QStringLiteral("QZ安装失败，请重启电脑后尝试重新安装。")
                : QStringLiteral("QZ installation failed, try to reinstall after restarting the computer.");
    }
    return ok;
}

void KillLegacyProcesses(const CleanupTimes& times)
{
    for (const QString& name : LegacyProgramNames()) {
        KillProcessByName(name, times);
    }
}

} // namespace setup
