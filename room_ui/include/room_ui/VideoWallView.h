#pragma once

#include "room_ui/QZUIRoomExport.h"
#include "room_ui/RoomDelegate.h"

#include <QPoint>
#include <QPointer>
#include <QRect>

class DragWindow;
class QWidget;

// The view of the video wall: while the teacher drags a tile, a picture of
// it follows the pointer; the release asks the model to put that member's
// video on the wall where the picture was dropped. It also tells the model
// where the whiteboard lies in the room dialog.
//
// Threads: GUI thread.
class QZUIROOM_API ViewVideoWallBase : public RoomViewDelegate
{
    Q_OBJECT
public:
    explicit ViewVideoWallBase(const RoomContext* context);
    ~ViewVideoWallBase() override;

    void SetClickSelectedUID(quint64 uid) { m_clickSelectedUid = uid; }
    // All in screen coordinates; the tile's video widget gives the picture
    // (without one the screen under the source rectangle does).
    void PrepareDragToWall(QPoint start, QRect source, QWidget* videoWidget);
    void OnMouseMove(QPoint pos);
    void OnLeftButtonUp();
    void GetDragWindowTopLeft(QPoint& point);
    void ReleaseDragWindow();
    QRect GetWbRectInRoom();
    QPoint GetWbGlobalRectInRoom();
    const DragWindow* GetDragWindow() const { return m_dragWindow; }
    bool IsPrepared() const { return m_prepared; }

private:
    bool m_prepared = false;
    bool m_moved = false;
    QPoint m_lastPoint;
    QRect m_source;
    QPointer<DragWindow> m_dragWindow;
    QPointer<QWidget> m_videoWidget;
    quint64 m_clickSelectedUid = 0;
};
