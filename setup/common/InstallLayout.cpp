/*
 * Puts an install's surroundings in place (ini files, registry values, desktop entries, the link
 * handler) and judges whether a folder may be used for an install. InstallTargets::ForFolder works
 * out the paths once and the CQZInstallMgr steps share them. While the steps write, they collect
 * ini keys, registry keys, entries and newly made paths in members. WriteManifest turns these
 * records into the manifest, so it has to run after the steps it is to cover. Later runs find
 * installs through the registrations, and IsOwnInstall tells from folder, manifest and
 * registration whose an install is.
 */
#include "common/InstallLayout.h"

#include "common/AppPaths.h"
#include "common/Crt.h"
#include "common/DesktopExec.h"
#include "common/DeviceInfo.h"
#include "common/InstallTelemetry.h"
#include "common/Languages.h"
#include "common/NoticeSalt.h"
#include "common/SetupLog.h"
#include "common/SetupSettings.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <grp.h>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace setup {
namespace {

constexpr char kMakerUrl[] = "https://tavlo.example/";
constexpr char kPublisher[] = "Tavlo Learning";

// The C calls get the name in the encoding QFile uses, so lstat and Qt's file functions mean the
// same file.
QByteArray Local(const QString& path)
{
    return QFile::encodeName(path);
}

// A desktop entry's plain string value: \ escaped, nothing else needed once
// line breaks are refused.
QString EntryValue(const QString& text)
{
    QString v = text;
    v.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return v;
}

// lstat does not follow a final link, so a link to a folder answers false; RemoveVersionFolder and
// WriteManifest depend on that.
bool IsRealFolder(const QString& path)
{
    struct stat st
    {
    };
    return ::lstat(Local(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// type is one of the S_IF constants. The whole type field is compared because these are values and
// not single bits: S_IFREG (0100000) and S_IFLNK (0120000) have a bit in common.
bool LstatIs(const QString& path, mode_t type)
{
    struct stat st
    {
    };
    return ::lstat(Local(path).constData(), &st) == 0 && (st.st_mode & S_IFMT) == type;
}

// The effective uid counts, so a run through sudo is "machine". The word is stored in the
// registration and compared by IsOwnInstall, so changing it would disown installs already
// registered.
QString InstallScope()
{
    return ::geteuid() == 0 ? QStringLiteral("machine") : QStringLiteral("user");
}

QString CleanHome()
{
    return NoSlash(QDir::cleanPath(QDir::homePath()));
}

} // namespace

// The cleaned folder is hashed, so "/opt/x/", "/opt//x" and "/opt/x" share one key, and the hex
// digest keeps path characters out of the key name. Another cleaning or hash would hide the Scope
// and Home of installs already registered from IsOwnInstall.
QString RegistrationKey(const QString& installPath)
{
    const QByteArray folder = NoSlash(QDir::cleanPath(installPath)).toUtf8();
    return QString::fromLatin1(kInstallsKey) + '\\' +
           QString::fromLatin1(QCryptographicHash::hash(folder, QCryptographicHash::Sha1).toHex());
}

namespace {

// (key, install folder) of every registration, the main one first.
QList<QPair<QString, QString>> Registrations()
{
    // The main key goes first and a folder met before is dropped, so an install that WriteRegValue
    // put under both keys is listed once, with the main key.
    QStringList keys{QString::fromLatin1(kUninstallKey)};
    for (const QString& name : registry::SubKeys(HKEY_LOCAL_MACHINE, kInstallsKey)) {
        keys << QString::fromLatin1(kInstallsKey) + '\\' + name;
    }
    QList<QPair<QString, QString>> found;
    QStringList folders;
    for (const QString& key : keys) {
        QString path;
        CrtRegGetString(HKEY_LOCAL_MACHINE, key, "InstallPath", path, kMaxPath * 2);
        path = NoSlash(QDir::cleanPath(path));
        // A stored "./" cleans to "."; like an empty value it names no install folder.
        if (!path.isEmpty() && path != QLatin1String(".") && !folders.contains(path)) {
            folders << path;
            found.append({key, path});
        }
    }
    return found;
}

} // namespace

QStringList RegisteredInstalls()
{
    QStringList folders;
    for (const auto& r : Registrations()) {
        folders << r.second;
    }
    return folders;
}

// The disk decides first: a real folder, owned by the effective user, with a regular manifest file
// in it. Only then does the registration count: its scope must be this run's, and its home must
// fit. A folder without a stored scope passes on the disk's word alone.
bool IsOwnInstall(const QString& installPath)
{
    const QString folder = NoSlash(QDir::cleanPath(installPath));
    struct stat st
    {
    };
    if (folder.isEmpty() || ::lstat(Local(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        st.st_uid != ::geteuid() || !LstatIs(folder + '/' + kManifestName, S_IFREG)) {
        return false;
    }
    QString scope;
    QString home;
    const QString key = RegistrationKey(folder);
    CrtRegGetString(HKEY_LOCAL_MACHINE, key, "Scope", scope, kMaxPath * 2);
    CrtRegGetString(HKEY_LOCAL_MACHINE, key, "Home", home, kMaxPath * 2);
    if (scope.isEmpty()) {
        // Registered before installs said whose they are: its owner decides.
        return true;
    }
    if (scope != InstallScope()) {
        return false;
    }
    // Example for root with home /root: an install made from home /home/a is accepted in /opt/x
    // but not in /home/a/opt/x. The slash added to both sides keeps /home/ab from counting as
    // inside /home/a.
    const QString madeFrom = NoSlash(QDir::cleanPath(home));
    if (scope == QLatin1String("user")) {
        return madeFrom == CleanHome();
    }
    // A root's install inside the HOME it was made from is that user's.
    return madeFrom.isEmpty() || madeFrom == CleanHome() || !(folder + '/').startsWith(madeFrom + '/');
}

// The first folder that passes wins, so the main key's install goes ahead of the others. The
// result ends with a slash, as installPath does, and *version is touched only on a match.
QString OwnRegisteredInstall(QString* version)
{
    for (const auto& [key, folder] : Registrations()) {
        if (IsOwnInstall(folder)) {
            if (version) {
                CrtRegGetString(HKEY_LOCAL_MACHINE, key, "DisplayVersion", *version, kMaxPath * 2);
            }
            return folder + '/';
        }
        SetupLog("registered install %s is not this user's kind of install; not offered",
                 Local(folder).constData());
    }
    return QString();
}

// Root with the common data variable set does not count as machine-wide: such a run uses its own
// applications and config folders instead of the system's. InstallScope looks at the uid alone and
// still says "machine" then.
bool MachineWideInstall()
{
    return ::geteuid() == 0 && qEnvironmentVariableIsEmpty(AppPaths::kCommonDataEnv);
}

namespace {

// What this install writes outside its folder is for every user of a
// machine-wide install, whatever the umask; else the user's own.
Readers InstallReaders()
{
    return MachineWideInstall() ? Readers::EveryUser : Readers::AsTheUmaskSays;
}

} // namespace

InstallTargets InstallTargets::ForFolder(const QString& chosenFolder)
{
    InstallTargets t;
    const QString parent = chosenFolder.isEmpty() ? DefaultParentFolder() : chosenFolder;
    // A relative choice is resolved against the current folder, and "/srv/a/../b" becomes "/srv/b"
    // before the product's folder is added. Names are later appended straight to installPath, so
    // the final slash has to stay.
    t.installPath = NoSlash(QDir::cleanPath(QFileInfo(parent).absoluteFilePath())) + "/tavlo/";
    t.version = QStringLiteral(TAVLO_SETUP_VERSION);
    // A root install makes the system folder that every user's programs
    // read, and the menu entries and the kivra: handler every user sees.
    const bool systemWide = MachineWideInstall();
    t.commonDir =
        systemWide ? QString::fromLatin1(AppPaths::kSystemCommonDataDir) : AppPaths::CommonDataDir();
    t.noticeSalt = NoticeSalt::Path();
    t.applicationsDir =
        systemWide ? QString::fromLatin1(kSystemApplicationsDir)
                   : QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/applications";
    // The desktop has no system-wide variant here: even a machine-wide install uses the desktop of
    // the user running the setup.
    t.desktopDir = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    t.mimeappsList = systemWide ? QString::fromLatin1(kSystemMimeappsList)
                                : QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                                      "/mimeapps.list";
    t.mainHost = SetupSettings::Load().mainHost;
    return t;
}

QString InstallTargets::DefaultParentFolder()
{
    return ::geteuid() == 0 ? QStringLiteral("/opt") : QDir::homePath() + "/.local/opt";
}

bool IsVersionFolderName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("\\A\\d+\\.\\d+\\.\\d+\\.\\d+\\z"));
    return pattern.match(name).hasMatch();
}

// A line break in the path would start a new line, and so possibly a new key, in the entry file.
// The other control characters are refused along with it, as is an empty path.
bool IsDesktopEntryPath(const QString& path)
{
    for (const QChar c : path) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            return false;
        }
    }
    return !path.isEmpty();
}

namespace {

// Tags and the write bit of a POSIX access ACL as the kernel stores it in
// its extended attribute (little-endian entries after a version word).
constexpr quint16 kAclUser = 0x02;
// This entry stands for the file's owning group, so the group is taken from st_gid and not from
// the entry's id.
constexpr quint16 kAclGroupObj = 0x04;
constexpr quint16 kAclGroup = 0x08;
// Caps the rights of named users, named groups and the owning group.
constexpr quint16 kAclMask = 0x10;
constexpr quint16 kAclWrite = 0x02;
constexpr quint32 kAclVersion = 2;

// Goes from the last byte down, so the first byte ends up lowest: 02 00 gives 2. The cast to
// unsigned char keeps a byte of 0x80 or more from being sign-extended over the others. The result
// holds at most 4 bytes.
quint32 LittleEndian(const char* p, int bytes)
{
    quint32 v = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        v = (v << 8) | static_cast<unsigned char>(p[i]);
    }
    return v;
}

bool SystemGroupHasOthers(gid_t gid, uid_t uid)
{
    // The group's listed members, and the users whose own group it is.
    std::vector<char> buf(1 << 16);
    struct group gr
    {
    };
    // getgrgid_r returns 0 with a null result when the group has no record; the search through the
    // users below still runs then.
    struct group* found = nullptr;
    if (::getgrgid_r(gid, &gr, buf.data(), buf.size(), &found) == 0 && found != nullptr) {
        for (char** m = found->gr_mem; m != nullptr && *m != nullptr; ++m) {
            std::vector<char> pbuf(1 << 14);
            struct passwd pw
            {
            };
            struct passwd* who = nullptr;
            // A member name no user answers to is taken as another's.
            if (::getpwnam_r(*m, &pw, pbuf.data(), pbuf.size(), &who) != 0 || who == nullptr ||
                who->pw_uid != uid) {
                return true;
            }
        }
    }
    // setpwent, getpwent and endpwent share one cursor for the whole process, so two threads in
    // this loop would take records from each other. The lock holds back only callers of this
    // function.
    static std::mutex passwdLock;
    const std::lock_guard<std::mutex> hold(passwdLock);
    bool others = false;
    ::setpwent();
    while (const struct passwd* pw = ::getpwent()) {
        if (pw->pw_gid == gid && pw->pw_uid != uid) {
            others = true;
            break;
        }
    }
    ::endpwent();
    return others;
}

// The checks behind InstallFolderIsSafe for one uid: WaySafe walks a path from the root down and
// asks OthersMayWrite about each real folder on it. groupHasOthers has to be callable;
// InstallFolderIsSafe puts in SystemGroupHasOthers when it was given none.
struct Judge
{
    uid_t uid;
    GroupHasOthers groupHasOthers;

