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

} // namespace spawnsignals
