#pragma once

#include "common/QZExport.h"

#include <spawn.h>

// The signals a program this one starts begins with: none blocked, and
// SIGPIPE at its default. This program ignores SIGPIPE for its writes to
// pipes whose reader is gone; a child that kept that would not end when
// its own output's reader went.
//
// Threads: any.
namespace spawnsignals {

// Sets attributes' signal mask and defaults so; returns the posix_spawn
// flags that apply them, for the caller to add its own to.
QZ_API short SetChildSignals(posix_spawnattr_t* attributes);

// Writes to a pipe or socket whose reader is gone fail with EPIPE from now
// on instead of ending this program; a handler of the program's own stays.
// The one place a library sets SIGPIPE (a program's main may set its own).
QZ_API void IgnoreBrokenPipes();

} // namespace spawnsignals
