#include "RoomDialog1VN.h"

#include "HandUpWidgets1VN.h"
#include "room_ui/ChatFrame.h"
#include "room_ui/RoomContext.h"
#include "room_ui/RoomFrames.h"

#include <QBoxLayout>

namespace {

constexpr int kStudentSpacing = 10;

} // namespace

RoomDialog1VN::RoomDialog1VN(const RoomContext* context, const WidgetDelegates& delegates, QWidget* parent)
    : RoomDialogBase(context, delegates, parent)
{
    setObjectName(QStringLiteral("RoomDialog1VN"));
    AddPart([this]() { InitControl(); });
}

RoomDialog1VN::~RoomDialog1VN() = default;

void RoomDialog1VN::InitControl()
{
    const RoomContext* context = GetRoomContext();
    const bool teacher = context != nullptr && context->IsTeacher();
    if (context != nullptr && !teacher) {
        SetFrameLayoutSpcing(ROOM_FRAME_MIDDLE, kStudentSpacing);
    }
    AddMeidaToFrame(QStringLiteral("above_mediawindow"), ROOM_FRAME_MIDDLE);
    if (QWidget* middle = GetRoomMiddleFrame()) {
        if (teacher) {
            auto* counter = new HandupTeacherWidget(middle);
            AddWidgetToFrame(counter, ROOM_FRAME_MIDDLE);
            AddSpacerItemToFrame(ROOM_FRAME_MIDDLE, 1);
            counter->setObjectName(QStringLiteral("room_mid_widget_container_handup_onmic"));
        }
        // The chat, made after the first picture, takes the rest of the
        // column below these: they stand at the top from the first picture
        // on, so its coming moves and repaints none of them.
        if (auto* frame = qobject_cast<RoomFrameBase*>(middle)) {
            frame->GetLayout()->setAlignment(Qt::AlignTop);
        }
    }
    AllocateWhiteBoardZone(ROOM_FRAME_LEFT);
    if (QWidget* right = GetRoomRightFrame()) {
        right->hide();
    }
}

ChatFrame* RoomDialog1VN::MakeChatFrame()
{
    QWidget* middle = GetRoomMiddleFrame();
    if (m_chatFrame == nullptr && middle != nullptr) {
        m_chatFrame = new ChatFrame(GetRoomContext(), middle);
        AddWidgetToFrame(m_chatFrame, ROOM_FRAME_MIDDLE);
    }
    return m_chatFrame;
}

ChatFrame* RoomDialog1VN::GetChatFrame()
{
    ChatFrame* frame = MakeChatFrame();
    // Shown at the first ask after it was made (a child added to a frame
    // already on screen stays hidden otherwise); later asks leave it as it is.
    if (frame != nullptr && !m_chatFrameShown) {
        m_chatFrameShown = true;
        frame->show();
    }
    return frame;
}
