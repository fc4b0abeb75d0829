#pragma once

// QZLaunch, at the top of the install folder: starts the version of
// QZClient its own install's common config.ini names ("orvanenew" of
// [UPDATE], a folder beside the launcher), forwarding a "/shellopen=" request unchanged. The
// argument "runnewclient" first asks a running client to quit over its
// hand-over socket and ends this user's programs of this install. No
// window but the error box (also when no config.ini is found or the version
// does not start), no log, exit code 0.
//
// Threads: the main thread only.

#include <QString>
#include <QStringList>

namespace launcher {

struct Plan
{
    bool stopRunning = false;   // "runnewclient" was an argument of its own
    bool configMissing = false; // no config.ini: the box says so
    QString target;             // the program to start; empty when the box is due
    QStringList forward;        // its arguments
    QString boxText;            // the error box, when target is empty or does not start
    QString boxTitle;
};

// The common config.ini of the install in launcherFolder, as its manifest
// names it: a machine-wide install and a user's each keep their own, and
// another's version must never be started from this folder. Without a
// readable manifest, the installed product's common config.ini.
QString OwnCommonIniPath(const QString& launcherFolder);

// The programs "runnewclient" ends, in order.
const QStringList& StopProgramNames();

// What a start with args (without the program name) does, given the
// launcher's folder and the common config.ini.
Plan Decide(const QStringList& args, const QString& launcherFolder, const QString& iniPath);

// Starts program with args, detached from the launcher in a session of its
// own; 0, or the errno of a start that failed (the exec's too).
int StartDetached(const QString& program, const QStringList& args);

// The whole program; returns the exit code (0).
int Run(int argc, char** argv);

} // namespace launcher
