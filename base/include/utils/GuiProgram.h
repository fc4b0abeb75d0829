#pragma once

#include "common/QZExport.h"

// What every program with windows sets before its QApplication.
//
// Qt caches linked shader programs on disk, written with a disk sync from
// the thread that links them: the interface thread, whenever a window with
// a web view, a QML widget or a GL widget is composed the first time. The
// cache is off: the few shaders link again at each start, in milliseconds.
//
// The display's loss met by an Xlib call on any thread takes the program's
// one unplanned end (utils/UnplannedExit.h), the same Qt's own exit takes,
// never a second exit() beside Qt's. It holds for every application made
// after this call.
//
// A session without a message bus gets none launched for it
// (utils/SessionBus.h); a line on standard error says so.
QZ_API void PrepareGuiProgram();
