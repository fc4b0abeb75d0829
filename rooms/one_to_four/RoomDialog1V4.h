#pragma once

#include "room_ui/RoomDialogBase.h"

#include <QRect>
#include <QStringList>

class ImageColorWidget;
class StudentVideoWidget;
class UserControlWidget1V4;

// The one-to-four classroom window. The left frame is the whiteboard; the
// middle frame holds, from the top, the teacher's tile "above_mediawindow",
// the strip of student tiles "member_list_table" and the control bar
// "room_control_area"; the right frame is hidden.
//
// Threads: GUI thread.
class RoomDialog1V4 : public RoomDialogBase
{
    Q_OBJECT
public:
    static constexpr int kControlBarHeight = 56;

    RoomDialog1V4(const RoomContext* context, const WidgetDelegates& delegates, QWidget* parent);
    ~RoomDialog1V4() override;

    ImageColorWidget* TeacherArea() const { return m_teacherArea; }
    StudentVideoWidget* Strip() const { return m_strip; }
    UserControlWidget1V4* ControlBar() const { return m_controlBar; }

private:
    void InitMiddleFrame();

    ImageColorWidget* m_teacherArea = nullptr;
    StudentVideoWidget* m_strip = nullptr;
    UserControlWidget1V4* m_controlBar = nullptr;
};
