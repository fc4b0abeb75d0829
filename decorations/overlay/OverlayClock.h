#pragma once

// The millisecond clock of the face and scene engines' animations: the
// steady clock unless a test puts its own in place before the engines are
// made.
//
// Threads: read from any thread; SetOverlayClock only while no engine runs.

#include <cstdint>

namespace faceoverlay {

using ClockFn = std::int64_t (*)();

std::int64_t ClockNowMs();
// nullptr restores the steady clock.
void SetOverlayClock(ClockFn clock);

} // namespace faceoverlay
