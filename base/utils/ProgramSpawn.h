#pragma once

#include "utils/ProgramRun.h"

#include <mutex>
#include <sys/types.h>

// The one start of a child program in this process (utils/ProgramRun.h):
// posix_spawn, which glibc runs as a clone that shares the address space
// and holds only the calling thread until the exec. A fork (QProcess's
// forkfd, a system(), a popen()) copies every page table of this big
// process with the address space's lock held for writing, so each other
// thread that touches a new page or maps memory waits the whole copy:
// hundreds of milliseconds of a frozen window on a busy machine.
//
// Threads: any; ProgramRun calls it on its launcher thread only.
namespace programspawn {

enum class Kind
{
    // Its standard channels piped to the caller as the options say, its
    // end the caller's to reap.
    Attached = 1,
    // A session of its own, standard channels the options' files or what
    // cannot end it (common/DetachedStart.h), never this program's pipes;
    // still this process's child, reaped when it ends.
    Detached = 2,
};

struct Child
{
    pid_t pid = -1;
    // A descriptor readable once the child has ended (pidfd_open); -1
    // where the system has none: the caller polls waitpid then.
    int exitFd = -1;
    // The caller's ends of the pipes, non-blocking and close-on-exec; -1
    // where the options gave the channel a file, merged or forwarded it.
    int input = -1;
    int output = -1;
    int errors = -1;
    // Why it did not start (pid -1).
    QString error;
    bool Started() const { return pid > 0; }
};

Child Spawn(const QString& program, const QStringList& arguments, const ProgramRun::Options& options,
            Kind kind);

// The lock under which the environment is changed and copied for a start
// (ProgramRun::ChangeEnvironment).
std::recursive_mutex& EnvironmentLock();

// Closes fd when it is open and sets it to -1.
void Close(int& fd);

} // namespace programspawn
