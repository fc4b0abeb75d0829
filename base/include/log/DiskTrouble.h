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
    Reset,    // a settings file that could not be read: kept aside, its settings reset
};

// The first report of a kind only; error is an errno value, 0 for none
// known.
QZ_API void Report(Kind kind, const QString& path, int error);
// The standard error line for it: the whole path, for whoever reads the
// program's output.
QZ_API QString Text(Kind kind, const QString& path, int error);
// What the notifier shows the user: the file's folder in the user's words
// (under the home folder as "~/..."), never a whole path.
QZ_API QString ScreenText(Kind kind, const QString& path, int error);
QZ_API QString FolderWords(const QString& path);
// A damaged settings file moved aside as aside, its settings read afresh
// (partly: its whole lines kept): said once, on standard error and through
// the notifier, naming where the damaged file is kept.
QZ_API void ReportReset(const QString& aside, bool partly);
QZ_API QString ResetText(const QString& aside, bool partly);
// How the program shows a report (a notice on the screen); reports made
// before there is one are shown once it is set.
QZ_API void SetNotifier(std::function<void(Kind kind, const QString& text)> notifier);
// Lets a kind be said again (tests).
QZ_API void Reset();

} // namespace disktrouble
