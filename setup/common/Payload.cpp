#include "common/Payload.h"

#include "common/Crt.h"
#include "common/InstallTelemetry.h"
#include "common/SetupLog.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace setup {
namespace {

constexpr size_t kChunk = 1 << 16;

struct ArchiveReadDeleter
{
    void operator()(archive* a) const { archive_read_free(a); }
};
struct ArchiveWriteDeleter
{
    void operator()(archive* a) const { archive_write_free(a); }
};
struct EntryDeleter
{
    void operator()(archive_entry* e) const { archive_entry_free(e); }
};
struct DigestDeleter
{
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using ReadPtr = std::unique_ptr<archive, ArchiveReadDeleter>;
using WritePtr = std::unique_ptr<archive, ArchiveWriteDeleter>;
using EntryPtr = std::unique_ptr<archive_entry, EntryDeleter>;
using DigestPtr = std::unique_ptr<EVP_MD_CTX, DigestDeleter>;

class Fd
{
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() { Close(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    bool Close()
    {
        const bool ok = m_fd < 0 || ::close(m_fd) == 0;
        m_fd = -1;
        return ok;
    }

private:
    int m_fd;
};

QByteArray Local(const QString& path)
{
    return QFile::encodeName(path);
}

bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

void PutU64(QByteArray& out, uint64_t v)
{
    for (int i = 0; i < 8; ++i) {
        out.append(static_cast<char>((v >> (8 * i)) & 0xff));
    }
}

uint64_t GetU64(const char* p)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) {
        v = (v << 8) | static_cast<unsigned char>(p[i]);
    }
    return v;
}

// ---- packing

struct PackItem
{
    QString name;     // relative, "/" separated
    QByteArray local; // the file to read (a link's target)
    bool folder = false;
    mode_t perm = 0644;
    int64_t size = 0;
    time_t mtime = 0;
};

bool Inside(const QByteArray& root, const QByteArray& path)
{
    return path.startsWith(root + '/');
}

bool CollectTree(const QByteArray& root, const QByteArray& dir, const QString& prefix,
                 std::vector<PackItem>* items, QString* error)
{
    DIR* d = ::opendir(dir.constData());
    if (!d) {
        *error = QStringLiteral("cannot list %1: %2").arg(QFile::decodeName(dir), strerror(errno));
        return false;
    }
    QStringList names;
    while (dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
            names << QFile::decodeName(e->d_name);
        }
    }
    ::closedir(d);
    names.sort();
    for (const QString& name : names) {
        const QByteArray local = dir + '/' + QFile::encodeName(name);
        const QString rel = prefix.isEmpty() ? name : prefix + '/' + name;
        struct stat st
        {
        };
        if (::lstat(local.constData(), &st) != 0) {
            *error = QStringLiteral("cannot read %1: %2").arg(rel, strerror(errno));
            return false;
        }
        PackItem item;
        item.name = rel;
        item.local = local;
        if (S_ISLNK(st.st_mode)) {
            char resolved[PATH_MAX];
            if (!::realpath(local.constData(), resolved) || !Inside(root, resolved) ||
                ::stat(resolved, &st) != 0 || !S_ISREG(st.st_mode)) {
                *error = QStringLiteral("link %1 names no file inside the tree").arg(rel);
                return false;
            }
            item.local = resolved;
        }
        item.mtime = st.st_mtime;
        item.perm = st.st_mode & 0755;
        if (S_ISDIR(st.st_mode)) {
            item.folder = true;
            item.perm = 0755;
            items->push_back(item);
            if (!CollectTree(root, local, rel, items, error)) {
                return false;
            }
        } else if (S_ISREG(st.st_mode)) {
            item.size = st.st_size;
            items->push_back(item);
        } else {
            *error = QStringLiteral("%1 is not a file or folder").arg(rel);
            return false;
        }
    }
    return true;
}

// ---- unpacking

enum class NameVerdict
{
    Ok,
    Empty,
    Refused,
};

// The entry name as clean relative components; refuses anything that could
// point outside the target.
NameVerdict CleanName(const char* utf8, QStringList* parts, QString* why)
{
    if (!utf8) {
        *why = QStringLiteral("no readable name");
        return NameVerdict::Refused;
    }
    const QString name = QString::fromUtf8(utf8);
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            *why = QStringLiteral("control character in the name");
            return NameVerdict::Refused;
        }
    }
    if (name.startsWith('/')) {
        *why = QStringLiteral("absolute name");
        return NameVerdict::Refused;
    }
    parts->clear();
    for (const QString& part : name.split('/', Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".")) {
            continue;
        }
        if (part == QLatin1String("..")) {
            *why = QStringLiteral("\"..\" in the name");
            return NameVerdict::Refused;
        }
        *parts << part;
    }
    return parts->isEmpty() ? NameVerdict::Empty : NameVerdict::Ok;
}

