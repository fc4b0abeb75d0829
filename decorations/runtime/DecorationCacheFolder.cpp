// The disk side of the manager: the cache folder, where each package is an
// archive "<stem><extension>" beside its package folder "<stem>".
#include "CDecorationManager.h"
#include "DecorationParser.h"
#include "config/IniManager.h"
#include "log/LogManager.h"
#include "packages/JsonDocUtil.h"
#include "packages/PackageFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Callers may write "\" for "/".
QString Path(const char16_t* text)
{
    return QString::fromUtf16(text).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

QString WithSlash(QString folder)
{
    if (!folder.endsWith(QLatin1Char('/'))) {
        folder += QLatin1Char('/');
    }
    return folder;
}

// What one archive may unpack to: "/Decoration/MaxUnpackedMiB" of
// config.ini, 64 MiB when unset.
qint64 MaxUnpackedBytes()
{
    QString text;
    IniManager::GetSubConfigIniValue(QStringLiteral("/Decoration/MaxUnpackedMiB"), QStringLiteral("64"),
                                     text);
    bool ok = false;
    const qint64 mib = text.toLongLong(&ok);
    return ok && mib > 0 ? mib * 1024 * 1024 : packages::kDefaultMaxUnpackedBytes;
}

} // namespace

bool CDecorationManager::Init(const char16_t* text)
{
    if (text == nullptr) {
        return false;
    }
    QString folder = Path(text);
    const int mark = folder.indexOf(QLatin1Char('?'));
    QString extension;
    const bool ownExtension = mark >= 1;
    if (ownExtension) {
        extension = folder.mid(mark + 1);
        folder = folder.left(mark);
    }
    if (!packages::EnsureDirectory(folder, false)) {
        QZ_LOG(LogLevel::Info, QStringLiteral("cache folder \"%1\" cannot be made").arg(folder));
        return false;
    }
    // A second Init (the room's model and the decoration runtime both make
    // sure of the manager) keeps the client there is: replacing it dropped
    // the reply of a list query already on its way.
    // Looked at and made under one lock: the two Inits come from two
    // threads, and a client made second replaced the one a query went on.
    {
        std::lock_guard<std::mutex> making(m_clientMakingMutex);
        bool haveClient = false;
        {
            std::lock_guard<std::mutex> downloader(m_downloaderMutex);
            haveClient = static_cast<bool>(m_spNetClient);
        }
        if (!haveClient) {
            CreateNetClient();
        }
    }
    std::lock_guard<std::recursive_mutex> guard(m_registryLock);
    if (ownExtension) {
        m_extension = extension;
    }
    m_cacheFolder = WithSlash(folder);
    return ScanPackageFolder(m_cacheFolder) == 0;
}

