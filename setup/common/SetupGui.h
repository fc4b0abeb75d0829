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
// application made after it.
namespace setup {

void PrepareSetupGui();

} // namespace setup
