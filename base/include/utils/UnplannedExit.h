#pragma once

#include "common/QZExport.h"

#include <QString>

// An exit() the program's own end did not make: Qt's, as its X server goes
// (its xcb layer calls exit(1) from the window's thread), or a library's.
// The program's threads still run then, and the exit steps (the static
// objects' ends among them) would take down what those threads use: joins
// that never return, freed tables, aborts with a crash report for what is
// no crash. Watched, such an exit writes its reason in the log, puts the
// settings and queued files on disk, and ends the process with the exit's
// code without those steps. Members of a class are let go by their dropped
// connections.
//
// Threads: any; the exit's steps run on the thread that called exit().
namespace unplannedexit {

// From now on an exit is watched (a program that marks its own end with
// Planned()). The watch's step runs before every exit step registered
// before this call. Qt's messages pass through the watch, then on to the
// handler installed before it (the log's: install that first): Qt's word
// of its broken X connection is an exit Coming.
QZ_API void Watch();

// The program's own end: exits from now on take every exit step.
QZ_API void Planned();

// An exit is about to come for reason: kept for the log, and the watch's
// step put ahead of every exit step registered so far. Nothing while not
// watched.
QZ_API void Coming(const QString& reason);

// An end the program did not make, at once on this thread, never through
// exit(): watched, the watch's end with status and reason (a second thread
// that comes by it, or by an exit, waits for the first one's); else the
// reason on standard error and the process ended with status, without its
// exit steps. For a library's fatal word that would call exit() itself
// while Qt's own reaction calls it on another thread.
[[noreturn]] QZ_API void EndAtOnce(int status, const QString& reason);

// Whether Watch() was called and Planned() not yet.
QZ_API bool Watched();

} // namespace unplannedexit
