#pragma once

// Per-user pid files of the outside programs the room service and the AV
// runtime start (QZVideoEffectApp, voxmill): the starter
// records the child's pid and program path, so that a later room can end a
// child left over from a crashed run by pid, never by name, and only when
// the pid still runs that program as this user.
//
// Format: "<pid>\n<canonical program path>\n" in "<per-user folder>/run/
// <name>.pid". The AV runtime writes voxmill's in the same form.
//
// Threads: any; each call works on its own file only. The files are
// written through the disk writer (utils/DiskQueue.h) and read through it.

#include <QString>
#include <QtGlobal>

namespace ChildPidFile {

QString Path(const QString& name);
// Writes the record for a child just started; false when it cannot.
bool Write(const QString& name, qint64 pid, const QString& program);
// Removes the record when it still names this pid (a newer start keeps
// its own).
void Remove(const QString& name, qint64 pid);
// Ends the recorded child when it is alive, this user's and still runs the
// recorded program; the record goes either way. True when one was ended
// (it waits up to 3 s for that: not for the interface thread).
bool EndLeftover(const QString& name);
// The same, the child killed but not awaited: true when one was killed.
bool KillLeftover(const QString& name);

} // namespace ChildPidFile
