/*
 * Installs the product from the payload carried by the setup program itself, with a window through
 * BeginInstall or silently through BeginSilentInstall. Both check the target folder, the package
 * signature and other users' open programs before they unpack, and end the install's own programs
 * only right before files move in. The windowed way unpacks into a staging folder and merges it
 * itself; the silent way hands Unzip7zip the install folder and a hook that runs before the move.
 * Unpacking fills the lists of files and folders that the merge and the install manager read
 * afterwards, so these steps cannot change places. Once the files are in, trouble with the relay
 * or the firewall no longer stops the install.
 */
#include "InstallSteps.h"

#include "MachinePlaces.h"
#include "common/AppPaths.h"
#include "common/Crt.h"
#include "common/Firewall.h"
#include "common/InstallManifest.h"
#include "common/InstallTelemetry.h"
#include "common/Languages.h"
#include "common/Payload.h"
#include "common/RelayService.h"
#include "common/SetupLog.h"
#include "common/SetupSettings.h"
#include "ipc/HandOverFrame.h"
#include "redact/LogLine.h"
#include "updater/PackageSignature.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace setup {

namespace {

// Path bytes as system calls and the log take them. The result is a temporary in most uses, so its
// constData is good only within the same statement.
QByteArray Local(const QString& path)
{
    return QFile::encodeName(path);
}

// Does not follow links: a link to a folder is not a folder here. The recursive removals below ask
// this first, so a link at such a place is left alone. A path that cannot be examined gives false.
bool LstatIs(const QString& path, mode_t type)
{
    struct stat st
    {
    };
    return ::lstat(Local(path).constData(), &st) == 0 && (st.st_mode & S_IFMT) == type;
}

InstallTargets TargetsForInstallFolder(const QString& installFolder)
{
    // ForFolder is given the parent, and installPath is then set to the exact folder:
    // "/opt/tavlo/" becomes "/opt/tavlo", ForFolder gets "/opt", and installPath ends as
    // "/opt/tavlo/".
    const QString folder = NoSlash(QDir::cleanPath(installFolder));
    InstallTargets t = InstallTargets::ForFolder(QFileInfo(folder).path());
    t.installPath = folder + '/';
    return t;
}

// The programs an install ends right before its files move in, windowed or
// silent, remembered so that files which did not all go in leave the user
// with what ran before: the client (through the install's launcher) and
// the relay are started again.
class EndedPrograms
{
public:
    // Keeps a reference to the relay, so the relay object must outlive this one; both installs
    // declare it first.
    EndedPrograms(QString top, CRelayServiceSetup& relay) : m_top(std::move(top)), m_relay(relay) {}

    // endPrograms ends the install's programs; the relay stops after them,
    // unless they would not all end.
    bool End(const std::function<bool()>& endPrograms)
    {
        // What runs is noted before anything is ended, as it could not be seen afterwards. m_ended
        // is set before endPrograms is called, so that StartAgain also brings things back after
        // only some of the programs ended.
        IsProcessRunning(QStringLiteral("QZClient"), &m_clientRan, m_top);
        m_relayProgram = m_relay.RunningProgram();
        m_ended = true;
        if (!endPrograms()) {
            return false;
        }
        if (!m_relay.StopRazezururoriDorizaz()) {
            SetupLog("RazezururoriDorizaz stop failed before the files moved in; continuing install");
        }
        // A machine-wide install's relay runs for every signed-in user:
        // each would go on running the replaced files.
        if (MachineWideInstall()) {
            // Also collects the programs that ran for the other users in m_othersRan, from which
            // StartAgain works out the version to start for them.
            if (const int left = m_relay.StopForSignedInUsers(&m_othersRan); left > 0) {
                SetupLog("%d signed-in users' RazezururoriDorizaz did not end before the files moved in",
                         left);
            }
        }
        return true;
    }
    bool Ended() const { return m_ended; }

    // True when whatever was ended runs again.
    bool StartAgain()
    {
        // Nothing was ended, so nothing has to come back and the answer is success.
        if (!m_ended) {
            return true;
        }
        // An empty program path means no relay was running, which counts as being back.
        bool relayBack = m_relayProgram.isEmpty() || m_relay.StartAgain(m_relayProgram);
        for (const QString& program : m_othersRan) {
            // <install>/<version>/bin/<relay>: the version that ran before.
            const QString version = QFileInfo(QFileInfo(program).absolutePath()).path().section('/', -1);
            // The start stands left of the && so that it is made for each entry; the other way
            // round, one failure would skip the remaining ones.
            relayBack = CRelayServiceSetup(m_top + '/', version).StartForSignedInUsers() && relayBack;
        }
        // Asked again because a client may have survived the ending or been opened since; it is
        // not started a second time.
        bool clientRuns = false;
        IsProcessRunning(QStringLiteral("QZClient"), &clientRuns, m_top);
        // The client that ran was this user's (an install waits while other
        // users' programs of it are open): it runs again as it ran, root's
        // too, where a first start as root is refused.
        const bool clientBack =
            !m_clientRan || clientRuns ||
            RunAsUser(::geteuid(), m_top + "/QZLaunch", {}, QString(), nullptr) == DesktopStart::Started;
        SetupLog("after the install that did not go in: relay %s, client %s",
                 relayBack ? "running" : "not started", clientBack ? "running" : "not started");
        return relayBack && clientBack;
    }

private:
    QString m_top;
    CRelayServiceSetup& m_relay;
    bool m_ended = false;
    bool m_clientRan = false;
    QString m_relayProgram;
    QStringList m_othersRan;
};

} // namespace