    // Why another user may change what is in the folder at path (empty when
    // no one but root and uid can): it is sticky (a cleaned folder, /tmp),
    // all may write it, or a group with another member or another user may
    // write it through its mode or its ACL (as root, any group).
    QString OthersMayWrite(const QString& path, const struct stat& st) const
    {
        // Four octal digits with leading zeros: 01777 reads "1777" and 0755 reads "0755".
        const QString mode = QStringLiteral("mode %1").arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'));
        // Tested before the write bits, so /tmp with mode 1777 is refused as a folder that gets
        // cleaned, and a sticky folder is refused even when only its owner may write it.
        if ((st.st_mode & S_ISVTX) != 0) {
            return QStringLiteral("%1 is a shared folder its files may be cleaned from (%2)").arg(path, mode);
        }
        if ((st.st_mode & S_IWOTH) != 0) {
            return QStringLiteral("%1 may be written by other users (%2)").arg(path, mode);
        }
        std::vector<gid_t> writingGroups;
        char acl[4096];
        // The buffer takes the version word and 511 entries (4 + 511 * 8 = 4092 bytes). A longer
        // list fails with ERANGE and so ends in the refusal for a list that cannot be read.
        const ssize_t n = ::lgetxattr(Local(path).constData(), "system.posix_acl_access", acl, sizeof acl);
        if (n >= 4 && LittleEndian(acl, 4) == kAclVersion && (n - 4) % 8 == 0) {
            // Without a mask entry nothing is capped, hence the write bit as the start value. The
            // mask needs a pass of its own because it is stored after the entries it caps.
            // Example: a named group with rights 6 under a mask of 5 gives 6 & 2 & 5 = 0, so it
            // cannot write.
            quint16 mask = kAclWrite;
            for (ssize_t at = 4; at < n; at += 8) {
                if (LittleEndian(acl + at, 2) == kAclMask) {
                    mask = static_cast<quint16>(LittleEndian(acl + at + 2, 2));
                }
            }
            // Each entry is 8 bytes: tag (2), rights (2), id (4).
            for (ssize_t at = 4; at < n; at += 8) {
                const quint16 tag = static_cast<quint16>(LittleEndian(acl + at, 2));
                const bool writes = (LittleEndian(acl + at + 2, 2) & kAclWrite & mask) != 0;
                const quint32 id = LittleEndian(acl + at + 4, 4);
                if (!writes) {
                    continue;
                }
                // Root can write the folder anyway and uid is the one asking, so entries for these
                // two change nothing.
                if (tag == kAclUser && id != uid && id != 0) {
                    return QStringLiteral("%1 may be written by user %2 (ACL)").arg(path).arg(id);
                }
                if (tag == kAclGroupObj) {
                    writingGroups.push_back(st.st_gid);
                } else if (tag == kAclGroup) {
                    writingGroups.push_back(static_cast<gid_t>(id));
                }
            }
        } else if (n < 0 && errno != ENODATA && errno != ENOTSUP) {
            return QStringLiteral("%1: its access list cannot be read (%2)")
                .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        } else if (n >= 0) {
            // Reached with an unknown version or a length that is no whole number of entries; a
            // list that cannot be understood counts against the folder.
            return QStringLiteral("%1: its access list does not read").arg(path);
        } else if ((st.st_mode & S_IWGRP) != 0) {
            // Only without an ACL do the mode's group bits speak for the owning group; with a mask
            // in the ACL they show the mask.
            writingGroups.push_back(st.st_gid);
        }
        for (const gid_t g : writingGroups) {
            // A private group with nobody else in it passes, so a user's folders made under umask
            // 002 (mode 0775) can be used. For root the group is not even looked up.
            if (uid == 0 || groupHasOthers(g, uid)) {
                return QStringLiteral("%1 may be written by other users of group %2 (%3)")
                    .arg(path)
                    .arg(g)
                    .arg(mode);
            }
        }
        return QString();
    }

