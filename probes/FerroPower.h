#pragma once

// ferro-power: the rendering power test. One browser shows the three test
// pages full-screen; the measurement (FerroPowerRun.h) reads their console
// output and prints the report when the browser has closed.
//
//   ferro-power [--version] [--json]
//
// The program is also its own browser sub-process. Output: standard output
// only; exit 0 once the run has ended, 1 when the browser could not start.
//
// Threads: everything on the main thread, which runs the browser's loop.

#include <QString>
#include <QStringList>

namespace ferropower {

constexpr const char* kVersion = "1.0.2";
constexpr const char* kReleaseDate = "2026.1.12";
constexpr const char* kConsoleTitle = "Ferro Power - Performance Test Console";
constexpr const char* kWindowTitle = "Ferro Power - HTML5 Performance Test";
constexpr const char* kCacheFolderName = "ferro-power-cache";
constexpr const char* kEnginePagePath = "/qz/web-desktop/index.html";

// The switches the browser gets, in order.
QStringList BrowserSwitches();
// "file://" + folder + "/resource/" + page, backslashes turned into slashes.
QString LocalPageUrl(const QString& programFolder, const QString& page);
// The engine page's address: the host setting's scheme and host + the path;
// empty when the setting is unset.
QString EnginePageUrl();
// The browser cache: the per-user cache folder's "ferro-power-cache".
QString CacheFolder();
// Removes a folder and everything in it without following links (a link is
// removed, never what it points at). Failures are ignored.
void DeleteDirectoryTree(const QString& folder);
// Only the three test pages (and what the engine page's host serves) load.
bool NavigationAllowed(const QString& url, const QString& webgl, const QString& canvas,
                       const QString& engine);

int Main(int argc, char** argv);

} // namespace ferropower
