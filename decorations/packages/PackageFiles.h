#pragma once

#include <QString>
#include <QtGlobal>

// Folder helpers of the package caches. Paths use "/"; a "\" is taken as
// "/".
namespace packages {

// Makes path (or, with isFile, the folder that holds it) and its missing
// parents; true when it exists as a folder afterwards.
bool EnsureDirectory(const QString& path, bool isFile);

// Removes folder and everything in it. Symbolic links are removed, never
// followed: what a link inside the tree points to is kept. Failures are
// ignored.
void DeleteDirectoryTree(const QString& folder);

// The limit of what one archive may unpack to, unless a setting says
// otherwise.
constexpr qint64 kDefaultMaxUnpackedBytes = 64ll * 1024 * 1024;

// Unpacks the ZIP archive into target, which must not exist yet (the caller
// removes an old one first). The entries are written into a staging folder
// beside target, renamed to target only when every entry was written: a
// failure leaves neither target nor the staging folder. When every entry's
// name begins with "<stem>/" (stem: target's own name), that prefix is
// dropped. Refused whole: an archive that is no ZIP or is truncated, an
// entry whose name is absolute or holds "..", a symbolic link, and more than
// maxBytes of content (declared or actual). *error says why.
bool ExtractArchive(const QString& archive, const QString& target, qint64 maxBytes, QString* error);

} // namespace packages
