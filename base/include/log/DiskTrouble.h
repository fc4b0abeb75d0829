#pragma once

#include "common/QZExport.h"

#include <QString>
#include <functional>

// A file the program could not write (a full disk, a folder it may not
// write): said once per kind, on standard error and to the user through the
// program's notifier, so that a full data folder is never silent. What a
// failed write was for is lost: a setting reads as it was on the disk.
//
// Threads: Report from any thread; the notifier runs on the application's
// thread.
namespace disktrouble {

enum class Kind
{
    Log,      // a log file: its lines are lost
    Settings, // a settings file: the change is not kept
};

// The first report of a kind only; error is an errno value, 0 for none
// known.
QZ_API void Report(Kind kind, const QString& path, int error);
// What the user reads for it.
QZ_API QString Text(Kind kind, const QString& path, int error);
// How the program shows a report (a notice on the screen); none shows
// nothing but the standard error line.
QZ_API void SetNotifier(std::function<void(Kind kind, const QString& text)> notifier);
// Lets a kind be said again (tests).
QZ_API void Reset();

} // namespace disktrouble
