#pragma once

// Removing an install folder through the manifest the installer wrote in
// it: only what the manifest names inside the folder, never through a
// link; folders only once empty (whatever is not ours stays); the manifest
// last.
//
// Threads: any; one call per folder at a time.

#include <QString>

namespace setup {

// False when something named there could not be removed. A folder without
// a manifest is left alone (true).
bool RemoveInstallByManifest(const QString& installFolder);

} // namespace setup
