#pragma once

#include "ipc/CoursewarePlayer.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

// How courseware content reaches the courseware player.
//
// A running player listens on the owner-only local socket
// "QZPlayerMainWindow" of the runtime folder and takes the base library's
// local-server frame {"cmd": "74", "content": text}. An installed player is
// found through the registry (its version under the uninstall key, its
// launcher under the application-path key) and started as
// "<launcher folder>/<version>/QZPlayer" with the content as its one
// argument, so no quote or blank in it can split it.
//
// Threads: the functions run on the caller's thread; SendToRunningPlayer
// hands the send to a detached worker that gives up after its wait.
namespace qzplayer {

constexpr const char* kServerName = coursewareplayer::kServerName;
constexpr const char* kCopyDataCmd = coursewareplayer::kContentCmd;
constexpr char kMinimumVersion[] = "2026.1.1.3";
// Registry strings and the composed path keep the 260-character limit.
constexpr int kMaxPathChars = 260;
constexpr int kSendTimeoutMs = 3000;
constexpr int kProbeTimeoutMs = 500;

extern const char kUninstallKey[];
extern const char kAppPathKey[];

struct Install
{
    QString version;
    QString launcher;
};

// True when a player accepts a connection on its socket now; waits up to
// kProbeTimeoutMs for a player that hangs (not for the GUI thread).
bool PlayerRunning();
// The same without waiting: done(running) runs on the context's thread
// from its event loop once the socket connects, is refused or the wait is
// over; never after the context is gone.
void ProbePlayer(QObject* context, std::function<void(bool)> done);
// Sends the content to the running player on a detached worker thread:
// it connects, writes and waits for the write at most timeoutMs, then ends.
bool SendToRunningPlayer(const QString& content, int timeoutMs = kSendTimeoutMs);
// The installed version and launcher; a value that is missing or longer
// than the limit reads as empty (logged).
Install ReadInstall();
// "<launcher folder>/<version>/QZPlayer"; empty when either part is empty
// or the path exceeds the limit.
QString ExecutablePath(const Install& install);
// The installer's address: https://<download host>/qz/win/Orvane-QZPlayer.2026.1.1.3.exe
QString DownloadUrl();

} // namespace qzplayer
