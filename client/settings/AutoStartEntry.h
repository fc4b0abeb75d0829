#pragma once

#include "common/DesktopExec.h"

#include <QString>

// Starting the program when the user logs in: an XDG autostart entry
// "Tavloqz.desktop" in the user's config folder whose command is the
// launcher beside this program.
//
// Threads: any; each call works on the file alone.
namespace autostart {

// The launcher's file name, which an entry of ours names in its command.
QString LauncherName();
// The install's QZLaunch when the program runs from a version folder of
// an install, else the program itself (a build tree).
QString LauncherPath();
// $XDG_CONFIG_HOME/autostart/Tavloqz.desktop.
QString EntryPath();

// On when the entry exists, its command names the launcher and the desktop
// has not been told to skip it (Hidden, X-GNOME-Autostart-enabled).
bool IsOn();
// Writes (replaces) the entry with the launcher's command; false when the
// file cannot be written.
bool Write(const QString& launcherPath = LauncherPath());
// Removes the entry; true when none is left.
bool Remove();

// A value of the [Desktop Entry] group of an entry's text ("" when absent).
QString ValueOf(const QString& entryText, const QString& key);
QString ExecOf(const QString& entryText);
// The user switched the entry off in the desktop's own settings.
bool DisabledIn(const QString& entryText);

} // namespace autostart
