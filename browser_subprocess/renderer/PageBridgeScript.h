#pragma once

#include <QString>

namespace client::v8handler {

// The page side of the bridge, injected at document creation into the main
// world of every main frame (the engine wraps it in a closure with its web
// channel client). It defines the four window functions as read-only,
// non-configurable properties with the bridge's argument rules and
// exception texts, keeps the page's callbacks for this document, holds calls
// made before the channel is up and sends them, in order, once it is.
QString PageBridgeScript();

} // namespace client::v8handler
