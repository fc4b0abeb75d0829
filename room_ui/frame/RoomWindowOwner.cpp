#include "RoomWindowOwner.h"

#include "data/DataProvider.h"
#include "log/LogManager.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

RoomWindowOwner::RoomWindowOwner(QWidget* room) : QObject(room), m_room(room)
{
    QCoreApplication::instance()->installEventFilter(this);
}

RoomWindowOwner::~RoomWindowOwner()
{
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->removeEventFilter(this);
    }
}

bool RoomWindowOwner::NeedsOwner(const QWidget* window, const QWidget* room)
{
    if (!window || !room || window == room || !window->isWindow() || !window->windowHandle() ||
        !room->windowHandle()) {
        return false;
    }
    switch (window->windowType()) {
    case Qt::Popup:
    case Qt::ToolTip:
    case Qt::SplashScreen:
    case Qt::Desktop:
        return false;
    default:
        break;
    }
    // A window the window manager never sees has no owner to name; the tray
    // icon's is one, embedded in the tray: mapped again and made a tool
    // window, it leaves the tray an empty slot.
    if (window->windowFlags().testFlag(Qt::BypassWindowManagerHint)) {
        return false;
    }
    // The client's main window and the windows it owns are no room's.
    if (window == DataProvider::GetInstance()->GetMainObject() ||
        (window->parentWidget() && window->parentWidget()->window() != room)) {
        return false;
    }
    // Never a loop: the room window may itself be transient for this one.
    const QWindow* handle = window->windowHandle();
    for (const QWindow* up = room->windowHandle(); up; up = up->transientParent()) {
        if (up == handle) {
            return false;
        }
    }
    return window->windowType() == Qt::Window || !handle->transientParent();
}

bool RoomWindowOwner::eventFilter(QObject* watched, QEvent* event)
{
    // The show event comes after the native window is made and before it
    // maps, so the window manager sees the owner from the start.
    if (event->type() == QEvent::Show && watched == m_room) {
        // Windows shown before the room window had its own native window
        // map again, so that they pass through here.
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->isVisible() && window != m_room && window->windowHandle() &&
                NeedsOwner(window, m_room)) {
                QTimer::singleShot(0, window, [window]() {
                    window->hide();
                    window->show();
                });
            }
        }
    }
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* window = static_cast<QWidget*>(watched);
        if (NeedsOwner(window, m_room)) {
            QWindow* handle = window->windowHandle();
            // The X11 layer names a transient parent only for a window of a
            // transient kind (a tool window, a dialog): a plain window with a
            // parent widget is still a window of its own to the window
            // manager. Still unmapped, the native window takes the kind as
            // it is, without being made again.
            if (window->windowType() == Qt::Window) {
                const Qt::WindowFlags flags = (window->windowFlags() & ~Qt::WindowType_Mask) | Qt::Tool;
                window->overrideWindowFlags(flags);
                handle->setFlags(flags);
            }
            if (!handle->transientParent()) {
                handle->setTransientParent(m_room->windowHandle());
            }
            m_placed[window] = Placed{window->pos(), {}};
            m_placed[window].sinceShown.start();
            connect(
                window, &QObject::destroyed, this, [this, window]() { m_placed.remove(window); },
                Qt::UniqueConnection);
            QZ_LOG(LogLevel::Info,
                   QStringLiteral("%1 \"%2\" floats over the room window")
                       .arg(QString::fromLatin1(window->metaObject()->className()), window->objectName()));
        }
    }
    if (event->type() == QEvent::Move && watched->isWidgetType()) {
        Track(static_cast<QWidget*>(watched), event);
    }
    return QObject::eventFilter(watched, event);
}

void RoomWindowOwner::Track(QWidget* window, QEvent* event)
{
    constexpr qint64 kSettleMs = 1500;
    const auto it = m_placed.find(window);
    if (it == m_placed.end()) {
        return;
    }
    if (!event->spontaneous()) {
        it->position = window->pos();
        return;
    }
    if (it->sinceShown.elapsed() > kSettleMs || window->pos() == it->position) {
        return;
    }
    // A report that came with the mapping, not a move of the user's.
    const QPoint wanted = it->position;
    QZ_LOG(LogLevel::Info,
           QStringLiteral("%1 \"%2\" reported at %3,%4: put back at %5,%6")
               .arg(QString::fromLatin1(window->metaObject()->className()), window->objectName())
               .arg(window->x())
               .arg(window->y())
               .arg(wanted.x())
               .arg(wanted.y()));
    QPointer<QWidget> guard(window);
    QTimer::singleShot(0, this, [guard, wanted]() {
        if (guard && guard->isVisible()) {
            guard->move(wanted);
        }
    });
}
