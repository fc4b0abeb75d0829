#include "decorations/DecorationManager.h"

#include "bus/CallbackDelegate.h"
#include "http/NetworkManager.h"
#include "log/LogManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <map>
#include <minizip/unzip.h>
#include <mutex>

namespace decorations {

bool IsPlainName(const QString& name)
{
    if (name.isEmpty() || name.contains(QLatin1String(".."))) {
        return false;
    }
    for (const QChar c : name) {
        const ushort u = c.unicode();
        const bool plain = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
                           u == '.' || u == '_' || u == '-';
        if (!plain) {
            return false;
        }
    }
    return true;
}

bool IsPackageFolder(const QString& folder)
{
    const QDir dir(folder);
    if (!dir.exists()) {
        return false;
    }
    return QFileInfo(dir.filePath(QStringLiteral("data.json"))).isFile() ||
           QFileInfo(dir.filePath(QStringLiteral("content"))).isDir() ||
           QFileInfo(QDir::cleanPath(folder) + QStringLiteral(".zip")).isFile();
}

namespace {

// The entry's path below root, or empty when it would leave root.
QString TargetOf(const QString& root, QString entry)
{
    entry.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (entry.isEmpty() || entry.startsWith(QLatin1Char('/')) || entry.contains(QLatin1Char(':'))) {
        return QString();
    }
    for (const QString& part : entry.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("..")) {
            return QString();
        }
    }
    const QString target = QDir::cleanPath(root + QLatin1Char('/') + entry);
    return target.startsWith(root + QLatin1Char('/')) ? target : QString();
}

bool Unpack(unzFile zip, const QString& root, QString* error)
{
    qint64 total = 0;
    char name[1024];
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    for (int at = unzGoToFirstFile(zip); at == UNZ_OK; at = unzGoToNextFile(zip)) {
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(zip, &info, name, sizeof(name), nullptr, 0, nullptr, 0) != UNZ_OK) {
            *error = QStringLiteral("unreadable entry");
            return false;
        }
        const QString entry = QString::fromUtf8(name);
        const QString target = TargetOf(root, entry);
        if (target.isEmpty()) {
            *error = QStringLiteral("entry \"%1\" leaves the package folder").arg(entry);
            return false;
        }
        if (entry.endsWith(QLatin1Char('/')) || entry.endsWith(QLatin1Char('\\'))) {
            if (!QDir().mkpath(target)) {
                *error = QStringLiteral("cannot make %1").arg(target);
                return false;
            }
            continue;
        }
        if (!QDir().mkpath(QFileInfo(target).absolutePath()) || unzOpenCurrentFile(zip) != UNZ_OK) {
            *error = QStringLiteral("cannot unpack %1").arg(entry);
            return false;
        }
        QFile out(target);
        bool ok = out.open(QIODevice::WriteOnly | QIODevice::Truncate);
        while (ok) {
            const int read = unzReadCurrentFile(zip, buffer.data(), buffer.size());
            if (read < 0) {
                ok = false;
                break;
            }
            if (read == 0) {
                break;
            }
            total += read;
            if (total > kMaxUnpackedBytes) {
                *error = QStringLiteral("content over %1 bytes").arg(kMaxUnpackedBytes);
                unzCloseCurrentFile(zip);
                return false;
            }
            ok = out.write(buffer.constData(), read) == read;
        }
        // A CRC mismatch shows here.
        if (unzCloseCurrentFile(zip) != UNZ_OK) {
            ok = false;
        }
        if (!ok) {
            *error = QStringLiteral("cannot unpack %1").arg(entry);
            return false;
        }
    }
    return true;
}

} // namespace

bool UnzipPackage(const QString& zipPath, const QString& folder, QString* error)
{
    QString ignored;
    QString& why = error ? *error : ignored;
    const QString root = QDir::cleanPath(QDir(folder).absolutePath());
    const bool existed = QDir(root).exists();
    if (!QDir().mkpath(root)) {
        why = QStringLiteral("cannot make %1").arg(root);
        return false;
    }
    unzFile zip = unzOpen64(QFile::encodeName(zipPath).constData());
    if (zip == nullptr) {
        why = QStringLiteral("%1 is no zip").arg(zipPath);
        if (!existed) {
            QDir(root).removeRecursively();
        }
        return false;
    }
    const bool ok = Unpack(zip, root, &why);
    unzClose(zip);
    if (!ok) {
        QDir(root).removeRecursively();
    }
    return ok;
}

} // namespace decorations

namespace {

class Decoration final : public IDecoration
{
public:
    Decoration(QString name, QString folder) : m_name(std::move(name)), m_folder(std::move(folder)) {}
    QString GetName() const override { return m_name; }
    QString GetFolder() const override { return m_folder; }

private:
    const QString m_name;
    const QString m_folder;
};

QString FromWide(const wchar_t* text)
{
    return text ? QString::fromWCharArray(text) : QString();
}

// The file name up to its first dot, as the catalogue names a package.
QString BaseNameOf(const QString& path)
{
    return QFileInfo(path).fileName().section(QLatin1Char('.'), 0, 0);
}

class CDecorationManager final : public IDecorationManager, public IDecorationHelper
{
public:
    bool AddDecoration(std::shared_ptr<IDecoration>& decoration, bool replace) override
    {
        if (!decoration) {
            return false;
        }
        std::lock_guard<std::mutex> guard(m_mutex);
        const QString name = decoration->GetName();
        if (!replace && m_set.count(name) != 0) {
            return false;
        }
        m_set[name] = decoration;
        return true;
    }

