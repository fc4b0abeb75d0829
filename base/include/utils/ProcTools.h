#pragma once

#include "common/QZExport.h"

#include <QString>
#include <QtGlobal>

// Small process tools shared by the programs and libraries: read what a
// process runs, whether it lives and whose it is, and end it.
//
// Threads: every function may be called from any thread.
namespace proctools {

constexpr int kTerminateRounds = 30;
constexpr int kRoundPauseMs = 100;
constexpr int kTermGraceMs = 1000;

// The executable file name of a process ("" when it cannot be read).
QZ_API QString ExecutableName(qint64 pid);
// The canonical executable path of a process ("" when it cannot be read).
QZ_API QString ExecutablePath(qint64 pid);
// True while the process exists and is not a zombie.
QZ_API bool IsAlive(qint64 pid);
// True while the process is on its way out: its main thread has ended or
// is ending (a SIGKILL pending, or the kernel's exit under way). Its other
// threads may still hold its files for seconds on a busy machine (a thread
// in a disk sync ends only after it). For programs whose main thread
// returns only to end them.
QZ_API bool IsEnding(qint64 pid);
// The process's parent (0 when it cannot be read).
QZ_API qint64 ParentPid(qint64 pid);
// True when the process belongs to this user.
QZ_API bool IsOwnUser(qint64 pid);
// SIGTERM, then SIGKILL when it has not ended after graceMs; true when it
// is gone afterwards. Never this process.
QZ_API bool EndProcess(qint64 pid, int graceMs);
// For programs of many threads, called first in main: glibc gives each
// thread that allocates an arena of its own, up to eight per core, and each
// keeps its freed pages; a class client's hundred threads shared two. No
// transparent huge pages either (inherited by the programs it starts).
QZ_API void ShareHeapArenas();
// Gives the system back the free pages the heap keeps (glibc keeps what its
// arenas freed, in the middle of them too); true when some went back.
QZ_API bool ReturnFreedHeap();

} // namespace proctools
