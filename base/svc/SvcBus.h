#pragma once

#include "bus/BroadcastSignalManager.h"
#include "imora/SinkRegistration.h"
#include "svc/LateImora.h"
#include "thread/ThreadAffinity.h"

#include <utility>

namespace svc {

// Raises a bus signal. Inside a sink call that the signalling library makes
// with a manager's lock held, the raise goes to the next turn of the bus's
// event loop: a receiver that waits there (a modal notice, a nested event
// loop) must not hold that lock, or the class packets behind it stall.
template <class F> void RaiseOnBus(F&& raise)
{
    if (lateimora::InLockedSinkCall()) {
        PostToObjectThread(BroadcastSignalManager::GetInstance(), std::forward<F>(raise));
    } else {
        raise();
    }
}

} // namespace svc
