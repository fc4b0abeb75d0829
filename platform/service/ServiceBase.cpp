/*
 * Runs a program either as a foreground daemon or as a command-line tool that controls the running
 * one, depending on the first argument. The tool side sends one text line over a local socket and
 * turns the reply into an exit code. The daemon side takes a lock file, listens on that socket,
 * and then runs the Qt event loop, where requests, signals and session logons arrive. Its ways of
 * ending share one stopping flag, so that stop() runs once.
 */
#include "service/ServiceBase.h"

#include "ServiceControl.h"
#include "common/AppPaths.h"
#include "redact/LogLine.h"
#include "service/SessionWatcher.h"
#include "service/SystemdUnit.h"

#include <QLocalSocket>
#include <QLockFile>
#include <QSocketNotifier>
#include <QTimer>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kControlWaitMs = 3000;
// Limits each wait for more data, not the whole exchange. The daemon answers pause, resume and
// command requests only after their handler has returned, so the reply may take far longer than
// the connection.
constexpr int kReplyWaitMs = 35000;

// The handler writes to [1] and the event loop reads from [0]. It is global because a signal
// handler is given no context pointer.
int g_signalPipe[2] = {-1, -1};

// Only write() is called here, since it is async-signal-safe while Qt calls and stop() are not;
// the real work happens later in the event loop.
void OnSignal(int)
{
    const char byte = 1;
    // Nothing to do when the pipe is full: one byte already waits.
    const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
    (void)written;
}

void PrintHelp(const QString& name, logline::Stream out)
{
    logline::Print(out,
                   "Usage: %s [-i|-u|-e|-t|-p|-r|-c N|-v|-h]\n"
                   "  (none), -e  run in the foreground\n"
                   "  -i          write and enable the systemd user unit %s.service\n"
                   "  -u          disable and remove that unit\n"
                   "  -t          terminate the running instance\n"
                   "  -p          pause it\n"
                   "  -r          resume it\n"
                   "  -c N        send it command N\n"
                   "  -v          print the version and whether an instance runs\n"
                   "  -h          this help\n",
                   qPrintable(QCoreApplication::applicationName()), qPrintable(name));
}

} // namespace

QString ServiceBase::ControlPath(const QString& name)
{
    return AppPaths::RuntimeSocket(name + QStringLiteral(".ctl"));
}

ServiceBase::ServiceBase(int argc, char** argv, const QString& name)
    : m_argc(argc), m_argv(argv), m_name(name)
{
}

ServiceBase::~ServiceBase() = default;

void ServiceBase::logMessage(const QString& text)
{
    logline::Print(logline::Stream::Err, "%s\n", qPrintable(text));
}

int ServiceBase::exec()
{
    // The application object has to exist first, because QCoreApplication::arguments() reads from
    // it.
    createApplication(m_argc, m_argv);
    m_arguments = QCoreApplication::arguments().mid(1);
    // value(0) gives an empty string when there are no arguments, which selects the daemon. Exit
    // codes are 0 for success, 1 for a failed action and 2 for wrong usage.
    const QString option = m_arguments.value(0);
    if (option.isEmpty() || option == "-e") {
        return RunDaemon();
    }
    QString error;
    if (option == "-i") {
        if (!systemd_unit::Install(m_name, m_description, QCoreApplication::applicationFilePath(), &error)) {
            logline::Print(logline::Stream::Err, "%s\n", qPrintable(error));
            return 1;
        }
        logline::Print(logline::Stream::Out, "installed %s\n", qPrintable(systemd_unit::UnitPath(m_name)));
        return 0;
    }
    if (option == "-u") {
        if (!systemd_unit::Remove(m_name, &error)) {
            logline::Print(logline::Stream::Err, "%s\n", qPrintable(error));
            return 1;
        }
        logline::Print(logline::Stream::Out, "removed %s\n", qPrintable(systemd_unit::UnitPath(m_name)));
        return 0;
    }
    if (option == "-t") {
        return SendControl(QStringLiteral("terminate"));
    }
    if (option == "-p") {
        return SendControl(QStringLiteral("pause"));
    }
    if (option == "-r") {
        return SendControl(QStringLiteral("resume"));
    }
    if (option == "-c") {
        bool ok = false;
        const int code = m_arguments.value(1).toInt(&ok);
        if (!ok) {
            logline::Print(logline::Stream::Err, "-c needs a command number\n");
            return 2;
        }
        return SendControl(QStringLiteral("command %1").arg(code));
    }
    if (option == "-v") {
        return PrintVersion();
    }
    if (option == "-h") {
        PrintHelp(m_name, logline::Stream::Out);
        return 0;
    }
    PrintHelp(m_name, logline::Stream::Err);
    return 2;
}

int ServiceBase::SendControl(const QString& request)
{
    QLocalSocket socket;
    socket.connectToServer(ControlPath(m_name));
    if (!socket.waitForConnected(kControlWaitMs)) {
        logline::Print(logline::Stream::Err, "%s is not running\n", qPrintable(m_name));
        return 1;
    }
    socket.write(request.toUtf8() + '\n');
    socket.flush();
    QByteArray reply;
    // Ends at the newline, or when a wait times out or the daemon closes the connection.
    while (!reply.contains('\n') && socket.waitForReadyRead(kReplyWaitMs)) {
        reply += socket.readAll();
    }
    reply = reply.trimmed();
    if (reply.isEmpty()) {
        logline::Print(logline::Stream::Err, "%s gave no answer\n", qPrintable(m_name));
        return 1;
    }
    logline::Print(logline::Stream::Out, "%s\n", reply.constData());
    // For "terminate" a 0 means the request was accepted: the reply is sent before stop() runs, so
    // the process may still be alive.
    return reply.startsWith("ok") ? 0 : 1;
}

