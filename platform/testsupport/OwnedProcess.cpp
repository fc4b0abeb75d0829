#include "testsupport/OwnedProcess.h"

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace testsupport {

OwnedProcess::OwnedProcess() : m_parent(::getpid()) {}

void OwnedProcess::setupChildProcess()
{
    // Between fork and exec: only calls that are safe there.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent ended before the rule was in place.
    if (::getppid() != pid_t(m_parent)) {
        ::_exit(127);
    }
}

} // namespace testsupport
