#pragma once

#include <string>

namespace backend {

// The JSON object that announces ("start") or withdraws ("stop") a
// broadcaster's live stream to a member in live mode, on either media road.
std::string LiveAnnouncement(const std::string& broadcaster, const std::string& room, const char* action,
                             const std::string& url);

} // namespace backend
