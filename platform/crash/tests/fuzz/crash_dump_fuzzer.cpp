// The dump reader on a file a crashed process may leave: any bytes at all.
// It reads them through a memory file's path, as it reads a dump on disk,
// and what it accepts holds no more than the file gave it.
#include "crash/CrashDump.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const int fd = memfd_create("crash-dump-fuzz", 0);
    if (fd < 0 || ftruncate(fd, 0) != 0 || (size > 0 && pwrite(fd, data, size, 0) != ssize_t(size))) {
        std::abort();
    }
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);
    crash::CrashDump dump;
    std::string error;
    if (crash::ReadDump(path, &dump, &error)) {
        const size_t held =
            dump.stack.size() + dump.maps.size() + 8 * (dump.frames.size() + dump.registers.size());
        if (held > size) {
            std::abort();
        }
    } else if (error.empty()) {
        std::abort();
    }
    return 0;
}
