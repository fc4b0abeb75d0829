#pragma once

// A bound on the program's whole end. From its first step (a stop from the
// system, or the event loop's end) the end has a limit to finish; past it
// the end is held on something that does not come (a join, a library's end,
// a lock of a thread already gone). The watch then names that in the log:
// the crash capture, put in its error-text mode (no report program, no
// restart), takes the main thread's stack with an abort sent to that thread
// alone, and the process ends by it. The watch's thread only sleeps until
// then; it touches nothing the end takes down.
namespace endwatch {

// The limit: "/TestMode/EndLimitMs" in test mode, else the common config's
// "/Shutdown/EndLimitMs" (60000, under a session's own wait before it kills
// what is left); 0 turns the watch off.
int LimitMs();

// At the start: the watch's thread, waiting for the end to begin (nothing
// for 0).
void Start(int limitMs);

// The end begins: limit from now. Async-signal-safe, so the stop signal's
// handler arms it even when the window's thread is the one held; later
// calls keep the first deadline.
void Arm();

} // namespace endwatch
