#include "common/Crt.h"

#include "common/AppPaths.h"
#include "common/SetupIni.h"
#include "common/SetupLog.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/close_range.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace setup {
namespace {

QByteArray Native(const QString& path)
{
    return QFile::encodeName(path);
}

const char* Text(const QString& s, QByteArray& keep)
{
    keep = s.toUtf8();
    return keep.constData();
}

bool LStat(const QString& path, struct stat* info)
{
    return ::lstat(Native(path).constData(), info) == 0;
}

QString ParentOf(const QString& path)
{
    QString p = QDir::cleanPath(path);
    const int slash = p.lastIndexOf(QLatin1Char('/'));
    if (slash <= 0) {
        return slash == 0 ? QStringLiteral("/") : QString();
    }
    return p.left(slash);
}

} // namespace

// ---------------------------------------------------------------- registry

uint32_t CrtRegGetDword(HKEY root, const QString& subkey, const QString& value, uint32_t defaultValue)
{
    return registry::ReadDword(root, subkey, value).value_or(defaultValue);
}

bool CrtRegSetDword(HKEY root, const QString& subkey, const QString& value, uint32_t data)
{
    return registry::WriteDword(root, subkey, value, data) == registry::Status::Ok;
}

bool CrtRegGetString(HKEY root, const QString& subkey, const QString& value, QString& out, int sizeBytes)
{
    out.clear();
    if (sizeBytes <= 0) {
        return false;
    }
    const std::optional<QString> text = registry::ReadString(root, subkey, value);
    if (!text || (text->size() + 1) * 2 > sizeBytes) {
        return false;
    }
    out = *text;
    return true;
}

bool CrtRegSetString(HKEY root, const QString& subkey, const QString& value, const QString& text)
{
    const registry::Status status = registry::WriteString(root, subkey, value, text);
    if (status == registry::Status::Ok) {
        return true;
    }
    QByteArray s;
    QByteArray v;
    SetupLog("CrtRegSetString failed: root=%p, subkey=%s, value=%s, error=%u",
             reinterpret_cast<void*>(static_cast<intptr_t>(root)), Text(subkey, s), Text(value, v),
             static_cast<unsigned>(status));
    return false;
}

bool CrtRegDeleteKey(HKEY root, const QString& subkey)
{
    return registry::DeleteKey(root, subkey) == registry::Status::Ok;
}

bool CrtRegDeleteValue(HKEY root, const QString& subkey, const QString& value)
{
    return registry::DeleteValue(root, subkey, value) == registry::Status::Ok;
}

bool CrtRegKeyExists(HKEY root, const QString& subkey)
{
    return registry::KeyExists(root, subkey);
}

bool CrtRegGetBool(HKEY root, const QString& subkey, const QString& value, bool defaultValue)
{
    return CrtRegGetDword(root, subkey, value, defaultValue ? 1 : 0) == 1;
}

bool CrtRegSetBool(HKEY root, const QString& subkey, const QString& value, bool data)
{
    return CrtRegSetDword(root, subkey, value, data ? 1 : 0);
}

// ---------------------------------------------------------------- answers

bool CrtIsWow64()
{
    return true;
}

bool IsSystemUACEnable()
{
    return false;
}

bool CrtIsNetworkConnected()
{
    const QDir net(QStringLiteral("/sys/class/net"));
    for (const QString& name : net.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (name == QLatin1String("lo")) {
            continue;
        }
        QFile state(net.filePath(name + QStringLiteral("/operstate")));
        if (state.open(QIODevice::ReadOnly)) {
            const QByteArray s = state.readAll().trimmed();
            if (s == "up" || s == "unknown") {
                return true;
            }
        }
    }
    return false;
}

void CrtGetOsVersion(uint32_t* major, uint32_t* minor, uint32_t* build, uint32_t* productType)
{
    uint32_t mj = 0;
    uint32_t mn = 0;
    QFile f(QStringLiteral("/etc/os-release"));
    if (f.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : f.readAll().split('\n')) {
            if (line.startsWith("VERSION_ID=")) {
                QByteArray v = line.mid(11).trimmed();
                v.replace('"', "");
                const QList<QByteArray> parts = v.split('.');
                mj = parts.value(0).toUInt();
                mn = parts.value(1).toUInt();
            }
        }
    }
    if (major != nullptr) {
        *major = mj;
    }
    if (minor != nullptr) {
        *minor = mn;
    }
    if (build != nullptr) {
        *build = 0;
    }
    if (productType != nullptr) {
        *productType = 1;
    }
}

int CrtGetOsVersionCode()
{
    return 1000;
}

