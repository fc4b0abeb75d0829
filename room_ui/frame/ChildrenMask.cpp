/*
 * Rebuilds the window's mask from its direct children whenever the event filter, set on the window
 * and on its child widgets, sees one added, removed, moved, resized, shown or hidden.
 */
#include "frame/ChildrenMask.h"

#include <QChildEvent>
#include <QEvent>
#include <QRegion>
#include <QWidget>

ChildrenMask* ChildrenMask::Keep(QWidget* window)
{
    return window ? new ChildrenMask(window) : nullptr;
}

ChildrenMask::ChildrenMask(QWidget* window) : QObject(window), m_window(window)
{
    window->installEventFilter(this);
    for (QObject* object : window->children()) {
        if (object->isWidgetType()) {
            object->installEventFilter(this);
        }
    }
    Update();
}

bool ChildrenMask::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ChildAdded:
        if (watched == m_window) {
            QObject* child = static_cast<QChildEvent*>(event)->child();
            // Qt sends ChildAdded while the child may still be under construction, so only its
            // widget flag is asked here; its later Show or Resize brings the mask up to date.
            if (child->isWidgetType()) {
                child->installEventFilter(this);
            }
        }
        Update();
        break;
    case QEvent::ChildRemoved:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        Update();
        break;
    default:
        break;
    }
    return false;
}

void ChildrenMask::Update()
{
    QRegion region;
    for (QObject* object : m_window->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (child && !child->isWindow() && child->isVisibleTo(m_window)) {
            const QRegion own = child->mask();
            // A child's mask is in its own coordinates: a mask starting at (0, 0) on a child at
            // (10, 20) must start at (10, 20) in the window.
            region += own.isEmpty() ? QRegion(child->geometry()) : own.translated(child->pos());
        }
    }
    // An empty region would clear the mask and show the whole window: a
    // window with nothing on it is cut to one pixel outside itself.
    if (region.isEmpty()) {
        region = QRegion(-1, -1, 1, 1);
    }
    if (region != m_window->mask()) {
        m_window->setMask(region);
    }
}
