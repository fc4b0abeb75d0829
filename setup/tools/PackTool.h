#pragma once

// tavlo-pack: makes and checks the installer package.
//   tavlo-pack pack FOLDER ARCHIVE [--level N]       7z of a tree
//   tavlo-pack make PROGRAM FOLDER OUTPUT [--level N] program + payload + trailer
//   tavlo-pack sign FILE PRIVATE_KEY_PEM             FILE.sha256 and FILE.sig
//   tavlo-pack verify FILE PUBLIC_KEY_PEM            checks both and the trailer
//   tavlo-pack extract PROGRAM ARCHIVE               the payload, digest checked
//   tavlo-pack unpack ARCHIVE FOLDER                 the safe unpack
// Results go to standard output as one JSON line; errors to standard error
// with exit code 1 (2 for a wrong command line).
//
// Threads: the caller's.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace setup {

int RunPackTool(const QStringList& args);

// The standard Base64 of the Ed25519 signature over the file's 32 SHA-256
// bytes (what pkgsig::VerifyPackage checks); empty with *error on failure.
QByteArray SignFileDigest(const QString& path, const QString& privateKeyPem, QString* digestHex,
                          QString* error);

} // namespace setup
