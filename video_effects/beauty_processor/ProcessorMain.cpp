#include "ProcessorMain.h"

#include "BeautyProcessor.h"
#include "ProcessorLog.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSocketNotifier>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace beauty {

namespace {

int g_quitPipe[2] = {-1, -1};

void onQuitSignal(int)
{
    const char byte = 'q';
    (void)!::write(g_quitPipe[1], &byte, 1);
}

// SIGTERM (also the parent's death) ends the event loop, so the orderly end
// releases the pipeline and the channel.
bool watchQuitSignals(QCoreApplication& app)
{
    if (::pipe2(g_quitPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return false;
    }
    auto* notifier = new QSocketNotifier(g_quitPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] {
        qInfo().noquote() << "Beauty processor asked to end.";
        app.quit();
    });
    struct sigaction action = {};
    action.sa_handler = &onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGTERM, &action, nullptr) == 0 && ::sigaction(SIGINT, &action, nullptr) == 0;
}

} // namespace

int runBeautyProcessor(int argc, char** argv)
{
    const bool crashHandler = installCrashHandler(QStringLiteral("QZBeautyProcessor"));
    // The room service may be gone before this line: then there is nothing
    // to serve (the parent changed before the request could take hold).
    const pid_t parent = ::getppid();
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    QCoreApplication app(argc, argv);
    installLogHandler(QStringLiteral("processor"));
    if (!crashHandler) {
        qWarning().noquote() << "Beauty processor crash handler not installed.";
    }
    if (::getppid() != parent) {
        qInfo().noquote() << "Beauty processor parent already gone.";
        return 0;
    }
    watchQuitSignals(app);
    qInfo().noquote() << "Beauty processor application initialized.";

    const char* suffix = std::getenv("TAVLO_SHM_SUFFIX");
    BeautyProcessor processor(QCoreApplication::applicationDirPath(), suffix != nullptr ? suffix : "");
    processor.setUp();
    processor.start();
    const int code = app.exec();
    processor.shutDown();
    return code;
}

} // namespace beauty
