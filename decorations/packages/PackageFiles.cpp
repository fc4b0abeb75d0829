/*
 * Unpacks a ZIP archive so that the target folder appears complete or not at all, and also makes
 * and removes folders. ExtractArchive walks the archive twice: ListEntries checks names, types and
 * declared sizes before any entry is written, then WriteEntries streams the content into a staging
 * folder that a rename turns into the target. The entry list ties the two walks together: position
 * n holds the cleaned name of the archive's n-th entry, so it must not be reordered or filtered.
 * Between the walks DropCommonFolder edits the names in place, and an empty name makes the writer
 * skip that entry.
 */
#include "PackageFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <filesystem>
#include <minizip/unzip.h>
#include <system_error>
#include <vector>

namespace packages {

namespace {

QString Slashed(QString path)
{
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path;
}

struct Entry
{
    QString name; // below the target, "/"-separated; empty: nothing to write
    bool folder = false;
};

// The high byte of the version field tells which system made the entry; only for Unix do the upper
// 16 bits of the external attributes hold a file mode. A mode of 0120777 masked with 0170000 gives
// 0120000, a link, while 0100644 gives 0100000, a regular file.
bool IsSymbolicLink(const unz_file_info64& info)
{
    constexpr unsigned long kUnixHost = 3;
    constexpr unsigned long kTypeMask = 0170000;
    constexpr unsigned long kLink = 0120000;
    return (info.version >> 8) == kUnixHost && ((info.external_fa >> 16) & kTypeMask) == kLink;
}

// The name's parts, or false when it is absolute or climbs out.
bool SafeName(const QString& raw, QString* name)
{
    const QString text = Slashed(raw);
    // A colon in second place catches drive names such as "C:/escaped.txt", which do not begin
    // with a slash.
    if (text.isEmpty() || text.startsWith(QLatin1Char('/')) ||
        (text.size() >= 2 && text.at(1) == QLatin1Char(':'))) {
        return false;
    }
    QStringList parts;
    for (const QString& part : text.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        // Any ".." refuses the name, even in "a/../b", which would stay inside. Blank and "."
        // parts are merely dropped, so "a/.//b" becomes "a/b".
        if (part == QLatin1String("..")) {
            return false;
        }
        if (part != QLatin1String(".")) {
            parts.append(part);
        }
    }
    *name = parts.join(QLatin1Char('/'));
    return true;
}

// Every entry's name, checked, with the sizes declared.
bool ListEntries(unzFile zip, qint64 maxBytes, std::vector<Entry>* entries, QString* error)
{
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(zip, &global) != UNZ_OK) {
        *error = QStringLiteral("no ZIP directory");
        return false;
    }
    quint64 declared = 0;
    // A ZIP name length is a 16-bit field, so the longest name, 65535 bytes, still fits with its
    // terminating zero.
    std::vector<char> name(65536);
    int at = unzGoToFirstFile(zip);
    for (; at == UNZ_OK; at = unzGoToNextFile(zip)) {
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(zip, &info, name.data(), static_cast<uLong>(name.size()), nullptr, 0,
                                    nullptr, 0) != UNZ_OK) {
            *error = QStringLiteral("unreadable entry");
            return false;
        }
        const QString raw = QString::fromUtf8(name.data());
        Entry entry;
        if (!SafeName(raw, &entry.name)) {
            *error = QStringLiteral("entry \"%1\" leaves the package folder").arg(raw);
            return false;
        }
        if (IsSymbolicLink(info)) {
            *error = QStringLiteral("entry \"%1\" is a symbolic link").arg(raw);
            return false;
        }
        // SafeName has already dropped the trailing slash that marks a folder, so the raw name is
        // asked.
        entry.folder = Slashed(raw).endsWith(QLatin1Char('/'));
        declared += info.uncompressed_size;
        if (declared > static_cast<quint64>(maxBytes)) {
            *error = QStringLiteral("content over %1 bytes").arg(maxBytes);
            return false;
        }
        entries->push_back(entry);
    }
    // The walk must stop at the end of the list, not at an error, and must have met as many
    // entries as the archive's end record announces.
    if (at != UNZ_END_OF_LIST_OF_FILE || entries->size() != global.number_entry) {
        *error = QStringLiteral("damaged ZIP directory");
        return false;
    }
    return true;
}

void DropCommonFolder(const QString& stem, std::vector<Entry>* entries)
{
    const QString prefix = stem + QLatin1Char('/');
    for (const Entry& entry : *entries) {
        // One entry outside the stem folder keeps the whole layout. All names are tested before
        // the first is changed, so the list is never left half stripped.
        if (!(entry.folder && entry.name == stem) && !entry.name.startsWith(prefix)) {
            return;
        }
    }
    for (Entry& entry : *entries) {
        // For the stem "nested", "nested/data.json" becomes "data.json", and the folder entry
        // itself becomes empty, since the target takes its place.
        entry.name = entry.name == stem ? QString() : entry.name.mid(prefix.size());
    }
}

