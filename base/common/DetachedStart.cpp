#include "common/DetachedStart.h"

#include "common/SpawnSignals.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace detachedstart {

namespace {

// Whether the child may keep this program's fd: a file or a terminal,
// never a pipe, a socket or a closed descriptor.
bool Keepable(int fd)
{
    struct stat st
    {
    };
    return ::fstat(fd, &st) == 0 && (S_ISREG(st.st_mode) || S_ISCHR(st.st_mode));
}

} // namespace

short SetAttributes(posix_spawnattr_t* attributes)
{
    const short flags = static_cast<short>(spawnsignals::SetChildSignals(attributes) | POSIX_SPAWN_SETSID);
    posix_spawnattr_setflags(attributes, flags);
    return flags;
}

void AddStreams(posix_spawn_file_actions_t* actions, const QByteArray& inputFile,
                const QByteArray& outputFile, const QByteArray& errorFile)
{
    if (!inputFile.isEmpty()) {
        posix_spawn_file_actions_addopen(actions, STDIN_FILENO, inputFile.constData(), O_RDONLY, 0);
    } else {
        posix_spawn_file_actions_addopen(actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    const QByteArray* named[] = {&outputFile, &errorFile};
    const int fds[] = {STDOUT_FILENO, STDERR_FILENO};
    for (int i = 0; i < 2; ++i) {
        if (!named[i]->isEmpty()) {
            posix_spawn_file_actions_addopen(actions, fds[i], named[i]->constData(),
                                             O_WRONLY | O_CREAT | O_APPEND, 0666);
        } else if (!Keepable(fds[i])) {
            posix_spawn_file_actions_addopen(actions, fds[i], "/dev/null", O_WRONLY, 0);
        }
    }
}

} // namespace detachedstart
