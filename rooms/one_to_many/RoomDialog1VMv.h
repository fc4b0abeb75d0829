#pragma once

#include "room_ui/RoomDialogBase.h"

#include <QRect>
#include <QStringList>

class ImageColorWidget;
class UserControlWidget1VMv;

// The one-to-many video classroom window. The left frame is the
// whiteboard; the middle frame holds, from the top, the media column (the
// teacher's tile "above_mediawindow" and, for everyone but the teacher,
// the own tile "blow_mediawindow"), the member list "member_list_table"
// (taking the remaining height) and the control bar "room_control_area";
// the right frame is hidden.
//
// Threads: GUI thread.
class RoomDialog1VMv : public RoomDialogBase
{
    Q_OBJECT
    // "<tile's object name>: <name it shows>" for every tile bound to a
    // member (the same readers).
    Q_PROPERTY(QStringList tileNames READ TileNames)
public:
    static constexpr int kControlBarHeight = 56;

    RoomDialog1VMv(const RoomContext* context, const WidgetDelegates& delegates, QWidget* parent);
    ~RoomDialog1VMv() override;

    QStringList TileNames() const;
    ImageColorWidget* MediaColumn() const { return m_mediaColumn; }
    UserControlWidget1VMv* ControlBar() const { return m_controlBar; }

private:
    void InitMiddleFrame();

    ImageColorWidget* m_mediaColumn = nullptr;
    UserControlWidget1VMv* m_controlBar = nullptr;
};
