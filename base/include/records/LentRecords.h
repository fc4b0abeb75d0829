#pragma once

#include "common/QZExport.h"

#include <mutex>

// The one lock of the records a room borrows (the user, the course): a
// room's worker reads a lent record under it, one call at a time, and the
// owner's writes to a record it may have lent (a sign-out's reset, a
// reply's parse) take it too, so a read never meets a half-written record.
// A writer holds it only for its own fields and calls nothing that waits.
namespace lentrecords {
QZ_API std::recursive_mutex& Lock();
} // namespace lentrecords
