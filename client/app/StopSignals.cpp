/*
 * Carries stop signals from the handler to the GUI thread through a pipe: OnSignal writes the
 * signal's number, and the notifier wakes DispatchPending, which reads it and calls m_onStop for
 * the first stop alone.
 */
#include "app/StopSignals.h"

#include "app/EndWatch.h"
#include "log/LogManager.h"

#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace {

int g_pipe[2] = {-1, -1};

void OnSignal(int signal)
{
    // The end's bound counts from here, whatever thread the end waits on.
    endwatch::Arm();
    const char byte = static_cast<char>(signal);
    // write may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

} // namespace

StopSignals::StopSignals(std::function<void(int)> onStop, QObject* parent)
    : QObject(parent), m_onStop(std::move(onStop))
{
    // The pipe belongs to the process and outlives this object, so a later StopSignals reuses it.
    // On failure no handler is installed and IsInstalled stays false.
    if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        QZ_LOG(LogLevel::Error, QStringLiteral("no pipe for the stop signals, errno %1").arg(errno));
        return;
    }
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &StopSignals::DispatchPending);
    struct sigaction action
    {
    };
    action.sa_handler = &OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    // A blocked mask is inherited from whoever started us.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGINT);
    ::pthread_sigmask(SIG_UNBLOCK, &stops, nullptr);
}

StopSignals::~StopSignals() = default;

void StopSignals::IgnoreFurtherStops()
{
    m_stopTaken = true;
}

void StopSignals::DispatchPending()
{
    if (g_pipe[0] < 0) {
        return;
    }
    char byte = 0;
    // The read end does not block, so the loop ends once the pipe is empty.
    while (::read(g_pipe[0], &byte, 1) == 1) {
        QZ_LOG(LogLevel::Info, QStringLiteral("stop signal %1").arg(int(byte)));
        if (m_stopTaken) {
            // The first stop already began the ordered end.
            QZ_LOG(LogLevel::Info, QStringLiteral("stop signal %1 ignored: shutting down").arg(int(byte)));
            continue;
        }
        if (m_onStop) {
            // Set before the call, because the shutdown may come back into DispatchPending.
            m_stopTaken = true;
            m_onStop(byte);
        }
    }
}