// True when every existing component of target/parts (the last excluded
// when wholePath is false) is a real folder, not a link or a file.
bool FoldersSound(const QString& target, const QStringList& parts, int count)
{
    QString path = target;
    for (int i = 0; i < count; ++i) {
        path += '/' + parts[i];
        struct stat st
        {
        };
        if (::lstat(Local(path).constData(), &st) != 0) {
            return errno == ENOENT;
        }
        if (!S_ISDIR(st.st_mode)) {
            return false;
        }
    }
    return true;
}

// The staged folders, 0755 whatever the umask (as the files get their
// modes): they move into place whole.
bool MakeFolders(const QString& root, const QStringList& parts, int count)
{
    QString path = root;
    for (int i = 0; i < count; ++i) {
        path += '/' + parts[i];
        const int error = CrtMakeFolder(path, Readers::EveryUser);
        if (error != 0 && error != EEXIST) {
            errno = error;
            return false;
        }
        struct stat st
        {
        };
        if (::lstat(Local(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            return false;
        }
    }
    return true;
}

bool StagedNames(const QByteArray& folder, std::vector<std::string>* names)
{
    DIR* d = ::opendir(folder.constData());
    if (!d) {
        return false;
    }
    while (dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
            names->emplace_back(e->d_name);
        }
    }
    ::closedir(d);
    return true;
}

enum class Placing
{
    CheckOnly = 1, // whether it fits: nothing of another kind in the way
    Move,
};

// Moves the staged tree into the target (or only checks that it can): a
// folder missing there moves whole, files replace what is there.
bool IntoPlace(const QByteArray& from, const QByteArray& to, Placing placing, QString* why)
{
    std::vector<std::string> names;
    if (!StagedNames(from, &names)) {
        *why = QStringLiteral("cannot list the staging folder");
        return false;
    }
    for (const std::string& name : names) {
        const QByteArray src = from + '/' + name.c_str();
        const QByteArray dst = to + '/' + name.c_str();
        struct stat s
        {
        };
        struct stat t
        {
        };
        if (::lstat(src.constData(), &s) != 0) {
            *why = QStringLiteral("staged entry vanished");
            return false;
        }
        const bool exists = ::lstat(dst.constData(), &t) == 0;
        if (exists && S_ISDIR(s.st_mode) != S_ISDIR(t.st_mode)) {
            *why = S_ISDIR(t.st_mode) ? QStringLiteral("folder %1 is in the way").arg(QFile::decodeName(dst))
                                      : QStringLiteral("%1 is in the way").arg(QFile::decodeName(dst));
            return false;
        }
        if (exists && S_ISDIR(s.st_mode)) {
            if (!IntoPlace(src, dst, placing, why)) {
                return false;
            }
        } else if (placing == Placing::Move && ::rename(src.constData(), dst.constData()) != 0) {
            *why = QStringLiteral("cannot move into %1: %2").arg(QFile::decodeName(dst), strerror(errno));
            return false;
        }
    }
    return true;
}

int DataErrorResult(archive* a)
{
    const char* text = archive_error_string(a);
    return text && std::strstr(text, "CRC") ? kUnzipCrcError : kUnzipDataError;
}

int64_t CountEntries(const QString& archivePath)
{
    ReadPtr a(archive_read_new());
    archive_read_support_format_7zip(a.get());
    if (archive_read_open_filename(a.get(), Local(archivePath).constData(), kChunk) != ARCHIVE_OK) {
        return -1;
    }
    int64_t count = 0;
    archive_entry* entry = nullptr;
    while (archive_read_next_header(a.get(), &entry) == ARCHIVE_OK) {
        ++count;
    }
    return count;
}

} // namespace

