#pragma once

// Hosts and keys of the setup programs: build settings (CMake), each
// overridable in the per-user TestMode.ini: [Setup] StatusHost or else
// [TestMode] MainHostName, and in [Setup] MqUrl, MqAccessKey, MqSecretKey,
// ErrorUrl, PackageKeyFile and CaBundle (a PEM
// file of authorities to trust besides the system's). The secret key never
// reaches a log.
//
// Threads: any; each call reads the file afresh.

#include <QByteArray>
#include <QString>

namespace setup {

struct SetupSettings
{
    QString mainHost; // host[:port] of the status requests
    QString mqUrl;    // install statistics endpoint (https)
    QString mqAccessKey;
    QString mqSecretKey;
    QString errorUrl; // install error report endpoint (https)
    QString caBundle; // empty: the system's authorities only
    // A public key (PEM file) packages may be signed with besides the
    // built-in one: "PackageKeyFile" of [UPDATE] in the common config.ini,
    // as the updater reads it, else [Setup] PackageKeyFile of TestMode.ini;
    // empty when neither names one.
    QString packageKeyFile;

    static SetupSettings Load();
    // The maker's public key (PEM), built into the program.
    static QByteArray BuiltInPackageKey();
    // "http://<main host>/Qz/NewQzStat/install?version=<date>&buildversion=<version>&status=<status>"
    // (the date text goes as "version", the version text as "buildversion").
    QString InstallStatusUrl(const QString& status) const;
    QString UninstallStatusUrl() const;
};

} // namespace setup
