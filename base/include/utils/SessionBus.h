#pragma once

#include "common/QZExport.h"

#include <QString>

// The desktop session's message bus. A desktop always starts one; a bare X
// server or a terminal login may not. Without one, the bus library's own
// fall-back starts a bus at the first bus user (Qt's accessibility bridge as
// the first window shows, the tray's status notifier, desktop notices): it
// forks this whole process on its own thread, while the window's thread
// waits for it, to run dbus-launch. A program without a bus goes without
// the bus's features instead.
namespace sessionbus {

// The session bus's address: DBUS_SESSION_BUS_ADDRESS when set, else the
// socket a desktop session keeps in the runtime folder ($XDG_RUNTIME_DIR/bus,
// this user's); empty when the session has no bus.
QZ_API QString Address();

// Before anything uses the bus (PrepareGuiProgram calls it): without a
// session bus, the address is set to one that fails at once, so no bus is
// ever launched and every bus user sees no bus. Returns the one line that
// says so; empty with a bus. The line is kept for Note().
QZ_API QString KeepFromLaunching();

// The line of KeepFromLaunching (empty with a bus or before it ran).
QZ_API QString Note();

} // namespace sessionbus