bool PackTree(const QString& folder, const QString& archivePath, int level, PackStats* stats, QString* error)
{
    QString ignored;
    QString& why = error ? *error : ignored;
    char resolved[PATH_MAX];
    if (!::realpath(Local(folder).constData(), resolved)) {
        why = QStringLiteral("no folder %1").arg(folder);
        return false;
    }
    const QByteArray root(resolved);
    std::vector<PackItem> items;
    if (!CollectTree(root, root, QString(), &items, &why)) {
        return false;
    }
    // Folders first, so an unpacker meets each folder before its files.
    std::stable_sort(items.begin(), items.end(),
                     [](const PackItem& a, const PackItem& b) { return a.folder && !b.folder; });

    WritePtr a(archive_write_new());
    level = std::max(0, std::min(9, level));
    if (archive_write_set_format_7zip(a.get()) != ARCHIVE_OK ||
        archive_write_set_format_option(a.get(), "7zip", "compression", level == 0 ? "store" : "lzma2") !=
            ARCHIVE_OK ||
        (level > 0 && archive_write_set_format_option(a.get(), "7zip", "compression-level",
                                                      QByteArray::number(level).constData()) != ARCHIVE_OK) ||
        archive_write_open_filename(a.get(), Local(archivePath).constData()) != ARCHIVE_OK) {
        why = QStringLiteral("cannot start %1: %2").arg(archivePath, archive_error_string(a.get()));
        return false;
    }
    PackStats counted;
    std::vector<char> buffer(kChunk);
    for (const PackItem& item : items) {
        EntryPtr entry(archive_entry_new());
        archive_entry_set_pathname_utf8(entry.get(), item.name.toUtf8().constData());
        archive_entry_set_filetype(entry.get(), item.folder ? AE_IFDIR : AE_IFREG);
        archive_entry_set_perm(entry.get(), item.perm);
        archive_entry_set_mtime(entry.get(), item.mtime, 0);
        archive_entry_set_size(entry.get(), item.folder ? 0 : item.size);
        if (archive_write_header(a.get(), entry.get()) != ARCHIVE_OK) {
            why = QStringLiteral("cannot add %1: %2").arg(item.name, archive_error_string(a.get()));
            return false;
        }
        ++counted.entries;
        if (item.folder) {
            continue;
        }
        Fd in(::open(item.local.constData(), O_RDONLY | O_CLOEXEC));
        if (in.get() < 0) {
            why = QStringLiteral("cannot read %1: %2").arg(item.name, strerror(errno));
            return false;
        }
        int64_t left = item.size;
        while (left > 0) {
            const ssize_t n = ::read(in.get(), buffer.data(), std::min<int64_t>(left, kChunk));
            if (n <= 0) {
                why = QStringLiteral("%1 changed while it was packed").arg(item.name);
                return false;
            }
            if (archive_write_data(a.get(), buffer.data(), static_cast<size_t>(n)) != n) {
                why = QStringLiteral("cannot pack %1: %2").arg(item.name, archive_error_string(a.get()));
                return false;
            }
            left -= n;
        }
        counted.unpackedBytes += static_cast<uint64_t>(item.size);
    }
    if (archive_write_close(a.get()) != ARCHIVE_OK) {
        why = QStringLiteral("cannot finish %1: %2").arg(archivePath, archive_error_string(a.get()));
        return false;
    }
    if (stats) {
        *stats = counted;
    }
    return true;
}

QByteArray EncodePayloadTrailer(const PayloadTrailer& t)
{
    QByteArray out(kPayloadMagic, 8);
    PutU64(out, t.offset);
    PutU64(out, t.size);
    PutU64(out, t.entries);
    PutU64(out, t.unpackedBytes);
    out.append(t.sha256.left(32).leftJustified(32, '\0'));
    out.append(kPayloadMagic, 8);
    return out;
}

