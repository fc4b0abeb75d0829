#pragma once

#include "common/QZExport.h"

#include <QString>

// Settings that are secrets (a service's token): not in the common
// config.ini, which any program of the user reads and the demo prints, but
// in "secret.ini" beside the sign-in's own files in the per-user "config"
// folder, owner-only and replaced atomically, as the sign-in keeps its
// saved accounts.
//
// Threads: any thread; each call reads or writes the file once.
namespace SecretSettings {

QZ_API QString Path();
// One key of an ini file that holds secrets: the file is made owner-only
// before the write, so the settings layer's atomic replace keeps that mode.
// False when the write failed.
QZ_API bool WriteIniKey(const QString& path, const QString& key, const QString& value);
QZ_API bool Write(const QString& key, const QString& value);
// The value, or empty. A value an older version left in the common
// config.ini moves here (and out of config.ini) at its first read.
QZ_API QString Read(const QString& key);
// Reads the file once, so that a damaged one is reported (and kept aside)
// when the program starts, not in the middle of the class that needs it.
QZ_API void CheckFile();

} // namespace SecretSettings
