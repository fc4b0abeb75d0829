/*
 * Drags a floating picture of a video towards the wall. A press stores the start point and source
 * rectangle, the first move builds the window, and the release passes the selected uid to the
 * model before the window goes. The whiteboard helpers work out positions from the room's named
 * child widgets.
 */
#include "room_ui/VideoWallView.h"

#include "room_ui/VideoWall.h"
#include "room_ui/VideoWallWidgets.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QWidget>

ViewVideoWallBase::ViewVideoWallBase(const RoomContext* context) : RoomViewDelegate(context) {}

ViewVideoWallBase::~ViewVideoWallBase()
{
    ReleaseDragWindow();
}

void ViewVideoWallBase::PrepareDragToWall(QPoint start, QRect source, QWidget* videoWidget)
{
    m_prepared = true;
    m_lastPoint = start;
    m_source = source;
    m_videoWidget = videoWidget;
}

void ViewVideoWallBase::OnMouseMove(QPoint pos)
{
    if (!m_prepared) {
        return;
    }
    // Built on the first move rather than on the press, so a click without movement shows no
    // picture.
    if (!m_dragWindow) {
        QPixmap picture;
        if (m_videoWidget) {
            picture = m_videoWidget->grab();
        } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
            picture = screen->grabWindow(0, m_source.x(), m_source.y(), m_source.width(), m_source.height());
        }
        m_dragWindow = new DragWindow();
        m_dragWindow->SetPixmap(picture);
        m_dragWindow->setGeometry(m_source);
        m_dragWindow->show();
    }
    // Moving by the pointer's delta keeps the grip point: with a start of (100,100) and a source
    // at (80,90), a move to (110,105) puts the window at (90,95).
    m_dragWindow->move(m_dragWindow->pos() + (pos - m_lastPoint));
    m_lastPoint = pos;
    m_moved = true;
}

void ViewVideoWallBase::OnLeftButtonUp()
{
    if (!m_moved) {
        ReleaseDragWindow();
        return;
    }
    m_moved = false;
    m_prepared = false;
    // The drag state is taken and cleared before the model call, because members can't be touched
    // if the view is destroyed during it.
    const quint64 uid = m_clickSelectedUid;
    m_clickSelectedUid = 0;
    auto* model = dynamic_cast<ModelVideoWallBase*>(GetRoomModel());
    // The drop reads where the picture is; the wall's limit box may come,
    // and the room may go while it is up: nothing of the view after it.
    if (model && uid != 0) {
        const QPointer<ViewVideoWallBase> self(this);
        model->UserVideoOnWall(uid, QString());
        if (!self) {
            return;
        }
    }
    ReleaseDragWindow();
}

void ViewVideoWallBase::GetDragWindowTopLeft(QPoint& point)
{
    // Without a drag window the caller's point stays unchanged.
    if (m_dragWindow) {
        point = m_dragWindow->geometry().topLeft();
    }
}

void ViewVideoWallBase::ReleaseDragWindow()
{
    delete m_dragWindow.data();
    m_dragWindow = nullptr;
}

QRect ViewVideoWallBase::GetWbRectInRoom()
{
    const QWidget* board = FindRoomChildWidget(QStringLiteral("widget_whiteboard"));
    const QWidget* frame = FindRoomChildWidget(QStringLiteral("frame_whiteboard"));
    const QRect a = board ? board->geometry() : QRect();
    const QRect b = frame ? frame->geometry() : QRect();
    // A frame at (10,50) and a board at (5,5) give (15,55); a missing board gives an empty size.
    return QRect(b.x() + a.x(), b.y() + a.y(), a.width(), a.height());
}

QPoint ViewVideoWallBase::GetWbGlobalRectInRoom()
{
    const QWidget* board = FindRoomChildWidget(QStringLiteral("widget_whiteboard"));
    const QPoint p = board ? board->mapToGlobal(board->pos()) : QPoint(0, 0);
    return p - GetWbRectInRoom().topLeft();
}