bool DecodePayloadTrailer(const QByteArray& bytes, PayloadTrailer* t)
{
    if (bytes.size() != kPayloadTrailerSize || !bytes.startsWith(QByteArray(kPayloadMagic, 8)) ||
        !bytes.endsWith(QByteArray(kPayloadMagic, 8))) {
        return false;
    }
    const char* p = bytes.constData() + 8;
    t->offset = GetU64(p);
    t->size = GetU64(p + 8);
    t->entries = GetU64(p + 16);
    t->unpackedBytes = GetU64(p + 24);
    t->sha256 = bytes.mid(40, 32);
    return true;
}

bool AttachPayload(const QString& programPath, const QString& archivePath, const PackStats& stats,
                   const QString& outputPath, QString* error)
{
    QString ignored;
    QString& why = error ? *error : ignored;
    QFile program(programPath);
    QFile archiveFile(archivePath);
    QFile out(outputPath);
    if (!program.open(QIODevice::ReadOnly) || !archiveFile.open(QIODevice::ReadOnly)) {
        why = QStringLiteral("cannot read %1 or %2").arg(programPath, archivePath);
        return false;
    }
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        why = QStringLiteral("cannot write %1").arg(outputPath);
        return false;
    }
    DigestPtr ctx(EVP_MD_CTX_new());
    EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr);
    PayloadTrailer trailer;
    trailer.entries = stats.entries;
    trailer.unpackedBytes = stats.unpackedBytes;
    bool ok = true;
    while (ok && !program.atEnd()) {
        const QByteArray chunk = program.read(kChunk);
        ok = !chunk.isEmpty() && out.write(chunk) == chunk.size();
    }
    trailer.offset = static_cast<uint64_t>(out.pos());
    while (ok && !archiveFile.atEnd()) {
        const QByteArray chunk = archiveFile.read(kChunk);
        ok = !chunk.isEmpty() && out.write(chunk) == chunk.size();
        EVP_DigestUpdate(ctx.get(), chunk.constData(), static_cast<size_t>(chunk.size()));
    }
    trailer.size = static_cast<uint64_t>(out.pos()) - trailer.offset;
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int mdLength = 0;
    EVP_DigestFinal_ex(ctx.get(), md, &mdLength);
    trailer.sha256 = QByteArray(reinterpret_cast<const char*>(md), static_cast<int>(mdLength));
    const QByteArray encoded = EncodePayloadTrailer(trailer);
    ok = ok && out.write(encoded) == encoded.size() && out.flush();
    if (!ok) {
        why = QStringLiteral("cannot write %1").arg(outputPath);
        out.remove();
        return false;
    }
    out.setPermissions(program.permissions());
    return true;
}

bool ReadPayloadTrailer(const QString& path, PayloadTrailer* trailer, QString* error)
{
    QString ignored;
    QString& why = error ? *error : ignored;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() < kPayloadTrailerSize) {
        why = QStringLiteral("no payload in %1").arg(path);
        return false;
    }
    const uint64_t fileSize = static_cast<uint64_t>(file.size());
    file.seek(file.size() - kPayloadTrailerSize);
    PayloadTrailer t;
    if (!DecodePayloadTrailer(file.read(kPayloadTrailerSize), &t)) {
        why = QStringLiteral("no payload trailer in %1").arg(path);
        return false;
    }
    const uint64_t room = fileSize - kPayloadTrailerSize;
    if (t.offset > room || t.size > room - t.offset || t.offset + t.size != room) {
        why = QStringLiteral("payload trailer of %1 does not fit the file").arg(path);
        return false;
    }
    *trailer = t;
    return true;
}

bool PayloadDigestMatches(const QString& programPath, QString* error)
{
    PayloadTrailer trailer;
    QString why;
    if (!ReadPayloadTrailer(programPath, &trailer, &why)) {
        if (error != nullptr) {
            *error = why;
        }
        return false;
    }
    Fd in(::open(Local(programPath).constData(), O_RDONLY | O_CLOEXEC));
    bool ok = in.get() >= 0 && ::lseek(in.get(), static_cast<off_t>(trailer.offset), SEEK_SET) >= 0;
    DigestPtr ctx(EVP_MD_CTX_new());
    EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr);
    std::vector<char> buffer(kChunk);
    uint64_t left = trailer.size;
    while (ok && left > 0) {
        const ssize_t n =
            ::read(in.get(), buffer.data(), static_cast<size_t>(std::min<uint64_t>(left, kChunk)));
        ok = n > 0;
        if (ok) {
            EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<size_t>(n));
            left -= static_cast<uint64_t>(n);
        }
    }
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int mdLength = 0;
    EVP_DigestFinal_ex(ctx.get(), md, &mdLength);
    if (!ok) {
        why = QStringLiteral("cannot read the payload of %1: %2").arg(programPath, strerror(errno));
    } else if (QByteArray(reinterpret_cast<const char*>(md), static_cast<int>(mdLength)) != trailer.sha256) {
        why = QStringLiteral("its digest differs from the one its trailer names");
        ok = false;
    }
    if (error != nullptr) {
        *error = why;
    }
    return ok;
}

