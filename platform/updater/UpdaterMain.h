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
// of the common config.ini, and only then starts it, the installer, with
// "/S". The installer tells the outcome over the owner-only local socket
// "OrvaneQZUpdate_MainWindow" in the runtime folder: one frame
// {"cmd": "{1981EFC8-8DF8-4aff-8513-22848144B1B4}", "content": "1" or "0"}.
// "1" exits 0; "0", or an installer that ends without a word, exits
// kInstallFailed; a verified package that cannot be started at all ends
// with "verified, installer not available" and kInstallerMissing.
//
// Log: <log folder>/QZUpdate.log and stderr.
namespace updater {

enum ExitCode
{
    kBadArguments = 2,
    kDownloadFailed = 3,
    kRefused = 4,
    kInstallerMissing = 5,
    kInstallFailed = 6,
};

// The installer's socket and the frame's command.
QString InstallerSocketPath();
constexpr char kInstallerMessage[] = "{1981EFC8-8DF8-4aff-8513-22848144B1B4}";

// "/Key=value" arguments by key; an argument without "=" or "/" is skipped.
QMap<QString, QString> ParseArguments(const QStringList& arguments);

// The folder a package is downloaded into.
QString PackageFolder();
QString LogFilePath();

int Run(int argc, char** argv);

} // namespace updater
