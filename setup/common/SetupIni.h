#pragma once

// Ini files of the setup programs, in the form the rest of the product
// reads them (QSettings ini form, GBK codec), so that the settings and the
// common config.ini stay one format.
//
// Threads: any; each call opens the file afresh.

#include <QString>

namespace setup {

QString ReadIniText(const QString& file, const QString& section, const QString& key,
                    const QString& defaultValue = QString());
// False when the file cannot be written.
bool WriteIniText(const QString& file, const QString& section, const QString& key, const QString& value);
bool RemoveIniKey(const QString& file, const QString& section, const QString& key);
bool RemoveIniSection(const QString& file, const QString& section);
bool IniHasKey(const QString& file, const QString& section, const QString& key);
// The same write made on a copy (file + ".choice") that then replaces the
// file: Qt's settings hold a file's lock through their sync, so a write of
// the file itself would hold every read of it on another thread (a window's)
// until the disk is done.
bool ReplaceIniText(const QString& file, const QString& section, const QString& key, const QString& value);

} // namespace setup