bool WriteEntries(unzFile zip, const std::vector<Entry>& entries, const QString& root, qint64 maxBytes,
                  QString* error)
{
    qint64 total = 0;
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    size_t index = 0;
    // The index advances in the loop header so that skipped and folder entries count too;
    // otherwise later content would land under the wrong name.
    for (int at = unzGoToFirstFile(zip); at == UNZ_OK; at = unzGoToNextFile(zip), ++index) {
        const Entry& entry = entries.at(index);
        if (entry.name.isEmpty()) {
            continue;
        }
        const QString target = root + QLatin1Char('/') + entry.name;
        if (entry.folder) {
            if (!QDir().mkpath(target)) {
                *error = QStringLiteral("cannot make %1").arg(entry.name);
                return false;
            }
            continue;
        }
        // An archive may hold "content/a.png" without an entry for "content/", so the parent
        // folder is made here as well.
        if (!QDir().mkpath(QFileInfo(target).path()) || unzOpenCurrentFile(zip) != UNZ_OK) {
            *error = QStringLiteral("cannot unpack %1").arg(entry.name);
            return false;
        }
        QFile out(target);
        bool ok = out.open(QIODevice::WriteOnly | QIODevice::Truncate);
        while (ok) {
            const int read = unzReadCurrentFile(zip, buffer.data(), buffer.size());
            if (read <= 0) {
                ok = read == 0;
                break;
            }
            // The declared sizes passed earlier may be untrue, so the bytes really unpacked are
            // summed over all entries and checked before each block is written.
            total += read;
            if (total > maxBytes) {
                unzCloseCurrentFile(zip);
                *error = QStringLiteral("content over %1 bytes").arg(maxBytes);
                return false;
            }
            ok = out.write(buffer.constData(), read) == read;
        }
        // A CRC mismatch shows here.
        if (unzCloseCurrentFile(zip) != UNZ_OK) {
            ok = false;
        }
        if (!ok) {
            *error = QStringLiteral("cannot unpack %1").arg(entry.name);
            return false;
        }
    }
    // Fewer entries than in the first walk means that this one broke off early.
    if (index != entries.size()) {
        *error = QStringLiteral("damaged ZIP directory");
        return false;
    }
    return true;
}

} // namespace

bool EnsureDirectory(const QString& path, bool isFile)
{
    QString folder = Slashed(path);
    // "a/b/c/" becomes "a/b/c", while the root "/" is kept by the size test.
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/'))) {
        folder.chop(1);
    }
    if (folder.isEmpty()) {
        return false;
    }
    if (isFile) {
        const int slash = folder.lastIndexOf(QLatin1Char('/'));
        // "d/e/file.txt" leaves "d/e" to be made. A bare file name or one directly below the root
        // yields false, as no folder part remains.
        return slash > 0 && EnsureDirectory(folder.left(slash), false);
    }
    return QDir().mkpath(folder) && QFileInfo(folder).isDir();
}

void DeleteDirectoryTree(const QString& folder)
{
    if (folder.isEmpty()) {
        return;
    }
    // remove_all removes links themselves, never what they point to.
    std::error_code ignored;
    // The error_code overload reports failures there instead of throwing them.
    std::filesystem::remove_all(std::filesystem::path(QFile::encodeName(Slashed(folder)).toStdString()),
                                ignored);
}

bool ExtractArchive(const QString& archive, const QString& target, qint64 maxBytes, QString* error)
{
    QString ignored;
    QString& why = error != nullptr ? *error : ignored;
    // Cleaning removes a trailing slash, which would otherwise leave fileName() empty and lose the
    // stem.
    const QFileInfo place(QDir::cleanPath(Slashed(target)));
    // exists() follows links, so a link to nothing is found only by isSymLink().
    if (place.exists() || place.isSymLink()) {
        why = QStringLiteral("%1 exists already").arg(place.filePath());
        return false;
    }
    unzFile zip = unzOpen64(QFile::encodeName(archive).constData());
    if (zip == nullptr) {
        why = QStringLiteral("%1 is no ZIP archive").arg(archive);
        return false;
    }
    std::vector<Entry> entries;
    bool ok = ListEntries(zip, maxBytes, &entries, &why);
    if (ok) {
        DropCommonFolder(place.fileName(), &entries);
    }
    // Staging beside the target lets the final step be a rename within one parent folder instead
    // of a copy.
    QTemporaryDir staging(place.path() + QStringLiteral("/.") + place.fileName() +
                          QStringLiteral(".staging-XXXXXX"));
    if (ok && !staging.isValid()) {
        why = QStringLiteral("no staging folder beside %1").arg(place.filePath());
        ok = false;
    }
    ok = ok && WriteEntries(zip, entries, staging.path(), maxBytes, &why);
    // Failures since the archive was opened pass through ok rather than returning at once, so this
    // single close serves them all.
    unzClose(zip);
    if (!ok) {
        return false;
    }
    if (!QDir().rename(staging.path(), place.filePath())) {
        why = QStringLiteral("cannot move the package into %1").arg(place.filePath());
        return false;
    }
    // Until here the destructor removes the staging folder on each failing return; after the
    // rename that path no longer belongs to it.
    staging.setAutoRemove(false);
    return true;
}

} // namespace packages
