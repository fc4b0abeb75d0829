#pragma once

#include <QString>

namespace assistant {

// Tells the relay service ("OrvaneAssistant") to hold desktop notices back
// while a one-to-one class is on (enabled) or to forward them again. Runs
// on a worker thread of its own, in order, so the GUI thread never waits
// for the socket; the result is only logged. A missing server is a warning, not an error.
void NotifySuppressionAsync(bool enabled);

// The same, on the caller's thread: at most two attempts of one connect
// and one write, each bounded by timeoutMs. True when the command was
// written.
bool NotifyServiceAssistantSuppression(bool enabled, const QString& serverName, int timeoutMs);

} // namespace assistant
