#include "utils/SessionBus.h"

#include "utils/ProgramRun.h"

#include <QFile>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace sessionbus {

namespace {

// An address no transport takes: the library answers "no bus" at once.
constexpr char kNoBus[] = "disabled:";

std::mutex g_lock;
QString g_note;

// Qt D-Bus runs every bus connection, made or failed, on one thread of its
// own, named so, which a static's destructor stops as the program exits. The
// thread's very last step, the end of its thread data, comes after that
// destructor has returned, and could come after the program's own last exit
// step (the checkers' leak check, which then reported the data as lost): the
// exit waits, at most a second, until that thread is gone.
void WaitForBusThreads()
{
    // Plain system calls: Qt's own statics are gone by now.
    std::vector<pid_t> threads;
    DIR* const tasks = ::opendir("/proc/self/task");
    if (tasks == nullptr) {
        return;
    }
    while (const dirent* entry = ::readdir(tasks)) {
        const std::string comm = std::string("/proc/self/task/") + entry->d_name + "/comm";
        const int fd = ::open(comm.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        char name[32] = {};
        const ssize_t got = ::read(fd, name, sizeof name - 1);
        ::close(fd);
        if (got > 0 && std::strncmp(name, "QDBusConnection\n", 16) == 0) {
            threads.push_back(static_cast<pid_t>(std::atoi(entry->d_name)));
        }
    }
    ::closedir(tasks);
    // A detached thread cannot be joined: the kernel's answer for its id is
    // the one sign that it is gone.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    for (const pid_t thread : threads) {
        while (::syscall(SYS_tgkill, ::getpid(), thread, 0) == 0 &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
}

// Registered as the library loads, before any bus use: a program's exit
// steps run in the reverse order of their registration, so this one comes
// after Qt D-Bus's own (registered at its first use) has stopped the thread.
[[maybe_unused]] const bool g_waitRegistered = std::atexit(WaitForBusThreads) == 0;

} // namespace

QString Address()
{
    const QString given = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (!given.isEmpty()) {
        return given;
    }
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty()) {
        return QString();
    }
    // The library's own look-up takes this socket only when it is ours.
    const QString socket = runtime + QStringLiteral("/bus");
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(socket).constData(), &st) != 0 || !S_ISSOCK(st.st_mode) ||
        st.st_uid != ::getuid()) {
        return QString();
    }
    return QStringLiteral("unix:path=") + socket;
}

QString KeepFromLaunching()
{
    std::lock_guard<std::mutex> guard(g_lock);
    if (!g_note.isEmpty() || !Address().isEmpty()) {
        return g_note;
    }
    ProgramRun::ChangeEnvironment([] { qputenv("DBUS_SESSION_BUS_ADDRESS", kNoBus); });
    g_note = QStringLiteral("no session bus (DBUS_SESSION_BUS_ADDRESS unset, no bus in the runtime folder): "
                            "none is launched; accessibility, the tray's status notifier and desktop "
                            "notices go without it");
    return g_note;
}

QString Note()
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_note;
}

} // namespace sessionbus
