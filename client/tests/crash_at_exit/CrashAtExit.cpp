// Preloaded into QZClient by a test: a crash in the program's last steps,
// in a destructor that runs at exit after main returned and the logger
// wrote "log end", when TAVLO_TEST_CRASH_AT_EXIT is set (a hang there with
// TAVLO_TEST_HANG_AT_EXIT). Or the window's thread held in its event
// loop's poll for good once the file named by TAVLO_TEST_HOLD_WINDOW_THREAD
// exists (it writes "<file>.held" then), as a reply that never comes holds
// it. Other programs the client starts inherit the preload and are left
// alone.
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

volatile int* volatile g_nowhere = nullptr;

bool IsTheClient()
{
    char path[4096] = {};
    const ssize_t size = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    const char* name = size > 0 ? std::strrchr(path, '/') : nullptr;
    return name != nullptr && std::strcmp(name + 1, "QZClient") == 0;
}

struct CrashAtExit
{
    ~CrashAtExit()
    {
        if (std::getenv("TAVLO_TEST_CRASH_AT_EXIT") != nullptr && IsTheClient()) {
            *g_nowhere = 1;
        }
        // Or a program's end that never finishes.
        while (std::getenv("TAVLO_TEST_HANG_AT_EXIT") != nullptr && IsTheClient()) {
            ::pause();
        }
    }
};

CrashAtExit g_crashAtExit;

} // namespace

extern "C" int poll(struct pollfd* fds, nfds_t count, int timeout)
{
    using Poll = int (*)(struct pollfd*, nfds_t, int);
    static const Poll real = reinterpret_cast<Poll>(::dlsym(RTLD_NEXT, "poll"));
    static const char* const hold = std::getenv("TAVLO_TEST_HOLD_WINDOW_THREAD");
    if (hold != nullptr && ::syscall(SYS_gettid) == ::getpid() && ::access(hold, F_OK) == 0 &&
        IsTheClient()) {
        char held[4096];
        std::strncpy(held, hold, sizeof held - 8);
        held[sizeof held - 8] = '\0';
        std::strcat(held, ".held");
        const int marker = ::open(held, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (marker >= 0) {
            ::close(marker);
        }
        for (;;) {
            ::pause();
        }
    }
    return real(fds, count, timeout);
}
