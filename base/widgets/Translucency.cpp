#include "widgets/Translucency.h"

#include "log/LogManager.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QSurfaceFormat>
#include <QWidget>
#include <QWindow>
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
    // The alpha of the visual the window was made with (its actual format).
    QWindow* window = widget->windowHandle();
    const int made =
        window != nullptr && window->handle() != nullptr ? window->format().alphaBufferSize() : 0;
    // Without the two attributes its backing store starts every paint from
    // the palette's opaque window colour instead of clear pixels.
    widget->setAttribute(Qt::WA_TranslucentBackground, false);
    widget->setAttribute(Qt::WA_NoSystemBackground, false);
    // Qt makes a window on its first show, before this event, with a visual
    // of the alpha it asked for, and a native child view (a video view made
    // on a page's first visit) with one of its parent window's requested
    // format. Dropping the attribute takes the alpha out of that request
    // while the window keeps its 32-bit visual: a later child got 24 bits,
    // and putting the window's 32-bit backing store into it failed
    // (BadMatch) so that nothing of the window painted again. The request
    // keeps the visual the window has, so every native view matches it.
    // (Making the window again at the default depth here leaves Qt's new
    // window unpainted.)
    if (made > 0) {
        QSurfaceFormat format = window->requestedFormat();
        format.setAlphaBufferSize(made);
        window->setFormat(format);
    }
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
