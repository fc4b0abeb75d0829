#pragma once

#include "room_ui/QZUIRoomExport.h"

#include <QPixmap>
#include <QWidget>

class QLabel;

// The still picture of a tile that follows the pointer while the teacher
// drags a video onto the whiteboard.
//
// Threads: GUI thread.
class QZUIROOM_API DragWindow : public QWidget
{
    Q_OBJECT
public:
    DragWindow();
    void SetPixmap(const QPixmap& picture);
    const QLabel* Label() const { return m_label; }

private:
    QLabel* m_label = nullptr;
};

// The dashed hint area over the media column: dropping a dragged wall video
// there takes it off the wall.
class QZUIROOM_API VideoOffWallTipWnd : public QWidget
{
    Q_OBJECT
public:
    explicit VideoOffWallTipWnd(QWidget* parent = nullptr);
};
