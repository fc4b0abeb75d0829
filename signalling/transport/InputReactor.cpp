#include "transport/PeerSvc.h"

#include <mutex>

namespace {

// Reads the input task's reactor under the task's own lock.
struct ReactorAccess : TReactorTask
{
    static ACE_Reactor* Get(TReactorTask& task)
    {
        std::lock_guard<std::mutex> guard(task.*(&ReactorAccess::reactorLock_));
        return task.*(&ReactorAccess::reactor_);
    }
};

} // namespace

ACE_Reactor* InputTaskReactor(TInputTask& task)
{
    return ReactorAccess::Get(task);
}