// Free space of the file system a path lies on or would lie on. The path may not exist yet, so the
// nearest existing folder above it is asked: for "/opt/tavlo/" with only "/opt" there, that is
// "/opt". The count is the blocks open to ordinary users, without those reserved for root. On
// failure *freeBytes is left as it was.
bool FreeBytesOf(const QString& path, uint64_t* freeBytes)
{
    QString p = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    while (!QFileInfo::exists(p) && p != QLatin1String("/")) {
        p = QFileInfo(p).path();
    }
    struct statvfs st
    {
    };
    if (path.isEmpty() || ::statvfs(Local(p).constData(), &st) != 0) {
        return false;
    }
    *freeBytes = static_cast<uint64_t>(st.f_bavail) * st.f_frsize;
    return true;
}

QString UpdaterSocketPath()
{
    return AppPaths::RuntimeSocket(QString::fromLatin1(kUpdaterSocketName));
}

bool PackageSignatureVerified(const QString& path, QString* why)
{
    // Reads at most 4096 bytes, enough for a digest or signature text; a file that cannot be
    // opened gives an empty array, which is refused below.
    auto small = [](const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.read(4096) : QByteArray();
    };
    // Only the first word counts, so the usual checksum form with a file name works: "ab12
    // setup.run" gives "ab12".
    const QByteArray digest = small(path + ".sha256").split(' ').value(0).trimmed();
    const QByteArray signature = small(path + ".sig").trimmed();
    if (digest.isEmpty() || signature.isEmpty()) {
        *why = QStringLiteral("no signature beside it (%1.sha256 and %1.sig)").arg(path);
        return false;
    }
    // The configured key (the updates' key of a profile), and the maker's
    // built into this program: either one verifying is enough.
    QString detail;
    const pkgsig::Verdict verdict =
        pkgsig::VerifyProductPackage(path, QString::fromLatin1(digest), QString::fromLatin1(signature),
                                     SetupSettings::Load().packageKeyFile, &detail);
    // Anything but Verified is a refusal, an error while checking included, and *why then carries
    // the verdict and its detail.
    if (verdict != pkgsig::Verdict::Verified) {
        *why = QStringLiteral("%1 (%2)").arg(pkgsig::VerdictText(verdict), detail);
        return false;
    }
    return true;
}

CQZInstallSteps::CQZInstallSteps(QString selfPath) : m_self(std::move(selfPath)) {}

bool CQZInstallSteps::CheckPackage(QString* why)
{
    // The verdict is kept: below 0 not checked yet, 0 refused, 1 verified. Later calls return the
    // same answer and the same reason without reading the package again.
    if (m_verified < 0) {
        PayloadTrailer trailer;
        if (!ReadPayloadTrailer(m_self, &trailer, &m_notVerifiedWhy)) {
            // No payload, or a trailer that does not read: nothing of it is
            // checked, so nothing of it is trusted.
            m_verified = 0;
            m_noPayload = true;
        } else {
            // The files beside the program, not beside /proc/self/exe.
            const QString real = QFileInfo(m_self).canonicalFilePath();
            // canonicalFilePath follows links to the real program, beside which the digest and
            // signature files are looked for. It is empty when the path does not resolve, and then
            // the path as given is used.
            m_verified = PackageSignatureVerified(real.isEmpty() ? m_self : real, &m_notVerifiedWhy) ? 1 : 0;
            SetupLog("package %s: %s", Local(m_self).constData(),
                     m_verified ? "signature verified" : Local(m_notVerifiedWhy).constData());
        }
    }
    *why = m_notVerifiedWhy;
    return m_verified == 1;
}

// A null is ignored, so an earlier receiver stays in place and cannot be taken away through this
// call.
void CQZInstallSteps::SetNotify(IInstallNotify* notify)
{
    if (notify) {
        m_notify = notify;
    }
}

// Makes the path absolute and ends it in exactly one product folder with a slash: "/opt" and
// "/opt/tavlo" both become "/opt/tavlo/".
void CQZInstallSteps::SetInstallPath(const QString& folder)
{
    const QString clean = NoSlash(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()));
    m_installPath = QFileInfo(clean).fileName() == QLatin1String("tavlo") ? clean + '/' : clean + "/tavlo/";
}

// A folder set before wins, then this user's registered install, then the default. The result is
// stored, so later calls in the same run agree even if the registration changes meanwhile.
QString CQZInstallSteps::GetInstallPath()
{
    if (!m_installPath.isEmpty()) {
        return m_installPath;
    }
    // A file, a folder this installer never made, or another user's install
    // is not ours to replace.
    const QString registered = OwnRegisteredInstall();
    if (!registered.isEmpty()) {
        m_installPath = registered;
        return m_installPath;
    }
    m_installPath = InstallTargets::ForFolder(QString()).installPath;
    return m_installPath;
}

