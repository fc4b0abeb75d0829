#include "common/RelayService.h"

#include "common/AppPaths.h"
#include "common/Crt.h"
#include "common/InstallLayout.h"
#include "common/InstallTelemetry.h"
#include "common/ProcessCleanup.h"
#include "common/SetupLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace setup {
namespace {

// The service manager's state numbers, as the reports carry them.
unsigned StateNumber(RelayState s)
{
    switch (s) {
    case RelayState::Missing:
    case RelayState::Stopped:
        return 1;
    case RelayState::StopPending:
        return 3;
    case RelayState::Running:
        return 4;
    }
    return 1;
}

// One word of ExecStart: quoted, with systemd's own specifiers escaped.
QString SystemdWord(const QString& path)
{
    QString out;
    for (const QChar c : path) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\')) {
            out += QLatin1Char('\\');
        } else if (c == QLatin1Char('%')) {
            out += QLatin1Char('%');
        } else if (c == QLatin1Char('$')) {
            out += QLatin1Char('$');
        }
        out += c;
    }
    return QLatin1Char('"') + out + QLatin1Char('"');
}

int Systemctl(const QStringList& args, QString* out = nullptr)
{
    QProcess p;
    p.start(QStringLiteral("systemctl"), QStringList{"--user"} + args);
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished(1000);
        return -1;
    }
    if (out) {
        *out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

struct SignedInUser
{
    uid_t uid = 0;
    QString name;
    QString home;
    QString runtime;
};

// The users signed in now, as the login manager marks them: a runtime folder
// of their own under /run/user, theirs alone. The system's accounts (root
// among them) run no relay, as the unit's ConditionUser says.
std::vector<SignedInUser> SignedInUsers()
{
    std::vector<SignedInUser> users;
    const QString root = QString::fromLatin1(kSignedInRuntimeRoot);
    for (const QString& entry : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const uid_t uid = entry.toUInt(&number);
        const QString folder = root + '/' + entry;
        struct stat st
        {
        };
        if (!number || uid < kFirstPersonUid || uid == kNobodyUid ||
            ::lstat(QFile::encodeName(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode) ||
            st.st_uid != uid || (st.st_mode & 077) != 0) {
            continue;
        }
        struct passwd pw = {};
        struct passwd* found = nullptr;
        std::vector<char> buffer(16384);
        if (::getpwuid_r(uid, &pw, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
            continue;
        }
        users.push_back(
            SignedInUser{uid, QString::fromLocal8Bit(pw.pw_name), QFile::decodeName(pw.pw_dir), folder});
    }
    return users;
}

// The relay a signed-in user runs now, by the pid heading the lock in their
// runtime folder, and its executable; 0 when none runs.
pid_t RelayOf(const SignedInUser& user, QString* program, bool* replaced = nullptr)
{
    // The user's own file in the user's own folder: a FIFO or a device put
    // there would block root's install for good, a link lead elsewhere.
    const QByteArray path = QFile::encodeName(user.runtime + "/tavlo/" + kRelayServiceName + ".lock");
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    struct stat st
    {
    };
    if (fd < 0) {
        return 0;
    }
    char text[32] = {};
    ssize_t got = -1;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == user.uid) {
        got = ::read(fd, text, sizeof text - 1);
    } else {
        SetupLog("relay lock %s of uid %u is no file of theirs; skipped", path.constData(),
                 static_cast<unsigned>(user.uid));
    }
    ::close(fd);
    bool ok = false;
    const pid_t pid =
        got > 0 ? QByteArray(text, static_cast<int>(got)).split('\n').value(0).trimmed().toInt(&ok) : 0;
    const QString proc = QStringLiteral("/proc/%1").arg(pid);
    if (!ok || pid <= 0 || ::stat(QFile::encodeName(proc).constData(), &st) != 0 || st.st_uid != user.uid) {
        return 0;
    }
    *program = RunningExecutable(pid, replaced);
    return QFileInfo(*program).fileName() == QLatin1String(kRelayProgramName) ? pid : 0;
}

CleanupTimes Times(const RelayTimes& relay)
{
    CleanupTimes times;
    times.termWaitMs = relay.termWaitMs;
    times.killWaitMs = relay.killWaitMs;
    return times;
}

} // namespace

CRelayServiceSetup::CRelayServiceSetup(QString installPath, QString version, RelayTimes times)
    : m_installPath(std::move(installPath)), m_version(std::move(version)), m_times(times)
{
}

QString CRelayServiceSetup::UnitPath()
{
    // A machine-wide install's relay is every user's, run by each user's
    // own manager as that user.
    const QString folder =
        MachineWideInstall()
            ? QString::fromLatin1(kSystemUserUnitDir)
            : QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/systemd/user";
    return folder + '/' + kRelayServiceName + ".service";
}

QString CRelayServiceSetup::WantsLinkPath()
{
    return QFileInfo(UnitPath()).path() + "/default.target.wants/" + kRelayServiceName + ".service";
}

QString CRelayServiceSetup::LockPath()
{
    return AppPaths::RuntimeDir() + '/' + kRelayServiceName + ".lock";
}

bool CRelayServiceSetup::UserManagerReachable()
{
    QString state;
    const int code = Systemctl({"is-system-running"}, &state);
    return code >= 0 && !state.isEmpty() && state != QLatin1String("offline");
}

int CRelayServiceSetup::RunningPid() const
{
    QFile lock(LockPath());
    if (!lock.open(QIODevice::ReadOnly)) {
        return 0;
    }
    bool ok = false;
    const int pid = lock.readLine(32).trimmed().toInt(&ok);
    if (!ok || pid <= 0) {
        return 0;
    }
    std::vector<RunningProcess> found;
    if (!ListProcessesNamed(kRelayProgramName, &found)) {
        return 0;
    }
    for (const RunningProcess& p : found) {
        if (p.pid == pid) {
            return pid;
        }
    }
    return 0;
}

RelayState CRelayServiceSetup::State() const
{
    if (RunningPid() > 0) {
        return m_stopSent ? RelayState::StopPending : RelayState::Running;
    }
    return QFileInfo::exists(UnitPath()) || QFileInfo::exists(LockPath()) ? RelayState::Stopped
                                                                          : RelayState::Missing;
}

void CRelayServiceSetup::Report(int code, const QString& text)
{
    ReportInstallError(code, text);
}

bool CRelayServiceSetup::WaitWhile(RelayState state, int* count)
{
    while (State() == state && *count < m_times.polls) {
        std::this_thread::sleep_for(std::chrono::milliseconds(m_times.pollMs));
        ++*count;
    }
    return State() != state;
}

bool CRelayServiceSetup::StopRazezururoriDorizaz()
{
    m_stopSent = false;
    RelayState state = State();
    if (state == RelayState::Missing) {
        return true;
    }
    int count = 0;
    if (state == RelayState::Running) {
        const int pid = RunningPid();
        bool sent = false;
        int error = 0;
        if (QFileInfo::exists(UnitPath()) && UserManagerReachable()) {
            sent = Systemctl({"stop", "--no-block", QString(kRelayServiceName) + ".service"}) == 0;
        }
        if (!sent) {
            sent = ::kill(pid, SIGTERM) == 0 || errno == ESRCH;
            error = errno;
        }
        if (!sent) {
            SetupLog("Stop RazezururoriDorizaz failed, error=%d", error);
            Report(131, QStringLiteral("ControlService(STOP, RazezururoriDorizaz) failed, error=%1, state=%2")
                            .arg(error)
                            .arg(StateNumber(state)));
            ForceKillServiceProcess();
            return false;
        }
        m_stopSent = true;
        count = 0;
        WaitWhile(RelayState::StopPending, &count);
    }
    state = State();
    m_stopSent = false;
    if (state == RelayState::StopPending || state == RelayState::Running) {
        SetupLog("RazezururoriDorizaz did not stop in time");
        Report(131, QStringLiteral("RazezururoriDorizaz stop timeout, state=%1, wait_count=%2")
                        .arg(StateNumber(RelayState::StopPending))
                        .arg(count));
        ForceKillServiceProcess();
        return false;
    }
    return true;
}

bool CRelayServiceSetup::ForceKillServiceProcess()
{
    CleanupTimes times = Times(m_times);
    // Only this install's relay: another copy of the user's is none of ours.
    times.scope = m_installPath;
    if (KillProcessByName(kRelayProgramName, times)) {
        SetupLog("Force killed HostServiceModule.exe by command: %s", "SIGTERM, then SIGKILL");
        return true;
    }
    SetupLog("Force kill HostServiceModule.exe command failed, result=%d", 1);
    Report(131, QStringLiteral("Force kill HostServiceModule.exe command failed, result=%1").arg(1));
    return false;
}

bool CRelayServiceSetup::InstallRazezururoriDorizaz()
{
    const QString program = ProgramPath();
    if (!QFileInfo(program).isFile()) {
        SetupLog("New HostServiceModule.exe not found, path=%s", QFile::encodeName(program).constData());
        Report(130, QStringLiteral("HostServiceModule.exe not found: %1").arg(program));
        return false;
    }
    if (!IsDesktopEntryPath(program)) {
        SetupLog("Create RazezururoriDorizaz failed, error=%d", EINVAL);
        Report(130, QStringLiteral("CreateService(RazezururoriDorizaz) failed, error=%1").arg(EINVAL));
        return false;
    }
    const bool existed = QFileInfo::exists(UnitPath());
    const bool everyUser = MachineWideInstall();
    // Every user's manager reads the machine's unit; the system's own
    // accounts (root among them) run no relay.
    const QString text = QStringLiteral("[Unit]\nDescription=%1\n%3\n[Service]\nType=simple\nExecStart=%2\n"
                                        "Restart=on-failure\n\n[Install]\nWantedBy=default.target\n")
                             .arg(kRelayServiceName, SystemdWord(program),
                                  everyUser ? QStringLiteral("ConditionUser=!@system\n") : QString());
    // (Whatever the umask, for every user's manager.)
    const Readers readers = everyUser ? Readers::EveryUser : Readers::AsTheUmaskSays;
    CrtCreateDirectoryTree(QFileInfo(UnitPath()).path(), readers);
    CrtCreateDirectoryTree(QFileInfo(WantsLinkPath()).path(), readers);
    QSaveFile unit(UnitPath());
    const bool written = unit.open(QIODevice::WriteOnly) && unit.write(text.toUtf8()) >= 0 && unit.commit() &&
                         CrtFileFor(UnitPath(), readers);
    QFile::remove(WantsLinkPath());
    if (!written || !QFile::link(UnitPath(), WantsLinkPath())) {
        if (existed) {
            SetupLog("Configure RazezururoriDorizaz failed, error=%d", errno);
            Report(130,
                   QStringLiteral("ChangeServiceConfig(RazezururoriDorizaz) failed, error=%1").arg(errno));
        } else {
            SetupLog("Create RazezururoriDorizaz failed, error=%d", errno);
            Report(130, QStringLiteral("CreateService(RazezururoriDorizaz) failed, error=%1").arg(errno));
        }
        return false;
    }
    if (everyUser) {
        // Users signed in now get theirs at once; the others, and one whose
        // start failed (reported), at their next session from their own
        // manager.
        SetupLog("RazezururoriDorizaz set up for every user");
        StartForSignedInUsers();
        return true;
    }
    const bool manager = UserManagerReachable();
    if (manager) {
        Systemctl({"daemon-reload"});
    }
    const RelayState state = State();
    if (state == RelayState::Running) {
        return true;
    }
    if (!Start(program, manager)) {
        SetupLog("Start RazezururoriDorizaz failed, error=%d", errno);
        Report(130, QStringLiteral("StartService(RazezururoriDorizaz) failed, error=%1, state=%2")
                        .arg(errno)
                        .arg(StateNumber(state)));
        return false;
    }
    return true;
}

bool CRelayServiceSetup::Start(const QString& program, bool manager)
{
    if (manager && Systemctl({"start", QString(kRelayServiceName) + ".service"}) == 0) {
        return true;
    }
    if (program.isEmpty()) {
        return false;
    }
    // As every program the setup programs start: none of their files open.
    return RunAsUser(::geteuid(), program, {}, QFileInfo(program).path(), nullptr) == DesktopStart::Started;
}

bool CRelayServiceSetup::StartAgain(const QString& program)
{
    if (State() == RelayState::Running) {
        return true;
    }
    const bool started = Start(program, QFileInfo::exists(UnitPath()) && UserManagerReachable());
    SetupLog("RazezururoriDorizaz started again: %s", started ? "yes" : "no");
    return started;
}

QString CRelayServiceSetup::RunningProgram() const
{
    const int pid = RunningPid();
    return pid > 0 ? RunningExecutable(pid) : QString();
}

QString CRelayServiceSetup::GetRegisteredInstallPath()
{
    QString path;
    if (!CrtRegGetString(HKEY_LOCAL_MACHINE, kUninstallKey, "InstallPath", path, 4096) || path.isEmpty()) {
        return QString();
    }
    return path.endsWith('/') ? path : path + '/';
}

bool CRelayServiceSetup::PrepareServiceUpdate()
{
    const QString previous = GetRegisteredInstallPath();
    if (!StopRazezururoriDorizaz()) {
        return false;
    }
    const QString program = ProgramPath();
    const QString staged = program + ".new";
    bool stagedCopy = false;
    if (!previous.isEmpty() && previous.compare(m_installPath, Qt::CaseInsensitive) == 0 &&
        QFileInfo::exists(program)) {
        QFile::remove(staged);
        if (!QFile::copy(program, staged)) {
            SetupLog("Stage new HostServiceModule.exe failed, error=%d", errno);
            return false;
        }
        stagedCopy = true;
    }
    const QString old = previous + kRelayProgramName;
    if (!previous.isEmpty() && QFileInfo::exists(old) && !QFile::remove(old)) {
        SetupLog("Delete old HostServiceModule.exe failed, path=%s, error=%d",
                 QFile::encodeName(old).constData(), errno);
        return false;
    }
    if (stagedCopy) {
        QFile::remove(program);
        if (!QFile::copy(staged, program)) {
            SetupLog("Restore new HostServiceModule.exe failed, error=%d", errno);
            return false;
        }
        QFile::setPermissions(program, QFile::permissions(staged));
        QFile::remove(staged);
    }
    return true;
}

bool CRelayServiceSetup::StartForSignedInUsers()
{
    const QString program = ProgramPath();
    const QString unit = QString(kRelayServiceName) + ".service";
    bool all = true;
    for (const SignedInUser& user : SignedInUsers()) {
        QByteArray name = user.name.toLocal8Bit();
        QString running;
        bool replaced = false;
        const pid_t pid = RelayOf(user, &running, &replaced);
        // One whose file an update replaced runs the old code: ended and
        // started again.
        if (pid > 0 && running == program && !replaced) {
            continue;
        }
        if (pid > 0 && !running.startsWith(m_installPath)) {
            // Their own install's relay serves them.
            SetupLog("RazezururoriDorizaz of %s runs from %s; left as it is", name.constData(),
                     QFile::encodeName(running).constData());
            continue;
        }
        if (pid > 0 && !EndProcess(pid, kRelayProgramName, Times(m_times))) {
            SetupLog("RazezururoriDorizaz of an older version of %s did not end", name.constData());
        }
        // Their own manager when it runs (it then runs the machine's unit as
        // them), else the program as them with the session's environment.
        bool started = false;
        if (QFileInfo::exists(user.runtime + "/systemd/private")) {
            const QString machine = "--machine=" + user.name + "@.host";
            started = Systemctl({machine, "daemon-reload"}) == 0 && Systemctl({machine, "start", unit}) == 0;
        }
        if (!started) {
            QStringList environment{"HOME=" + user.home, "USER=" + user.name, "LOGNAME=" + user.name,
                                    "PATH=/usr/local/bin:/usr/bin:/bin", "XDG_RUNTIME_DIR=" + user.runtime};
            if (QFileInfo::exists(user.runtime + "/bus")) {
                environment << "DBUS_SESSION_BUS_ADDRESS=unix:path=" + user.runtime + "/bus";
            }
            started =
                RunAsUser(user.uid, program, {}, QStringLiteral("/"), &environment) == DesktopStart::Started;
        }
        SetupLog("RazezururoriDorizaz for %s (uid %u): %s", name.constData(), static_cast<unsigned>(user.uid),
                 started ? "started" : "not started");
        if (!started) {
            Report(130, QStringLiteral("StartService(RazezururoriDorizaz) for uid %1 failed").arg(user.uid));
            all = false;
        }
    }
    return all;
}

int CRelayServiceSetup::StopForSignedInUsers(QStringList* stopped)
{
    int left = 0;
    for (const SignedInUser& user : SignedInUsers()) {
        QString running;
        const pid_t pid = RelayOf(user, &running);
        if (pid > 0 && running.startsWith(m_installPath)) {
            if (stopped != nullptr && !stopped->contains(running)) {
                stopped->append(running);
            }
            const bool ended = EndProcess(pid, kRelayProgramName, Times(m_times));
            SetupLog("RazezururoriDorizaz of uid %u %s", static_cast<unsigned>(user.uid),
                     ended ? "ended" : "did not end");
            left += ended ? 0 : 1;
        }
    }
    return left;
}

} // namespace setup
