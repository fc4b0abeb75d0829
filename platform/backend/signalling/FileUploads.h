#pragma once

// Files a signed-in client uploads over its signalling connection, piece by
// piece in order, and the file-transfer ping test. A finished file lands in
// DIR/uploads/<uid>/<name>; until then it grows as <name>.part. A piece out
// of order, too big or beyond the announced size, or a name that is not a
// plain file name, is logged and drops that upload.

#include <string>

namespace backend {

class SignallingServer;

void AddFileUploads(SignallingServer& server, const std::string& dataDir);

} // namespace backend