// Returns an empty text when the folder can take a silent install, else the reason for the user.
// Nothing is created: a folder that does not exist yet is judged by its nearest existing ancestor.
QString CQZInstallSteps::WhyNotTaken(const QString& installPath) const
{
    QString p = NoSlash(QDir::cleanPath(QFileInfo(installPath).absoluteFilePath()));
    while (!QFileInfo::exists(p) && p != QLatin1String("/")) {
        p = QFileInfo(p).path();
    }
    const QFileInfo nearest(p);
    // The climb may end at a file: for "/opt/file/tavlo" with "/opt/file" a plain file, it stops
    // there and no folder could be made below it.
    if (!nearest.isDir()) {
        return QStringLiteral("%1 is not a folder").arg(p);
    }
    // Making an entry in a folder takes both the write and the search permission.
    if (::access(Local(p).constData(), W_OK | X_OK) != 0) {
        return QStringLiteral("%1 cannot be written by this user (%2)")
            .arg(p, QString::fromLocal8Bit(std::strerror(errno)));
    }
    uint64_t freeBytes = 0;
    if (!freeSpace(installPath, &freeBytes)) {
        return QStringLiteral("the free space of %1 cannot be read").arg(p);
    }
    // Whole MiB, rounded down: 499.9 MiB free counts as 499, so the comparison never credits more
    // space than there is.
    if (freeBytes / 1048576 < kSilentMinimumMiB) {
        return QStringLiteral("%1 has %2 MiB free, the install needs %3 MiB")
            .arg(p)
            .arg(freeBytes / 1048576)
            .arg(kSilentMinimumMiB);
    }
    QString unsafe;
    if (!InstallFolderIsSafe(installPath, ::geteuid(), &unsafe)) {
        return QStringLiteral("another user could change it: %1").arg(unsafe);
    }
    return QString();
}

// Worked out anew on each call from the current install path, so a copy taken earlier is out of
// date once m_installPath changes.
InstallTargets CQZInstallSteps::Targets()
{
    return TargetsForInstallFolder(GetInstallPath());
}

void CQZInstallSteps::Progress(int step)
{
    // Indexed by step number, not in rising order. BeginInstall calls steps 0, 1 and 3 before
    // unpacking and step 2 after the move, so the bar shows 2, 5, 8, then the unpacking, then 90
    // and on from 92 to 100. A step outside 0 to 9 is ignored.
    static const int percents[] = {2, 5, 90, 8, 92, 95, 96, 98, 99, 100};
    if (m_notify && step >= 0 && step < 10) {
        m_notify->OnInstallProgress(percents[step]);
    }
}

// Returns 0 when both places have room, 1 for the temporary folder's file system and 2 for the
// install's. When both are short, 1 is returned as it is tested first. If both are on one file
// system, each is still held against the minimum separately, not against the sum.
int CQZInstallSteps::DiskCheck2G(const QString& path)
{
    const QString target = path.isEmpty() ? GetInstallPath() : path;
    uint64_t sys = 0;
    uint64_t install = 0;
    if (!freeSpace(QDir::tempPath(), &sys)) {
        SetupLog("[DiskCheck2G] query system drive free FAIL dir=%s GLE=%d",
                 Local(QDir::tempPath()).constData(), errno);
        return 1;
    }
    if (!freeSpace(target, &install)) {
        SetupLog("[DiskCheck2G] query install drive free FAIL dir=%s GLE=%d", Local(target).constData(),
                 errno);
        return 2;
    }
    SetupLog("[DiskCheck2G] sys(%s) free=%llu | install(%s) free=%llu | min=%llu",
             Local(QDir::tempPath()).constData(), static_cast<unsigned long long>(sys),
             Local(target).constData(), static_cast<unsigned long long>(install),
             static_cast<unsigned long long>(kDiskMinimumBytes));
    if (sys < kDiskMinimumBytes) {
        SetupLog("[DiskCheck2G] FAIL: system drive < 2GB");
        return 1;
    }
    if (install < kDiskMinimumBytes) {
        SetupLog("[DiskCheck2G] FAIL: install drive < 2GB");
        return 2;
    }
    return 0;
}

// Writes the payload to a work folder and unpacks it into a new staging folder. Returns 0, 1 when
// the payload cannot be written out, 2 when unpacking failed, or 5 when a folder cannot be made.
// On 0 the caller owns *staged; the work folder is the caller's to remove in every case.
int CQZInstallSteps::ExtractPayload(QString* staged)
{
    m_work = MakeWorkFolder();
    if (m_work.isEmpty()) {
        ReportInstallError(22, QStringLiteral("创建临时目录失败"));
        return 5;
    }
    const QString archive = m_work + "/Active.7z";
    PayloadTrailer trailer;
    const int written = WritePayloadFile(m_self, archive, &trailer);
    if (written != 0) {
        // Codes 121 and 122 each have their own place in the text, and other codes show as 0: for
        // 122 it reads 0(122).
        ReportInstallError(25, QStringLiteral("资源文件提取失败, 获取资源 : %1(%2), 创建资源文件 : (%3)")
                                   .arg(written == 121 ? 121 : 0)
                                   .arg(written == 122 ? 122 : 0)
                                   .arg(0));
        SetupLog("CrtExtractResourceToFile fail error");
        if (m_notify) {
            m_notify->OnInstallStatus(QStringLiteral("CrtExtractResourceToFile_fail"));
        }
        return 1;
    }
    // Staged beside the install folder, on its file system, so the move
    // into place is a rename.
    const QString parent = QFileInfo(NoSlash(GetInstallPath())).path();
    // A failure is tolerated if the parent is a real folder all the same; a link there does not
    // count.
    if (CrtCreateDirectoryTree(parent, Readers::EveryUser) != 0 && !LstatIs(parent, S_IFDIR)) {
        ReportInstallError(22, QStringLiteral("创建临时目录失败"));
        return 5;
    }
    // mkdtemp writes the chosen name into this buffer, which is read back afterwards. It makes the
    // folder with mode 0700; the chmod opens it for reading because a first install renames this
    // very folder into place, and other users could not enter it otherwise.
    QByteArray pattern = Local(parent + "/.tavlo-staging-XXXXXX");
    if (!::mkdtemp(pattern.data())) {
        ReportInstallError(22, QStringLiteral("创建临时目录失败"));
        return 5;
    }
    *staged = QFile::decodeName(pattern);
    ::chmod(pattern.constData(), 0755);
    UnzipOptions options;
    options.entryCount = static_cast<int64_t>(trailer.entries);
    IInstallNotify* notify = m_notify;
    // The bar already stands at 8 when unpacking starts. Values up to 10 are not passed on, so a
    // small first percentage cannot pull it back.
    options.progress = [notify](int index, int count) {
        const int percent = UnzipProgressPercent(index, count);
        if (notify && percent > 10) {
            notify->OnInstallProgress(percent);
        }
    };
    options.unpackedFiles = &m_unpackedFiles;
    options.unpackedFolders = &m_unpackedFolders;
    int result = 0;
    const bool unpacked = Unzip7zip(archive, *staged, options, &result);
    SetupLog("~~~Unzip7zip, res = %d", result);
    // Removed whether or not unpacking worked, which frees its space before the files are moved.
    QFile::remove(archive);
    if (!unpacked) {
        ReportInstallError(34, QStringLiteral("解压失败"));
        SetupLog("Unzip7zip fail error");
        CrtRecurseRemoveDirectory(*staged, 0);
        staged->clear();
        return 2;
    }
    return 0;
}

