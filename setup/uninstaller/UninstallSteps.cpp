#include "UninstallSteps.h"

#include "common/AppPaths.h"
#include "common/Crt.h"
#include "common/DesktopExec.h"
#include "common/DeviceInfo.h"
#include "common/InstallLayout.h"
#include "common/InstallTelemetry.h"
#include "common/ManifestRemoval.h"
#include "common/ProcessCleanup.h"
#include "common/RelayService.h"
#include "common/SetupLog.h"
#include "common/SetupSettings.h"
#include "common/http/HttpObject.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QStandardPaths>
#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

namespace uninst {

using namespace setup;

namespace {

// The folder of the common config.ini an install's manifest names.
QString CommonFolderOf(const QJsonObject& manifest)
{
    const QString ini = ManifestCommonIni(manifest);
    return ini.isEmpty() ? QString() : QFileInfo(ini).path();
}

QByteArray Local(const QString& path)
{
    return QFile::encodeName(path);
}

mode_t TypeOf(const QString& path)
{
    struct stat st
    {
    };
    return ::lstat(Local(path).constData(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

// No part of path from below root on is a link.
// Whether a small text file (a unit, a desktop entry) names a path in folder.
bool NamesFolder(const QString& file, const QString& folder)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) && QString::fromUtf8(f.read(64 * 1024)).contains(folder + '/');
}

bool NoLinkOnTheWay(const QString& path, const QString& root)
{
    QString p = QFileInfo(QDir::cleanPath(path)).path();
    const QString r = NoSlash(QDir::cleanPath(root));
    while (p.size() > r.size()) {
        if (TypeOf(p) == S_IFLNK) {
            return false;
        }
        p = QFileInfo(p).path();
    }
    return true;
}

// Removes one line "key=..." from the named section of an ini-style file
// (mimeapps.list), keeping every other line as it was.
void RemoveIniLine(const QString& file, const QString& section, const QString& key)
{
    QFile in(file);
    if (TypeOf(file) != S_IFREG || !in.open(QIODevice::ReadOnly)) {
        return;
    }
    QStringList lines = QString::fromUtf8(in.readAll()).split('\n');
    in.close();
    bool inSection = false;
    bool changed = false;
    for (int i = 0; i < lines.size(); ++i) {
        const QString t = lines[i].trimmed();
        if (t.startsWith('[')) {
            inSection = t == '[' + section + ']';
        } else if (inSection && t.startsWith(key + '=')) {
            lines.removeAt(i--);
            changed = true;
        }
    }
    if (changed) {
        QSaveFile out(file);
        if (out.open(QIODevice::WriteOnly)) {
            out.write(lines.join('\n').toUtf8());
            out.commit();
        }
    }
}

} // namespace

const QStringList& WindowProgramNames()
{
    static const QStringList names{"QZLaunch",   "QZUpdate",        "QZClient", "QZReport",
                                   "QZReportEx", "QZCefSubProcess", "Snaplet"};
    return names;
}

const QStringList& EndedProgramNames()
{
    static const QStringList names{"QZUpdate",       "QZLaunch",         "QZReport",          "AssistPanel",
                                   "QZRecordTool",   "QZVideoEffectApp", "QZReportEx",        "QZClient",
                                   "QZDoctor",       "QZGuardian",       "QZCefSubProcess",   "voxmill",
                                   "QZNetworkProbe", "QZSystemMonitor",  "QZBeautyProcessor", "QZCdnProbe"};
    return names;
}

QString BuildUninstallStatBody(const QString& clientId, const QString& osName, const QString& installPath)
{
    return QStringLiteral(
               "&Table_id=%1&Client_id=%2&OS=%3&Version=%4&Version_build=%5&path='%6'&C_ul=%7&Setup_type=2")
        .arg(10)
        .arg(clientId, osName, QStringLiteral(TAVLO_SETUP_BUILD_DATE), QStringLiteral(TAVLO_SETUP_VERSION),
             installPath, QString());
}

CQZUnInstallMgr::CQZUnInstallMgr(QString installFolder) : m_folder(NoSlash(QDir::cleanPath(installFolder)))
{
    ReadManifest(m_folder, &m_manifest, &m_manifestError);
}

QString CQZUnInstallMgr::CommonIni() const
{
    return ManifestCommonIni(m_manifest);
}

void CQZUnInstallMgr::SetNotify(IUnInstallNotify* notify)
{
    if (notify) {
        m_notify = notify;
    }
}

bool CQZUnInstallMgr::IsProcessRunning(const QString& name) const
{
    bool running = false;
    setup::IsProcessRunning(name, &running, m_folder);
    return running;
}

bool CQZUnInstallMgr::Allowed(const QString& path, const QStringList& roots)
{
    const QString clean = QDir::cleanPath(path);
    for (const QString& root : roots) {
        const QString r = NoSlash(QDir::cleanPath(root));
        if (!r.isEmpty() && clean.startsWith(r + '/') && NoLinkOnTheWay(clean, r)) {
            return true;
        }
    }
    SetupLog("kept %s: outside what this install may remove", Local(path).constData());
    m_kept << path;
    return false;
}

void CQZUnInstallMgr::SendStatus()
{
    const QString url = SetupSettings::Load().UninstallStatusUrl();
    IHttp* http = nullptr;
    if (CreateHttpObject(kHttpObjectRequest, reinterpret_cast<void**>(&http)) < 0 || http == nullptr) {
        return;
    }
    http->SetSocketMode(0);
    http->SetTimeout(5000);
    if (http->Open(url) < 0) {
        http->Close();
    } else {
        http->SendPost(1);
    }
    http->Release();
}

void CQZUnInstallMgr::SendStatistics()
{
    QString registered;
    CrtRegGetString(HKEY_LOCAL_MACHINE, kUninstallKey, "InstallPath", registered, 516);
    const CGetDeviceInfo info;
    QString clientId;
    info.ComputeDeviceId(clientId);
    SendInstallStatBody(BuildUninstallStatBody(clientId, info.GetOSName(), registered));
}

bool CQZUnInstallMgr::RemoveRazezururoriDorizaz()
{
    CRelayServiceSetup relay(m_folder + '/', m_manifest.value("version").toString());
    // A machine-wide install's relay runs in every signed-in user's session:
    // it would outlive its files.
    const bool othersEnded = !MachineWideInstall() || relay.StopForSignedInUsers() == 0;
    if (relay.State() == RelayState::Missing) {
        return othersEnded;
    }
    // The unit is one per user (or machine): when another install wrote it
    // since, it serves that one and stays.
    if (TypeOf(CRelayServiceSetup::UnitPath()) != 0 &&
        !NamesFolder(CRelayServiceSetup::UnitPath(), m_folder)) {
        SetupLog("the RazezururoriDorizaz unit %s runs another install; it stays",
                 Local(CRelayServiceSetup::UnitPath()).constData());
        return othersEnded;
    }
    const bool stopped = relay.StopRazezururoriDorizaz();
    // The unit goes with the install, whether or not it stopped in time.
    for (const QString& path : {CRelayServiceSetup::WantsLinkPath(), CRelayServiceSetup::UnitPath()}) {
        if (TypeOf(path) != 0 && ::unlink(Local(path).constData()) != 0) {
            SetupLog("Delete RazezururoriDorizaz failed, error=%d", errno);
        }
    }
    return stopped && othersEnded;
}

void CQZUnInstallMgr::DeleteUserData()
{
    const QString ini = AppPaths::UserIniPath();
    if (TypeOf(ini) == S_IFREG && CrtProfileDeleteSection("UserInfo", ini)) {
        SetupLog("Cleared UserInfo from %s", Local(ini).constData());
    }
    const QString user = AppPaths::UserDataDir();
    for (const char* name : {"config", "course", "imgs", "update", "Cache", "Plugin", "acc"}) {
        const QString path = user + '/' + name;
        if (TypeOf(path) == S_IFDIR) {
            CrtRecurseRemoveDirectory(path, 0);
        }
    }
}

void CQZUnInstallMgr::DeleteCommonConfigDir()
{
    // The common folder is where the manifest's config.ini lies.
    for (const QJsonValue& v : m_manifest.value("ini").toArray()) {
        const QJsonObject row = v.toObject();
        const QString file = row.value("file").toString();
        if (QFileInfo(file).fileName() == QLatin1String("config.ini") &&
            row.value("section").toString() == QLatin1String("UPDATE")) {
            const QString dir = QDir::cleanPath(QFileInfo(file).path());
            // Only the product's own common folder, never one a manifest
            // could name elsewhere.
            const bool ours = dir == QDir::cleanPath(InstallTargets::ForFolder(QString()).commonDir) ||
                              dir == QDir::cleanPath(QFileInfo(AppPaths::InstalledCommonIniPath()).path());
            if (!ours) {
                SetupLog("kept %s: not the product's common folder", Local(dir).constData());
                m_kept << dir;
            } else if (TypeOf(dir) == S_IFDIR) {
                CrtRecurseRemoveDirectory(dir, 0);
            }
            break;
        }
    }
    // Lines the install added to files that are not ours (mimeapps.list).
    for (const QJsonValue& v : m_manifest.value("ini").toArray()) {
        const QJsonObject row = v.toObject();
        const QString file = row.value("file").toString();
        if (QFileInfo(file).fileName() == QLatin1String("mimeapps.list")) {
            RemoveIniLine(file, row.value("section").toString(), row.value("key").toString());
        }
    }
}

void CQZUnInstallMgr::DeleteCreatedOutside()
{
    // Only in the user's own folders, only once empty: what the install made
    // for its entries and its unit (a mimeapps.list it started and that now
    // holds nothing but its section).
    QStringList roots{QDir::homePath(),
                      QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
                      QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)};
    if (MachineWideInstall()) {
        // The system's folders a machine-wide install made its entries in.
        roots << QFileInfo(QString::fromLatin1(kSystemApplicationsDir)).path()
              << QFileInfo(QString::fromLatin1(kSystemMimeappsList)).path()
              << QString::fromLatin1(kSystemUserUnitDir);
    }
    for (const QJsonValue& v : m_manifest.value("createdFiles").toArray()) {
        const QString path = v.toString();
        if (QFileInfo(path).fileName() != QLatin1String("mimeapps.list") || !Allowed(path, roots) ||
            TypeOf(path) != S_IFREG) {
            continue;
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QString text = QString::fromUtf8(file.read(65536)).trimmed();
        file.close();
        if (text.isEmpty() || text == QLatin1String("[Default Applications]")) {
            QFile::remove(path);
        }
    }
    QStringList folders;
    for (const QJsonValue& v : m_manifest.value("createdFolders").toArray()) {
        folders << QDir::cleanPath(v.toString());
    }
    std::sort(folders.begin(), folders.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& folder : folders) {
        if (Allowed(folder, roots) && TypeOf(folder) == S_IFDIR) {
            ::rmdir(Local(folder).constData());
        }
    }
}

void CQZUnInstallMgr::DeleteShortcuts()
{
    const InstallTargets t = InstallTargets::ForFolder(QString());
    const QStringList roots{t.applicationsDir, t.desktopDir};
    for (const QJsonValue& v : m_manifest.value("desktopEntries").toArray()) {
        const QString path = v.toString();
        if (Allowed(path, roots) && TypeOf(path) == S_IFREG) {
            QFile::remove(path);
        }
    }
}

void CQZUnInstallMgr::DeleteInstallFolder()
{
    const QString manifestFolder = NoSlash(QDir::cleanPath(m_manifest.value("installPath").toString()));
    if (manifestFolder != m_folder) {
        SetupLog("the manifest names %s, not this folder; the install folder is kept",
                 Local(manifestFolder).constData());
        return;
    }
    // Files the install wrote outside its folder: only the relay's unit.
    const QStringList unitFiles{CRelayServiceSetup::UnitPath(), CRelayServiceSetup::WantsLinkPath()};
    for (const QJsonValue& v : m_manifest.value("files").toArray()) {
        const QString path = QDir::cleanPath(v.toString());
        if (!path.startsWith(m_folder + '/') && !unitFiles.contains(path)) {
            SetupLog("kept %s: outside what this install may remove", Local(path).constData());
            m_kept << path;
        }
    }
    RemoveInstallByManifest(m_folder);
}

void CQZUnInstallMgr::DeleteRegEntries()
{
    for (const QJsonValue& v : m_manifest.value("registry").toArray()) {
        const QJsonObject row = v.toObject();
        const HKEY root = row.value("root").toString() == QLatin1String("CurrentUser") ? HKEY_CURRENT_USER
                                                                                       : HKEY_LOCAL_MACHINE;
        CrtRegDeleteKey(root, row.value("key").toString());
    }
    CrtRegDeleteKey(HKEY_LOCAL_MACHINE, kUninstallKey);
    CrtRegDeleteKey(HKEY_LOCAL_MACHINE,
                    "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\TavloLaunch.exe");
    CrtRegDeleteKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\kivra");
    for (const char* key : {"SOFTWARE\\Wow6432Node\\Tavlo", "SOFTWARE\\Wow6432Node\\Zudazuz",
                            "Software\\Tavlo", "Software\\Zudazuz"}) {
        CrtRegDeleteKey(HKEY_LOCAL_MACHINE, key);
    }
    CrtRegDeleteKey(HKEY_CURRENT_USER, "Software\\Tavlo");
    CrtRegDeleteKey(HKEY_CURRENT_USER, "Software\\Zudazuz");
    // The stored device id goes with the last install: it is made again,
    // the same, from this machine's facts.
    CrtRegDeleteKey(HKEY_CURRENT_USER, kDeviceIdKey);
    CrtRegDeleteKey(HKEY_LOCAL_MACHINE, kDeviceIdKey);
}

QString CQZUnInstallMgr::HandRegistrationOver()
{
    for (const QString& folder : RegisteredInstalls()) {
        if (folder == m_folder || TypeOf(folder + '/' + kManifestName) != S_IFREG) {
            continue;
        }
        const QString from = RegistrationKey(folder);
        for (const char* name :
             {"InstallPath", "UninstallString", "DisplayIcon", "DisplayVersion", "InstallTime"}) {
            QString value;
            if (CrtRegGetString(HKEY_LOCAL_MACHINE, from, name, value, kMaxPath * 2)) {
                CrtRegSetString(HKEY_LOCAL_MACHINE, kUninstallKey, name, value);
            }
        }
        CrtRegSetString(HKEY_LOCAL_MACHINE, kOldInstallPathKey, "InstallPath", folder + '/');
        SetupLog("the registration goes to %s, still installed", Local(folder).constData());
        return folder;
    }
    return QString();
}

void CQZUnInstallMgr::PointEntriesAt(const QString& heir, const QJsonObject& theirs)
{
    InstallTargets t = InstallTargets::ForFolder(QFileInfo(heir).path());
    t.installPath = heir + '/';
    t.version = theirs.value("version").toString();
    CQZInstallMgr mgr(t);
    mgr.SetQuiet(true);
    mgr.CreateShortcuts();
    mgr.WriteUrlProtocol();
    CRelayServiceSetup relay(t.installPath, t.version);
    if (TypeOf(CRelayServiceSetup::UnitPath()) == 0 && TypeOf(relay.ProgramPath()) == S_IFREG &&
        !relay.InstallRazezururoriDorizaz()) {
        SetupLog("the RazezururoriDorizaz unit of %s could not be written", Local(heir).constData());
    }
    SetupLog("menu entries and link handler now start %s", Local(heir).constData());
}

void CQZUnInstallMgr::DeleteAutostartEntry()
{
    // Only an entry naming this install's launcher: it would dangle.
    const QString entry = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                          QStringLiteral("/autostart/Tavloqz.desktop");
    QFile file(entry);
    if (TypeOf(entry) != S_IFREG || !file.open(QIODevice::ReadOnly)) {
        return;
    }
    const QString text = QString::fromUtf8(file.read(64 * 1024));
    file.close();
    const QString exec = QStringLiteral("Exec=") + autostart::QuoteExec(m_folder + "/QZLaunch");
    if (text.split('\n').contains(exec)) {
        QFile::remove(entry);
        SetupLog("autostart entry removed");
    }
}

void CQZUnInstallMgr::BeginUnInstall()
{
    SetupLog("BeginUnInstall %s", Local(m_folder).constData());
    if (m_manifest.isEmpty()) {
        SetupLog("nothing uninstalled: %s", m_manifestError.toUtf8().constData());
        if (m_notify) {
            m_notify->OnUnInstallComplete(0);
        }
        return;
    }
    SendStatus();
    SendStatistics();
    if (!RemoveRazezururoriDorizaz()) {
        SetupLog("Continue uninstall after RazezururoriDorizaz stop failure");
    }
    CleanupTimes times;
    times.scope = m_folder;
    for (const QString& name : EndedProgramNames()) {
        KillProcessByName(name, times);
    }
    // A relay program of this install that the service did not account
    // for (started by hand or by the client) would outlive its files.
    KillProcessByName(QString::fromLatin1(kRelayProgramName), times);
    DeleteUserData();
    {
        // The store, the common folder and the entries belong to the install
        // registered now; when that is another one (installed later, or in
        // another prefix of the same store), only this folder goes.
        QString registered;
        CrtRegGetString(HKEY_LOCAL_MACHINE, kUninstallKey, "InstallPath", registered, kMaxPath * 2);
        const QString other = NoSlash(QDir::cleanPath(registered));
        bool shared =
            !registered.isEmpty() && other != m_folder && TypeOf(other + '/' + kManifestName) == S_IFREG;
        CrtRegDeleteKey(HKEY_LOCAL_MACHINE, RegistrationKey(m_folder));
        if (shared) {
            SetupLog("%s is the registered install: its registration, common folder and entries stay",
                     Local(other).constData());
        } else if (const QString heir = HandRegistrationOver(); !heir.isEmpty()) {
            // Another install of this store remains and now holds the
            // registration; the common folder stays when it is its too.
            shared = true;
            QJsonObject theirs;
            ReadManifest(heir, &theirs);
            if (CommonFolderOf(theirs) != CommonFolderOf(m_manifest)) {
                DeleteCommonConfigDir();
            }
            DeleteShortcuts();
            DeleteAutostartEntry();
            // They started this install; now they start the remaining one,
            // when it is this user's own.
            if (IsOwnInstall(heir)) {
                PointEntriesAt(heir, theirs);
            }
        } else {
            DeleteCommonConfigDir();
            DeleteShortcuts();
            DeleteAutostartEntry();
        }
        DeleteInstallFolder();
        if (!shared) {
            DeleteRegEntries();
            DeleteCreatedOutside();
        }
    }
    SetupLog("uninstall finished");
    if (m_notify) {
        m_notify->OnUnInstallComplete(1);
    }
}

} // namespace uninst
