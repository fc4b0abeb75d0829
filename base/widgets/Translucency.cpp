#include "widgets/Translucency.h"

#include "log/LogManager.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <QX11Info>

namespace translucency {

bool CompositingRuns()
{
    // Qt's X11 layer follows the selection's owner through its events: no
    // round trip to the server here.
    return !QX11Info::isPlatformX11() || QX11Info::isCompositingManagerRunning();
}

bool ShowsTranslucent(const QWidget* widget)
{
    return widget && widget->testAttribute(Qt::WA_TranslucentBackground) && CompositingRuns();
}

bool MakeOpaqueUnlessComposited(QWidget* widget)
{
    if (!widget || !widget->isWindow() || !widget->testAttribute(Qt::WA_TranslucentBackground) ||
        CompositingRuns()) {
        return false;
    }
    // The window keeps the visual it was made with; without the two
    // attributes its backing store starts every paint from the palette's
    // opaque window colour instead of clear pixels.
    widget->setAttribute(Qt::WA_TranslucentBackground, false);
    widget->setAttribute(Qt::WA_NoSystemBackground, false);
    QZ_LOG(LogLevel::Info,
           QStringLiteral("no compositing manager: %1 \"%2\" shown opaque")
               .arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName()));
    return true;
}

void WindowGuard::Install()
{
    static QPointer<WindowGuard> guard;
    QCoreApplication* app = QCoreApplication::instance();
    if (guard || !qobject_cast<QApplication*>(app)) {
        return;
    }
    guard = new WindowGuard(app);
    app->installEventFilter(guard);
}

bool WindowGuard::eventFilter(QObject* watched, QEvent* event)
{
    // Show comes before the window maps and before its first paint.
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        MakeOpaqueUnlessComposited(static_cast<QWidget*>(watched));
    }
    return QObject::eventFilter(watched, event);
}

} // namespace translucency
