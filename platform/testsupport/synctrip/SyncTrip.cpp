// A tripwire for disk syncs on the interface thread, preloaded into every
// program a test starts (the test main sets LD_PRELOAD). It stands in front
// of the C library's sync calls, so Qt's QSaveFile and QSettings, SQLite's
// commits and our own writers all pass through it. A program's stall watch
// names its interface thread when it starts (tavlo_synctrip_watch); a sync
// on that thread is written, with its stack, to the file named by
// TAVLO_SYNC_TRIPS (and to stderr), and the test main fails the test that
// left an entry. The sync itself still runs.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The watched thread's id; 0 while no watch runs.
volatile pid_t g_guiTid = 0;
// A trip's own calls (the stack walk may load the unwinder) do not trip.
thread_local bool t_inTrip = false;

std::string Frame(void* address)
{
    Dl_info info{};
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) {
        char text[32];
        std::snprintf(text, sizeof text, "%p", address);
        return text;
    }
    std::string name;
    if (info.dli_sname != nullptr) {
        int status = -1;
        char* demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
        name = status == 0 && demangled != nullptr ? demangled : info.dli_sname;
        std::free(demangled);
        name += ' ';
    }
    const char* module = std::strrchr(info.dli_fname, '/');
    char offset[48];
    std::snprintf(
        offset, sizeof offset, "+0x%lx)",
        static_cast<unsigned long>(static_cast<char*>(address) - static_cast<char*>(info.dli_fbase)));
    return name + "(" + (module != nullptr ? module + 1 : info.dli_fname) + offset;
}

void Trip(const char* call)
{
    if (g_guiTid == 0 || pid_t(::syscall(SYS_gettid)) != g_guiTid || t_inTrip) {
        return;
    }
    t_inTrip = true;
    const int saved = errno;
    char program[256] = {};
    const ssize_t length = ::readlink("/proc/self/exe", program, sizeof program - 1);
    const char* base = length > 0 ? std::strrchr(program, '/') : nullptr;
    std::string text = "[SyncTrip] " + std::string(call) + " on the GUI thread of " +
                       (base != nullptr ? base + 1 : "?") + " (pid " + std::to_string(::getpid()) + ")\n";
    void* frames[48];
    const int count = ::backtrace(frames, 48);
    // Frame 0 is Trip, frame 1 the wrapper.
    for (int i = 2; i < count; ++i) {
        text += "  #" + std::to_string(i - 2) + " " + Frame(frames[i]) + "\n";
    }
    if (const char* path = std::getenv("TAVLO_SYNC_TRIPS"); path != nullptr && *path != '\0') {
        const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd >= 0) {
            // One write: the programs of a test append to one file.
            (void)!::write(fd, text.data(), text.size());
            ::close(fd);
        }
    }
    (void)!::write(STDERR_FILENO, text.data(), text.size());
    errno = saved;
    t_inTrip = false;
}

template <typename Fn> Fn Next(const char* name)
{
    return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) void tavlo_synctrip_watch(pid_t tid)
{
    g_guiTid = tid;
}

__attribute__((visibility("default"))) int fsync(int fd)
{
    Trip("fsync");
    static const auto next = Next<int (*)(int)>("fsync");
    return next != nullptr ? next(fd) : int(::syscall(SYS_fsync, fd));
}

__attribute__((visibility("default"))) int fdatasync(int fd)
{
    Trip("fdatasync");
    static const auto next = Next<int (*)(int)>("fdatasync");
    return next != nullptr ? next(fd) : int(::syscall(SYS_fdatasync, fd));
}

__attribute__((visibility("default"))) int syncfs(int fd)
{
    Trip("syncfs");
    static const auto next = Next<int (*)(int)>("syncfs");
    return next != nullptr ? next(fd) : int(::syscall(SYS_syncfs, fd));
}

__attribute__((visibility("default"))) void sync()
{
    Trip("sync");
    static const auto next = Next<void (*)()>("sync");
    if (next != nullptr) {
        next();
    } else {
        ::syscall(SYS_sync);
    }
}

// An asynchronous msync only schedules the write.
__attribute__((visibility("default"))) int msync(void* address, size_t length, int flags)
{
    if ((flags & MS_SYNC) != 0) {
        Trip("msync");
    }
    static const auto next = Next<int (*)(void*, size_t, int)>("msync");
    return next != nullptr ? next(address, length, flags) : int(::syscall(SYS_msync, address, length, flags));
}

__attribute__((visibility("default"))) int sync_file_range(int fd, off64_t offset, off64_t length,
                                                           unsigned int flags)
{
    Trip("sync_file_range");
    static const auto next = Next<int (*)(int, off64_t, off64_t, unsigned int)>("sync_file_range");
    return next != nullptr ? next(fd, offset, length, flags)
                           : int(::syscall(SYS_sync_file_range, fd, offset, length, flags));
}

} // extern "C"
