#pragma once

#include <functional>

// Start-up work that waits until the first page (the sign-in page) is on
// the screen: the browser engine, the device survey. Reached is called once
// that page has painted, or when the wait is over without it; the tasks then
// run in order, once, each on a later turn of the event loop of its own, so
// that the interface answers between two of them. A task given after that
// runs after those still waiting, on a turn of its own too.
//
// Threads: GUI thread only.
namespace FirstPaint {

void Then(std::function<void()> task);
void Reached();
bool IsReached();
// Forgets the tasks and the paint (tests).
void Reset();

} // namespace FirstPaint
