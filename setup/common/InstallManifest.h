#pragma once

// An install's manifest (install-manifest.json at the top of the install
// folder), as the programs that only read it need it: the launcher links
// this alone, not the installer's code with its telemetry and HTTP client,
// whose libraries would load at every start.
//
// Threads: any.

#include <QJsonObject>
#include <QString>

namespace setup {

constexpr char kManifestName[] = "install-manifest.json";
// A manifest larger than this is refused whole, never read in part.
constexpr qint64 kManifestMaxBytes = 16 * 1024 * 1024;
// Reads <installFolder>/install-manifest.json: a regular file (no link) of
// at most kManifestMaxBytes holding a JSON object whose "installPath" is
// installFolder itself (a manifest copied elsewhere names another folder).
// False, with *why for the user, otherwise.
bool ReadManifest(const QString& installFolder, QJsonObject* manifest, QString* why = nullptr);
// The common config.ini an install's manifest names (where its "orvanenew"
// went); empty when it names none.
QString ManifestCommonIni(const QJsonObject& manifest);
// The path without its trailing slashes ("/" stays).
QString NoSlash(const QString& path);

} // namespace setup