    // One way from / to path, folder by folder (lstat: a link is judged as
    // the entry it is, where it lies). A folder still to be made is
    // checked again once it is.
    bool WaySafe(const QString& path, QString* why) const
    {
        const QStringList parts = path.split('/', Qt::SkipEmptyParts);
        QString at;
        for (int i = -1; i < parts.size(); ++i) {
            // i = -1 stands for the root folder, so "/opt/x" is judged as "/", "/opt" and
            // "/opt/x". At i = 0 the text starts empty again, or the slash would be doubled.
            at = i < 0 ? QStringLiteral("/") : (i == 0 ? QString() : at) + '/' + parts[i];
            struct stat st
            {
            };
            if (::lstat(Local(at).constData(), &st) != 0) {
                // The first missing part ends the walk as passed: nothing can lie below it, and
                // the folders above it have been judged.
                if (errno == ENOENT) {
                    return true;
                }
                *why = QStringLiteral("%1 cannot be read (%2)")
                           .arg(at, QString::fromLocal8Bit(std::strerror(errno)));
                return false;
            }
            if (st.st_uid != 0 && st.st_uid != uid) {
                *why = QStringLiteral("%1 belongs to another user (uid %2)").arg(at).arg(st.st_uid);
                return false;
            }
            // The owner was tested before this, so a link belonging to another user has failed
            // already. The link's own mode bits say nothing about who can write; the folder it
            // leads to is judged by the second walk in InstallFolderIsSafe.
            if (S_ISLNK(st.st_mode)) {
                continue;
            }
            *why = OthersMayWrite(at, st);
            if (!why->isEmpty()) {
                return false;
            }
        }
        return true;
    }
};

} // namespace

