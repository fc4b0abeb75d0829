#pragma once

#include "common/QZExport.h"

#include <functional>
#include <memory>

class ThreadTask;

// The end of a worker that its owner lets go on the interface thread (a
// class's close, a window's end): its join waits for the task in progress,
// for seconds when a peer or the machine is slow. Handed here, it runs on
// one thread of its own, in the order handed over, and the caller returns.
namespace threadends {

// Stops and joins thread there, then calls after (if any) there. With
// drain, the tasks queued on thread before run first, for 10 s at most
// (past it the rest is dropped and logged: a slow peer must not hold the
// ends behind it and the program's end); without, they are dropped as a stop drops them. Whatever stops the
// ends' thread first (the program's end), every end handed over still runs.
QZ_API void Retire(std::shared_ptr<ThreadTask> thread, bool drain, std::function<void()> after = {});

// Until every end handed over so far has run, at most timeoutMs; true when
// they have (the program's end before it stops every thread, tests).
QZ_API bool Finish(int timeoutMs);

} // namespace threadends
