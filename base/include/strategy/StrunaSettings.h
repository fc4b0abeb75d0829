#pragma once

#include "common/QZExport.h"

#include <QString>

// Where the strategy engine finds its server: rows of the host table
// (config/HostTable.h), so a deployment (or a test) points the client
// elsewhere without new code: StrunaStaticHost (the object-storage endpoint
// of the lists and sub-strategy files), StrunaNotifyHost and StrunaSyncHost
// (the push service's long poll and sync), each "scheme://host[:port]".
namespace StrunaSettings {

// The engine version reached, kept across runs.
inline constexpr const char* kVersionKey = "Struna2/ver";

// The static host followed by "/qz/struna2/static/".
QZ_API QString StaticBaseUrl();
QZ_API QString NotifyBaseUrl();
QZ_API QString SyncBaseUrl();

} // namespace StrunaSettings
