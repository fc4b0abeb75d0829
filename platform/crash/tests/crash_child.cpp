// A program that crashes on purpose, for the crash layer's tests:
//   crash_child KIND FOLDER NAME [--text] [--report PROG] [--restart PROG]
//                                [--notice SOCKET] [--notice-ms N]
// KIND: null, abort, divzero, overflow, thread, two, log.
// Before crashing it prints "FN <start> <size>" for the function that will
// crash (and, for log, "LOG <path>" and the number of lines it wrote).
#include "crash/CrashHandler.h"
#include "log/LogManager.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <pthread.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

extern "C" {

volatile uintptr_t g_zeroAddress = 0;
volatile int g_zeroDivisor = 0;
volatile int g_sink = 0;

__attribute__((noinline)) void CrashNullWrite()
{
    *reinterpret_cast<volatile int*>(g_zeroAddress) = 1;
}

__attribute__((noinline)) void CrashAbort()
{
    abort();
}

__attribute__((noinline)) void CrashDivide()
{
    g_sink = 7 / g_zeroDivisor;
}

__attribute__((noinline)) int CrashOverflow(int depth)
{
    volatile char pad[512];
    pad[0] = char(depth);
    return CrashOverflow(depth + 1) + pad[0];
}
}

namespace {

void PrintFunction(void* fn)
{
    Dl_info info{};
    const ElfW(Sym)* sym = nullptr;
    size_t size = 0;
    if (dladdr1(fn, &info, const_cast<void**>(reinterpret_cast<const void**>(&sym)), RTLD_DL_SYMENT) != 0 &&
        sym) {
        size = sym->st_size;
    }
    printf("FN %llx %zu\n", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(fn)), size);
    fflush(stdout);
}

void StartWorker(const char* name, void (*crash)(), std::atomic<int>* ready, int expected)
{
    std::thread([=] {
        crash::CrashHandler::InstallThreadStack();
        pthread_setname_np(pthread_self(), name);
        ready->fetch_add(1);
        while (ready->load() < expected) {
        }
        crash();
    }).detach();
}

void LogAndCrash()
{
    LogManager::InitInstance({LogManager::LOG_MAIN});
    crash::CrashHandler::SetFlushHook(&LogManager::CrashFlush);
    printf("LOG %s\n", LogManager::LogFilePath(LogManager::LOG_MAIN).toUtf8().constData());
    constexpr int kLines = 3000;
    std::thread other([] {
        for (int i = 0; i < kLines; ++i) {
            LogManager::WriteQZClientLog("Child", "Other::run", QStringLiteral("other %1").arg(i));
        }
    });
    for (int i = 0; i < kLines; ++i) {
        LogManager::WriteQZClientLog("Child", "Main::run", QStringLiteral("main %1").arg(i));
    }
    other.join();
    printf("LINES %d\n", 2 * kLines);
    PrintFunction(reinterpret_cast<void*>(&CrashNullWrite));
    CrashNullWrite();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        fprintf(stderr, "usage: crash_child KIND FOLDER NAME [options]\n");
        return 2;
    }
    const std::string kind = argv[1];
    bool text = false;
    std::string report;
    std::string restart;
    std::string notice;
    int noticeMs = 500;
    for (int i = 4; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--text") {
            text = true;
        } else if (a == "--report" && i + 1 < argc) {
            report = argv[++i];
        } else if (a == "--restart" && i + 1 < argc) {
            restart = argv[++i];
        } else if (a == "--notice" && i + 1 < argc) {
            notice = argv[++i];
        } else if (a == "--notice-ms" && i + 1 < argc) {
            noticeMs = atoi(argv[++i]);
        }
    }
    if (!crash::CrashHandler::Start(argv[2], argv[3])) {
        fprintf(stderr, "start failed\n");
        return 3;
    }
    if (text) {
        crash::CrashHandler::SetDumpMode(crash::DumpMode::ErrorText);
    }
    if (!report.empty()) {
        crash::CrashHandler::SetReportCommand(
            {{report, "/uid=0", "/mode=crash", "/pid={pid}", "/dump={dump}"}, {}});
    }
    if (!restart.empty()) {
        crash::CrashHandler::SetRestartCommand(
            {{restart, "L2xvZ2lubmFtZT0gL2xvZ2lucHc9IC9sb2dTZW5kIC9lbnRlcmNsYXNzcm9vbT0g"}, {}});
    }
    if (!notice.empty()) {
        const std::string frame = "crash notice from " + std::to_string(getpid());
        crash::CrashHandler::SetNotice(std::vector<char>(frame.begin(), frame.end()), notice, noticeMs);
    }
    printf("PID %d\n", int(getpid()));
    fflush(stdout);

    if (kind == "null") {
        PrintFunction(reinterpret_cast<void*>(&CrashNullWrite));
        CrashNullWrite();
    } else if (kind == "abort") {
        PrintFunction(reinterpret_cast<void*>(&CrashAbort));
        CrashAbort();
    } else if (kind == "divzero") {
        PrintFunction(reinterpret_cast<void*>(&CrashDivide));
        CrashDivide();
    } else if (kind == "overflow") {
        PrintFunction(reinterpret_cast<void*>(&CrashOverflow));
        g_sink = CrashOverflow(0);
    } else if (kind == "thread" || kind == "two") {
        PrintFunction(reinterpret_cast<void*>(&CrashNullWrite));
        const int count = kind == "two" ? 2 : 1;
        std::atomic<int> ready{0};
        for (int i = 0; i < count; ++i) {
            StartWorker(i == 0 ? "crash-worker-a" : "crash-worker-b", &CrashNullWrite, &ready, count);
        }
        for (;;) {
            pause();
        }
    } else if (kind == "log") {
        LogAndCrash();
    }
    fprintf(stderr, "no crash\n");
    return 4;
}