int WritePayloadFile(const QString& programPath, const QString& archivePath, PayloadTrailer* trailerOut)
{
    PayloadTrailer trailer;
    QString why;
    if (!ReadPayloadTrailer(programPath, &trailer, &why)) {
        SetupLogText(QStringLiteral("WritePayloadFile: %1").arg(why));
        return 121;
    }
    Fd in(::open(Local(programPath).constData(), O_RDONLY | O_CLOEXEC));
    Fd out(
        ::open(Local(archivePath).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (in.get() < 0 || out.get() < 0 ||
        ::lseek(in.get(), static_cast<off_t>(trailer.offset), SEEK_SET) < 0) {
        SetupLogText(
            QStringLiteral("WritePayloadFile: cannot copy to %1: %2").arg(archivePath, strerror(errno)));
        return 122;
    }
    DigestPtr ctx(EVP_MD_CTX_new());
    EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr);
    std::vector<char> buffer(kChunk);
    uint64_t left = trailer.size;
    bool ok = true;
    while (ok && left > 0) {
        const ssize_t n =
            ::read(in.get(), buffer.data(), static_cast<size_t>(std::min<uint64_t>(left, kChunk)));
        ok = n > 0 && WriteAll(out.get(), buffer.data(), static_cast<size_t>(n));
        if (ok) {
            EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<size_t>(n));
            left -= static_cast<uint64_t>(n);
        }
    }
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int mdLength = 0;
    EVP_DigestFinal_ex(ctx.get(), md, &mdLength);
    ok = out.Close() && ok;
    if (!ok || QByteArray(reinterpret_cast<const char*>(md), static_cast<int>(mdLength)) != trailer.sha256) {
        SetupLogText(QStringLiteral("WritePayloadFile: %1").arg(ok ? "digest differs" : "copy failed"));
        ::unlink(Local(archivePath).constData());
        return 122;
    }
    if (trailerOut) {
        *trailerOut = trailer;
    }
    return 0;
}

int UnzipProgressPercent(int index, int count)
{
    if (count <= 0) {
        return 0;
    }
    const int whole = static_cast<int>(static_cast<int64_t>(index) * 100 / count);
    return static_cast<int>(whole * 0.9);
}