bool CrtIsWinXP()
{
    return false;
}

// ---------------------------------------------------------------- files

int CrtCreateFile(const QString& path, int openFlags, ParentFolder parent)
{
    if (path.isEmpty()) {
        return -1;
    }
    if (parent == ParentFolder::Make) {
        CrtCreateParentDirectory(path);
    }
    return ::open(Native(path).constData(), openFlags | O_CLOEXEC, 0644);
}

int CrtMakeFolder(const QString& path, Readers readers)
{
    const QByteArray local = Native(path);
    if (::mkdir(local.constData(), 0755) != 0) {
        return errno;
    }
    // The umask narrowed mkdir's mode; made here, so ours to set.
    if (readers == Readers::EveryUser && ::chmod(local.constData(), 0755) != 0) {
        return errno;
    }
    return 0;
}

bool CrtFileFor(const QString& path, Readers readers)
{
    return readers != Readers::EveryUser || ::chmod(Native(path).constData(), 0644) == 0;
}

bool CrtCreateDirectory(const QString& path, bool recursive, Readers readers)
{
    if (path.isEmpty()) {
        return false;
    }
    if (!recursive) {
        return CrtMakeFolder(path, readers) == 0;
    }
    return CrtCreateDirectoryTree(path, readers) == 0 || QFileInfo(path).isDir();
}

int CrtCreateDirectoryTree(const QString& path, Readers readers)
{
    if (path.isEmpty()) {
        return EINVAL;
    }
    const QString clean = QDir::cleanPath(path);
    QString built = clean.startsWith(QLatin1Char('/')) ? QStringLiteral("/") : QString();
    for (const QString& part : clean.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        built += part;
        const int error = CrtMakeFolder(built, readers);
        if (error != 0 && error != EEXIST) {
            return error;
        }
        built += QLatin1Char('/');
    }
    return QFileInfo(clean).isDir() ? 0 : ENOTDIR;
}

void CrtCreateParentDirectory(const QString& path)
{
    const QString parent = ParentOf(path);
    if (!parent.isEmpty()) {
        CrtCreateDirectoryTree(parent);
    }
}

bool CrtDeleteFile(const QString& path, bool* readOnlyCleared)
{
    if (readOnlyCleared != nullptr) {
        *readOnlyCleared = false;
    }
    if (path.isEmpty()) {
        return false;
    }
    struct stat info = {};
    if (!LStat(path, &info)) {
        return true;
    }
    QByteArray p;
    if (!S_ISLNK(info.st_mode) && (info.st_mode & S_IWUSR) == 0) {
        if (::chmod(Native(path).constData(), info.st_mode | S_IWUSR) != 0) {
            SetupLog("CrtDeleteFile clear readonly failed: path=%s, error=%d", Text(path, p), errno);
        } else if (readOnlyCleared != nullptr) {
            *readOnlyCleared = true;
        }
    }
    if (::unlink(Native(path).constData()) == 0) {
        return true;
    }
    SetupLog("CrtDeleteFile failed: path=%s, error=%d", Text(path, p), errno);
    return false;
}

bool CrtRecurseRemoveDirectory(const QString& path, int mode)
{
    QByteArray p;
    if (path.isEmpty()) {
        SetupLog("CrtRecurseRemoveDirectory failed: path is null");
        return false;
    }
    struct stat info = {};
    if (!LStat(path, &info)) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return true;
        }
        SetupLog("CrtRecurseRemoveDirectory invalid directory: path=%s, error=%d", Text(path, p), errno);
        return false;
    }
    // A link to a folder is not a folder here: its target is never entered.
    if (!S_ISDIR(info.st_mode)) {
        SetupLog("CrtRecurseRemoveDirectory path is not a directory: path=%s", Text(path, p));
        return false;
    }
    bool result = true;
    DIR* dir = ::opendir(Native(path).constData());
    if (dir == nullptr) {
        SetupLog("CrtRecurseRemoveDirectory enumerate failed: path=%s, error=%d", Text(path, p), errno);
        result = false;
    } else {
        std::vector<QString> entries;
        errno = 0;
        while (dirent* entry = ::readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
                entries.push_back(path + QLatin1Char('/') + QFile::decodeName(entry->d_name));
            }
            errno = 0;
        }
        if (errno != 0) {
            SetupLog("CrtRecurseRemoveDirectory enumerate failed: path=%s, error=%d", Text(path, p), errno);
            result = false;
        }
        ::closedir(dir);
        for (const QString& child : entries) {
            struct stat childInfo = {};
            if (!LStat(child, &childInfo)) {
                continue;
            }
            if (S_ISDIR(childInfo.st_mode)) {
                result = CrtRecurseRemoveDirectory(child, mode) && result;
            } else if (mode != 2) {
                result = CrtDeleteFile(child) && result;
            }
        }
    }
    if (mode == 1) {
        return result;
    }
    if ((info.st_mode & S_IWUSR) == 0 && ::chmod(Native(path).constData(), info.st_mode | S_IWUSR) != 0) {
        SetupLog("CrtRecurseRemoveDirectory clear readonly failed: path=%s, error=%d", Text(path, p), errno);
    }
    if (::rmdir(Native(path).constData()) != 0) {
        SetupLog("CrtRecurseRemoveDirectory failed: path=%s, error=%d", Text(path, p), errno);
        return false;
    }
    return result;
}

