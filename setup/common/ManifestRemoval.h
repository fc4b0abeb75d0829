#pragma once

// Removing an install folder through the manifest the installer wrote in
// it: only what the manifest names inside the folder, never through a
// link; folders only once empty (whatever is not ours stays); the manifest
// last.
//
// Threads: any; one call per folder at a time.

#include <QSet>
#include <QString>

namespace setup {

// False when something named there could not be removed. A folder without
// a manifest is left alone (true).
bool RemoveInstallByManifest(const QString& installFolder);

// After a newer install went in over an older one: removes what the older
// manifest named and the newer install did not write again (keep holds
// those absolute paths), by the same rules; the manifest and the install
// folder stay. False when something could not be removed.
bool RemoveStaleByManifest(const QString& installFolder, const QSet<QString>& keep);

} // namespace setup
