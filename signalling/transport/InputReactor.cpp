#include "transport/PeerSvc.h"

#include <chrono>

namespace {

// A user that registers at once (a datagram socket) right after the first
// connection started the input thread waits for its reactor this long.
constexpr std::chrono::milliseconds kReactorWait{2000};

} // namespace

ACE_Reactor* InputTaskReactor(TInputTask& task)
{
    return task.reactor_when_made(kReactorWait);
}