bool Unzip7zip(const QString& archivePath, const QString& targetFolder, const UnzipOptions& options,
               int* resultOut)
{
    int scratch = kUnzipOk;
    int& result = resultOut ? *resultOut : scratch;
    result = kUnzipFail;
    auto report = [&](int code, const QString& text) {
        if (options.report) {
            options.report(code, text);
        } else {
            ReportInstallError(code, text);
        }
    };
    auto fail = [&](int code, const QString& text, const QString& why) {
        if (options.reason) {
            *options.reason = why;
        }
        report(code, text);
        if (options.showMessage) {
            options.showMessage(text);
        }
    };
    if (archivePath.isEmpty() || targetFolder.isEmpty()) {
        return false;
    }
    struct stat st
    {
    };
    if (::stat(Local(archivePath).constData(), &st) != 0 ||
        ::stat(Local(targetFolder).constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        fail(28, QStringLiteral("压缩文件不存在"),
             QStringLiteral("the archive or the target folder is missing"));
        return false;
    }
    const QString target = QDir::cleanPath(QFileInfo(targetFolder).absoluteFilePath());
    Fd archiveFd(::open(Local(archivePath).constData(), O_RDONLY | O_CLOEXEC));
    if (archiveFd.get() < 0) {
        fail(29, QStringLiteral("打开归档失败"),
             QStringLiteral("cannot open the archive: %1").arg(strerror(errno)));
        SetupLog("InFile_OpenW fail szZipFile=%s", Local(archivePath).constData());
        return false;
    }
    ReadPtr a(archive_read_new());
    archive_read_support_format_7zip(a.get());
    if (archive_read_open_fd(a.get(), archiveFd.get(), kChunk) != ARCHIVE_OK) {
        SetupLog("Unzip7zip: %s", archive_error_string(a.get()));
        fail(29, QStringLiteral("解析归档头失败"),
             QStringLiteral("not a 7z archive: %1").arg(QString::fromUtf8(archive_error_string(a.get()))));
        return false;
    }
    const int64_t count = options.entryCount >= 0 ? options.entryCount : CountEntries(archivePath);

    QByteArray stagingTemplate = Local(target + "/.tavlo-unpack-XXXXXX");
    if (!::mkdtemp(stagingTemplate.data())) {
        fail(123, QStringLiteral("创建文件失败"),
             QStringLiteral("no staging folder in %1: %2").arg(target, strerror(errno)));
        SetupLog("Unzip7zip: no staging folder in %s: %s", Local(target).constData(), strerror(errno));
        return false;
    }
    const QString staging = QFile::decodeName(stagingTemplate);
    struct StagingGuard
    {
        QString path;
        ~StagingGuard() { CrtRecurseRemoveDirectory(path, 0); }
    } guard{staging};

    std::vector<char> buffer(kChunk);
    int index = 0;
    bool walked = false;
    QStringList files;
    QStringList folders;
    QSet<QString> seen;
    auto noteFolders = [&folders, &seen](const QStringList& parts, int depth) {
        for (int i = 1; i <= depth; ++i) {
            const QString rel = QStringList(parts.mid(0, i)).join('/');
            if (!seen.contains(rel)) {
                seen.insert(rel);
                folders << rel;
            }
        }
    };
    for (;; ++index) {
        archive_entry* entry = nullptr;
        const int r = archive_read_next_header(a.get(), &entry);
        if (r == ARCHIVE_EOF) {
            walked = true;
            break;
        }
        if (r != ARCHIVE_OK) {
            SetupLog("SzArEx_Extract Error, res = %d (%s)", kUnzipDataError, archive_error_string(a.get()));
            if (index == 0) {
                fail(29, QStringLiteral("解析归档头失败"),
                     QStringLiteral("not a 7z archive: %1")
                         .arg(QString::fromUtf8(archive_error_string(a.get()))));
            } else {
                result = kUnzipDataError;
                fail(32, QStringLiteral("%1%2(%3)").arg("解压到内存", "错误码 ").arg(result),
                     QStringLiteral("entry %1 is damaged: %2")
                         .arg(index)
                         .arg(QString::fromUtf8(archive_error_string(a.get()))));
            }
            return false;
        }
        if (options.progress) {
            options.progress(index, static_cast<int>(std::min<int64_t>(count, INT_MAX)));
        }
        QStringList parts;
        QString why;
        const NameVerdict verdict = CleanName(archive_entry_pathname_utf8(entry), &parts, &why);
        const mode_t type = archive_entry_filetype(entry);
        if (verdict == NameVerdict::Ok && archive_entry_hardlink(entry)) {
            why = QStringLiteral("hard link");
        } else if (verdict == NameVerdict::Ok && type != AE_IFDIR && type != AE_IFREG) {
            why = QStringLiteral("not a file or folder");
        } else if (verdict == NameVerdict::Empty && type != AE_IFDIR) {
            why = QStringLiteral("file without a name");
        }
        if (verdict == NameVerdict::Refused || !why.isEmpty()) {
            SetupLog("Unzip7zip: entry %d refused: %s", index, why.toUtf8().constData());
            fail(123, QStringLiteral("创建文件失败"),
                 QStringLiteral("entry %1 refused: %2").arg(index).arg(why));
            return false;
        }
        if (verdict == NameVerdict::Empty) {
            continue;
        }
        const bool folder = type == AE_IFDIR;
        const QString finalPath = target + '/' + parts.join('/');
        // What the move will meet in the target: only real folders on the way,
        // and nothing but a writable file where a file goes.
        bool sound = FoldersSound(target, parts, folder ? parts.size() : parts.size() - 1);
        if (sound && !folder) {
            struct stat t
            {
            };
            if (::lstat(Local(finalPath).constData(), &t) == 0) {
                // A file without its write bit is read-only, for root too.
                sound = S_ISREG(t.st_mode) && (t.st_mode & S_IWUSR) &&
                        ::access(Local(finalPath).constData(), W_OK) == 0;
            }
        }
        if (!sound) {
            SetupLog("Unzip7zip: %s is in the way", Local(finalPath).constData());
            fail(123, QStringLiteral("创建文件失败"), QStringLiteral("%1 is in the way").arg(finalPath));
            return false;
        }
        const QString stagedPath = staging + '/' + parts.join('/');
        noteFolders(parts, folder ? parts.size() : parts.size() - 1);
        if (folder) {
            if (!MakeFolders(staging, parts, parts.size())) {
                report(29, QStringLiteral("%1%2(%3)").arg("创建父目录失败", "错误码 ").arg(errno));
            }
            continue;
        }
        if (!MakeFolders(staging, parts, parts.size() - 1)) {
            report(29, QStringLiteral("%1%2(%3)(%4)")
                           .arg("创建目录失败", "错误码 ")
                           .arg(errno)
                           .arg(QFileInfo(finalPath).path()));
        }
        SetupLog("%s %s", Local(finalPath).constData(), Local(QFileInfo(finalPath).path()).constData());
        Fd out(::open(Local(stagedPath).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                      0600));
        if (out.get() < 0) {
            fail(123, QStringLiteral("创建文件失败"),
                 QStringLiteral("cannot create %1: %2").arg(stagedPath, strerror(errno)));
            return false;
        }
        for (;;) {
            const la_ssize_t n = archive_read_data(a.get(), buffer.data(), buffer.size());
            if (n == 0) {
                break;
            }
            if (n < 0) {
                result = DataErrorResult(a.get());
                SetupLog("SzArEx_Extract Error, res = %d (%s)", result, archive_error_string(a.get()));
                fail(32, QStringLiteral("%1%2(%3)").arg("解压到内存", "错误码 ").arg(result),
                     QStringLiteral("%1 is damaged: %2")
                         .arg(finalPath, QString::fromUtf8(archive_error_string(a.get()))));
                return false;
            }
            if (!WriteAll(out.get(), buffer.data(), static_cast<size_t>(n))) {
                fail(124, QStringLiteral("写入文件失败"),
                     QStringLiteral("cannot write %1: %2").arg(stagedPath, strerror(errno)));
                return false;
            }
        }
        const mode_t perm = (archive_entry_perm(entry) & 0755) | 0600;
        if (::fchmod(out.get(), perm) != 0) {
            report(120, QStringLiteral("设置文件属性失败"));
        }
        if (!out.Close()) {
            fail(124, QStringLiteral("写入文件失败"),
                 QStringLiteral("cannot write %1: %2").arg(stagedPath, strerror(errno)));
            return false;
        }
        files << parts.join('/');
    }
    if (!walked) {
        return false;
    }
    QString why;
    if (!IntoPlace(Local(staging), Local(target), Placing::CheckOnly, &why)) {
        SetupLog("Unzip7zip: %s", why.toUtf8().constData());
        fail(123, QStringLiteral("创建文件失败"), why);
        return false;
    }
    if (options.beforeMove && !options.beforeMove()) {
        SetupLog("Unzip7zip: abandoned before anything moved into %s", Local(target).constData());
        if (options.reason) {
            *options.reason = QStringLiteral("abandoned before anything moved");
        }
        return false;
    }
    if (!IntoPlace(Local(staging), Local(target), Placing::Move, &why)) {
        SetupLog("Unzip7zip: %s", why.toUtf8().constData());
        fail(123, QStringLiteral("创建文件失败"), why);
        return false;
    }
    if (options.unpackedFiles) {
        *options.unpackedFiles = files;
    }
    if (options.unpackedFolders) {
        *options.unpackedFolders = folders;
    }
    result = kUnzipOk;
    return true;
}

} // namespace setup