// Whether the staged tree can go into the install folder without touching
// anything that is not of its kind: every folder of the payload a real
// folder or missing there, every file a file, a link or missing.
bool CQZInstallSteps::CanMergeIntoInstallPath() const
{
    // Reads the member directly, since a const method cannot call GetInstallPath; the path must
    // have been settled before, as Targets does in BeginInstall.
    const QString top = NoSlash(m_installPath);
    QString unsafe;
    if (!InstallFolderIsSafe(top, ::geteuid(), &unsafe)) {
        SetupLog("install folder %s refused: %s", Local(top).constData(), Local(unsafe).constData());
        return false;
    }
    struct stat st
    {
    };
    if (::lstat(Local(top).constData(), &st) != 0) {
        // No install folder yet is fine, as the staging folder is then renamed as a whole. Any
        // other error means the place cannot be judged and is refused.
        return errno == ENOENT;
    }
    if (!S_ISDIR(st.st_mode)) {
        SetupLog("MoveDir: %s is no folder", Local(top).constData());
        return false;
    }
    // lstat sees a link as a link, so a link standing where the payload has a folder is refused
    // and files are not written through it to another place.
    for (const QString& rel : m_unpackedFolders) {
        const QString to = top + '/' + rel;
        if (::lstat(Local(to).constData(), &st) == 0 && !S_ISDIR(st.st_mode)) {
            SetupLog("MoveDir: %s is in the way", Local(to).constData());
            return false;
        }
    }
    // rename replaces a file or a link of the same name, but cannot put a file in a folder's
    // place. Finding that out here avoids stopping halfway through the merge.
    for (const QString& rel : m_unpackedFiles) {
        const QString to = top + '/' + rel;
        if (::lstat(Local(to).constData(), &st) == 0 && S_ISDIR(st.st_mode)) {
            SetupLog("MoveDir: %s is in the way", Local(to).constData());
            return false;
        }
    }
    return true;
}

// Puts the staged tree into the install folder, as a whole when there is none yet and entry by
// entry otherwise, and removes the staging folder in either outcome. CanMergeIntoInstallPath must
// have agreed first.
bool CQZInstallSteps::MoveFileToInstallPath(const QString& staged)
{
    SetupLog("MoveFileToInstallPath");
    const QString top = NoSlash(GetInstallPath());
    bool ok = true;
    // exists follows links, so a link to nowhere looks like an absent folder. The second test
    // catches it, and the call then ends in the last branch with false.
    if (!QFileInfo::exists(top) && !LstatIs(top, S_IFLNK)) {
        ok = ::rename(Local(staged).constData(), Local(top).constData()) == 0;
    } else if (LstatIs(top, S_IFDIR)) {
        // Merged in: folders made where missing, each file renamed over the
        // old one of its name; whatever else is there (the user's own files)
        // stays. Folders come parents first from the unpacking.
        for (const QString& rel : m_unpackedFolders) {
            const QString to = top + '/' + rel;
            if (!LstatIs(to, S_IFDIR) && CrtMakeFolder(to, Readers::EveryUser) != 0) {
                SetupLog("MoveDir: cannot make %s, error=%d", Local(to).constData(), errno);
                ok = false;
                break;
            }
        }
        // Each rename swaps in one complete file, so a reader sees the old or the new content and
        // not a mixture. The loop ends at the first failure, and the old entries are then not
        // cleared away.
        for (int i = 0; ok && i < m_unpackedFiles.size(); ++i) {
            const QString& rel = m_unpackedFiles[i];
            if (::rename(Local(staged + '/' + rel).constData(), Local(top + '/' + rel).constData()) != 0) {
                SetupLog("MoveDir: cannot move %s, error=%d", Local(top + '/' + rel).constData(), errno);
                ok = false;
            }
        }
        if (ok) {
            // The old install's entries the new one did not write again.
            QSet<QString> keep;
            for (const QString& rel : m_unpackedFiles + m_unpackedFolders) {
                // Cleaned full paths, so that differently written forms such as "a//b" and "a/b"
                // compare as equal.
                keep.insert(QDir::cleanPath(top + '/' + rel));
            }
            // Runs before BeginInstall writes the new manifest. A failure is reported but does not
            // undo the success, since the new files are already in place.
            if (!RemoveStaleByManifest(top, keep)) {
                ReportInstallError(40, QStringLiteral("删除安装目录失败"));
            }
        }
    } else {
        ok = false;
    }
    SetupLog("MoveDir: %s to %s %s", Local(staged).constData(), Local(top).constData(),
             ok ? "success" : "failed");
    // After a merge the emptied folders are still there; after a whole rename the path is gone and
    // nothing is done.
    if (LstatIs(staged, S_IFDIR)) {
        CrtRecurseRemoveDirectory(staged, 0);
    }
    return ok;
}

