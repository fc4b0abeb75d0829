#include "widgets/PictureCheck.h"

#include "log/LogManager.h"

#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QImageReader>
#include <QRegularExpression>
#include <QSet>
#include <QWidget>
#include <mutex>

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
        QPixmap picture;
        picture.load(path);
        return picture;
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
