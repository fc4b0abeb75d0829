#include "WebEngine.h"
#include "thread_marks/LibraryWork.h"

#include <QFile>
#include <cerrno>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

// The sub-process side of the engine, apart from the browser side: a
// program that runs only this (QZCefSubProcess) links none of what the
// browser side needs (the widgets' web views, libcrypto's certificate
// checks).

namespace {

// Whether pid has ended: gone, or a zombie its parent has not reaped yet.
bool Ended(pid_t pid)
{
    if (::kill(pid, 0) != 0 && errno == ESRCH) {
        return true;
    }
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return true;
    }
    // The state follows the command's name, which may hold parentheses.
    const QByteArray text = stat.readAll();
    const int close = text.lastIndexOf(')');
    const char state = close >= 0 && close + 2 < text.size() ? text.at(close + 2) : 'X';
    return state == 'Z' || state == 'X';
}

// A sub-process ends with the browser process that started it. Chromium's
// own end, on its channel's error, never comes to a renderer still starting
// when the browser dies (its channel not yet watched): it idles on,
// reparented, for good. Runs before the engine; its thread ends the
// process at once, as Chromium's own end does.
void TieToBrowser()
{
    const pid_t parent = ::getppid();
    bool given = false;
    const qint64 browser = qEnvironmentVariable(cef::kBrowserPidVariable).toLongLong(&given);
    // A browser gone before we got here left us to another parent. A live
    // one that is not our parent passed the pid on to a program with an
    // engine of its own, which is then our browser.
    if (parent <= 1 || (given && browser > 1 && pid_t(browser) != parent && Ended(pid_t(browser)))) {
        ::_exit(0);
    }
#ifdef SYS_pidfd_open
    // The parent process, not the thread that forked us, as
    // PR_SET_PDEATHSIG would take: the engine's launcher thread.
    const int pidfd = int(::syscall(SYS_pidfd_open, parent, 0));
    if (pidfd >= 0) {
        if (::getppid() != parent) {
            ::_exit(0);
        }
        std::thread([pidfd]() {
            pollfd watched{pidfd, POLLIN, 0};
            int ready = 0;
            do {
                ready = ::poll(&watched, 1, -1);
            } while (ready < 0 && errno == EINTR);
            if (ready > 0) {
                ::_exit(0);
            }
        }).detach();
        return;
    }
#endif
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) {
        ::_exit(0);
    }
}

} // namespace

namespace QtWebEngineCore {
// Qt WebEngine's own sub-process entry (the QtWebEngineProcess program calls
// nothing else); exported by libQt5WebEngineCore.
int processMain(int argc, const char** argv);
} // namespace QtWebEngineCore

int CefExecuteProcess(const CefMainArgs& args, CefRefPtr<CefApp>, void*)
{
    CefRefPtr<CefCommandLine> commandLine = CefCommandLine::CreateCommandLine();
    commandLine->InitFromArgv(args.argc, args.argv);
    if (!commandLine->HasSwitch(QStringLiteral("type"))) {
        return -1;
    }
    TieToBrowser();
    // The whole of a child process of Chromium's, on this thread.
    return thread_checker::LibrarysOwnWork(
        [&] { return QtWebEngineCore::processMain(args.argc, const_cast<const char**>(args.argv)); });
}
