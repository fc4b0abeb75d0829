#pragma once

#include "imora/SvcEntry.h"

// The signalling library (and ACE under it) is opened at the first call
// that needs it, not linked: the sign-in page paints before the room
// service starts. A library that cannot be opened ends the program with the
// reason, as a missing linked library would have at start.
namespace lateimora {

const ImoraSvcEntry& Entry();

// False until the library is open: no sink call can run before that, and
// asking must not open it.
bool InLockedSinkCall();

} // namespace lateimora
