#include "ZipPacker.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <minizip/zip.h>
#include <sys/stat.h>

namespace qzreport {

namespace {

zip_fileinfo InfoAt(const QDateTime& when)
{
    zip_fileinfo zi{};
    const QDate d = when.date();
    const QTime t = when.time();
    zi.tmz_date.tm_year = uInt(d.year());
    zi.tmz_date.tm_mon = uInt(d.month() - 1);
    zi.tmz_date.tm_mday = uInt(d.day());
    zi.tmz_date.tm_hour = uInt(t.hour());
    zi.tmz_date.tm_min = uInt(t.minute());
    zi.tmz_date.tm_sec = uInt(t.second());
    return zi;
}

bool IsRegular(const QString& path, struct stat* info)
{
    return lstat(QFile::encodeName(path).constData(), info) == 0 && S_ISREG(info->st_mode);
}

} // namespace

CZipPacker::~CZipPacker()
{
    Close();
}

void CZipPacker::SetLimits(int64_t diskLimitBytes, int64_t memoryLimitBytes)
{
    m_diskLimit = diskLimitBytes;
    m_memoryLimit = memoryLimitBytes;
}

bool CZipPacker::Open(const QString& path)
{
    if (path.isEmpty()) {
        return false;
    }
    Close();
    QDir().mkpath(QFileInfo(path).absolutePath());
    m_archive = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    return m_archive != nullptr;
}

void CZipPacker::Close()
{
    if (m_archive != nullptr) {
        zipClose(static_cast<zipFile>(m_archive), nullptr);
        m_archive = nullptr;
    }
}

bool CZipPacker::AddFile(const QString& path, const QString& entryName)
{
    struct stat info
    {
    };
    if (m_archive == nullptr || path.isEmpty() || !IsRegular(path, &info)) {
        return false;
    }
    const QString name = entryName.isEmpty() ? QFileInfo(path).fileName() : entryName;
    if (m_filter && !m_filter(path, info)) {
        return AddPlaceholder(name);
    }
    return AddFileEntry(path, name);
}

bool CZipPacker::AddFileEntry(const QString& path, const QString& entryName)
{
    return AddFromDisk(path, entryName) || AddFromMemory(path, entryName);
}

bool CZipPacker::AddFromDisk(const QString& path, const QString& entryName)
{
    QFile file(path);
    if ((m_diskLimit >= 0 && file.size() > m_diskLimit) || !file.open(QIODevice::ReadOnly)) {
        return false;
    }
    zipFile zf = static_cast<zipFile>(m_archive);
    const zip_fileinfo zi = InfoAt(QFileInfo(path).lastModified());
    if (zipOpenNewFileInZip64(zf, entryName.toUtf8().constData(), &zi, nullptr, 0, nullptr, 0, nullptr,
                              Z_DEFLATED, Z_DEFAULT_COMPRESSION, 1) != ZIP_OK) {
        return false;
    }
    bool ok = true;
    QByteArray chunk;
    while (ok && !file.atEnd()) {
        chunk = file.read(1 << 20);
        if (chunk.isEmpty() && !file.atEnd()) {
            ok = false;
            break;
        }
        ok = zipWriteInFileInZip(zf, chunk.constData(), unsigned(chunk.size())) == ZIP_OK;
    }
    if (file.error() != QFileDevice::NoError) {
        ok = false;
    }
    return zipCloseFileInZip(zf) == ZIP_OK && ok;
}

bool CZipPacker::AddFromMemory(const QString& path, const QString& entryName)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const qint64 size = file.size();
    if (size < 0 || size > m_memoryLimit) {
        return AddPlaceholder(entryName);
    }
    if (size == 0) {
        return AddBytes(entryName, "", 0);
    }
    const QByteArray bytes = file.readAll();
    if (bytes.size() != size) {
        return false;
    }
    return AddBytes(entryName, bytes.constData(), bytes.size());
}

bool CZipPacker::AddBytes(const QString& entryName, const char* data, int64_t size)
{
    zipFile zf = static_cast<zipFile>(m_archive);
    const zip_fileinfo zi = InfoAt(QDateTime::currentDateTime());
    if (zipOpenNewFileInZip64(zf, entryName.toUtf8().constData(), &zi, nullptr, 0, nullptr, 0, nullptr,
                              Z_DEFLATED, Z_DEFAULT_COMPRESSION, 1) != ZIP_OK) {
        return false;
    }
    const bool ok = size == 0 || zipWriteInFileInZip(zf, data, unsigned(size)) == ZIP_OK;
    return zipCloseFileInZip(zf) == ZIP_OK && ok;
}

bool CZipPacker::AddPlaceholder(const QString& entryName)
{
    const char zeros[kPlaceholderBytes] = {};
    return AddBytes(entryName + QLatin1Char('#'), zeros, kPlaceholderBytes);
}

bool CZipPacker::AddFolderEntry(const QString& entryName)
{
    zipFile zf = static_cast<zipFile>(m_archive);
    const zip_fileinfo zi = InfoAt(QDateTime::currentDateTime());
    const QByteArray name = (entryName + QLatin1Char('/')).toUtf8();
    if (zipOpenNewFileInZip64(zf, name.constData(), &zi, nullptr, 0, nullptr, 0, nullptr, 0, 0, 0) !=
        ZIP_OK) {
        return false;
    }
    return zipCloseFileInZip(zf) == ZIP_OK;
}

bool CZipPacker::AddFolder(const QString& folder, const QString& prefix)
{
    if (m_archive == nullptr || folder.isEmpty() || !QFileInfo(folder).isDir()) {
        return false;
    }
    if (!prefix.isEmpty() && !AddFolderEntry(prefix)) {
        return false;
    }
    QDir dir(folder);
    if (!dir.isReadable()) {
        return false;
    }
    const QString base = prefix.isEmpty() ? QString() : prefix + QLatin1Char('/');
    bool result = true;
    const QStringList names =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) {
        if (IsCancelled()) {
            break;
        }
        if (name.startsWith(QLatin1Char('.'))) {
            continue;
        }
        const QString full = dir.filePath(name);
        struct stat info
        {
        };
        if (lstat(QFile::encodeName(full).constData(), &info) != 0) {
            result = false;
            continue;
        }
        const bool isDir = S_ISDIR(info.st_mode);
        if (!isDir && !S_ISREG(info.st_mode)) {
            continue; // links, sockets, devices, pipes
        }
        bool ok = true;
        if (m_filter && !m_filter(full, info)) {
            ok = AddPlaceholder(base + name);
        } else if (isDir) {
            ok = AddFolder(full, base + name);
        } else {
            ok = AddFileEntry(full, base + name);
        }
        result = result && ok;
    }
    return result;
}

} // namespace qzreport
