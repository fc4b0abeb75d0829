/*
 * Bounds how long the program's end may take. Start creates a pipe and a detached thread that
 * blocks reading it; Arm writes the byte that starts the count. If the process still exists when
 * the limit has passed, the thread reports it, aborts the main thread and at last kills the
 * process. Nothing here cancels a count once begun, so Arm belongs where the end is certain.
 */
#include "app/EndWatch.h"

#include "common/AppPaths.h"
#include "config/IniManager.h"
#include "crashtrap/CrashTrap.h"
#include "log/CrashReport.h"
#include "redact/LogLine.h"

#include <QFile>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace endwatch {

namespace {

constexpr int kDefaultLimitMs = 60000;
// After the abort, the crash capture's own end.
constexpr int kReportGraceMs = 10000;

std::atomic<bool> g_started{false};
// A plain int is enough: Start sets it before creating the thread that reads it.
int g_limitMs = 0;
// Written once to start the count: from a signal handler too.
int g_armPipe[2] = {-1, -1};

void SleepUntil(const timespec& when)
{
    // The deadline is absolute, so resuming after a signal does not lengthen the wait.
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &when, nullptr) == EINTR) {
    }
}

timespec After(const timespec& from, int ms)
{
    timespec at = from;
    at.tv_sec += ms / 1000;
    at.tv_nsec += long(ms % 1000) * 1000000L;
    // One carry is enough, as both parts are below a second: 5 s 700000000 ns plus 1500 ms gives 6
    // s 1200000000 ns, then 7 s 200000000 ns.
    if (at.tv_nsec >= 1000000000L) {
        at.tv_sec += 1;
        at.tv_nsec -= 1000000000L;
    }
    return at;
}

void* Watch(void*)
{
    char byte = 0;
    while (::read(g_armPipe[0], &byte, 1) < 0 && errno == EINTR) {
    }
    timespec armed{};
    ::clock_gettime(CLOCK_MONOTONIC, &armed);
    SleepUntil(After(armed, g_limitMs));
    char line[160];
    const int length = std::snprintf(line, sizeof line,
                                     "[end] the program's end is held past its limit of %d ms: ended "
                                     "with the main thread's stack\n",
                                     g_limitMs);
    if (length > 0) {
        logline::WriteFully(STDERR_FILENO, line, size_t(length));
        logcrash::AppendReport(line, size_t(length));
    }
    CrashTrap::AbortMainThreadWithItsStack();
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // SIGKILL cannot be caught, so it ends the process even if the crash capture hangs.
    SleepUntil(After(now, kReportGraceMs));
    ::kill(::getpid(), SIGKILL);
    return nullptr;
}

} // namespace

int LimitMs()
{
    const bool testMode = QFile::exists(AppPaths::TestModeIniPath());
    QString text;
    if (testMode) {
        IniManager::GetTestmodeIniValue(QStringLiteral("/TestMode/EndLimitMs"),
                                        QString::number(kDefaultLimitMs), text);
    } else {
        IniManager::GetCommonConfigIniValue(QStringLiteral("/Shutdown/EndLimitMs"),
                                            QString::number(kDefaultLimitMs), text);
    }
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    // Zero is kept and makes Start do nothing; "-5" or "abc" falls back to 60000.
    return ok && value >= 0 ? value : kDefaultLimitMs;
}

void Start(int limitMs)
{
    // The limit is tested first, so a call with zero does not use up the single start that the
    // exchange grants.
    if (limitMs <= 0 || g_started.exchange(true) || ::pipe2(g_armPipe, O_CLOEXEC) != 0) {
        return;
    }
    g_limitMs = limitMs;
    // A handler's write never waits.
    ::fcntl(g_armPipe[1], F_SETFL, ::fcntl(g_armPipe[1], F_GETFL) | O_NONBLOCK);
    pthread_attr_t attributes;
    ::pthread_attr_init(&attributes);
    ::pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    ::pthread_attr_setstacksize(&attributes, 64 * 1024);
    // No signal is handled on the watch's thread: it must not be the one
    // the program's handlers interrupt.
    sigset_t all;
    // A new thread inherits its creator's mask, so signals are blocked before the creation and the
    // caller's mask is restored after it.
    sigset_t saved;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &saved);
    pthread_t thread;
    if (::pthread_create(&thread, &attributes, &Watch, nullptr) == 0) {
        ::pthread_setname_np(thread, "EndWatch");
    }
    ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    ::pthread_attr_destroy(&attributes);
}

void Arm()
{
    // A handler may interrupt code that is about to read errno, so the write must not leave it
    // changed.
    const int saved = errno;
    // Without a pipe the descriptor is still -1 and the call does nothing. The watch reads one
    // byte, so repeated calls do not restart the count.
    if (g_armPipe[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(g_armPipe[1], &byte, 1);
    }
    errno = saved;
}

} // namespace endwatch