// Resets what a windowed install starts afresh: one section in each of two ini files, whose other
// sections stay, and the cache and course folders. The silent install does not call it, so an
// update keeps the user's sign-in section.
void CQZInstallSteps::ClearUserData()
{
    const QString ini = AppPaths::UserIniPath();
    if (QFileInfo(ini).isFile()) {
        if (CrtProfileDeleteSection("UserInfo", ini)) {
            SetupLog("Cleared UserInfo from %s", Local(ini).constData());
        } else {
            SetupLog("Clear UserInfo failed: path=%s", Local(ini).constData());
        }
    }
    const QString settings = AppPaths::SettingsIniPath();
    if (QFileInfo(settings).isFile()) {
        const bool cleared = CrtProfileDeleteSection("ai_denoise", settings);
        SetupLog("DeleteUserConfigDir ai_denoise %s: %s", cleared ? "cleared" : "not cleared",
                 Local(settings).constData());
    }
    const QString user = AppPaths::UserDataDir();
    // Only a real folder is emptied; a link of that name is not followed.
    if (LstatIs(user + "/Cache", S_IFDIR)) {
        SetupLog("DeleteUserCacheDir:%s", Local(user + "/Cache").constData());
        CrtRecurseRemoveDirectory(user + "/Cache", 0);
    }
    for (const char* name : {"/Course", "/Course1"}) {
        if (LstatIs(user + name, S_IFDIR)) {
            SetupLog("wcUserCoursePath:%s", Local(user + name).constData());
            CrtRecurseRemoveDirectory(user + name, 0);
        }
    }
}

// Part of both installs, after the new files are in.
void CQZInstallSteps::DeleteProgramDateHtml()
{
    const QString html = Targets().commonDir + "/html";
    if (LstatIs(html, S_IFDIR)) {
        SetupLog("DeleteProgramDateHtml:%s", Local(html).constData());
        CrtRecurseRemoveDirectory(html, 0);
    }
}

