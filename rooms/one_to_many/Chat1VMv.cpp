/*
 * Fits the shared bar chat to this room by finding its control bar and middle column; both lookups
 * cast to this room's own types and give null otherwise.
 */
#include "Chat1VMv.h"

#include "RoomDialog1VMv.h"
#include "UserControlWidget.h"

ViewChat1VMv::ViewChat1VMv(const RoomContext* context, const QString& pageFile, QString roomKind,
                           bool checkEnabled)
    : ViewBarChat(context, pageFile, std::move(roomKind), checkEnabled, QStringLiteral(QZ_LOG_MODULE))
{
}

GroupControlBar* ViewChat1VMv::ControlBar() const
{
    return qobject_cast<UserControlWidget1VMv*>(FindRoomChildWidget(QStringLiteral("room_control_area")));
}

int ViewChat1VMv::MiddleFrameWidth() const
{
    auto* dialog = qobject_cast<const RoomDialog1VMv*>(GetRoomWidget());
    // Without the dialog, -1 marks an unknown width.
    return dialog ? dialog->GetMiddleFrameRect().width() : -1;
}
