/*
 * Builds the classroom window: one setup part fills the middle frame from top to bottom, gives the
 * left frame to the whiteboard and hides the right one.
 */
#include "RoomDialog1V4.h"

#include "StudentVideoWidget.h"
#include "UserControlWidget.h"
#include "room_ui/MediaWindow.h"
#include "room_ui/RoomContext.h"
#include "widgets/ScaledImageWidget.h"

#include <QVBoxLayout>

RoomDialog1V4::RoomDialog1V4(const RoomContext* context, const WidgetDelegates& delegates, QWidget* parent)
    : RoomDialogBase(context, delegates, parent)
{
    setObjectName(QStringLiteral("RoomDialog1V4"));
    AddPart([this]() {
        InitMiddleFrame();
        AllocateWhiteBoardZone(ROOM_FRAME_LEFT);
        if (QWidget* right = GetRoomRightFrame()) {
            right->hide();
        }
    });
}

RoomDialog1V4::~RoomDialog1V4() = default;

void RoomDialog1V4::InitMiddleFrame()
{
    QWidget* middle = GetRoomMiddleFrame();
    const int w = GetMiddleFrameWidth();
    // The height is that of a 4:3 picture as wide as the frame, plus 10: a width of 320 gives 240
    // + 10 = 250.
    m_teacherArea = InsertTileColumn(ROOM_FRAME_MIDDLE, 0, {QStringLiteral("above_mediawindow")}, w,
                                     static_cast<int>(w * 3.0 / 4.0 * 1.0 + 10));
    m_teacherArea->setObjectName(QStringLiteral("teacher_video_area"));

    m_strip = new StudentVideoWidget(GetRoomContext(), middle);
    m_strip->setObjectName(QStringLiteral("member_list_table"));
    // The order of adding sets the order in the frame, so the strip goes in before the control
    // bar.
    AddWidgetToFrame(m_strip, ROOM_FRAME_MIDDLE);

    m_controlBar = new UserControlWidget1V4(GetRoomContext(), nullptr);
    m_controlBar->setObjectName(QStringLiteral("room_control_area"));
    AddWidgetToFrame(m_controlBar, ROOM_FRAME_MIDDLE);
    m_controlBar->setFixedHeight(kControlBarHeight);
    // Runs last, when the bar has its frame, name and height.
    m_controlBar->InitControls();
}
