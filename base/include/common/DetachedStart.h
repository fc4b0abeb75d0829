#pragma once

#include "common/QZExport.h"

#include <QByteArray>
#include <spawn.h>

// What a program started detached (a session of its own, outliving its
// starter) begins with, for every such start of the product and of the
// setup programs: a session of its own and the child's signals
// (common/SpawnSignals.h), and standard streams that cannot end it. Each
// stream is the file the start names, else this program's own where that
// is a file or a terminal, else /dev/null; input is /dev/null unless a file
// is named. Never a pipe or socket: whoever reads its other end (a test
// that reads this program's output, the caller of a launcher) may go
// before the detached program, whose next write then ends it by SIGPIPE.
//
// Threads: any.
namespace detachedstart {

// Sets attributes' flags for a detached start: a session of its own and
// the child's signals; returns the flags, for the caller to add its own.
QZ_API short SetAttributes(posix_spawnattr_t* attributes);

// Adds to actions the opens that give the child its standard streams: the
// named files (empty: none; output and errors appended), else as above.
QZ_API void AddStreams(posix_spawn_file_actions_t* actions, const QByteArray& inputFile,
                       const QByteArray& outputFile, const QByteArray& errorFile);

} // namespace detachedstart