int ServiceBase::PrintVersion()
{
    logline::Print(logline::Stream::Out, "%s %s\n", qPrintable(m_name), TAVLO_PRODUCT_VERSION);
    QLocalSocket socket;
    socket.connectToServer(ControlPath(m_name));
    // This probe makes a missing daemon a normal answer with exit code 0, where SendControl would
    // report an error and return 1. SendControl then opens a connection of its own.
    if (!socket.waitForConnected(kControlWaitMs)) {
        logline::Print(logline::Stream::Out, "not running\n");
        return 0;
    }
    socket.disconnectFromServer();
    return SendControl(QStringLiteral("status"));
}

int ServiceBase::RunDaemon()
{
    AppPaths::EnsureDir(AppPaths::RuntimeDir());
    // Must be held before Listen, which removes whatever socket exists at the path; a second
    // instance would otherwise cut off the first. Being declared before the control object, the
    // lock is also released after it, so the old socket is gone before another instance can start.
    QLockFile lock(AppPaths::RuntimeDir() + '/' + m_name + ".lock");
    // Zero keeps age from making the lock stale, so a daemon that runs for days does not lose it.
    lock.setStaleLockTime(0);
    if (!lock.tryLock(0)) {
        logline::Print(logline::Stream::Err, "%s is running already\n", qPrintable(m_name));
        return 1;
    }
    bool paused = false;
    bool stopping = false;
    // Reached from both the terminate request and the signals. A second call finds the flag set
    // and returns. The flag is captured by reference, which holds because the event loop runs
    // inside this function.
    auto finish = [this, &stopping]() {
        if (stopping) {
            return;
        }
        stopping = true;
        stop();
        QCoreApplication::quit();
    };
    ServiceControl control([&](const QString& request) -> QString {
        if (stopping) {
            return QStringLiteral("error stopping");
        }
        if (request == "status") {
            return paused ? QStringLiteral("ok paused") : QStringLiteral("ok running");
        }
        if (request == "terminate") {
            // Deferred to the next pass of the event loop, so that the reply is written before
            // stop() begins and the loop quits.
            QTimer::singleShot(0, qApp, finish);
            return QStringLiteral("ok terminating");
        }
        if (request == "pause") {
            if ((m_flags & CanBeSuspended) == 0) {
                return QStringLiteral("error cannot be paused");
            }
            pause();
            paused = true;
            return QStringLiteral("ok paused");
        }
        if (request == "resume") {
            if ((m_flags & CanBeSuspended) == 0) {
                return QStringLiteral("error cannot be paused");
            }
            resume();
            paused = false;
            return QStringLiteral("ok running");
        }
        if (request.startsWith("command ")) {
            bool ok = false;
            // Skips the 8 characters of "command ", so "command 12" yields 12.
            const int code = request.mid(8).toInt(&ok);
            if (!ok) {
                return QStringLiteral("error bad command");
            }
            processCommand(code);
            return QStringLiteral("ok command %1").arg(code);
        }
        return QStringLiteral("error unknown request");
    });
    if (!control.Listen(ControlPath(m_name))) {
        logline::Print(logline::Stream::Err, "%s: cannot listen at %s\n", qPrintable(m_name),
                       qPrintable(ControlPath(m_name)));
        return 1;
    }

    std::unique_ptr<QSocketNotifier> signalNotifier;
    // Non-blocking on both ends: the handler can never hang on a full buffer, and the draining
    // loop below ends once nothing is left. The handlers are installed only after the pair exists.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_signalPipe) == 0) {
        signalNotifier = std::make_unique<QSocketNotifier>(g_signalPipe[0], QSocketNotifier::Read);
        QObject::connect(signalNotifier.get(), &QSocketNotifier::activated, qApp, [finish]() {
            char bytes[16];
            // Empties the socket, so several signals that arrived together lead to one finish()
            // and the notifier does not fire again for old bytes.
            while (::read(g_signalPipe[0], bytes, sizeof bytes) > 0) {
            }
            finish();
        });
        struct sigaction action
        {
        };
        action.sa_handler = OnSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGTERM, &action, nullptr);
        ::sigaction(SIGINT, &action, nullptr);
    }

    std::unique_ptr<SessionWatcher> sessions;
    if ((m_flags & NeedsSessionChange) != 0) {
        sessions = std::make_unique<SessionWatcher>();
        QString error;
        if (sessions->Start(&error)) {
            QObject::connect(sessions.get(), &SessionWatcher::sessionLogon, qApp, [this, &stopping]() {
                if (!stopping) {
                    sessionLogon();
                }
            });
        } else {
            // Not fatal: the service runs on without logon reports.
            logMessage(QStringLiteral("%1: session logons are not reported: %2").arg(m_name, error));
            sessions.reset();
        }
    }

    // Queued so that start() runs inside the event loop; a quit() it makes before exec() would
    // have no effect.
    QTimer::singleShot(0, qApp, [this]() { start(); });
    const int code = QCoreApplication::exec();
    // Covers a loop ended by something other than finish(), such as the service calling quit()
    // itself.
    if (!stopping) {
        stopping = true;
        stop();
    }
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGINT, SIG_DFL);
    return code;
}