    com::HRESULT LoadDecorationPackage(const wchar_t* zipPath, int reserved,
                                       std::shared_ptr<IDecoration>& out) override
    {
        if (zipPath == nullptr || out) {
            return com::E_FAIL;
        }
        const QFileInfo zip(FromWide(zipPath));
        const QString name = BaseNameOf(zip.filePath());
        if (reserved != 0 || !zip.isFile()) {
            return com::E_INVALIDARG;
        }
        if (!decorations::IsPlainName(name)) {
            QZ_LOG(LogLevel::Warning,
                   QStringLiteral("package %1 has no plain name: refused").arg(zip.filePath()));
            return com::E_INVALIDARG;
        }
        const QString folder = CacheFolder();
        if (folder.isEmpty() || QDir::cleanPath(zip.absolutePath()) != folder) {
            QZ_LOG(LogLevel::Warning,
                   QStringLiteral("package %1 is not in the package folder: refused").arg(zip.filePath()));
            return com::E_ABORT;
        }
        const QString target = folder + QLatin1Char('/') + name;
        Unload(name);
        QDir(target).removeRecursively();
        QString error;
        if (!decorations::UnzipPackage(zip.absoluteFilePath(), target, &error)) {
            QZ_LOG(LogLevel::Warning,
                   QStringLiteral("package %1 not unpacked: %2").arg(zip.filePath(), error));
            return com::E_FAIL;
        }
        out = std::make_shared<Decoration>(name, target);
        return com::S_OK;
    }

    bool RemoveDecorationFolder(const wchar_t* folderPath, int mode) override
    {
        if (mode != RemoveFolderAndZip || folderPath == nullptr) {
            return false;
        }
        const QFileInfo target(QDir::cleanPath(FromWide(folderPath)));
        const QString folder = CacheFolder();
        const QString name = target.fileName();
        if (folder.isEmpty() || QDir::cleanPath(target.absolutePath()) != folder ||
            !decorations::IsPlainName(name)) {
            QZ_LOG(
                LogLevel::Warning,
                QStringLiteral("%1 is no package folder of %2: not removed").arg(target.filePath(), folder));
            return false;
        }
        Unload(name);
        const QString path = folder + QLatin1Char('/') + name;
        const bool removed = QDir(path).removeRecursively();
        QFile::remove(path + QStringLiteral(".zip"));
        return removed;
    }

    bool SetCacheFolder(const wchar_t* folderPath) override
    {
        const QString wanted = FromWide(folderPath);
        if (wanted.isEmpty() || !QDir().mkpath(wanted)) {
            QZ_LOG(LogLevel::Warning, QStringLiteral("package folder \"%1\" not usable").arg(wanted));
            return false;
        }
        const QString folder = QDir::cleanPath(QDir(wanted).absolutePath());
        std::lock_guard<std::mutex> guard(m_mutex);
        m_folder = folder;
        m_set.clear();
        for (const QFileInfo& entry : QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            if (decorations::IsPlainName(entry.fileName()) &&
                decorations::IsPackageFolder(entry.filePath())) {
                m_set[entry.fileName()] = std::make_shared<Decoration>(entry.fileName(), entry.filePath());
            }
        }
        return true;
    }

    int DecorationCount() const override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return static_cast<int>(m_set.size());
    }

    bool HasDecoration(const QString& name) const override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_set.count(name) != 0;
    }

    void QueryDecorationList(const wchar_t* url) override
    {
        if (url == nullptr) {
            QZ_LOG(LogLevel::Plain, QStringLiteral("CDecorationManager::QueryDecorationList lpwURL NULL"));
            return;
        }
        const QString address = FromWide(url);
        if (!address.startsWith(QLatin1String("https://")) && !address.startsWith(QLatin1String("http://"))) {
            QZ_LOG(LogLevel::Warning, QStringLiteral("list address is no http(s) address: no query"));
            Announce(false, QByteArray());
            return;
        }
        NetworkManager::GetInstance()->Get(
            address, [](const QString& body) { Announce(true, body.toUtf8()); },
            [](const QString&) { Announce(false, QByteArray()); }, kListTimeoutMs);
    }

private:
    static void Announce(bool ok, const QByteArray& body)
    {
        CallbackDelegate::GetInstance()->InvokeMultiDelegateCallBack(decorations::kOnResponseList, ok, body);
    }

    QString CacheFolder() const
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_folder;
    }

    void Unload(const QString& name)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_set.erase(name);
    }

    mutable std::mutex m_mutex;
    QString m_folder;
    std::map<QString, std::shared_ptr<IDecoration>> m_set;
};

} // namespace

IDecorationManager& DecorationObjManager::InstanceDecorationManager()
{
    static CDecorationManager manager;
    return manager;
}
