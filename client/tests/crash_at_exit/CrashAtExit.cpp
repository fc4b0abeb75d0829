// Preloaded into QZClient by a test: a crash in the program's last steps,
// in a destructor that runs at exit after main returned and the logger
// wrote "log end", when TAVLO_TEST_CRASH_AT_EXIT is set (a hang there with
// TAVLO_TEST_HANG_AT_EXIT). Other programs the
// client starts inherit the preload and are left alone.
#include <cstdlib>
#include <cstring>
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
