/*
 * Sizes and empties the program's cache folders under the user data directory. The size is added
 * up on a pool thread and its text posted back to the GUI thread. CleanAtStart deletes on the
 * caller's thread, driven by a stored version and a flag in the settings. ClearCacheThread empties
 * its list on a thread of its own, after checking where each folder really lies.
 */
#include "settings/CacheCleanup.h"

#include "common/AppPaths.h"
#include "config/ConfigManager.h"
#include "config/IniManager.h"
#include "log/LogManager.h"
#include "utils/BaseUtils.h"
#include "utils/GuiThread.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>

namespace cache {

namespace {

constexpr quint64 kKiloBytes = 1024;
constexpr quint64 kMegaBytes = 1048576;

} // namespace

QString ProductFolder()
{
    return AppPaths::UserDataDir();
}

QStringList CountedFolders()
{
    // The leading slash is needed: the names are appended straight to the product folder's path.
    return {QStringLiteral("/Course"), QStringLiteral("/Cache")};
}

QStringList ClearedFolders()
{
    return {QStringLiteral("/Course"), QStringLiteral("/Course1")};
}

QString SizeText(quint64 totalBytes, const QString& byteWord)
{
    // The limits are exclusive: 1048576 bytes show as "1024.00KB", 1536 as "1.50KB", and exactly
    // 1024 as a plain number with the byte word.
    if (totalBytes > kMegaBytes) {
        return QString::number(static_cast<double>(totalBytes) / kMegaBytes, 'f', 2) + QStringLiteral("MB");
    }
    if (totalBytes > kKiloBytes) {
        return QString::number(static_cast<double>(totalBytes) / kKiloBytes, 'f', 2) + QStringLiteral("KB");
    }
    return QString::number(totalBytes) + byteWord;
}

QString CurrentSizeText(const QString& byteWord)
{
    const QString product = ProductFolder();
    quint64 total = 0;
    for (const QString& folder : CountedFolders()) {
        total += BaseUtils::GetInstance()->GetDirSize(product + folder);
    }
    return SizeText(total, byteWord);
}

void SizeTextLater(QObject* receiver, const QString& byteWord, std::function<void(const QString&)> done,
                   SizeTextFunction sizer)
{
    if (!sizer) {
        sizer = CurrentSizeText;
    }
    // QPointer turns null when the receiver is destroyed, so the task holds no dangling pointer
    // while the sizing runs.
    QPointer<QObject> guard(receiver);
    QThreadPool::globalInstance()->start([guard, byteWord, done, sizer]() {
        const QString text = sizer(byteWord);
        PostToGuiThread(guard, [done, text]() { done(text); });
    });
}

bool IsInside(const QString& folder, const QString& productFolder)
{
    // canonicalFilePath() resolves links and "..", and is empty for a path that does not exist, so
    // a missing folder counts as not inside.
    const QString root = QFileInfo(productFolder).canonicalFilePath();
    const QString target = QFileInfo(folder).canonicalFilePath();
    if (root.isEmpty() || target.isEmpty()) {
        return false;
    }
    // The added slash keeps "/data/app-old" from passing as inside "/data/app", and it also rules
    // out the product folder itself.
    return target.startsWith(root + QLatin1Char('/')) && QFileInfo(target).isDir();
}

void CleanAtStart()
{
    const QString base = ProductFolder();
    const QString version = ConfigManager::GetInstance()->GetBuildVersion();
    QString stored;
    IniManager::GetSubConfigIniValue(QStringLiteral("/CEFCACHE/qzversion"), QStringLiteral(" "), stored);
    BaseUtils* utils = BaseUtils::GetInstance();
    // Any difference counts, an older version as well as a newer one. The new version is stored
    // after the deletions, so a start interrupted between them cleans again next time.
    if (stored != version) {
        utils->DeleteFolder(base + QStringLiteral("/Cache"));
        utils->DeleteFolder(base + QStringLiteral("/Course"));
        utils->DeleteFolder(base + QStringLiteral("/Course1"));
        IniManager::SetSubConfigIniValue(QStringLiteral("CEFCACHE/qzversion"), version);
        IniManager::SetSubConfigIniValue(QStringLiteral("CEFCACHE/lessoncache"), QStringLiteral("1"));
    }
    QString clean;
    IniManager::GetSubConfigIniValue(QStringLiteral("/CLOSE_QZ/CacheClean"), QStringLiteral("0"), clean);
    // Text that is no number reads as 0 and cleans nothing. Resetting the flag makes the request
    // good for one start.
    if (clean.toInt() == 1) {
        utils->DeleteFolder(base + QStringLiteral("/Cache"));
        IniManager::SetSubConfigIniValue(QStringLiteral("/CLOSE_QZ/CacheClean"), QStringLiteral("0"));
    }
    IniManager::ClearSaveCourseImages();
}

void DropAsrCache()
{
    QString base;
    IniManager::GetCommonConfigPath(base);
    const QString folder = base + QStringLiteral("/Cache/asr/");
    if (QDir(folder).exists()) {
        BaseUtils::GetInstance()->DeleteFolder(folder);
    }
}

} // namespace cache

ClearCacheThread::ClearCacheThread(QObject* parent)
    : ClearCacheThread(cache::ProductFolder(), cache::ClearedFolders(), parent)
{
}

ClearCacheThread::ClearCacheThread(const QString& productFolder, const QStringList& folders, QObject* parent)
    : QThread(parent), m_productFolder(productFolder), m_folders(folders)
{
}

void ClearCacheThread::run()
{
    for (const QString& name : m_folders) {
        const QString folder = m_productFolder + name;
        // A folder that does not exist is passed over quietly; without this check IsInside would
        // reject it and it would be listed as refused.
        if (!QFileInfo::exists(folder)) {
            continue;
        }
        if (!cache::IsInside(folder, m_productFolder)) {
            // Filled on the worker thread without a lock, so it should be read only once the
            // thread has finished.
            m_refused << folder;
            QZ_LOG(LogLevel::Warning,
                   QStringLiteral("not emptied, outside the product folder: %1").arg(folder));
            continue;
        }
        // The resolved path: what was checked is what gets emptied.
        const QString target = QFileInfo(folder).canonicalFilePath();
        BaseUtils::GetInstance()->DeleteFolder(target);
        QZ_LOG(LogLevel::Info, QStringLiteral("emptied %1").arg(target));
    }
}
