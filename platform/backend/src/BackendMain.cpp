#include "BackendMain.h"

#include "Backend.h"
#include "BackendLog.h"
#include "LoopbackPorts.h"
#include "SignallingServer.h"
#include "redact/LogLine.h"

#include <csignal>
#include <pthread.h>
#include <sys/stat.h>

namespace backend {

int RunBackend(int argc, char** argv)
{
    // Blocked before any thread starts, so that every thread inherits the
    // mask and the signals reach sigwait below.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    // What it writes holds tokens and keys, or lands beside them.
    ::umask(S_IRWXG | S_IRWXO);

    const std::vector<std::string> args(argv + 1, argv + argc);
    BackendOptions options;
    std::string error;
    if (!ParseOptions(args, &options, &error)) {
        Log("Backend", error);
        logline::Line(logline::Stream::Err, UsageText());
        return 2;
    }

    // Every client holds a descriptor, idle ones too.
    Log("Backend", "open files limit " + std::to_string(RaiseOpenFilesLimit()));

    // Whoever started it may start it again on the same ports.
    KeepPortsForStarter();
    Backend server(options);
    if (!server.Start(&error)) {
        Log("Backend", error);
        return 1;
    }
    logline::Line(logline::Stream::Out, server.ReadyLine());

    int signal = 0;
    sigwait(&stopSignals, &signal);
    Log("Backend", std::string("stopping on ") + (signal == SIGINT ? "SIGINT" : "SIGTERM"));
    server.Stop();
    return 0;
}

} // namespace backend