// The windowed install. Each early return has first told the receiver, if there is one, through
// OnInstallError or an OnInstallFinish with false; only the last line reports success. A new exit
// must do the same or the window would wait on.
void CQZInstallSteps::BeginInstall()
{
    SetupLog("BeginInstall");
    Progress(0);
    if (m_notify) {
        m_notify->OnInstallStart();
    }
    Progress(1);
    QString why;
    // Comes before any of the payload is unpacked, so a refused package leaves nothing on the
    // disk.
    if (!CheckPackage(&why)) {
        ReportInstallError(kPackageNotVerified, QStringLiteral("安装包签名校验失败: ") + why);
        if (m_notify) {
            m_notify->OnInstallStatus(QStringLiteral("CrtExtractResourceToFile_fail"));
            m_notify->OnInstallError(1);
        }
        return;
    }
    InstallTargets t = Targets();
    QString unsafe;
    if (!InstallFolderIsSafe(t.installPath, ::geteuid(), &unsafe)) {
        SetupLog("install folder %s refused: %s", Local(t.installPath).constData(),
                 Local(unsafe).constData());
        ReportInstallError(72, QStringLiteral("安装目录不安全: ") + unsafe);
        if (m_notify) {
            m_notify->OnInstallFinish(false, 2);
        }
        return;
    }
    // Asked before the disk check and the unpacking, so that an install in use by others is turned
    // away without writing anything.
    const QStringList inUse = OtherUsersOpenPrograms(t.installPath);
    if (!inUse.isEmpty()) {
        SetupLog("other users still run programs of %s: %s", Local(t.installPath).constData(),
                 inUse.join(QStringLiteral(", ")).toLocal8Bit().constData());
        ReportInstallError(10, QStringLiteral("清理 QZ 相关进程失败"));
        if (m_notify) {
            m_notify->OnInstallStatus(QStringLiteral("kill_process_fail"));
            m_notify->OnInstallFinish(false, 1);
        }
        return;
    }
    Progress(3);
    const int disk = DiskCheck2G(t.installPath);
    if (disk != 0) {
        ReportInstallError(23,
                           disk == 1 ? QStringLiteral("系统磁盘没空间") : QStringLiteral("安装磁盘没空间"));
        if (m_notify) {
            m_notify->OnInstallError(3);
        }
        return;
    }
    QString staged;
    const int extracted = ExtractPayload(&staged);
    // Goes on success too: the archive is used up by now and the staging folder lies elsewhere.
    if (!m_work.isEmpty()) {
        CrtRecurseRemoveDirectory(m_work, 0);
    }
    if (extracted != 0) {
        // The first number tells the kind of install, 0 windowed and 1 silent; the second is 0 for
        // success and 1 for failure.
        SendInstallStat(0, 1, t.installPath);
        if (m_notify) {
            // Code 1 has already sent its own status text from ExtractPayload. The window gets
            // error 1 for it and error 2 for codes 2 and 5.
            if (extracted != 1) {
                m_notify->OnInstallStatus(QStringLiteral("extract_fail"));
            }
            m_notify->OnInstallError(extracted == 1 ? 1 : 2);
        }
        return;
    }
    // Nothing of the old install changes until the new one can go in.
    if (!CanMergeIntoInstallPath()) {
        // From here until the move, an early exit has to remove the staging folder itself;
        // MoveFileToInstallPath does so once it has run.
        CrtRecurseRemoveDirectory(staged, 0);
        SendInstallStat(0, 1, t.installPath);
        if (m_notify) {
            m_notify->OnInstallFinish(false, 2);
        }
        return;
    }
    // The install's programs are ended only now, with the new files ready
    // beside it: a package that cannot go in leaves them running.
    CRelayServiceSetup relay(t.installPath, t.version);
    EndedPrograms ended(NoSlash(t.installPath), relay);
    // A copy, so the folder set as scope here does not stay in the member's settings.
    CleanupTimes times = cleanupTimes;
    times.scope = NoSlash(t.installPath);
    // When not all programs end, no file has moved yet: the staging folder goes and those that did
    // end are started again on the old files.
    if (!ended.End([&] { return KillRunningProcesses(CleanupProgramNames(), times, nullptr); })) {
        CrtRecurseRemoveDirectory(staged, 0);
        ended.StartAgain();
        if (m_notify) {
            m_notify->OnInstallStatus(QStringLiteral("kill_process_fail"));
            m_notify->OnInstallFinish(false, 1);
        }
        ReportInstallError(10, QStringLiteral("清理 QZ 相关进程失败"));
        return;
    }
    CQZInstallMgr mgr(t);
    mgr.SetChosenLanguage(m_language);
    const bool moved = MoveFileToInstallPath(staged);
    Progress(2);
    if (!moved) {
        // The old entries stay where they were; nothing new points anywhere,
        // and what was ended for the move runs again.
        ended.StartAgain();
        SendInstallStat(0, 1, t.installPath);
        if (m_notify) {
            m_notify->OnInstallFinish(false, 2);
        }
        return;
    }
    mgr.RecordInstalled(m_unpackedFiles, m_unpackedFolders);
    // The old values and shortcuts go before WriteRegValue and CreateShortcuts put the new ones
    // in; in the reverse order the clean-up could take away what was just written.
    mgr.DeleteOldRegValue();
    mgr.DeleteOldShortcut();
    ClearUserData();
    DeleteProgramDateHtml();
    SendInstallStat(0, 0, t.installPath);
    // The relay is optional to the install: without its program, or when its set-up fails, only
    // the log says so and the remaining steps run.
    if (QFileInfo(relay.ProgramPath()).isFile()) {
        // The unit and its link are noted while the set-up has not touched them yet, and recorded
        // only after it succeeded and they exist.
        mgr.NoteCreated(CRelayServiceSetup::UnitPath());
        mgr.NoteCreated(CRelayServiceSetup::WantsLinkPath());
        if (relay.InstallRazezururoriDorizaz()) {
            mgr.RecordFile(CRelayServiceSetup::UnitPath());
            mgr.RecordFile(CRelayServiceSetup::WantsLinkPath());
        } else {
            SetupLog("RazezururoriDorizaz installation failed; continuing install");
        }
    } else {
        SetupLog("Skip RazezururoriDorizaz installation because file copy failed");
    }
    Progress(4);
    // A failure is reported as error 50, yet the install goes on and can still finish as a
    // success.
    if (!AddFirewallRules(t.installPath, t.version)) {
        ReportInstallError(50, QStringLiteral("白名单添加失败"));
    }
    Progress(5);
    mgr.WriteRegValue();
    Progress(6);
    mgr.WriteIniConfigFile();
    mgr.WriteNoticeSalt();
    Progress(7);
    mgr.CreateShortcuts();
    Progress(8);
    mgr.WriteUrlProtocol();
    Progress(9);
    SetupLog("CQZInstallMgr::AfterInstall");
    mgr.UpdateOldRegInstallPath();
    // Comes after the steps that note and record entries, so that these are known when it is
    // written.
    mgr.WriteManifest();
    if (m_notify) {
        m_notify->OnInstallFinish(true, 0);
    }
}

// Tells a listening updater the outcome as "1" or "0". No socket means nobody is waiting and is no
// error; a failed send is only logged and does not change the install's result.
void CQZInstallSteps::SendUpdaterMessage(bool ok)
{
    const QString path = UpdaterSocketPath();
    if (!QFileInfo::exists(path)) {
        return;
    }
    const bool sent = handover::SendFrameTo(
        path, handover::EncodeCommandFrame(QString::fromLatin1(kUpdaterMessage), ok ? "1" : "0"), QString(),
        3000);
    SetupLog("updater message %s %s", ok ? "1" : "0", sent ? "sent" : "not sent");
}

int CQZInstallSteps::PrepareSilentInstall(bool quiet)
{
    // The programs of the install are ended, and its launcher replaced, only
    // once the unpacked update is known to fit (BeginSilentInstall).
    return BeginSilentInstall(quiet);
}

