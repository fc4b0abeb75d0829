// A program that crashes on purpose, for the crash layer's tests:
//   crash_child KIND FOLDER NAME [--text] [--report PROG] [--restart PROG]
//                                [--notice SOCKET] [--notice-ms N]
//                                [--checked-write]
// KIND: null, abort, divzero, overflow, thread, two, log, logended.
// --checked-write: write(2) through libc refuses the main thread's stack, as
// a sanitizer's write does (the stack holds its poisoned red zones), and
// ends the program with 97 instead.
// Before crashing it prints "FN <start> <size>" for the function that will
// crash (and, for log, "LOG <path>" and the number of lines it wrote; for
// logended, "LOG <path>").
#include "crash/CrashHandler.h"
#include "log/CrashReport.h"
#include "log/LogManager.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <pthread.h>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern "C" {

volatile uintptr_t g_zeroAddress = 0;
volatile int g_zeroDivisor = 0;
volatile int g_sink = 0;
volatile int g_depthLimit = 1 << 30; // never reached: the stack runs out first

// The main thread's stack, while --checked-write holds.
volatile uintptr_t g_checkedStackLow = 0;
volatile uintptr_t g_checkedStackHigh = 0;

// Every write of the program comes here (the executable's own definition
// comes before libc's); it passes on by the system call.
ssize_t write(int fd, const void* buffer, size_t size)
{
    const auto from = reinterpret_cast<uintptr_t>(buffer);
    if (g_checkedStackHigh != 0 && from < g_checkedStackHigh && from + size > g_checkedStackLow) {
        static const char kRefused[] = "write refused: the bytes lie on the stack\n";
        syscall(SYS_write, 2, kRefused, sizeof(kRefused) - 1);
        syscall(SYS_exit_group, 97);
    }
    return syscall(SYS_write, fd, buffer, size);
}

// The faults are the processor's, as in a real crash: the undefined-behaviour
// checker would otherwise report them first and the handler never run.
__attribute__((noinline, no_sanitize("undefined"))) void CrashNullWrite()
{
    *reinterpret_cast<volatile int*>(g_zeroAddress) = 1;
}

__attribute__((noinline)) void CrashAbort()
{
    abort();
}

__attribute__((noinline, no_sanitize("undefined"))) void CrashDivide()
{
    g_sink = 7 / g_zeroDivisor;
}

