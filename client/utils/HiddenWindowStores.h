#pragma once

class QApplication;

// A hidden top-level window gives back its backing store (a picture of the
// window's size that Qt otherwise keeps until the window is deleted): the
// home window through a class, its overlays, dialogs made once and hidden.
// Shown again, the window gets a store of its size and is painted whole.
//
// Threads: GUI thread.
namespace hiddenwindowstores {

// Once per application; the filter lives as long as the application.
void Install(QApplication* app);

} // namespace hiddenwindowstores
