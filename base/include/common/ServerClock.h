#pragma once

#include "common/QZExport.h"

#include <QtGlobal>

// The correction of the local clock to the signalling server's time, kept
// below the logger (which names its files by the corrected time) so that
// the logger never calls up into the clock utilities; TimeUtils sets it and
// builds its forms on it.
//
// Threads: any thread.
namespace ServerClock {

// Server seconds minus local seconds; 0 until the first server time.
QZ_API qint64 OffsetSeconds();
QZ_API void SetOffsetSeconds(qint64 offset);
// The local clock plus the offset, in milliseconds since 1970.
QZ_API quint64 NowMs();

} // namespace ServerClock
