#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

// Checks of a downloaded package before anything unpacks or starts it: its
// SHA-256 must equal the digest the back-end announced, and the detached
// Ed25519 signature (over those 32 digest bytes) must verify against the
// product's public key (a PEM file whose path is a setting). Shared by the
// main program and the updater.
//
// Threads: plain functions; any thread.
namespace pkgsig {

enum class Verdict
{
    Verified = 1,
    MissingFile,
    BadDigest,    // the announced digest is malformed or differs from the file's
    BadSignature, // malformed, or does not verify with the key
    NoKey,        // no usable public key
};

// Lower-case hexadecimal SHA-256 of the file; empty when it cannot be read.
QString Sha256HexOfFile(const QString& path);

// digestHex: 64 hex digits; signatureBase64: the standard Base64 of the
// 64-byte signature; publicKeyPemPath: an Ed25519 public key in PEM.
Verdict VerifyPackage(const QString& path, const QString& digestHex, const QString& signatureBase64,
                      const QString& publicKeyPemPath, QString* why = nullptr);
// The same with the key's PEM bytes at hand (a key built into the program);
// keyName names it in *why.
Verdict VerifyPackageWithKey(const QString& path, const QString& digestHex, const QString& signatureBase64,
                             const QByteArray& publicKeyPem, const QString& keyName, QString* why = nullptr);
// Verified when any of the keys (PEM bytes, name) verifies; the file's
// digest is taken once.
Verdict VerifyPackageWithKeys(const QString& path, const QString& digestHex, const QString& signatureBase64,
                              const QList<QPair<QByteArray, QString>>& keys, QString* why = nullptr);

// The maker's public key (PEM) built into the programs.
QByteArray BuiltInPackageKey();
// Verified when the key configured on this machine (a PEM file's path; none
// when empty) or the built-in key verifies: every program that takes a
// package checks it this way, so one signed by the maker installs on a
// machine without the configured key, and one signed with it too.
Verdict VerifyProductPackage(const QString& path, const QString& digestHex, const QString& signatureBase64,
                             const QString& configuredKeyFile, QString* why = nullptr);

// A readable word for a log line.
QString VerdictText(Verdict verdict);

// The decoded last path segment of url as a bare file name; empty when it
// is empty, ".", "..", or holds a separator or a control character after
// decoding, so a name from a server can never point outside its folder.
QString SafeFileNameOfUrl(const QUrl& url);

} // namespace pkgsig
