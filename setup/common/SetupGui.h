#pragma once

// What every setup program with windows calls before its QApplication: the
// setup programs' side of the product's PrepareGuiProgram (they link no
// base library).
//
// The display's loss ends the program at once with status 1 and one line
// on standard error naming the display, never through exit(): Qt's xcb
// layer says so and calls exit(1) on the window's thread, and Xlib's own
// handler exits from whichever thread's call met the loss, each running
// the static objects' ends on a dead connection, two at once when both
// come. The Qt side holds from this call on, the Xlib side for every
// application made after it. The same line goes to the program's own log
// through ownLog, which must have it on disk when it returns (the end runs
// no exit step that would flush it); a program that keeps no log says so
// with kNoOwnLog.
//
// Threads: PrepareSetupGui on the main thread before the application; the
// end on whichever thread meets the loss first.
#include <QString>

namespace setup {

using OwnLog = void (*)(const QString& line);
constexpr OwnLog kNoOwnLog = nullptr;

void PrepareSetupGui(OwnLog ownLog);

} // namespace setup