// Three passes, each run only if the one before found nothing: the path as written, the same path
// with its links resolved, and the folders below it when it exists. *why is set only on a refusal
// and names the first folder that failed.
bool InstallFolderIsSafe(const QString& folder, uid_t uid, QString* why, const GroupHasOthers& groupHasOthers)
{
    const Judge judge{uid, groupHasOthers ? groupHasOthers : GroupHasOthers(SystemGroupHasOthers)};
    QString reason;
    QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    bool safe = judge.WaySafe(path, &reason);
    // The real folders the links on the way lead to, up to the part that
    // is still to be made.
    QString there = path;
    QString missing;
    // Climbs to the nearest part that exists, since canonicalFilePath gives an empty text for a
    // missing path. With /srv/link/a/b where only /srv/link exists, there ends as /srv/link and
    // missing as a/b.
    while (safe && !QFileInfo::exists(there) && there != QLatin1String("/")) {
        missing = QFileInfo(there).fileName() + (missing.isEmpty() ? QString() : '/' + missing);
        there = QFileInfo(there).path();
    }
    const QString real = QFileInfo(there).canonicalFilePath();
    // If that link leads to /data/x, the second walk covers /data/x/a/b. Without links real equals
    // there, and the walk would only repeat the first.
    if (safe && !real.isEmpty() && real != there) {
        safe = judge.WaySafe(missing.isEmpty() ? real : real + '/' + missing, &reason);
    }
    // And every folder already below it (the files in them are renamed
    // over, a folder would be written into).
    if (safe && missing.isEmpty()) {
        // Without Hidden, folders whose names start with a dot would not be looked at.
        QDirIterator it(path, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (safe && it.hasNext()) {
            const QString below = it.next();
            struct stat st
            {
            };
            // QDir::Dirs lists links to folders too; lstat shows them as links and they are passed
            // over. The iterator does not go through them either, as FollowSymlinks is not set.
            if (::lstat(Local(below).constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
                continue;
            }
            if (st.st_uid != 0 && st.st_uid != uid) {
                reason = QStringLiteral("%1 belongs to another user (uid %2)").arg(below).arg(st.st_uid);
                safe = false;
            } else {
                reason = judge.OthersMayWrite(below, st);
                safe = reason.isEmpty();
            }
        }
    }
    if (!safe && why) {
        *why = reason;
    }
    return safe;
}

QString MakeWorkFolder()
{
    QByteArray pattern = Local(QDir::tempPath() + "/tavlo-setup-XXXXXX");
    // mkdtemp replaces the X's in the array itself and makes the folder with mode 0700, so
    // choosing the name and closing the folder to other users is one step. Nothing here removes
    // the folder again; that is left to the caller.
    if (!::mkdtemp(pattern.data())) {
        SetupLog("MakeWorkFolder failed, error=%d", errno);
        return QString();
    }
    return QFile::decodeName(pattern);
}

CQZInstallMgr::CQZInstallMgr(InstallTargets targets) : m_t(std::move(targets)) {}

// Keeps the text, code first, in m_failures and reports it. It stops nothing: each caller decides
// whether to return or go on.
void CQZInstallMgr::Fail(int code, const QString& text)
{
    m_failures << QStringLiteral("%1 %2").arg(code).arg(text);
    ReportInstallError(code, text);
}

bool CQZInstallMgr::EnsureCommonConfigDir()
{
    const QString dir = m_t.commonDir;
    if (dir.isEmpty()) {
        SetupLog("Get common appdata path failed, error=%d", 0);
        Fail(70, QStringLiteral("获取公共配置目录失败"));
        return false;
    }
    // The machine's is read by every user's programs; a user's own is data.
    const int error = CrtCreateDirectoryTree(dir, InstallReaders());
    // EEXIST may pass here because the next test settles it: a plain file or a link of this name
    // is refused there, a folder is fine.
    if (error != 0 && error != EEXIST) {
        SetupLog("Create common config directory failed, path=%s, error=%d", Local(dir).constData(), error);
        Fail(70, QStringLiteral("创建公共配置目录失败, path=%1, error=%2").arg(dir).arg(error));
        return false;
    }
    if (!IsRealFolder(dir)) {
        SetupLog("Common config directory is unavailable, path=%s, error=%d", Local(dir).constData(), error);
        Fail(70, QStringLiteral("公共配置目录不可用, path=%1, error=%2").arg(dir).arg(error));
        return false;
    }
    SetupLog("Common config directory ready, path=%s", Local(dir).constData());
    return true;
}

void CQZInstallMgr::RecordIni(const QString& file, const QString& section, const QString& key)
{
    const QJsonObject row{{"file", file}, {"section", section}, {"key", key}};
    // A key written several times in one run is listed once; the row holds only the place, not the
    // value.
    if (!m_ini.contains(row)) {
        m_ini.append(row);
    }
}

bool CQZInstallMgr::WriteIni(const QString& section, const QString& key, const QString& value,
                             const QString& file)
{
    // Recorded before the write, so the manifest names the key even when writing fails. The mode
    // is set after each write because the write may just have made the file under a tight umask; a
    // value written without the right mode counts as failed.
    RecordIni(file, section, key);
    return CrtProfileWriteString(section, key, value, file) && CrtFileFor(file, InstallReaders());
}

void CQZInstallMgr::WriteIniConfigFile()
{
    SetupLog("WriteIniConfigFile");
    if (!EnsureCommonConfigDir()) {
        return;
    }
    const QString ini = CommonIniPath();
    struct Row
    {
        const char* section;
        const char* key;
        QString value;
    };
    // The empty orvaneold makes the next UpdateIniConfigFile remove no version folder, as nothing
    // older is known yet. A row that fails is reported and the loop goes on, so one run can add
    // several failures.
    const Row rows[] = {
        {"LANGUAGE", "userlang", m_chosenLanguage.isEmpty() ? QStringLiteral("En") : m_chosenLanguage},
        {"UPDATE", "sdkpath", QString()},
        {"UPDATE", "orvanenew", m_t.version},
        {"UPDATE", "orvaneold", QString()},
        {"HTTPHOST", "mainhost", m_t.mainHost},
    };
    for (const Row& row : rows) {
        if (!WriteIni(row.section, row.key, row.value, ini)) {
            const QString name = QStringLiteral("%1/%2").arg(row.section, row.key);
            SetupLog("WriteIniConfigFile set %s value %s failed", Local(name).constData(),
                     row.value.toUtf8().constData());
            Fail(70, QStringLiteral("配置文件写入 %1 失败").arg(name));
        }
    }
    const QString devices = m_t.commonDir + "/device.uuid";
    const QString id = GetDeviceId();
    if (!WriteIni("Device", "DEVID", id, devices)) {
        SetupLog("WriteIniConfigFile set %s value %s  failed", "Device/DEVID", id.toUtf8().constData());
        Fail(70, QStringLiteral("配置文件写入 Device/DEVID 失败"));
    }
}

void CQZInstallMgr::WriteNoticeSalt()
{
    QString error;
    if (NoticeSalt::ReadOrMake(m_t.noticeSalt, &error).isEmpty()) {
        // Not fatal: the notice program makes one at its first use.
        SetupLog("WriteNoticeSalt failed: %s", error.toUtf8().constData());
        return;
    }
    SetupLog("Notice salt ready, path=%s", Local(m_t.noticeSalt).constData());
}

// The first table row with the system's language id wins; without one, an Arabic id gives "ar-SA"
// and the rest "En".
QString CQZInstallMgr::LanguageForSilentUpdate() const
{
    const int id = SystemLanguageId();
    for (const LanguageRow& row : LanguageTable()) {
        if (row.languageId == id) {
            return QString::fromLatin1(row.code);
        }
    }
    return IsArabicLanguageId(id) ? QStringLiteral("ar-SA") : QStringLiteral("En");
}

void CQZInstallMgr::UpdateIniConfigFile()
{
    if (!EnsureCommonConfigDir()) {
        return;
    }
    const QString ini = CommonIniPath();
    if (QFileInfo::exists(ini)) {
        QString newVersion;
        QString oldVersion;
        const bool hasNew = CrtProfileReadString("UPDATE", "orvanenew", newVersion, kMaxPath, ini);
        const bool hasOld = CrtProfileReadString("UPDATE", "orvaneold", oldVersion, kMaxPath, ini);
        SetupLog("CrtProfileReadString UPDATE orvanenew is_read %s wcNewVersion %s", hasNew ? "1" : "0",
                 newVersion.toUtf8().constData());
        SetupLog("CrtProfileReadString UPDATE orvaneold is_read %s wcOldVersion %s", hasOld ? "1" : "0",
                 oldVersion.toUtf8().constData());
        // An old version equal to this one must stay, since that folder belongs to the version
        // being set up.
        if (!oldVersion.isEmpty() && oldVersion.compare(m_t.version, Qt::CaseInsensitive) != 0 && !m_quiet) {
            RemoveVersionFolder(oldVersion);
        }
        // The sweep spares the recorded versions by name, so it runs only when both are known;
        // otherwise a folder still wanted could pass for a leftover.
        if (!oldVersion.isEmpty() && !newVersion.isEmpty() && !m_quiet) {
            const QStringList names =
                QDir(m_t.installPath)
                    .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
            for (const QString& name : names) {
                if (IsVersionFolderName(name) && name != newVersion && name != oldVersion &&
                    name != m_t.version && IsRealFolder(m_t.installPath + name)) {
                    RemoveVersionFolder(name);
                }
            }
        }
        // newVersion has to be read before orvanenew is overwritten below, or the version being
        // replaced would be lost.
        WriteIni("UPDATE", "orvaneold", newVersion, ini);
    } else {
        WriteIni("UPDATE", "orvaneold", QString(), ini);
        WriteIni("HTTPHOST", "mainhost", m_t.mainHost, ini);
    }
    WriteIni("UPDATE", "sdkpath", QString(), ini);
    WriteIni("UPDATE", "orvanenew", m_t.version, ini);
    QString language;
    // A stored language is kept; only a missing or empty one is filled in.
    if (!CrtProfileReadString("LANGUAGE", "userlang", language, 16, ini)) {
        WriteIni("LANGUAGE", "userlang", LanguageForSilentUpdate(), ini);
    }
}

bool CQZInstallMgr::RemoveVersionFolder(const QString& name)
{
    // The value comes from a file: only a plain version name, and never a
    // link, so "../.." or a planted link cannot reach outside.
    if (!IsVersionFolderName(name)) {
        SetupLog("RemoveVersionFolder refused %s", name.toUtf8().constData());
        return false;
    }
    const QString path = m_t.installPath + name;
    if (!IsRealFolder(path)) {
        return false;
    }
    SetupLog("RemoveVersionFolder %s", Local(path).constData());
    return CrtRecurseRemoveDirectory(path, 0);
}

// Asks three sources in turn: the language chosen in this run, the ini's userlang, the system's
// language id. Only "Cn" in either letter case, or id 2052 when no code is stored, gives false, so
// other languages get the English names.
bool CQZInstallMgr::IsEnglishUI() const
{
    if (!m_chosenLanguage.isEmpty()) {
        return m_chosenLanguage.compare("Cn", Qt::CaseInsensitive) != 0;
    }
    QString code;
    if (QFileInfo::exists(CommonIniPath())) {
        CrtProfileReadString("LANGUAGE", "userlang", code, 16, CommonIniPath());
    }
    if (code.isEmpty()) {
        return SystemLanguageId() != 2052;
    }
    return code.compare("Cn", Qt::CaseInsensitive) != 0;
}

// Writes the same values under two keys. The next install overwrites the main key, while the key
// made from the folder stays, so several installs remain findable side by side. A failed value is
// logged and the others are still written.
void CQZInstallMgr::WriteRegValue()
{
    SetupLog("WriteRegValue");
    const QString key = QString::fromLatin1(kUninstallKey);
    const QString time = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmm"));
    const std::pair<const char*, QString> values[] = {
        {"DisplayName", QStringLiteral("Tavlo")}, {"UninstallString", UninstallerPath()},
        {"DisplayIcon", LauncherPath()},          {"DisplayVersion", m_t.version},
        {"URLInfoAbout", QString(kMakerUrl)},     {"Publisher", QString(kPublisher)},
        {"InstallPath", m_t.installPath},         {"InstallTime", time},
    };
    const QString own = RegistrationKey(m_t.installPath);
    for (const auto& value : values) {
        if (!CrtRegSetString(HKEY_LOCAL_MACHINE, key, value.first, value.second) ||
            !CrtRegSetString(HKEY_LOCAL_MACHINE, own, value.first, value.second)) {
            SetupLog("WriteRegValue write %s to %s  failed", value.first, value.second.toUtf8().constData());
        }
    }
    // Only the folder's own key gets these two, because IsOwnInstall reads them there; without
    // Scope it would go by the folder's owner alone.
    CrtRegSetString(HKEY_LOCAL_MACHINE, own, "Scope", InstallScope());
    CrtRegSetString(HKEY_LOCAL_MACHINE, own, "Home", CleanHome());
    // Listed even if a value failed, since another one may have made the key.
    m_registry.append(QJsonObject{{"root", "LocalMachine"}, {"key", key}});
    m_registry.append(QJsonObject{{"root", "LocalMachine"}, {"key", own}});
}

void CQZInstallMgr::UpdateOldRegInstallPath()
{
    SetupLog("UpdateOldRegInstallPath %s", Local(m_t.installPath).constData());
    if (!CrtRegSetString(HKEY_LOCAL_MACHINE, kOldInstallPathKey, "InstallPath", m_t.installPath)) {
        SetupLog("UpdateOldRegInstallPath write InstallPath to %s failed", kOldInstallPathKey);
    }
    m_registry.append(QJsonObject{{"root", "LocalMachine"}, {"key", QString(kOldInstallPathKey)}});
}

// Has to run before the file and its folders are made, since it tells new from existing by what
// lstat finds at that moment. It climbs to the first folder that exists: for /a/b/c/f with only /a
// there, it notes /a/b/c and then /a/b, deepest first. The size test ends the climb at "/".
void CQZInstallMgr::NoteCreated(const QString& filePath)
{
    struct stat st
    {
    };
    if (::lstat(Local(filePath).constData(), &st) != 0 && !m_createdFiles.contains(filePath)) {
        m_createdFiles << filePath;
    }
    for (QString p = QFileInfo(filePath).path(); p.size() > 1; p = QFileInfo(p).path()) {
        if (::lstat(Local(p).constData(), &st) == 0) {
            break;
        }
        if (!m_createdFolders.contains(p)) {
            m_createdFolders << p;
        }
    }
}

bool CQZInstallMgr::WriteDesktopEntry(const QString& path, const QString& text)
{
    NoteCreated(path);
    CrtCreateDirectoryTree(QFileInfo(path).path(), InstallReaders());
    // QSaveFile writes a temporary file and renames it over the target in commit, so readers see
    // the earlier entry or the complete new one, not half of it.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit()) {
        SetupLog("cannot write %s", Local(path).constData());
        return false;
    }
    // Mode 0644 for either kind of install, whatever the umask left.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    if (!m_desktopEntries.contains(path)) {
        m_desktopEntries.append(path);
    }
    return true;
}

