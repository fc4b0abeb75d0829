#pragma once

#include "session/StrellSession.h"
#include "strell/strell_api.h"

#include <Poco/AutoPtr.h>
#include <cstdint>

namespace strell {

// The session side of the C interface's handle model, for the session
// functions: a handle record for a session (the record keeps the library's
// reference, the session a back reference to the record) with its state
// delegate subscribed, and its release. Both take the global lock.
strell_session* AttachSession(StrellSession* session, uintptr_t userData);
// Clears the back reference first, so events still in flight find no
// handle; then leaves and lets the session go. Unknown handles: nothing.
void DetachSession(strell_session* handle, bool xsession = false);

} // namespace strell
