#pragma once

#include "session/StrellEventRecords.h"
#include "session/StrellSession.h"
#include "strell/strell_api.h"

#include <Poco/AutoPtr.h>
#include <cstdint>
#include <vector>

namespace strell {

// The session side of the C interface's handle model, for the session
// functions: a handle record for a session (the record keeps the library's
// reference, the session a back reference to the record) with its state
// delegate subscribed, and its release. Both take the global lock.
strell_session* AttachSession(StrellSession* session, uintptr_t userData);
// Clears the back reference first, so events still in flight find no
// handle; then leaves and lets the session go. Unknown handles: nothing.
void DetachSession(strell_session* handle, bool xsession = false);

// The conversions of the x-session functions between the engine's fixed
// records and the x-session's publisher lists, with their limits.
std::vector<XSessionPublisher> PublisherVectorOf(const strell_publisher_list& list);
void PublisherListOf(const std::vector<XSessionPublisher>& publishers, strell_publisher_list& out);

} // namespace strell
