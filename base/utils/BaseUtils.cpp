#include "utils/BaseUtils.h"

#include "log/LogManager.h"
#include "utils/SystemVolume.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSaveFile>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <memory>
#include <unzip.h>

namespace {

bool HaveGui()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

double RatioOf(QScreen* screen, bool byMonitorDpi)
{
    if (screen == nullptr) {
        return 1.0;
    }
    return byMonitorDpi ? screen->logicalDotsPerInch() / 96.0 : screen->devicePixelRatio();
}

// The entry's path inside the target, or empty when it would leave it.
QString SafeEntryPath(const QString& rawName)
{
    QString name = rawName;
    name.replace('\\', '/');
    if (name.isEmpty() || name.startsWith('/') || (name.size() >= 2 && name.at(1) == ':')) {
        return QString();
    }
    const QStringList parts = name.split('/', Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        if (part == "..") {
            return QString();
        }
    }
    const QString clean = QDir::cleanPath(name);
    if (clean.isEmpty() || clean == "." || clean.startsWith("../")) {
        return QString();
    }
    return clean;
}

struct UnzCloser
{
    void operator()(void* file) const { unzClose(file); }
};

QString CurrentEntryName(unzFile zip, unz_file_info64* info)
{
    char name[4096] = {};
    if (unzGetCurrentFileInfo64(zip, info, name, sizeof(name) - 1, nullptr, 0, nullptr, 0) != UNZ_OK) {
        return QString();
    }
    // Bit 11: the name is UTF-8; older packers wrote the local code page.
    return (info->flag & (1u << 11)) ? QString::fromUtf8(name) : QString::fromLocal8Bit(name);
}

} // namespace

BaseUtils* BaseUtils::GetInstance()
{
    static BaseUtils instance;
    return &instance;
}

bool BaseUtils::DeleteFolder(const QString& path)
{
    if (path.isEmpty()) {
        return false;
    }
    QDir dir(path);
    if (!dir.exists()) {
        return false;
    }
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
        bool ok = false;
        if (entry.isDir() && !entry.isSymLink()) {
            ok = QDir(entry.filePath()).removeRecursively();
        } else {
            ok = QFile::remove(entry.filePath());
        }
        if (!ok) {
            QZ_LOG(LogLevel::Warning, QStringLiteral("cannot remove %1").arg(entry.filePath()));
        }
    }
    return true;
}

quint64 BaseUtils::GetDirSize(const QString& path)
{
    if (path.isEmpty() || !QFileInfo(path).isDir()) {
        return 0;
    }
    quint64 total = 0;
    QDirIterator it(path, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += static_cast<quint64>(it.fileInfo().size());
    }
    return total;
}

bool BaseUtils::UnzipPackage(const QString& packageFile, const QString& folder)
{
    if (packageFile.isEmpty() || folder.isEmpty()) {
        return false;
    }
    std::unique_ptr<void, UnzCloser> zip(unzOpen64(QFile::encodeName(packageFile).constData()));
    if (!zip) {
        QZ_LOG(LogLevel::Error, QStringLiteral("cannot open package %1").arg(packageFile));
        return false;
    }

    // Every name is checked before anything is written.
    struct Entry
    {
        unz64_file_pos position;
        QString path;
        bool isDir;
    };
    std::vector<Entry> entries;
    for (int rc = unzGoToFirstFile(zip.get()); rc == UNZ_OK; rc = unzGoToNextFile(zip.get())) {
        unz_file_info64 info{};
        const QString name = CurrentEntryName(zip.get(), &info);
        const QString safe = SafeEntryPath(name);
        if (safe.isEmpty()) {
            QZ_LOG(
                LogLevel::Error,
                QStringLiteral("refused package %1: entry \"%2\" leaves the folder").arg(packageFile, name));
            return false;
        }
        Entry entry{};
        unzGetFilePos64(zip.get(), &entry.position);
        entry.path = safe;
        entry.isDir = name.endsWith('/') || name.endsWith('\\');
        entries.push_back(entry);
    }

    if (!QDir().mkpath(folder)) {
        QZ_LOG(LogLevel::Error, QStringLiteral("cannot create %1").arg(folder));
        return false;
    }
    const QString root = QFileInfo(folder).canonicalFilePath();
    QDir target(root);
    for (Entry& entry : entries) {
        const QString outPath = target.filePath(entry.path);
        const QString outDir = entry.isDir ? outPath : QFileInfo(outPath).path();
        if (!QDir().mkpath(outDir)) {
            QZ_LOG(LogLevel::Error, QStringLiteral("cannot create %1").arg(outDir));
            return false;
        }
        // A link already inside the folder must not carry the write outside.
        const QString realDir = QFileInfo(outDir).canonicalFilePath();
        if (realDir != root && !realDir.startsWith(root + '/')) {
            QZ_LOG(LogLevel::Error, QStringLiteral("%1 resolves outside the folder").arg(entry.path));
            return false;
        }
        if (entry.isDir) {
            continue;
        }
        if (unzGoToFilePos64(zip.get(), &entry.position) != UNZ_OK ||
            unzOpenCurrentFile(zip.get()) != UNZ_OK) {
            QZ_LOG(LogLevel::Error, QStringLiteral("cannot read entry %1").arg(entry.path));
            return false;
        }
        QFileInfo existing(outPath);
        if (existing.isSymLink()) {
            QFile::remove(outPath);
        }
        QSaveFile out(outPath);
        bool ok = out.open(QIODevice::WriteOnly);
        char buffer[65536];
        while (ok) {
            const int n = unzReadCurrentFile(zip.get(), buffer, sizeof(buffer));
            if (n < 0) {
                ok = false;
                break;
            }
            if (n == 0) {
                break;
            }
            ok = out.write(buffer, n) == n;
        }
        const bool crcOk = unzCloseCurrentFile(zip.get()) == UNZ_OK;
        if (!ok || !crcOk || !out.commit()) {
            QZ_LOG(LogLevel::Error, QStringLiteral("cannot unpack %1").arg(entry.path));
            return false;
        }
    }
    return true;
}

QRect BaseUtils::GetScreenRect()
{
    if (!HaveGui() || QGuiApplication::primaryScreen() == nullptr) {
        return QRect();
    }
    return QGuiApplication::primaryScreen()->geometry();
}

double BaseUtils::GetScreenDevicePixelRatioDPI(QWindow* window, bool byMonitorDpi)
{
    if (!HaveGui()) {
        return 1.0;
    }
    QScreen* screen = window != nullptr ? window->screen() : nullptr;
    return RatioOf(screen != nullptr ? screen : QGuiApplication::primaryScreen(), byMonitorDpi);
}

double BaseUtils::GetScreenDevicePixelRatioDPI(QWidget* window, bool byMonitorDpi)
{
    if (!HaveGui()) {
        return 1.0;
    }
    QScreen* screen = window != nullptr ? window->screen() : nullptr;
    return RatioOf(screen != nullptr ? screen : QGuiApplication::primaryScreen(), byMonitorDpi);
}

int BaseUtils::GetSystemAudioVolume()
{
    return SystemVolume::Instance()->Percent();
}

QString BaseUtils::ArNumToInterNum(const QString& text)
{
    QString result = text;
    for (QChar& c : result) {
        const ushort u = c.unicode();
        if (u >= 0x0660 && u <= 0x0669) {
            c = QChar('0' + (u - 0x0660));
        } else if (u >= 0x06F0 && u <= 0x06F9) {
            c = QChar('0' + (u - 0x06F0));
        }
    }
    return result;
}