void CQZInstallMgr::WriteUrlProtocol()
{
    if (!IsDesktopEntryPath(m_t.installPath)) {
        SetupLog("WriteUrlProtocol: the install path cannot go in a desktop entry");
        return;
    }
    // arg replaces only a % followed by a number, so %1 becomes the quoted launcher while %u stays
    // in the file for the desktop to put the link in.
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=QZClient Enter Class Room Protocol\n"
                                         "Comment=JSON:QZClient Enter Class Room Protocol\n"
                                         "Exec=%1 /shellopen=%u\n"
                                         "MimeType=x-scheme-handler/kivra;\n"
                                         "NoDisplay=true\n"
                                         "Terminal=false\n")
                              .arg(autostart::QuoteExec(LauncherPath()));
    if (!WriteDesktopEntry(m_t.applicationsDir + '/' + kProtocolEntryName, entry)) {
        return;
    }
    // The scheme's default in mimeapps.list, other lines kept as they are.
    QFile list(m_t.mimeappsList);
    QStringList lines;
    if (list.open(QIODevice::ReadOnly)) {
        lines = QString::fromUtf8(list.readAll()).split('\n');
        list.close();
        // Drops the empty lines at the end, so a new row follows the last real line; the write
        // below adds one line break again.
        while (!lines.isEmpty() && lines.last().isEmpty()) {
            lines.removeLast();
        }
    }
    const QString row = QStringLiteral("x-scheme-handler/kivra=%1").arg(kProtocolEntryName);
    int section = lines.indexOf(QStringLiteral("[Default Applications]"));
    if (section < 0) {
        lines << QStringLiteral("[Default Applications]");
        section = lines.size() - 1;
    }
    // Looks only up to the next line starting with "[", so the same key in another section is left
    // alone. Example: the header at 0, one row at 1, the next header at 2: end stops at 2 and a
    // new row is inserted there, still inside this section.
    int end = section + 1;
    bool replaced = false;
    for (; end < lines.size() && !lines[end].startsWith('['); ++end) {
        if (lines[end].startsWith(QStringLiteral("x-scheme-handler/kivra="))) {
            lines[end] = row;
            replaced = true;
        }
    }
    if (!replaced) {
        lines.insert(end, row);
    }
    NoteCreated(m_t.mimeappsList);
    CrtCreateDirectoryTree(QFileInfo(m_t.mimeappsList).path(), InstallReaders());
    QSaveFile out(m_t.mimeappsList);
    if (!out.open(QIODevice::WriteOnly) || out.write((lines.join('\n') + '\n').toUtf8()) < 0 ||
        !out.commit() || !CrtFileFor(m_t.mimeappsList, InstallReaders())) {
        SetupLog("cannot write %s", Local(m_t.mimeappsList).constData());
        return;
    }
    RecordIni(m_t.mimeappsList, "Default Applications", "x-scheme-handler/kivra");
}

