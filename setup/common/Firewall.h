#pragma once

// The firewall entries of the system's network programs. This platform
// keeps no list of authorized programs, so each entry of a program that is
// present is logged as skipped ("firewall entry skipped: <name>") and the
// step answers true.
//
// Threads: any.

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace setup {

// (program path, entry name) in the fixed order, for an install folder
// ending with "/" and the build's version.
std::vector<std::pair<QString, QString>> FirewallPrograms(const QString& installPath, const QString& version);

// False for an empty install folder; *skipped gets the entry names met.
bool AddFirewallRules(const QString& installPath, const QString& version, QStringList* skipped = nullptr);

} // namespace setup
