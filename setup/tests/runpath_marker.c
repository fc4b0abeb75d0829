// Stands in, at the build tree's library folder, for each library a packaged
// program needs: a program that loads it leaves the mark file and ends.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

__attribute__((constructor)) static void MarkLoaded(void)
{
    const char* mark = getenv("TAVLO_RUNPATH_MARK");
    if (mark) {
        const int fd = open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0) {
            close(fd);
        }
    }
    _exit(86);
}
