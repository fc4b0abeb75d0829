#pragma once

#include "common/QZExport.h"

#include <QString>

// Where the strategy engine finds its server: config.ini entries, so a
// deployment (or a test) points the client elsewhere without new code.
namespace StrunaSettings {

// Scheme and host of the object-storage endpoint that serves the lists and
// sub-strategy files.
inline constexpr const char* kStaticHostKey = "Struna2/static_host";
// Base addresses of the push service's long poll and sync endpoints.
inline constexpr const char* kNotifyHostKey = "Struna2/notify_host";
inline constexpr const char* kSyncHostKey = "Struna2/sync_host";
// The engine version reached, kept across runs.
inline constexpr const char* kVersionKey = "Struna2/ver";

// The static host followed by "/qz/struna2/static/".
QZ_API QString StaticBaseUrl();
QZ_API QString NotifyBaseUrl();
QZ_API QString SyncBaseUrl();

} // namespace StrunaSettings