// Deletes the main uninstall key as well, so it has to run before WriteRegValue, or the values
// just written would be lost.
void CQZInstallMgr::DeleteOldRegValue()
{
    SetupLog("DeleteOldRegValue");
    const bool wow = CrtIsWow64();
    CrtRegDeleteKey(HKEY_LOCAL_MACHINE, wow ? "SOFTWARE\\Wow6432Node\\Tavlo" : "Software\\Tavlo");
    CrtRegDeleteKey(HKEY_LOCAL_MACHINE, wow ? "SOFTWARE\\Wow6432Node\\Zudazuz" : "Software\\Zudazuz");
    CrtRegDeleteKey(HKEY_LOCAL_MACHINE, kUninstallKey);
    CrtRegDeleteKey(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tavlo");
    // Only the store's key: the client's own autostart entry stays.
    CrtRegDeleteKey(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Run\\Tavloqz");
    CrtRegDeleteKey(HKEY_CURRENT_USER, "Software\\Tavlo");
    CrtRegDeleteKey(HKEY_CURRENT_USER, "Software\\Zudazuz");
}

// The smaller cleanup: the per-user keys that DeleteOldRegValue also removes stay. The main
// uninstall key goes here too, so WriteRegValue has to follow.
void CQZInstallMgr::DeleteSilentUpdateKeys()
{
    CrtRegDeleteKey(HKEY_LOCAL_MACHINE, kUninstallKey);
    CrtRegDeleteKey(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Run\\Tavloqz");
}

void CQZInstallMgr::DeleteOldShortcut()
{
    SetupLog("DeleteOldShortcut");
    for (const QString& name : {QStringLiteral("Tavlo.desktop"), QStringLiteral("orvane-QZ.desktop")}) {
        QFile::remove(m_t.desktopDir + '/' + name);
    }
    // Both uninstall names are removed, since the language may have changed after the entries were
    // made. Run after CreateShortcuts, this would delete its new entries.
    for (const QString& name : {QStringLiteral("Tavlo.desktop"), QStringLiteral("Uninstall Tavlo.desktop"),
                                QStringLiteral("卸载 Tavlo.desktop"), QStringLiteral("orvane-QZ.desktop")}) {
        QFile::remove(m_t.applicationsDir + '/' + name);
    }
}

void CQZInstallMgr::CreateShortcuts()
{
    if (!IsDesktopEntryPath(m_t.installPath)) {
        SetupLog("CreateShortcuts: the install path cannot go in a desktop entry");
        Fail(71, QStringLiteral("创建快捷方式失败"));
        return;
    }
    const bool english = IsEnglishUI();
    const QString uninstallName = english ? QStringLiteral("Uninstall Tavlo") : QStringLiteral("卸载 Tavlo");
    const QString uninstallComment =
        english ? QStringLiteral("Tavlo Uninstall") : QStringLiteral("Tavlo 卸载程序");
    const QString workFolder = NoSlash(m_t.installPath);
    auto entry = [&](const QString& name, const QString& comment, const QString& program,
                     const QString& args) {
        // The program goes through QuoteExec because Exec has quoting rules of its own. One arg
        // call with all the texts fills the places at once, so a "%2" inside a path is not taken
        // for a place to fill.
        return QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nComment=%2\nExec=%3%4\nPath=%5\n"
                              "Terminal=false\nCategories=Education;\n")
            .arg(EntryValue(name), EntryValue(comment), autostart::QuoteExec(program),
                 args.isEmpty() ? QString() : ' ' + args, EntryValue(workFolder));
    };
    WriteDesktopEntry(m_t.applicationsDir + "/Tavlo.desktop",
                      entry("Tavlo", "Tavlo online classroom", LauncherPath(), QStringLiteral("/startmenu")));
    WriteDesktopEntry(m_t.applicationsDir + '/' + uninstallName + ".desktop",
                      entry(uninstallName, uninstallComment, UninstallerPath(), QString()));
    // An entry that cannot be written is logged by WriteDesktopEntry but, unlike a refused install
    // path, not passed to Fail.
    const bool desktop = WriteDesktopEntry(
        m_t.desktopDir + "/Tavlo.desktop",
        entry("Tavlo", "Tavlo online classroom", LauncherPath(), QStringLiteral("/desktop")));
    SetupLog("CreateFileShortcut  /desktop res=%d, runpath=%s, szDPPath==%s, appName=%s, startPath=%s",
             desktop ? 0 : 1, Local(LauncherPath()).constData(), Local(m_t.desktopDir).constData(), "Tavlo",
             Local(workFolder).constData());
}

// The paths are relative to the install folder, which WriteManifest puts in front. Repeated calls
// add up.
void CQZInstallMgr::RecordInstalled(const QStringList& files, const QStringList& folders)
{
    m_installedFiles += files;
    m_installedFolders += folders;
}

bool CQZInstallMgr::WriteManifest()
{
    const QString top = NoSlash(m_t.installPath);
    const QString manifestPath = top + '/' + kManifestName;
    QStringList files;
    QStringList folders{top};
    // The folder itself is in folders already and the manifest is added to files at the end, so
    // both start as seen. Files and folders share the set, so a path is listed as one kind only.
    QSet<QString> seen{top, manifestPath};
    auto add = [&seen](QStringList& list, const QString& path) {
        if (!seen.contains(path)) {
            seen.insert(path);
            list << path;
        }
    };
    for (const QString& rel : m_installedFiles) {
        add(files, top + '/' + rel);
    }
    for (const QString& rel : m_installedFolders) {
        add(folders, top + '/' + rel);
    }
    // What an earlier install wrote and is still there stays listed (the
    // older version folder an update keeps); only what lies inside the
    // install folder and is of the kind the manifest said.
    QJsonObject old;
    // Has to be read before the new manifest is committed over it below.
    if (ReadManifest(top, &old)) {
        for (const QJsonValue& v : old.value("files").toArray()) {
            // Cleaned before the prefix test, so with top "/opt/x" the entry "/opt/x/../y" becomes
            // "/opt/y" and is dropped; the added slash keeps "/opt/x2" out. A link stays listed as
            // a file but cannot pass as a folder.
            const QString path = QDir::cleanPath(v.toString());
            if (path.startsWith(top + '/') && (LstatIs(path, S_IFREG) || LstatIs(path, S_IFLNK))) {
                add(files, path);
            }
        }
        for (const QJsonValue& v : old.value("folders").toArray()) {
            const QString path = QDir::cleanPath(v.toString());
            if (path.startsWith(top + '/') && IsRealFolder(path)) {
                add(folders, path);
            }
        }
    }
    QStringList createdFolders = m_createdFolders;
    QStringList createdFiles = m_createdFiles;
    {
        // What an earlier install made outside stays listed while it is there.
        if (!old.isEmpty()) {
            // Without this an update would forget them: NoteCreated finds these paths in place and
            // does not note them again.
            for (const QJsonValue& v : old.value("createdFolders").toArray()) {
                if (IsRealFolder(v.toString()) && !createdFolders.contains(v.toString())) {
                    createdFolders << v.toString();
                }
            }
            for (const QJsonValue& v : old.value("createdFiles").toArray()) {
                if (LstatIs(v.toString(), S_IFREG) && !createdFiles.contains(v.toString())) {
                    createdFiles << v.toString();
                }
            }
        }
    }
    files << manifestPath;
    for (const auto& extra : m_extraFiles) {
        if (!files.contains(extra.toString())) {
            files << extra.toString();
        }
    }
    // These are the folders of the user running the setup, listed whether or not they exist.
    const QString user = AppPaths::UserDataDir();
    const QJsonArray dataFolders{user + "/Cache", user + "/Course", user + "/Course1"};
    const QJsonObject manifest{{"version", m_t.version},
                               {"installPath", m_t.installPath},
                               {"files", QJsonArray::fromStringList(files)},
                               {"folders", QJsonArray::fromStringList(folders)},
                               {"desktopEntries", m_desktopEntries},
                               {"registry", m_registry},
                               {"ini", m_ini},
                               {"dataFolders", dataFolders},
                               {"createdFolders", QJsonArray::fromStringList(createdFolders)},
                               {"createdFiles", QJsonArray::fromStringList(createdFiles)}};
    // Read by the launcher of every user of the install, as its programs are.
    QSaveFile out(manifestPath);
    // Until commit succeeds an earlier manifest stays in place. A mode that cannot be set
    // afterwards also answers false, though the new manifest is written by then.
    if (!out.open(QIODevice::WriteOnly) || out.write(QJsonDocument(manifest).toJson()) < 0 || !out.commit() ||
        !CrtFileFor(manifestPath, Readers::EveryUser)) {
        SetupLog("cannot write the install manifest in %s", Local(top).constData());
        return false;
    }
    return true;
}

} // namespace setup
