#pragma once

#include "common/QZExport.h"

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
QZ_API void SetImageFolderProvider(std::function<QString()> provider);
QZ_API QString ImageFolder();
// ImageFolder() followed by `relative` (which starts with "/").
QZ_API QString ImagePath(const QString& relative);

// Whether the interface is laid out right to left.
QZ_API void SetReverseProvider(std::function<bool()> provider);
QZ_API bool IsReverse();

// The classroom window that room-wide overlays cover.
QZ_API void SetRoomWidgetProvider(std::function<QWidget*()> provider);
QZ_API QWidget* RoomWidget();

// Back to the defaults (tests).
QZ_API void Reset();

} // namespace WidgetEnv
