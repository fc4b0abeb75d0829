#pragma once

#include <QString>

// The systemd user unit of a daemon: written to
// $XDG_CONFIG_HOME/systemd/user/<name>.service (~/.config without it) and
// enabled by its link in default.target.wants; the user manager picks it
// up at the next `systemctl --user daemon-reload` or log-in.
namespace systemd_unit {

QString UnitPath(const QString& name);
QString UnitText(const QString& description, const QString& program);
// False (error filled) when a file or the link could not be made.
bool Install(const QString& name, const QString& description, const QString& program, QString* error);
// Removes the unit and its link; true when neither is left.
bool Remove(const QString& name, QString* error);

} // namespace systemd_unit
