#pragma once

#include "common/DesktopExec.h"
#include "utils/DiskQueue.h"

#include <QString>

// Starting the program when the user logs in: an XDG autostart entry
// "Tavloqz.desktop" in the user's config folder whose command is the
// launcher beside this program.
//
// Threads: any. The entry is written and removed by the disk writer
// (utils/DiskQueue.h), in the order asked; done tells how it went.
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
// Writes (replaces) the entry with the launcher's command; false, with
// nothing queued, for a path no entry can hold or a folder that cannot be
// made. done gets ok once it is on disk (logged when it could not be).
bool Write(const QString& launcherPath = LauncherPath(), QObject* context = nullptr,
           diskqueue::Done done = {});
// Removes the entry; done gets ok when none is left.
void Remove(QObject* context = nullptr, diskqueue::Done done = {});

// A value of the [Desktop Entry] group of an entry's text ("" when absent).
QString ValueOf(const QString& entryText, const QString& key);
QString ExecOf(const QString& entryText);
// The user switched the entry off in the desktop's own settings.
bool DisabledIn(const QString& entryText);

} // namespace autostart
