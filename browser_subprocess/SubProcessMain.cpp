#include "SubProcessMain.h"

#include "cef/cef_app.h"
#include "common/AppPaths.h"
#include "crash/CrashHandler.h"
#include "log/LogManager.h"
#include "utils/ProcTools.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <chrono>
#include <climits>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace subprocess {

namespace {

std::string g_dumpBaseName;

std::string ProgramFolder()
{
    char path[PATH_MAX] = {};
    const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0) {
        return std::string(".");
    }
    std::string p(path, static_cast<size_t>(n));
    const size_t slash = p.rfind('/');
    return slash == std::string::npos ? std::string(".") : p.substr(0, slash);
}

void LogLine(const QString& text)
{
    LogManager::Write(LogManager::LOG_CEF_RENDERER, LogLevel::Plain, QStringLiteral("QZCefSubProcess"),
                      QStringLiteral("main"), text);
}

// The engine frees most of what a page's load took (its parse, its scripts'
// compiles, its pictures' decodes) in the middle of the heap, whose pages
// glibc keeps resident for the rest of the class: 2-3 MiB in a class's
// render process. The engine has no idle hook of ours to give them back
// from, so a thread of its own does, now and then, as the client does.
void ReturnFreedHeapNowAndThen()
{
    std::thread([] {
        for (;;) {
            std::this_thread::sleep_for(std::chrono::seconds(10));
            proctools::ReturnFreedHeap();
        }
    }).detach();
}

} // namespace

const char* DumpBaseName()
{
    return g_dumpBaseName.c_str();
}

int RunSubProcess(int argc, char** argv)
{
    proctools::ShareHeapArenas();
    ReturnFreedHeapNowAndThen();
    // Crash capture before anything else: dumps beside the logs, the report
    // program from this program's folder, started once per process.
    g_dumpBaseName = "QZCefSubProcess_" + std::to_string(getpid());
    const std::string logs = AppPaths::LogsDir().toStdString();
    crash::CrashHandler::Start(logs, g_dumpBaseName);
    crash::CrashHandler::SetFlushHook(&LogManager::CrashFlush);
    crash::Command report;
    report.argv = {ProgramFolder() + "/QZReport", "/mode=crash"};
    crash::CrashHandler::SetReportCommand(report);

    // The engine's own stack dumper would replace our handlers.
    std::vector<char*> args(argv, argv + argc);
    static char noStackDump[] = "--disable-in-process-stack-traces";
    args.push_back(noStackDump);
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);

    // The engine's sub-processes draw nothing of Qt's: a core application
    // keeps them off the display and the OpenGL stack its connection loads.
    QCoreApplication app(count, args.data());
    LogManager::InitInstance({LogManager::LOG_CEF_RENDERER});

    CefMainArgs mainArgs;
    mainArgs.argc = count;
    mainArgs.argv = args.data();
    CefRefPtr<CefCommandLine> commandLine = CefCommandLine::CreateCommandLine();
    commandLine->InitFromArgv(count, args.data());
    const QString type = commandLine->GetSwitchValue(QStringLiteral("type"));
    LogLine(
        QStringLiteral("sub-process start, type: %1").arg(type.isEmpty() ? QStringLiteral("(none)") : type));
    // The page side runs in the browser process with this engine, so no
    // application object is made here.
    const int result = CefExecuteProcess(mainArgs, nullptr, nullptr);
    LogLine(QStringLiteral("sub-process end: %1").arg(result));
    LogManager::UninitInstance();
    return 0;
}

} // namespace subprocess
