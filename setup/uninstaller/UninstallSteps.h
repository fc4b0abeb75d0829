#pragma once

// The uninstall, from the manifest the installer left in the install
// folder: the back-end is told (status request, statistics message), the
// relay service is stopped and unregistered, the product's programs of
// this install end, the user's private data goes (config.ini keeps every
// section but UserInfo, the logs stay), then the common folder, the desktop
// entries, the install folder and the store keys the manifest names. No
// removal follows a link or leaves the manifest's roots (install folder,
// per-user product folder, common folder, the menu's and the desktop's
// entries, the relay's unit); an entry elsewhere is logged and kept. No
// step stops the uninstall once it began; without a readable manifest of
// its own folder (a copied uninstaller) it does not begin.
//
// Threads: BeginUnInstall on one thread (the window's worker or the main
// thread of a silent run); the listener is called on it.

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace uninst {

class IUnInstallNotify
{
public:
    virtual ~IUnInstallNotify() = default;
    virtual void OnUnInstallComplete(int result) = 0;
};

// The programs looked for when the window opens, and the ones ended.
const QStringList& WindowProgramNames();
const QStringList& EndedProgramNames();

// "&Table_id=10&Client_id=..&OS=..&Version=<date>&Version_build=<version>&path='..'&C_ul=&Setup_type=2"
QString BuildUninstallStatBody(const QString& clientId, const QString& osName, const QString& installPath);

class CQZUnInstallMgr
{
public:
    // installFolder: the folder holding the manifest (the uninstaller's own).
    explicit CQZUnInstallMgr(QString installFolder);
    virtual ~CQZUnInstallMgr() = default;

    void SetNotify(IUnInstallNotify* notify);
    // Without a readable manifest of its own folder it touches nothing and
    // reports 0.
    void BeginUnInstall();
    bool HasManifest() const { return !m_manifest.isEmpty(); }
    // The install's own common config.ini, as its manifest names it.
    QString CommonIni() const;
    // Why the manifest was refused, for the user.
    QString ManifestError() const { return m_manifestError; }

    bool IsProcessRunning(const QString& name) const;
    // What was kept because it lay outside the roots or behind a link.
    QStringList Kept() const { return m_kept; }

private:
    void SendStatus();
    void SendStatistics();
    bool RemoveRazezururoriDorizaz();
    void DeleteUserData();
    void DeleteCommonConfigDir();
    void DeleteShortcuts();
    void DeleteInstallFolder();
    void DeleteRegEntries();
    void DeleteCreatedOutside();
    void DeleteAutostartEntry();
    // Gives the store's registration to another install still registered
    // in it: that install's folder, empty when none remains.
    QString HandRegistrationOver();
    // The menu entries, link handler and (when gone) relay unit written
    // again for heir, the install that remains.
    void PointEntriesAt(const QString& heir, const QJsonObject& theirs);
    bool Allowed(const QString& path, const QStringList& roots);

    QString m_folder;
    QJsonObject m_manifest;
    QString m_manifestError;
    IUnInstallNotify* m_notify = nullptr;
    QStringList m_kept;
};

} // namespace uninst
