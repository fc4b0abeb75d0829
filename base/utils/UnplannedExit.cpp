#include "utils/UnplannedExit.h"

#include "log/LogManager.h"
#include "redact/LogLine.h"
#include "utils/DiskQueue.h"
#include "utils/Tools.h"

#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace unplannedexit {

namespace {

// The whole step's bound: a disk or a writer held past it does not hold
// the process with it.
constexpr int kBoundMs = 5000;
constexpr int kDrainMs = 3000;

std::atomic<bool> g_watched{false};
std::atomic<bool> g_planned{false};
std::atomic<bool> g_taken{false};
std::mutex g_lock;
QString g_reason;

// The process's end with none of its exit steps. Under the thread checker
// _exit is the checker's too, and its end reports each thread that ended
// without its join: here every thread is left as it stands on purpose, so
// the process ends past it (a race still ends the program at its report).
[[noreturn]] void EndNow(int status)
{
#if defined(__SANITIZE_THREAD__)
    ::syscall(SYS_exit_group, status);
#endif
    ::_exit(status);
}

// Another thread is in the one end: this one waits for it, so that no
// further exit step runs under it.
[[noreturn]] void Park()
{
    for (;;) {
        ::pause();
    }
}

void EndWithin(int status)
{
    std::thread([status] {
        std::this_thread::sleep_for(std::chrono::milliseconds(kBoundMs));
        LogManager::CrashFlush();
        EndNow(status);
    }).detach();
}

// Registered once per Watch() and Coming(): the last one registered runs
// first and ends the process; the others never run. A second thread in it
// came by a second exit (Qt's and a library's for one lost display): the
// end is the first one's.
void AtExit(int status, void*)
{
    if (!g_watched.load() || g_planned.load()) {
        return;
    }
    if (g_taken.exchange(true)) {
        Park();
    }
    EndWithin(status);
    QString reason;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        reason = g_reason;
    }
    const QString said =
        QStringLiteral("ended by an exit the program did not make, exit code %1: %2; ended at once, "
                       "without the ends of its threads and static objects")
            .arg(status)
            .arg(reason.isEmpty() ? QStringLiteral("no reason given") : reason);
    QZ_LOG_FN(QStringLiteral("unplannedexit::AtExit"), LogLevel::Error, said);
    // Also where a program without the shared log (or before it opens)
    // still says why it ended.
    logline::Line(logline::Stream::Err,
                  (QCoreApplication::applicationName() + QStringLiteral(": ") + said).toStdString());
    if (!diskqueue::Drain(kDrainMs)) {
        QZ_LOG_FN(QStringLiteral("unplannedexit::AtExit"), LogLevel::Error,
                  QStringLiteral("the queued files were not all written in %1 ms").arg(kDrainMs));
    }
    Tools::FlushIni();
    LogManager::Flush();
    EndNow(status);
}

QtMessageHandler g_next = nullptr;

// Qt's xcb layer says this just before its exit(1) on the window's thread,
// when the X server is gone.
void SeeQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String("The X11 connection broke"))) {
        Coming(QStringLiteral("the display %1 is gone (%2)").arg(qEnvironmentVariable("DISPLAY"), message));
    }
    if (g_next != nullptr) {
        g_next(type, context, message);
    }
}

void Register()
{
    if (::on_exit(&AtExit, nullptr) != 0) {
        QZ_LOG(LogLevel::Error, QStringLiteral("no exit step registered"));
    }
}

} // namespace

void Watch()
{
    if (!g_watched.exchange(true)) {
        g_next = qInstallMessageHandler(&SeeQtMessage);
    }
    Register();
}

void Planned()
{
    g_planned = true;
}

void Coming(const QString& reason)
{
    if (!Watched()) {
        return;
    }
    {
        std::lock_guard<std::mutex> guard(g_lock);
        g_reason = reason;
    }
    Register();
}

void EndAtOnce(int status, const QString& reason)
{
    if (Watched()) {
        {
            std::lock_guard<std::mutex> guard(g_lock);
            g_reason = reason;
        }
        AtExit(status, nullptr);
    }
    // The program's own end may be taking the exit steps on another thread:
    // this one takes none of them.
    logline::Line(logline::Stream::Err, (QCoreApplication::applicationName() + QStringLiteral(": ") + reason +
                                         QStringLiteral("; ended at once"))
                                            .toStdString());
    LogManager::CrashFlush();
    EndNow(status);
}

bool Watched()
{
    return g_watched.load() && !g_planned.load();
}

} // namespace unplannedexit
