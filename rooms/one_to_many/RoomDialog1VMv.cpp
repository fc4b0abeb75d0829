#include "RoomDialog1VMv.h"

#include "MultiMemberListWidget.h"
#include "UserControlWidget.h"
#include "room_ui/IMediaManager.h"
#include "room_ui/MediaWindow.h"
#include "room_ui/RoomContext.h"
#include "widgets/ScaledImageWidget.h"

#include <QVBoxLayout>

RoomDialog1VMv::RoomDialog1VMv(const RoomContext* context, const WidgetDelegates& delegates, QWidget* parent)
    : RoomDialogBase(context, delegates, parent)
{
    setObjectName(QStringLiteral("RoomDialog1VMv"));
    AddPart([this]() {
        InitMiddleFrame();
        AllocateWhiteBoardZone(ROOM_FRAME_LEFT);
        if (QWidget* right = GetRoomRightFrame()) {
            right->hide();
        }
    });
}

RoomDialog1VMv::~RoomDialog1VMv() = default;

void RoomDialog1VMv::InitMiddleFrame()
{
    QWidget* middle = GetRoomMiddleFrame();
    const int w = GetMiddleFrameWidth();
    const RoomContext* context = GetRoomContext();
    const bool teacher = context != nullptr && context->IsTeacher();
    const int tiles = teacher ? 1 : 2;
    const QStringList names =
        teacher ? QStringList{QStringLiteral("above_mediawindow")}
                : QStringList{QStringLiteral("above_mediawindow"), QStringLiteral("blow_mediawindow")};
    m_mediaColumn =
        InsertTileColumn(ROOM_FRAME_MIDDLE, 0, names, w, static_cast<int>(w * 3.0 / 4.0 * tiles + 10.0));
    m_mediaColumn->setObjectName(QStringLiteral("media_column"));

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
