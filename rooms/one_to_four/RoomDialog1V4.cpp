#include "RoomDialog1V4.h"

#include "StudentVideoWidget.h"
#include "UserControlWidget.h"
#include "room_ui/MediaWindow.h"
#include "room_ui/RoomContext.h"
#include "widgets/ScaledImageWidget.h"

#include <QVBoxLayout>

namespace {

// Lines kept for the tests' reading; older ones go.
constexpr int kKeptLines = 200;

} // namespace

RoomDialog1V4::RoomDialog1V4(const RoomContext* context, const WidgetDelegates& delegates, QWidget* parent)
    : RoomDialogBase(context, delegates, parent)
{
    setObjectName(QStringLiteral("RoomDialog1V4"));
    InitMiddleFrame();
    AllocateWhiteBoardZone(ROOM_FRAME_LEFT);
    if (QWidget* right = GetRoomRightFrame()) {
        right->hide();
    }
}

RoomDialog1V4::~RoomDialog1V4() = default;

void RoomDialog1V4::InitMiddleFrame()
{
    QWidget* middle = GetRoomMiddleFrame();
    const int w = GetMiddleFrameWidth();
    m_teacherArea = new ImageColorWidget(middle);
    m_teacherArea->setObjectName(QStringLiteral("teacher_video_area"));
    m_teacherArea->SetBKColor(QColor(239, 233, 219, 255));
    InsertWidgetToFrame(m_teacherArea, ROOM_FRAME_MIDDLE, 0);
    auto* column = new QVBoxLayout(m_teacherArea);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    m_teacherArea->setFixedHeight(static_cast<int>(w * 3.0 / 4.0 * 1.0 + 10));
    auto* tile = new MediaWindow(m_teacherArea);
    tile->setObjectName(QStringLiteral("above_mediawindow"));
    tile->setFixedSize(w, (w / 4) * 3);
    column->addWidget(tile);

    m_strip = new StudentVideoWidget(GetRoomContext(), middle);
    m_strip->setObjectName(QStringLiteral("member_list_table"));
    AddWidgetToFrame(m_strip, ROOM_FRAME_MIDDLE);

    m_controlBar = new UserControlWidget1V4(GetRoomContext(), nullptr);
    m_controlBar->setObjectName(QStringLiteral("room_control_area"));
    AddWidgetToFrame(m_controlBar, ROOM_FRAME_MIDDLE);
    m_controlBar->setFixedHeight(kControlBarHeight);
    m_controlBar->InitControls();
}

QRect RoomDialog1V4::GetMiddleFrameRect() const
{
    const QWidget* frame = GetRoomMiddleFrame();
    return frame ? frame->geometry() : QRect();
}

void RoomDialog1V4::OnRecOtherChatMsg(const bool& fromOther, const QString& text)
{
    if (!fromOther || text.isEmpty()) {
        return;
    }
    m_otherChatLines << text;
    while (m_otherChatLines.size() > kKeptLines) {
        m_otherChatLines.removeFirst();
    }
}
