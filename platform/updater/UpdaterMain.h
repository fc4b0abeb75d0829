#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

// QZUpdate, the updater the main program hands an update to. It takes the
// main program's argument vector ("/SoftURl=...", "/SoftVersion=...",
// "/SoftSize=", "/SoftMD5=" (the SHA-256), "/UpdateType=", the three
// "/StringItem...=" lines, "/Sendlog=", "/Updatelog=" and "/SoftSign=" (the
// package's signature)), downloads the package into its own folder,
// verifies it against the public key of the setting "/UPDATE/PackageKeyFile"
// of the common config.ini, and only then would hand it to the installer.
// No installer is part of this build yet: a verified package ends with
// "verified, installer not available" and kInstallerMissing.
//
// Log: <log folder>/QZUpdate.log and stderr.
namespace updater {

enum ExitCode
{
    kBadArguments = 2,
    kDownloadFailed = 3,
    kRefused = 4,
    kInstallerMissing = 5,
};

// "/Key=value" arguments by key; an argument without "=" or "/" is skipped.
QMap<QString, QString> ParseArguments(const QStringList& arguments);

// The folder a package is downloaded into.
QString PackageFolder();
QString LogFilePath();

int Run(int argc, char** argv);

} // namespace updater