// The silent install; its result serves as an exit code, 0 for success. The returns before fail is
// defined happen while nothing has been created, so they leave directly; later failures go through
// fail, which cleans up and informs the updater.
int CQZInstallSteps::BeginSilentInstall(bool quiet)
{
    SetupLog("BeginSilentInstall");
    InstallTargets t = Targets();
    // A folder another user can change is refused outright, not swapped for
    // the default one: the menu entries and the relay would run their code.
    QString unsafe;
    if (!InstallFolderIsSafe(t.installPath, ::geteuid(), &unsafe)) {
        SetupLog("install folder %s refused: %s", Local(t.installPath).constData(),
                 Local(unsafe).constData());
        logline::Print(logline::Stream::Err,
                       "QZSetup: another user could change the install folder: %s; nothing was installed\n",
                       Local(unsafe).constData());
        return 72;
    }
    // Places are tried in order: the wanted folder, the default one, then the roomiest writable
    // file system. The reason kept here is the first folder's, and it is shown even when the
    // others were refused too.
    const QString notTaken = WhyNotTaken(t.installPath);
    if (!notTaken.isEmpty()) {
        // The place of last resort is the default one (this user's, or the
        // machine's as root), when it is another and can take it.
        QString fallback = InstallTargets::ForFolder(QString()).installPath;
        if (fallback == t.installPath || !WhyNotTaken(fallback).isEmpty()) {
            // Then the other file system this user may write with the most room.
            const QString mount = RoomiestMount(WritableMounts(mountsFile), freeSpace, kSilentMinimumMiB);
            // An empty mount becomes an empty fallback, refused just below. Otherwise the path is
            // brought to a single closing slash, the form t.installPath has, so that the
            // comparison holds.
            fallback = mount.isEmpty()
                           ? QString()
                           : QDir::cleanPath(InstallTargets::ForFolder(mount).installPath) + QLatin1Char('/');
        }
        // The candidate from the mounts has only been chosen for its room; here it passes the same
        // full test as the others.
        if (fallback.isEmpty() || fallback == t.installPath || !WhyNotTaken(fallback).isEmpty()) {
            SetupLog("ResolveSilentInstallPath failed: %s: %s", Local(t.installPath).constData(),
                     Local(notTaken).constData());
            logline::Print(logline::Stream::Err,
                           "QZSetup: %s; no other place can take the install; nothing was installed\n",
                           Local(notTaken).constData());
            return 23;
        }
        SetupLog("ResolveSilentInstallPath: %s cannot take the install (%s); %s instead",
                 Local(t.installPath).constData(), Local(notTaken).constData(), Local(fallback).constData());
        logline::Print(logline::Stream::Err, "QZSetup: %s; installing into %s\n", Local(notTaken).constData(),
                       Local(fallback).constData());
        // Set before Targets is called, which reads it; the manager, the relay and the folder list
        // below are all built from the new t.
        m_installPath = fallback;
        t = Targets();
    }
    CQZInstallMgr mgr(t);
    mgr.SetQuiet(quiet);
    // The path is written into desktop entries, where a line break would start a new line of the
    // entry.
    if (!IsDesktopEntryPath(t.installPath)) {
        logline::Print(logline::Stream::Err, "%s",
                       "QZSetup: the install folder may not hold line breaks or control characters\n");
        return 2;
    }
    CRelayServiceSetup relay(t.installPath, t.version);
    // The folders this install makes, deepest first: a refused package
    // leaves none of them behind.
    QStringList made;
    // For "/home/u/apps/tavlo" with only "/home/u" present this holds "/home/u/apps/tavlo" and
    // "/home/u/apps". It has to be gathered before the folders are made, as they could not be told
    // apart later. A link to nowhere ends the walk, since it is something already there.
    for (QString p = NoSlash(t.installPath);
         !p.isEmpty() && p != QLatin1String("/") && !QFileInfo::exists(p) && !LstatIs(p, S_IFLNK);
         p = QFileInfo(p).path()) {
        made << p;
    }
    // Shared ending of the later failures; it hands the code back so that callers can return it
    // directly. rmdir removes only empty folders, so one that has received files stays, and so
    // does its parent.
    auto fail = [&](int code) {
        for (const QString& folder : made) {
            ::rmdir(Local(folder).constData());
        }
        SendInstallStat(1, 1, t.installPath);
        SendUpdaterMessage(false);
        if (!m_work.isEmpty()) {
            CrtRecurseRemoveDirectory(m_work, 0);
        }
        return code;
    };
    QString why;
    if (!CheckPackage(&why)) {
        ReportInstallError(kPackageNotVerified, QStringLiteral("安装包签名校验失败: ") + why);
        logline::Print(logline::Stream::Err,
                       "QZSetup: this package's signature does not verify: %s; nothing was installed\n",
                       why.toUtf8().constData());
        return fail(kPackageNotVerified);
    }
    const QStringList inUse = OtherUsersOpenPrograms(t.installPath);
    if (!inUse.isEmpty()) {
        ReportInstallError(10, QStringLiteral("清理 QZ 相关进程失败"));
        logline::Print(logline::Stream::Err,
                       "QZSetup: other users still run programs of %s: %s; nothing was installed, install "
                       "again once they are closed\n",
                       Local(t.installPath).constData(),
                       inUse.join(QStringLiteral(", ")).toLocal8Bit().constData());
        return fail(10);
    }
    m_work = MakeWorkFolder();
    if (m_work.isEmpty()) {
        ReportInstallError(21, QStringLiteral("创建临时目录失败"));
        return fail(21);
    }
    const QString archive = m_work + "/Active.7z";
    PayloadTrailer trailer;
    const int written = WritePayloadFile(m_self, archive, &trailer);
    // The code goes out as the exit code unchanged; 121 stands for a program without a payload and
    // the others for a damaged or unwritable one.
    if (written != 0) {
        ReportInstallError(written, written == 121 ? QStringLiteral("没有安装包资源")
                                                   : QStringLiteral("写入安装包失败"));
        logline::Print(logline::Stream::Err, "QZSetup: %s\n",
                       written == 121 ? "this program carries no payload" : "the payload is damaged");
        return fail(written);
    }
    const QString top = NoSlash(t.installPath);
    // The folders it makes are for every user whatever the umask; one that
    // was there (the user's own) keeps its mode.
    if (CrtCreateDirectoryTree(top, Readers::EveryUser) != 0) {
        ReportInstallError(72, QStringLiteral("创建安装目录失败"));
        logline::Print(logline::Stream::Err, "QZSetup: cannot make %s\n", Local(top).constData());
        return fail(72);
    }
    // Once made, whoever made each folder on the way is known (another
    // user may have made one first in a folder everyone may write).
    if (!InstallFolderIsSafe(top, ::geteuid(), &unsafe)) {
        ReportInstallError(72, QStringLiteral("创建安装目录失败"));
        SetupLog("install folder %s refused: %s", Local(top).constData(), Local(unsafe).constData());
        logline::Print(logline::Stream::Err,
                       "QZSetup: another user could change the install folder: %s; nothing was installed\n",
                       Local(unsafe.isEmpty() ? top : unsafe).constData());
        return fail(72);
    }
    // Programs of this install still running would keep their old files:
    // they are ended once the whole update is unpacked beside the install
    // and known to fit, so a package that cannot go in stops nothing.
    CleanupTimes times = cleanupTimes;
    times.scope = top;
    EndedPrograms ended(top, relay);
    UnzipOptions options;
    // Unzip7zip calls this between unpacking and moving. The inner function always answers true,
    // so a program that would not end does not hold up a silent update, unlike in the windowed
    // install. The references stay good because the call returns before ended and times go out of
    // scope.
    options.beforeMove = [&] {
        return ended.End([&] {
            KillLegacyProcesses(times);
            return true;
        });
    };
    options.entryCount = static_cast<int64_t>(trailer.entries);
    options.unpackedFiles = &m_unpackedFiles;
    options.unpackedFolders = &m_unpackedFolders;
    QString reason;
    options.reason = &reason;
    int result = 0;
    const bool unpacked = Unzip7zip(archive, top, options, &result);
    SetupLog("~~~Unzip7zip, res = %d", result);
    QFile::remove(archive);
    if (!unpacked) {
        SetupLog("Unzip7zip fail error");
        // In the user's language, with what stopped it.
        logline::Print(logline::Stream::Err, "QZSetup: %s (%s)\n",
                       Translate(QStringLiteral("mainframe.getzip_fail_tip")).toUtf8().constData(),
                       reason.toUtf8().constData());
        // True only if the hook ran, that is, files may already have been moved. A failure before
        // it has stopped no program, and the old install is still as it was.
        if (ended.Ended()) {
            logline::Print(logline::Stream::Err, "QZSetup: the install may be incomplete; %s\n",
                           ended.StartAgain() ? "the programs it ended were started again"
                                              : "the programs it ended could not all be started again");
        }
        return fail(20);
    }
    CrtRecurseRemoveDirectory(m_work, 0);
    // Emptied so that nothing later takes the removed folder for one still in use.
    m_work.clear();
    mgr.RecordInstalled(m_unpackedFiles, m_unpackedFolders);
    // Comes after the new files are in and before the relay is installed again; a failure is
    // logged and the update continues.
    if (!relay.PrepareServiceUpdate()) {
        SetupLog("Prepare RazezururoriDorizaz update failed");
    }
    mgr.NoteCreated(CRelayServiceSetup::UnitPath());
    mgr.NoteCreated(CRelayServiceSetup::WantsLinkPath());
    if (relay.InstallRazezururoriDorizaz()) {
        mgr.RecordFile(CRelayServiceSetup::UnitPath());
        mgr.RecordFile(CRelayServiceSetup::WantsLinkPath());
    } else {
        SetupLog("Install RazezururoriDorizaz failed");
    }
    SendInstallStat(1, 0, t.installPath);
    // The update's layout: config.ini carried forward (or started) and
    // device.uuid left alone.
    mgr.DeleteOldRegValue();
    mgr.DeleteOldShortcut();
    mgr.UpdateOldRegInstallPath();
    DeleteProgramDateHtml();
    // ClearUserData is left out on purpose here, and the ini file is updated below where the
    // windowed install writes it.
    SetupLog("Preserving UserInfo during silent update");
    mgr.DeleteSilentUpdateKeys();
    mgr.UpdateIniConfigFile();
    mgr.WriteNoticeSalt();
    AddFirewallRules(t.installPath, t.version);
    mgr.WriteRegValue();
    mgr.CreateShortcuts();
    mgr.WriteUrlProtocol();
    mgr.WriteManifest();
    // Only a regular file is started, not a link, and not at all in quiet mode.
    if (!quiet && LstatIs(mgr.LauncherPath(), S_IFREG)) {
        RunAsDesktopUser(mgr.LauncherPath(), QStringLiteral("/updateok"), QString());
    }
    // Sent after the manifest is written, so "1" reaches the updater only when the steps above
    // have run.
    SendUpdaterMessage(true);
    // The one line this function prints to the Out stream, while its messages go to Err. A caller
    // can read from it where the install went, which may be the fallback and not the folder asked
    // for.
    logline::Print(logline::Stream::Out, "%s\n", Local(t.installPath).constData());
    return 0;
}

} // namespace setup
