#pragma once

#include "utils/DiskQueue.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// The files the sign-in keeps between starts, all in the per-user product
// folder's "config" subfolder: acc.ini (saved accounts), area_code.ini
// (calling codes), hostlist.json (course hosts) and new_tok.dat (the token
// file), and the two protections they share: AES-ECB under the sign-in
// passphrase with zero fill, Base64 for the saved passwords.
//
// Files holding secrets (acc.ini, new_tok.dat) are owner-only and replaced
// atomically, so a failed write leaves the previous file whole. The token
// file is written and removed by the disk writer (utils/DiskQueue.h), in
// the order asked: the interface thread never waits on its sync.
//
// Threads: GUI thread; done runs on context's thread.
namespace signin {

QString ConfigFolder();
QString AccIniPath();
QString AreaCodeIniPath();
QString HostListPath();
// The one place that names the token file.
QString TokenFilePath();

// The sign-in passphrase: the common setting "/SIGN/login_passphrase",
// "mowbrt" when unset (files written under it stay readable).
QByteArray Passphrase();

// Queues bytes for path, written through a temporary file and a rename,
// owner-only. False (nothing queued) when its folder cannot be made; done
// gets whether it reached the disk (path untouched when not).
bool WriteSecretFile(const QString& path, const QByteArray& bytes, QObject* context = nullptr,
                     diskqueue::Done done = {});

// One key of an ini file that holds secrets: the file is made owner-only
// before the write, so the settings layer's atomic replace keeps that.
void WriteSecretIni(const QString& path, const QString& key, const QString& value);

// The saved-password field: Base64 of the AES cipher of the text's bytes;
// empty for an empty password.
QString EncryptPassword(const QString& password);
// The text back; false when the field does not decode or decrypt.
bool DecryptPassword(const QString& field, QString* password);

// Writes the token file from a sign-in's user object: "tokenRegTime" from its
// "time", "loginName" as given. False when nothing was queued; done as for
// WriteSecretFile.
bool WriteTokenFile(QJsonObject userInfo, const QString& loginName, QObject* context = nullptr,
                    diskqueue::Done done = {});
// Removes the token file after any write still queued; done gets ok when
// none is left.
void RemoveTokenFile(QObject* context = nullptr, diskqueue::Done done = {});

} // namespace signin
