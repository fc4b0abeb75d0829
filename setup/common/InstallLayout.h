#pragma once

// What an installation leaves on the machine, written by QZSetup, read by
// QZLaunch and removed by QZUninstall:
//   <chosen folder>/tavlo/            the install folder (0755): QZLaunch,
//                                     its box QZLaunchBox and QZUninstall
//                                     at its top, one version folder
//                                     <version>/ with bin/ and lib/,
//                                     install-manifest.json
//   the common folder                 config.ini and device.uuid
//   the per-user config folder        notice_sign.salt (0600)
//   the machine store (registry)      the uninstall entry "Zudazuz", the
//                                     "orvaneim" install path
//   $XDG_DATA_HOME/applications       Tavlo.desktop, the uninstall entry and
//                                     tavlo-kivra.desktop (the kivra: handler)
//   the desktop folder                Tavlo.desktop
//   $XDG_CONFIG_HOME/mimeapps.list    kivra: defaults to tavlo-kivra.desktop
// The manifest lists every file, folder, desktop entry, store key and ini
// key written (absolute paths), so the uninstaller removes only those.
//
// Threads: one manager on one thread.

#include "common/InstallManifest.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <sys/types.h>

namespace setup {

constexpr char kUninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Zudazuz";
constexpr char kOldInstallPathKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\orvaneim";
constexpr char kProtocolEntryName[] = "tavlo-kivra.desktop";
// One registration per install folder, beside the store's main one: a root's
// installs in several prefixes, or several users' installs that share one
// store, each keep their own.
constexpr char kInstallsKey[] = "Software\\TavloInstalls";

// Root's install without a common folder of its own (the tests' setting):
// the machine's, for every user. Its menu entries and link handler go into
// the system's XDG folders, its relay unit to every user's manager.
bool MachineWideInstall();
constexpr char kSystemApplicationsDir[] = "/usr/local/share/applications";
constexpr char kSystemMimeappsList[] = "/etc/xdg/mimeapps.list";

// The registration key of one install folder.
QString RegistrationKey(const QString& installPath);
// The install folders registered in this store, the main registration first.
QStringList RegisteredInstalls();
// Whether a registered install is one this program may offer or replace: of
// the same kind (a root's machine-wide install, or an install made from
// this HOME), still holding its manifest, and owned by this user.
bool IsOwnInstall(const QString& installPath);
// The first registered install that is this program's own, empty if none;
// its version in *version.
QString OwnRegisteredInstall(QString* version = nullptr);

struct InstallTargets
{
    QString installPath;     // ends with "/"
    QString version;         // the build's version text
    QString commonDir;       // config.ini and device.uuid
    QString noticeSalt;      // the notice program's signing salt (per-user config folder)
    QString applicationsDir; // the menu's desktop entries
    QString desktopDir;
    QString mimeappsList;
    QString mainHost; // the default main host

    // The layout for a chosen folder (empty: the default), the user's XDG
    // folders and the product's common folder.
    static InstallTargets ForFolder(const QString& chosenFolder);
    // ~/.local/opt, or /opt as root.
    static QString DefaultParentFolder();
};

// True for four runs of digits joined by literal dots ("5.2.0.16").
bool IsVersionFolderName(const QString& name);
// A path a desktop entry can carry (no line breaks or other controls).
bool IsDesktopEntryPath(const QString& path);
// Whether group has a member other than uid (listed, or its own group).
using GroupHasOthers = std::function<bool(gid_t group, uid_t uid)>;
// Whether folder (there, or still to be made) can hold an install of user
// uid that no other user can change: every folder on its way that is there,
// the real folders its links lead to and the folders already in it owned by
// root or uid, none sticky (a folder the machine cleans, /tmp: another user
// may make the folder again once it is gone) and none writable by others,
// through the mode or an ACL (a group counts when it has another member; as
// root, any group). *why says which folder failed, and how. groupHasOthers
// replaces the machine's user and group database.
bool InstallFolderIsSafe(const QString& folder, uid_t uid, QString* why,
                         const GroupHasOthers& groupHasOthers = GroupHasOthers());
// A private work folder (mkdtemp, 0700) in the temporary folder; empty on
// failure.
QString MakeWorkFolder();

class CQZInstallMgr
{
public:
    explicit CQZInstallMgr(InstallTargets targets);

    const InstallTargets& Targets() const { return m_t; }
    QString VersionFolder() const { return m_t.installPath + m_t.version; }
    QString LauncherPath() const { return m_t.installPath + "QZLaunch"; }
    QString UninstallerPath() const { return m_t.installPath + "QZUninstall"; }
    QString CommonIniPath() const { return m_t.commonDir + "/config.ini"; }

    void SetQuiet(bool quiet) { m_quiet = quiet; }
    // The code chosen on the language page; empty when there is none.
    void SetChosenLanguage(const QString& code) { m_chosenLanguage = code; }

    bool EnsureCommonConfigDir();
    void WriteIniConfigFile();
    void UpdateIniConfigFile();
    bool IsEnglishUI() const;
    // A new install's own notice salt; an update, or a reinstall over a
    // usable one, keeps the salt the back-end already knows.
    void WriteNoticeSalt();

    void WriteRegValue();
    void UpdateOldRegInstallPath();
    void WriteUrlProtocol();
    void DeleteOldRegValue();
    void DeleteSilentUpdateKeys();
    void DeleteOldShortcut();
    void CreateShortcuts();

    // Deletes <install folder>/<name> when name is a version folder name, it
    // is a real folder (not a link) and the path stays inside the install
    // folder; false when it refused or failed.
    bool RemoveVersionFolder(const QString& name);

    // What the install wrote, written to install-manifest.json: the files
    // and folders the payload put in the install folder, the layout's own
    // entries and files, and what the previous manifest named that is still
    // there (an update keeps the older version folder). Never a file the
    // install did not write: the uninstaller removes what this lists.
    bool WriteManifest();
    // The payload's files and folders, relative to the install folder.
    void RecordInstalled(const QStringList& files, const QStringList& folders);
    // A file written outside the install folder (the relay's unit).
    void RecordFile(const QString& path) { m_extraFiles.append(path); }
    // Before a file outside the install folder is written: the folders on
    // its way that do not exist yet, and the file itself when it does not
    // (mimeapps.list), so the uninstaller can leave HOME as it found it.
    void NoteCreated(const QString& filePath);

    // Failures sent through the error channel, as (code, text); tests read
    // them, the programs report them.
    QStringList Failures() const { return m_failures; }

private:
    void Fail(int code, const QString& text);
    bool WriteDesktopEntry(const QString& path, const QString& text);
    void RecordIni(const QString& file, const QString& section, const QString& key);
    bool WriteIni(const QString& section, const QString& key, const QString& value, const QString& file);
    QString LanguageForSilentUpdate() const;

    InstallTargets m_t;
    bool m_quiet = false;
    QString m_chosenLanguage;
    QStringList m_failures;
    QJsonArray m_desktopEntries;
    QJsonArray m_registry;
    QJsonArray m_ini;
    QJsonArray m_extraFiles;
    QStringList m_createdFolders;
    QStringList m_createdFiles;
    QStringList m_installedFiles;
    QStringList m_installedFolders;
};

} // namespace setup
