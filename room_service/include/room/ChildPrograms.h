#pragma once

// The outside programs the room service and the AV runtime start
// (QZVideoEffectApp, voxmill) are recorded by pid in per-user pid files. The
// room window ends them when it closes: only a recorded pid that still runs
// that program as this user, never a program found by name.

#include "room/QZRoomExport.h"

namespace room {

// Number of programs ended (0 to 2): killed, never awaited, so the room
// window's close waits for none. Threads: any.
QZROOM_API int EndChildPrograms();

} // namespace room