int CDecorationManager::ScanPackageFolder(const QString& folder)
{
    const QStringList archives =
        QDir(folder).entryList(QStringList{QStringLiteral("*") + m_extension},
                               QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    int loaded = 0;
    for (const QString& name : archives) {
        if (LoadCachedPackage(name) >= 0) {
            ++loaded;
        }
    }
    QZ_LOG(LogLevel::Info,
           QStringLiteral("%1 of %2 packages loaded from %3").arg(loaded).arg(archives.size()).arg(folder));
    return archives.isEmpty() ? 1 : 0;
}

com::HRESULT CDecorationManager::LoadCachedPackage(const QString& name)
{
    const QString stem = QFileInfo(name).completeBaseName();
    if (stem.isEmpty()) {
        // Its package folder would be the cache folder itself.
        return com::E_FAIL;
    }
    const QString archive = m_cacheFolder + name;
    const QString packageFolder = m_cacheFolder + stem;
    const QFileInfo place(packageFolder);
    if (!place.isDir() || place.isSymLink()) {
        packages::DeleteDirectoryTree(packageFolder);
        if (ExtractPackageArchive(archive, packageFolder) < 0) {
            return com::E_FAIL;
        }
    }
    std::shared_ptr<IDecoration> record;
    const com::HRESULT loaded = LoadPackageInfo(archive, packageFolder, record);
    if (loaded < 0) {
        QZ_LOG(LogLevel::Info,
               QStringLiteral("package %1 does not load: archive and folder deleted").arg(archive));
        QFile::remove(archive);
        packages::DeleteDirectoryTree(packageFolder);
        return loaded;
    }
    return AddDecoration(record, true) ? com::S_OK : com::S_FALSE;
}

com::HRESULT CDecorationManager::LoadPackage(const char16_t* archivePath, std::uint32_t flags,
                                             std::shared_ptr<IDecoration>& out)
{
    if (archivePath == nullptr || out) {
        return com::E_FAIL;
    }
    const QFileInfo archive(Path(archivePath));
    if (flags != 0 || !archive.isFile()) {
        return com::E_INVALIDARG;
    }
    std::lock_guard<std::recursive_mutex> guard(m_registryLock);
    if (m_cacheFolder.isEmpty()) {
        QZ_LOG(LogLevel::Info, QStringLiteral("no cache folder before Init: refused"));
        return com::E_FAIL;
    }
    const QString name = archive.fileName();
    if (QFileInfo::exists(m_cacheFolder + name) &&
        WithSlash(QDir::cleanPath(archive.absolutePath()))
                .compare(WithSlash(QDir::cleanPath(m_cacheFolder)), Qt::CaseInsensitive) != 0) {
        return com::E_ABORT;
    }
    const QString stem = archive.completeBaseName();
    if (stem.isEmpty()) {
        return com::E_FAIL;
    }
    const QString packageFolder = m_cacheFolder + stem;
    packages::DeleteDirectoryTree(packageFolder);
    if (ExtractPackageArchive(archive.absoluteFilePath(), packageFolder) < 0) {
        return com::E_FAIL;
    }
    return LoadPackageInfo(archive.absoluteFilePath(), packageFolder, out);
}

bool CDecorationManager::IsPackageFolderOfCache(const QString& folder)
{
    QString cache;
    {
        std::lock_guard<std::recursive_mutex> guard(m_registryLock);
        cache = m_cacheFolder;
    }
    const QFileInfo target(QDir::cleanPath(folder));
    const QString name = target.fileName();
    if (cache.isEmpty() || name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        WithSlash(QDir::cleanPath(target.absolutePath())) != WithSlash(QDir::cleanPath(cache))) {
        QZ_LOG_FN(QStringLiteral("CDecorationManager::RemoveDecoration"), LogLevel::Info,
                  QStringLiteral("\"%1\" is no package folder of the cache folder: not removed").arg(folder));
        return false;
    }
    return true;
}

bool CDecorationManager::RemoveDecoration(const char16_t* folderText, std::int32_t mode)
{
    if (mode != kRemoveFolderAndArchive || folderText == nullptr) {
        return false;
    }
    const QString folder = QDir::cleanPath(Path(folderText));
    if (!IsPackageFolderOfCache(folder)) {
        return false;
    }
    QString extension;
    {
        std::lock_guard<std::recursive_mutex> guard(m_registryLock);
        extension = m_extension;
    }
    const QString archive = folder + extension;
    std::shared_ptr<IDecoration> record;
    if (LoadPackageInfo(archive, folder, record) >= 0 && record) {
        std::lock_guard<std::recursive_mutex> guard(m_registryLock);
        m_registry.erase(record->GetId());
    }
    packages::DeleteDirectoryTree(folder);
    QFile::remove(archive);
    return true;
}

com::HRESULT CDecorationManager::LoadPackageInfo(const QString& archive, const QString& packageFolder,
                                                 std::shared_ptr<IDecoration>& out)
{
    if (packageFolder.isEmpty() || !QFileInfo(packageFolder).isDir()) {
        return com::E_FAIL;
    }
    JsonDocUtil::Document doc;
    const std::u16string description =
        (WithSlash(packageFolder) + QStringLiteral("data.json")).toStdU16String();
    if (!JsonDocUtil::ReadFile(description.c_str(), doc)) {
        return com::E_FAIL;
    }
    CDecorationParser parser(archive);
    std::shared_ptr<IDecoration> record;
    if (!parser.Parse(doc, packageFolder, record)) {
        return com::E_FAIL;
    }
    out = std::move(record);
    return com::S_OK;
}

com::HRESULT CDecorationManager::ExtractPackageArchive(const QString& archive, const QString& packageFolder)
{
    QString error;
    if (!packages::ExtractArchive(archive, packageFolder, MaxUnpackedBytes(), &error)) {
        QZ_LOG(LogLevel::Info, QStringLiteral("%1 not extracted: %2").arg(archive, error));
        return com::E_FAIL;
    }
    return com::S_OK;
}