bool CrtGetFileSize(const QString& path, int64_t* size)
{
    struct stat info = {};
    if (size == nullptr || ::stat(Native(path).constData(), &info) != 0) {
        return false;
    }
    *size = info.st_size;
    return true;
}

bool CrtCopyFile(const QString& from, const QString& to, bool failIfExists)
{
    if (!failIfExists) {
        CrtCreateParentDirectory(to);
        QFile::remove(to);
    } else if (QFileInfo::exists(to)) {
        return false;
    }
    return QFile::copy(from, to);
}

bool CrtMoveFile(const QString& from, const QString& to)
{
    CrtCreateParentDirectory(to);
    if (::rename(Native(from).constData(), Native(to).constData()) == 0) {
        return true;
    }
    // Across file systems: copy, then remove the source.
    return CrtCopyFile(from, to, false) && QFile::remove(from);
}

bool CrtIsFileWritable(const QString& path)
{
    const int fd = ::open(Native(path).constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

QString CrtGetModuleFolderPath(const QString& more)
{
    const QString dir = AppPaths::ProgramDir();
    return more.isEmpty() ? dir : QDir::cleanPath(dir + QLatin1Char('/') + more);
}

// ---------------------------------------------------------------- ini files

bool CrtProfileReadString(const QString& section, const QString& key, QString& out, int size,
                          const QString& file)
{
    out.clear();
    if (size <= 0) {
        return false;
    }
    out = ReadIniText(file, section, key).left(size - 1);
    return !out.isEmpty();
}

bool CrtProfileWriteString(const QString& section, const QString& key, const QString& text,
                           const QString& file)
{
    // The ini writer would make the folder; the toolbox's callers rely on a
    // missing folder being an error they can report.
    const QString parent = ParentOf(file).left(kMaxPath);
    struct stat info = {};
    const bool parentThere = !parent.isEmpty() && ::stat(Native(parent).constData(), &info) == 0;
    const int parentError = parentThere ? 0 : errno;
    int error = 0;
    if (parentThere && S_ISDIR(info.st_mode)) {
        if (WriteIniText(file, section, key, text)) {
            return true;
        }
        error = EACCES;
    } else {
        error = parentThere ? ENOTDIR : ENOENT;
    }
    QByteArray s;
    QByteArray k;
    QByteArray f;
    QByteArray pa;
    SetupLog("CrtProfileWriteString failed: section=%s, key=%s, profile=%s, error=%u, parent=%s, "
             "parent_attributes=%u, parent_error=%u",
             Text(section, s), Text(key, k), Text(file, f), static_cast<unsigned>(error), Text(parent, pa),
             parentThere ? static_cast<unsigned>(info.st_mode) : 0xFFFFFFFFu,
             static_cast<unsigned>(parentError));
    return false;
}

int CrtProfileGetInt(const QString& section, const QString& key, int defaultValue, const QString& file)
{
    bool ok = false;
    const int v = ReadIniText(file, section, key).trimmed().toInt(&ok);
    return ok ? v : defaultValue;
}

bool CrtProfileWriteInt(const QString& section, const QString& key, int value, const QString& file)
{
    return CrtProfileWriteString(section, key, QString::number(value), file);
}

bool CrtProfileGetBool(const QString& section, const QString& key, bool defaultValue, const QString& file)
{
    return CrtProfileGetInt(section, key, defaultValue ? 1 : 0, file) != 0;
}

bool CrtProfileWriteBool(const QString& section, const QString& key, bool value, const QString& file)
{
    return CrtProfileWriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"), file);
}

bool CrtProfileDeleteKey(const QString& section, const QString& key, const QString& file)
{
    return RemoveIniKey(file, section, key);
}

bool CrtProfileDeleteSection(const QString& section, const QString& file)
{
    return RemoveIniSection(file, section);
}

// ---------------------------------------------------------------- resources

QByteArray CrtLoadResource(const QString& resourcePath)
{
    QFile f(resourcePath);
    if (!resourcePath.startsWith(QLatin1Char(':')) || !f.open(QIODevice::ReadOnly)) {
        return QByteArray();
    }
    return f.readAll();
}

bool CrtExtractResourceToFile(const QString& path, const QString& resourcePath, bool* resourceFlag,
                              bool* fileFlag)
{
    const QByteArray bytes = CrtLoadResource(resourcePath);
    if (bytes.isEmpty()) {
        if (resourceFlag != nullptr) {
            *resourceFlag = false;
        }
        return false;
    }
    CrtCreateParentDirectory(path);
    const int fd = ::open(Native(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (fileFlag != nullptr) {
            *fileFlag = false;
        }
        return false;
    }
    const ssize_t written = ::write(fd, bytes.constData(), static_cast<size_t>(bytes.size()));
    ::close(fd);
    return written == bytes.size();
}

// ---------------------------------------------------------------- digests

QString CrtMd5BufferHex(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
}

QString CrtMd5FileHex(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        return QString();
    }
    QCryptographicHash hash(QCryptographicHash::Md5);
    while (!f.atEnd()) {
        const QByteArray block = f.read(65536);
        if (block.isEmpty()) {
            return QString();
        }
        hash.addData(block);
    }
    return QString::fromLatin1(hash.result().toHex());
}

int CrtCheckFileMd5Hex(const QString& path, const QString& hex)
{
    if (!QFileInfo::exists(path)) {
        return -1;
    }
    if (hex.size() < 32) {
        return 0;
    }
    return CrtMd5FileHex(path).compare(hex.left(32), Qt::CaseInsensitive) == 0 ? 1 : 0;
}

uint32_t CrtCrc32(const QByteArray& data)
{
    return static_cast<uint32_t>(
        ::crc32(0L, reinterpret_cast<const Bytef*>(data.constData()), static_cast<uInt>(data.size())));
}

// ---------------------------------------------------------------- threads

std::unique_ptr<std::thread> CrtCreateThread(std::function<int()> function)
{
    try {
        return std::make_unique<std::thread>([f = std::move(function)] {
            if (f) {
                f();
            }
        });
    } catch (const std::exception&) {
        return nullptr;
    }
}

DesktopStart RunAsDesktopUser(const QString& program, const QString& arguments, const QString& folder)
{
    QByteArray p;
    uid_t uid = ::geteuid();
    if (uid == 0) {
        QByteArray from = qgetenv("SUDO_UID");
        if (from.isEmpty()) {
            from = qgetenv("PKEXEC_UID");
        }
        bool ok = false;
        const uid_t desktop = from.toUInt(&ok);
        if (!ok || desktop == 0) {
            // The client as root would run its browser without a sandbox
            // and leave root-owned files in the data folders: nothing is
            // started; the user starts it from the menu.
            SetupLog("RunAsDesktopUser refused: no desktop user (no SUDO_UID or PKEXEC_UID) to start %s "
                     "as; nothing is started as root",
                     Text(program, p));
            return DesktopStart::Refused;
        }
        uid = desktop;
    }
    return RunAsUser(uid, program, arguments.split(QLatin1Char(' '), Qt::SkipEmptyParts), folder, nullptr);
}

DesktopStart RunAsUser(unsigned user, const QString& program, const QStringList& arguments,
                       const QString& folder, const QStringList* environmentOf)
{
    QByteArray p;
    const uid_t uid = user;
    const bool drop = ::geteuid() == 0 && uid != 0;
    if (uid != ::geteuid() && !drop) {
        SetupLog("RunAsUser refused: only root starts %s as uid %u", Text(program, p), user);
        return DesktopStart::Refused;
    }
    // Everything the child needs, made before fork (no allocation after it).
    const QByteArray exe = Native(program);
    std::vector<QByteArray> args{exe};
    for (const QString& a : arguments) {
        args.push_back(a.toUtf8());
    }
    std::vector<char*> argv;
    for (QByteArray& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    const QByteArray dir = Native(folder);
    struct passwd pw = {};
    struct passwd* found = nullptr;
    std::vector<char> pwBuffer(16384);
    gid_t gid = 0;
    std::vector<gid_t> groups;
    // The child's environment, made here: after fork only async-signal-safe
    // calls are made (this process has other threads whose locks a child
    // could find held), so no putenv, no initgroups.
    std::vector<QByteArray> environment;
    if (drop) {
        if (::getpwuid_r(uid, &pw, pwBuffer.data(), pwBuffer.size(), &found) != 0 || found == nullptr) {
            SetupLog("RunAsUser refused: no account for uid %u", user);
            return DesktopStart::Refused;
        }
        gid = pw.pw_gid;
        int count = 32;
        groups.resize(std::size_t(count));
        while (::getgrouplist(pw.pw_name, gid, groups.data(), &count) < 0) {
            groups.resize(std::size_t(count) + 32);
            count = int(groups.size());
        }
        groups.resize(std::size_t(count));
        if (!environmentOf) {
            environment.push_back(QByteArray("HOME=").append(pw.pw_dir));
        }
    }
    if (environmentOf) {
        for (const QString& e : *environmentOf) {
            environment.push_back(e.toLocal8Bit());
        }
    } else {
        for (char** e = environ; e && *e; ++e) {
            if (!drop || std::strncmp(*e, "HOME=", 5) != 0) {
                environment.emplace_back(*e);
            }
        }
    }
    std::vector<char*> envp;
    for (QByteArray& e : environment) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    // The outcome comes back over a pipe closed on exec: end of file is a
    // started program, a record {step, errno} a failed drop or exec.
    int report[2] = {-1, -1};
    if (::pipe2(report, O_CLOEXEC) != 0) {
        SetupLog("RunAsUser pipe failed: error=%d", errno);
        return DesktopStart::Failed;
    }
    // The program keeps none of this one's files: its standard streams are
    // /dev/null (a caller reading the installer's output through a pipe gets
    // its end when the installer ends), everything else is closed on exec.
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null < 0) {
        SetupLog("RunAsUser cannot open /dev/null: error=%d", errno);
        ::close(report[0]);
        ::close(report[1]);
        return DesktopStart::Failed;
    }
    // Double fork: the program is detached and never becomes our zombie.
    const pid_t child = ::fork();
    if (child < 0) {
        SetupLog("RunAsUser fork failed: error=%d", errno);
        ::close(report[0]);
        ::close(report[1]);
        ::close(null);
        return DesktopStart::Failed;
    }
    if (child == 0) {
        ::close(report[0]);
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild != 0) {
            if (grandchild < 0) {
                const int failure[2] = {125, errno};
                (void)!::write(report[1], failure, sizeof failure);
            }
            ::_exit(0);
        }
        auto fail = [&](int step) {
            const int failure[2] = {step, errno};
            (void)!::write(report[1], failure, sizeof failure);
            ::_exit(step);
        };
        if (drop) {
            if (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0 ||
                ::setuid(0) == 0) {
                fail(126);
            }
        }
        if (!dir.isEmpty() && ::chdir(dir.constData()) != 0) {
            fail(126);
        }
        for (int fd = 0; fd < 3; ++fd) {
            if (fd == null ? ::fcntl(fd, F_SETFD, 0) != 0 : ::dup2(null, fd) < 0) {
                fail(126);
            }
        }
        if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
            for (int fd = 3; fd < 4096; ++fd) {
                ::fcntl(fd, F_SETFD, FD_CLOEXEC);
            }
        }
        ::execve(exe.constData(), argv.data(), envp.data());
        fail(127);
    }
    ::close(report[1]);
    ::close(null);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int failure[2] = {0, 0};
    ssize_t got = 0;
    while ((got = ::read(report[0], failure, sizeof failure)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    if (got != 0) {
        const char* step = failure[0] == 127   ? "exec"
                           : failure[0] == 125 ? "fork"
                                               : "dropping to the user or entering the folder";
        SetupLog("RunAsUser could not start %s: %s failed, error=%d", Text(program, p), step,
                 got == sizeof failure ? failure[1] : 0);
        return DesktopStart::Failed;
    }
    SetupLog("RunAsUser started %s as uid %u%s", Text(program, p), user, drop ? " (dropped from root)" : "");
    return DesktopStart::Started;
}

// ---------------------------------------------------------------- access rights

void CAccessRight::SetPathFileAccessRightLow(const QString& path, const QString& account, bool deleteMode)
{
    if (deleteMode) {
        struct stat info = {};
        if (LStat(path, &info) && S_ISDIR(info.st_mode)) {
            CrtRecurseRemoveDirectory(path, 0);
        } else {
            CrtDeleteFile(path);
        }
        return;
    }
    AddAccessRight(path, account, 0x10000000u);
}

bool CAccessRight::AddAccessRight(const QString& path, const QString& account, uint32_t accessMask)
{
    QByteArray p;
    QByteArray a;
    SetupLog("CAccessRight skipped: full access for %s on %s (mask %#x) would let that account replace "
             "the programs",
             Text(account, a), Text(path, p), accessMask);
    return false;
}

// ---------------------------------------------------------------- CPU

} // namespace setup
