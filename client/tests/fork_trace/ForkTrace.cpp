// Preloaded into QZClient by a test: each fork() of the process appends the
// forking thread's name, one line, to the file named by TAVLO_FORK_TRACE.
// A fork copies the whole address space's page tables with its lock held,
// so the tests keep count of who forks the client.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

extern "C" pid_t fork()
{
    const int saved = errno;
    if (const char* path = std::getenv("TAVLO_FORK_TRACE")) {
        char name[64] = "?";
        char comm[64];
        std::snprintf(comm, sizeof comm, "/proc/self/task/%ld/comm", long(::syscall(SYS_gettid)));
        const int in = ::open(comm, O_RDONLY | O_CLOEXEC);
        if (in >= 0) {
            const ssize_t n = ::read(in, name, sizeof name - 1);
            name[n > 0 ? n : 0] = '\0';
            if (char* end = std::strchr(name, '\n')) {
                *end = '\0';
            }
            ::close(in);
        }
        const int out = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (out >= 0) {
            char line[96];
            const int length = std::snprintf(line, sizeof line, "%s\n", name);
            [[maybe_unused]] const ssize_t written = ::write(out, line, size_t(length));
            ::close(out);
        }
    }
    using Fork = pid_t (*)();
    static Fork real = reinterpret_cast<Fork>(::dlsym(RTLD_NEXT, "fork"));
    errno = saved;
    return real != nullptr ? real() : -1;
}
