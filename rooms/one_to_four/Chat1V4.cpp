/*
 * Fits the shared bar chat into this room by giving it the room's control bar and middle frame
 * width, and by replacing picture lines with a translated tip. Both lookups run again at each
 * call; a widget that is missing or of another type gives null or -1.
 */
#include "Chat1V4.h"

#include "RoomDialog1V4.h"
#include "UserControlWidget.h"

#include <QCoreApplication>
#include <QRegularExpression>

ViewChat1V4::ViewChat1V4(const RoomContext* context, QString pageFile, QString roomKind, bool checkEnabled)
    : ViewBarChat(context, pageFile, std::move(roomKind), checkEnabled, QStringLiteral(QZ_LOG_MODULE))
{
}

GroupControlBar* ViewChat1V4::ControlBar() const
{
    return qobject_cast<UserControlWidget1V4*>(FindRoomChildWidget(QStringLiteral("room_control_area")));
}

int ViewChat1V4::MiddleFrameWidth() const
{
    auto* dialog = qobject_cast<const RoomDialog1V4*>(GetRoomWidget());
    return dialog ? dialog->GetMiddleFrameRect().width() : -1;
}

QString ViewChat1V4::TipText(const QString& content)
{
    // The dot matches line breaks too, so a tag spread over lines counts. Text around a tag is
    // dropped: "hi [Image:a]" shows only the tip.
    static const QRegularExpression kImageTag(QStringLiteral("\\[Image:.*\\]"),
                                              QRegularExpression::DotMatchesEverythingOption);
    if (!content.isEmpty() && kImageTag.match(content).hasMatch()) {
        return QCoreApplication::translate("ViewChat1V4", "#TIP_CHAT_TEACHER_CONTENT_IMAGE");
    }
    return content;
}
