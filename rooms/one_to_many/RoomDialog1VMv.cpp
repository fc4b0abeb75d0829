#include "RoomDialog1VMv.h"

#include "MultiMemberListWidget.h"
#include "UserControlWidget.h"
#include "room_ui/IMediaManager.h"
#include "room_ui/MediaWindow.h"
#include "room_ui/RoomContext.h"
#include "widgets/ScaledImageWidget.h"

#include <QVBoxLayout>

namespace {

// Lines kept for the tests' reading; older ones go.
constexpr int kKeptLines = 200;

} // namespace

RoomDialog1VMv::RoomDialog1VMv(const RoomContext* context, const WidgetDelegates& delegates, QWidget* parent)
    : RoomDialogBase(context, delegates, parent)
{
    setObjectName(QStringLiteral("RoomDialog1VMv"));
    InitMiddleFrame();
    AllocateWhiteBoardZone(ROOM_FRAME_LEFT);
    if (QWidget* right = GetRoomRightFrame()) {
        right->hide();
    }
}

RoomDialog1VMv::~RoomDialog1VMv() = default;

void RoomDialog1VMv::InitMiddleFrame()
{
    QWidget* middle = GetRoomMiddleFrame();
    const int w = GetMiddleFrameWidth();
    m_mediaColumn = new ImageColorWidget(middle);
    m_mediaColumn->setObjectName(QStringLiteral("media_column"));
    m_mediaColumn->SetBKColor(QColor(239, 233, 219, 255));
    InsertWidgetToFrame(m_mediaColumn, ROOM_FRAME_MIDDLE, 0);
    auto* column = new QVBoxLayout(m_mediaColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    const RoomContext* context = GetRoomContext();
    const bool teacher = context != nullptr && context->IsTeacher();
    const int tiles = teacher ? 1 : 2;
    m_mediaColumn->setFixedHeight(static_cast<int>(w * 3.0 / 4.0 * tiles + 10.0));
    const QStringList names =
        teacher ? QStringList{QStringLiteral("above_mediawindow")}
                : QStringList{QStringLiteral("above_mediawindow"), QStringLiteral("blow_mediawindow")};
    for (const QString& name : names) {
        auto* tile = new MediaWindow(m_mediaColumn);
        tile->setObjectName(name);
        tile->setFixedSize(w, (w / 4) * 3);
        column->addWidget(tile);
    }

    auto* members = new MultiMemberListWidget(middle);
    members->setObjectName(QStringLiteral("member_list_table"));
    members->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    AddWidgetToFrame(members, ROOM_FRAME_MIDDLE);

    m_controlBar = new UserControlWidget1VMv(context, nullptr);
    m_controlBar->setObjectName(QStringLiteral("room_control_area"));
    AddWidgetToFrame(m_controlBar, ROOM_FRAME_MIDDLE);
    m_controlBar->setFixedHeight(kControlBarHeight);
    m_controlBar->InitUI();
}

QRect RoomDialog1VMv::GetMiddleFrameRect() const
{
    const QWidget* frame = GetRoomMiddleFrame();
    return frame ? frame->geometry() : QRect();
}

void RoomDialog1VMv::OnRecOtherChatMsg(const bool& fromOther, const QString& text)
{
    if (!fromOther || text.isEmpty()) {
        return;
    }
    m_otherChatLines << text;
    while (m_otherChatLines.size() > kKeptLines) {
        m_otherChatLines.removeFirst();
    }
}

QStringList RoomDialog1VMv::TileNames() const
{
    QStringList names;
    for (MediaWindow* tile : findChildren<MediaWindow*>()) {
        if (IMediaManager* manager = tile->GetMediaManager()) {
            names << tile->objectName() + QStringLiteral(": ") + manager->ToolBarControl().GetNickName();
        }
    }
    return names;
}
