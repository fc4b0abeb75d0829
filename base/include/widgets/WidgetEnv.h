#pragma once

#include <QString>
#include <functional>

class QWidget;

// What the shared widgets need of the rest of the program, handed in at
// start-up so that the widgets do not depend on the configuration and data
// provider themselves. Until a provider is set the defaults apply: the
// pictures built into the library, left-to-right, no room window.
//
// Threads: set at start-up on the GUI thread, read on the GUI thread.
namespace WidgetEnv {

// Folder of the skin pictures (file paths such as "/messagebox/student/bk.png"
// are read below it).
void SetImageFolderProvider(std::function<QString()> provider);
QString ImageFolder();
// ImageFolder() followed by `relative` (which starts with "/").
QString ImagePath(const QString& relative);

// Whether the interface is laid out right to left.
void SetReverseProvider(std::function<bool()> provider);
bool IsReverse();

// The classroom window that room-wide overlays cover.
void SetRoomWidgetProvider(std::function<QWidget*()> provider);
QWidget* RoomWidget();

// Back to the defaults (tests).
void Reset();

} // namespace WidgetEnv
