#pragma once

#include <QProcessEnvironment>
#include <QStringList>

// The environment of the user's graphical session, for the programs a
// daemon starts there: the daemon's own environment plus, where it lacks
// them, the session variables the systemd user manager holds.
namespace session_env {

QStringList SessionVariables();
// hasDisplay: DISPLAY or WAYLAND_DISPLAY is set in the result, or Qt
// programs run offscreen there.
QProcessEnvironment Read(bool* hasDisplay);
// KEY=VALUE lines as `systemctl --user show-environment` prints them.
QProcessEnvironment ParseShowEnvironment(const QByteArray& text);

} // namespace session_env
