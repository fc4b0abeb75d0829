#pragma once

#include "common/QZExport.h"

class QWidget;

// A window that only shows something (a toast, a tile put on the wall, an
// expression another member sent, a companion of the room's controls)
// takes no focus when it shows or is clicked. It comes on another member's
// doing or on a timer, while the user types in the chat or works in another
// program, and a keystroke has to stay where the user put it.
//
// Threads: GUI thread only.
namespace passive {

// Marks window so; call it before the window shows (a new flag makes the
// native window again) and after its last setWindowFlags (which sets every
// flag anew).
QZ_API void TakesNoFocus(QWidget* window);

} // namespace passive
