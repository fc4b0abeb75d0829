#pragma once

#include <QProcessEnvironment>
#include <QString>

// Test libraries preloaded into the programs a test starts (the disk sync
// tripwire, a crash or a hold at exit, a fork trace).
//
// ld.so splits LD_PRELOAD at blanks as well as at colons, so a library in a
// build tree under a folder with a space is not loaded by its path, and
// every program says so on its standard error. The library goes by its
// bare file name instead, found through a folder of links of this process's
// own first on LD_LIBRARY_PATH (split at colons only), which holds nothing
// else: the programs' own libraries are found as before.
//
// Threads: the test's own thread, before the programs start.

namespace testsupport {

// The variables to put into env (LD_PRELOAD, LD_LIBRARY_PATH) for its
// programs to load library too, after what env preloads already. Empty,
// with *error, when the link cannot be made or its folder cannot stand in
// the library path (a colon in its path).
QProcessEnvironment PreloadVariables(const QProcessEnvironment& env, const QString& library,
                                     QString* error = nullptr);

// The same for this process's own environment, which every program it
// starts inherits: only before any thread of the process runs (the test
// main).
bool PreloadForChildren(const QString& library, QString* error = nullptr);

} // namespace testsupport