// Not instrumented by the thread checker: its calls on entry and at each
// store would run out of stack inside the checker's runtime, and the fault
// must be this function's own.
__attribute__((noinline, no_sanitize("thread"))) int CrashOverflow(int depth)
{
    volatile char pad[512];
    pad[0] = char(depth);
    if (depth > g_depthLimit) {
        return 0;
    }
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

void StartWorker(const char* name, const std::atomic<bool>* go)
{
    std::thread([=] {
        crash::CrashHandler::InstallThreadStack();
        pthread_setname_np(pthread_self(), name);
        while (go && !go->load()) {
        }
        CrashNullWrite();
    }).detach();
}

std::atomic<bool> g_releaseSecond{false};
char g_folder[4096] = {};

// Dumps in g_folder, counted with system calls alone (this runs in the
// crash handler).
int CountDumps()
{
    const int dir = open(g_folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int count = 0;
    alignas(8) char buf[4096];
    long n = 0;
    while (dir >= 0 && (n = syscall(SYS_getdents64, dir, buf, sizeof(buf))) > 0) {
        for (long pos = 0; pos < n;) {
            const auto* d = reinterpret_cast<const dirent64*>(buf + pos);
            pos += d->d_reclen;
            const size_t len = strlen(d->d_name);
            count += len > 4 && strcmp(d->d_name + len - 4, ".dmp") == 0 ? 1 : 0;
        }
    }
    if (dir >= 0) {
        close(dir);
    }
    return count;
}

// The flush hook of "two": the second thread crashes while the first crash
// is being handled, and the first waits until the second's dump is there.
void ReleaseSecondCrash()
{
    g_releaseSecond = true;
    for (int i = 0; i < 1000 && CountDumps() < 2; ++i) {
        timespec ts{0, 5 * 1000 * 1000};
        nanosleep(&ts, nullptr);
    }
}

std::atomic<bool> g_writerFrozen{false};

void Freeze(int)
{
    g_writerFrozen = true;
    for (;;) {
        pause();
    }
}

void SignalWriter()
{
    DIR* dir = opendir("/proc/self/task");
    while (dirent* e = readdir(dir)) {
        char comm[64] = {};
        FILE* f = fopen((std::string("/proc/self/task/") + e->d_name + "/comm").c_str(), "r");
        if (!f) {
            continue;
        }
        const bool writer = fgets(comm, sizeof(comm), f) && strncmp(comm, "LogWriter-0", 11) == 0;
        fclose(f);
        if (writer) {
            syscall(SYS_tgkill, getpid(), atoi(e->d_name), SIGUSR1);
        }
    }
    closedir(dir);
    for (int spin = 0; spin < 1000000 && !g_writerFrozen; ++spin) {
    }
}

// Stands for a writer held up by a slow disk: the log writer thread is
// stopped inside a signal handler while it waits for lines.
void FreezeLogWriter()
{
    signal(SIGUSR1, &Freeze);
    // The writer names itself once it runs: look until it is found.
    for (int round = 0; !g_writerFrozen && round < 100000; ++round) {
        SignalWriter();
    }
}

// The main thread's last line goes right before the fault while another
// thread is still logging and the writer is held up: the lines must come
// from the crash flush.
void LogAndCrash()
{
    LogManager::InitInstance({LogManager::LOG_MAIN});
    crash::CrashHandler::SetFlushHook(&LogManager::CrashFlush);
    crash::CrashHandler::SetReportHook(&logcrash::AppendReport);
    FreezeLogWriter();
    constexpr int kLines = 3000;
    printf("LOG %s\nLINES %d\n", LogManager::LogFilePath(LogManager::LOG_MAIN).toUtf8().constData(), kLines);
    PrintFunction(reinterpret_cast<void*>(&CrashNullWrite));
    std::thread([] {
        for (int i = 0;; ++i) {
            LogManager::Write(LogManager::mainLogType(), LogLevel::Plain, QStringLiteral("Child"),
                              QStringLiteral("Other::run"), QStringLiteral("other %1").arg(i));
        }
    }).detach();
    for (int i = 0; i < kLines; ++i) {
        LogManager::Write(LogManager::mainLogType(), LogLevel::Plain, QStringLiteral("Child"),
                          QStringLiteral("Main::run"), QStringLiteral("main %1").arg(i));
    }
    CrashNullWrite();
}

// A program's last steps: the logger has ended ("log end") when the crash
// comes, as in a destructor at exit.
void CrashAfterTheLogEnded()
{
    LogManager::InitInstance({LogManager::LOG_MAIN});
    crash::CrashHandler::SetFlushHook(&LogManager::CrashFlush);
    crash::CrashHandler::SetReportHook(&logcrash::AppendReport);
    printf("LOG %s\n", LogManager::LogFilePath(LogManager::LOG_MAIN).toUtf8().constData());
    LogManager::Write(LogManager::mainLogType(), LogLevel::Plain, QStringLiteral("Child"),
                      QStringLiteral("Main::run"), QStringLiteral("exit code 0"));
    LogManager::UninitInstance();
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
    bool endBySignal = false;
    std::string report;
    std::string restart;
    std::string notice;
    int noticeMs = 500;
    int minUptimeSec = 0;
    long long notBeforeUnixSec = 0;
    bool checkedWrite = false;
    for (int i = 4; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--text") {
            text = true;
        } else if (a == "--end-by-signal") {
            endBySignal = true;
        } else if (a == "--report" && i + 1 < argc) {
            report = argv[++i];
        } else if (a == "--restart" && i + 1 < argc) {
            restart = argv[++i];
        } else if (a == "--notice" && i + 1 < argc) {
            notice = argv[++i];
        } else if (a == "--notice-ms" && i + 1 < argc) {
            noticeMs = atoi(argv[++i]);
        } else if (a == "--restart-min-uptime" && i + 1 < argc) {
            minUptimeSec = atoi(argv[++i]);
        } else if (a == "--restart-not-before" && i + 1 < argc) {
            notBeforeUnixSec = atoll(argv[++i]);
        } else if (a == "--checked-write") {
            checkedWrite = true;
        }
    }
    if (!crash::CrashHandler::Start(argv[2], argv[3])) {
        fprintf(stderr, "start failed\n");
        return 3;
    }
    if (text) {
        crash::CrashHandler::SetDumpMode(crash::DumpMode::ErrorText);
    }
    if (endBySignal) {
        crash::CrashHandler::SetCrashEnd(crash::CrashEnd::Signal);
    }
    if (!report.empty()) {
        crash::CrashHandler::SetReportCommand(
            {{report, "/uid=0", "/mode=crash", "/pid={pid}", "/dump={dump}", "/restart={restart}"}, {}});
    }
    if (!restart.empty()) {
        crash::CrashHandler::SetRestartCommand(
            {{restart, "L2xvZ2lubmFtZT0gL2xvZ2lucHc9IC9sb2dTZW5kIC9lbnRlcmNsYXNzcm9vbT0g"},
             {},
             minUptimeSec,
             notBeforeUnixSec});
    }
    if (!notice.empty()) {
        const std::string frame = "crash notice from " + std::to_string(getpid());
        crash::CrashHandler::SetNotice(std::vector<char>(frame.begin(), frame.end()), notice, noticeMs);
    }
    printf("PID %d\n", int(getpid()));
    fflush(stdout);
    if (checkedWrite) {
        pthread_attr_t attributes;
        void* low = nullptr;
        size_t size = 0;
        if (pthread_getattr_np(pthread_self(), &attributes) != 0 ||
            pthread_attr_getstack(&attributes, &low, &size) != 0) {
            fprintf(stderr, "no stack bounds\n");
            return 5;
        }
        pthread_attr_destroy(&attributes);
        g_checkedStackLow = reinterpret_cast<uintptr_t>(low);
        g_checkedStackHigh = reinterpret_cast<uintptr_t>(low) + size;
    }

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
        if (kind == "two") {
            strncpy(g_folder, argv[2], sizeof(g_folder) - 1);
            crash::CrashHandler::SetFlushHook(&ReleaseSecondCrash);
            StartWorker("crash-worker-b", &g_releaseSecond);
        }
        StartWorker("crash-worker-a", nullptr);
        for (;;) {
            pause();
        }
    } else if (kind == "log") {
        LogAndCrash();
    } else if (kind == "logended") {
        CrashAfterTheLogEnded();
    }
    fprintf(stderr, "no crash\n");
    return 4;
}
