#include "widgets/PictureCheck.h"

#include "log/LogManager.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QHash>
#include <QImageReader>
#include <QPixmapCache>
#include <QRegularExpression>
#include <QSet>
#include <QWidget>
#include <mutex>
#include <sys/stat.h>

namespace picturecheck {
namespace {

std::mutex g_lock;

QSet<QString>& Reported()
{
    static QSet<QString> reported;
    return reported;
}

QHash<QString, bool>& Known()
{
    static QHash<QString, bool> known;
    return known;
}

// Widgets' sheets checked as they are polished or changed: each sheet text
// once.
class SheetWatcher : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // (At the first polish, and when a shown widget gets a new sheet.)
        if ((event->type() == QEvent::Polish || event->type() == QEvent::StyleChange) &&
            watched->isWidgetType()) {
            const QString sheet = static_cast<QWidget*>(watched)->styleSheet();
            if (!sheet.isEmpty() && !m_seen.contains(sheet)) {
                m_seen.insert(sheet);
                CheckStyleSheet(sheet);
            }
        }
        return false;
    }

private:
    QSet<QString> m_seen;
};

// A file's picture, shared while the file stays the same. Qt's own cache
// of file pictures names a file by its modification time turned into local
// time, which costs a look at the time zone file at every load; one stat
// names it here, by its inode and its times as the file system keeps them,
// so a file rewritten or replaced is read again. Bounded by Qt's picture
// cache.
QPixmap ReadFile(const QString& path)
{
    struct stat info
    {
    };
    QPixmap picture;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode)) {
        // (Qt's reader also tries the name with a picture suffix added.)
        picture.load(path);
        return picture;
    }
    // (Put together, not by arg(): a path may hold "%1".)
    const QString key = QLatin1String("picturecheck:") + path + QLatin1Char(':') +
                        QString::number(static_cast<qulonglong>(info.st_dev)) + QLatin1Char(':') +
                        QString::number(static_cast<qulonglong>(info.st_ino)) + QLatin1Char(':') +
                        QString::number(static_cast<qlonglong>(info.st_mtim.tv_sec)) + QLatin1Char('.') +
                        QString::number(static_cast<qlonglong>(info.st_mtim.tv_nsec)) + QLatin1Char(':') +
                        QString::number(static_cast<qlonglong>(info.st_ctim.tv_sec)) + QLatin1Char('.') +
                        QString::number(static_cast<qlonglong>(info.st_ctim.tv_nsec)) + QLatin1Char(':') +
                        QString::number(static_cast<qlonglong>(info.st_size));
    if (QPixmapCache::find(key, &picture)) {
        return picture;
    }
    // Read past Qt's cache: its name of the file (the time to the second
    // and the size) would give an older picture of a file rewritten since.
    picture = QPixmap::fromImage(QImageReader(path).read());
    if (!picture.isNull()) {
        QPixmapCache::insert(key, picture);
    }
    return picture;
}

} // namespace

void Failed(const QString& path)
{
    {
        std::lock_guard guard(g_lock);
        if (Reported().contains(path)) {
            return;
        }
        Reported().insert(path);
    }
    LogManager::Write(LogManager::mainLogType(), LogLevel::Warning, QStringLiteral("QZAssistant"),
                      QStringLiteral("picturecheck"), QLatin1String(kFailureText) + path);
}

QPixmap Read(const QString& path)
{
    if (!path.startsWith(QLatin1String(":/"))) {
        return ReadFile(path);
    }
    // Only pictures that loaded are kept: the set is bounded by the
    // program's resources.
    static QHash<QString, QPixmap> resources;
    {
        std::lock_guard guard(g_lock);
        const auto found = resources.constFind(path);
        if (found != resources.constEnd()) {
            return found.value();
        }
    }
    QPixmap picture;
    if (picture.load(path)) {
        std::lock_guard guard(g_lock);
        resources.insert(path, picture);
    }
    return picture;
}

QIcon Icon(const QString& path)
{
    if (!path.startsWith(QLatin1String(":/"))) {
        return QIcon(path);
    }
    // Never destroyed: an icon must not outlive the application.
    static auto* const icons = new QHash<QString, QIcon>();
    auto found = icons->constFind(path);
    if (found == icons->constEnd()) {
        found = icons->insert(path, QIcon(path));
    }
    return found.value();
}

QPixmap Load(const QString& path)
{
    const QPixmap picture = Read(path);
    if (picture.isNull()) {
        Failed(path);
    }
    return picture;
}

bool Loads(const QString& path)
{
    {
        std::lock_guard guard(g_lock);
        const auto found = Known().constFind(path);
        if (found != Known().constEnd()) {
            return found.value();
        }
    }
    QImageReader reader(path);
    // (No decoding: the header tells whether it would.)
    const bool loads = !path.isEmpty() && reader.canRead() && reader.size().isValid();
    std::lock_guard guard(g_lock);
    Known().insert(path, loads);
    return loads;
}

void CheckStyleSheet(const QString& styleSheet)
{
    static const QRegularExpression url(QStringLiteral("url\\(\\s*[\"']?([^\"')]+?)[\"']?\\s*\\)"));
    auto it = url.globalMatch(styleSheet);
    while (it.hasNext()) {
        const QString path = it.next().captured(1);
        if (!Loads(path)) {
            Failed(path);
        }
    }
}

void Watch(QApplication* app)
{
    if (app != nullptr) {
        app->installEventFilter(new SheetWatcher(app));
    }
}

} // namespace picturecheck
