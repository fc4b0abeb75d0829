#include "room_ui/PrivateChat.h"

#include "config/ConfigManager.h"
#include "http/NetworkManager.h"
#include "jsontext/JsonText.h"
#include "log/LogManager.h"
#include "room_ui/ChatFrame.h"
#include "room_ui/RoomBridge.h"
#include "room_ui/RoomContext.h"
#include "room_ui/RoomNetTasks.h"
#include "urls/QZUrlManager.h"
#include "widgets/ImageColorButton.h"
#include "widgets/Toast.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

ModelPrivateChat::ModelPrivateChat(const RoomContext* context) : RoomModelDelegate(context)
{
    RoomBridge* bridge = RoomBridge::GetInstance();
    connect(bridge, &RoomBridge::signalCCSendMsg, this, &ModelPrivateChat::SlotsCCRecvMsg,
            Qt::DirectConnection);
    connect(bridge, &RoomBridge::sginalCCIsPrivateChat, this, &ModelPrivateChat::SlotsCCIsPrivateChat,
            Qt::DirectConnection);
}

ModelPrivateChat::~ModelPrivateChat() = default;

int ModelPrivateChat::TeacherUserType(quint64 teacherUid)
{
    switch (static_cast<int>(teacherUid >> 56)) {
    case 4:
        return 7;
    case 7:
        return 8;
    default:
        return 2;
    }
}

void ModelPrivateChat::SlotsCCIsPrivateChat(bool isPrivate)
{
    m_private = isPrivate;
}

void ModelPrivateChat::ShowFailureTip(const QString& text)
{
    Toast::showTip(text, 2000);
}

void ModelPrivateChat::SlotsCCRecvMsg(const QString& text, bool& handled)
{
    handled = m_private;
    if (!m_private) {
        return;
    }
    const quint64 teacherId = GetTeacherID();
    const quint64 teacherUid = GetTeacherUID();
    if (teacherId == 0 || teacherUid == 0) {
        // Never broadcast, but never lost without a word either.
        QZ_LOG(LogLevel::Warning, QStringLiteral("no teacher to send a private message to"));
        ShowFailureTip(tr("#TIP_PRIVATE_CHAT_FAILED"));
        return;
    }
    const QString url =
        QStringLiteral("%1?user_id=%2&user_type=%3&content=%4")
            .arg(QZUrlManager::GetInstance()->GetConfigUrl(QStringLiteral("PrivateChat"), HOST_CRM))
            .arg(teacherId)
            .arg(TeacherUserType(teacherUid))
            .arg(QString::fromLatin1(QUrl::toPercentEncoding(text)));
    NetworkManager::GetInstance()->Get(url, REQUEST_PRIVATE_CHAT, this, nullptr, 30000, QVariant());
}

void ModelPrivateChat::OnNetworkResponse(unsigned long requestId, int resultCode, QByteArray body,
                                         QVariant userData)
{
    Q_UNUSED(userData)
    if (requestId != REQUEST_PRIVATE_CHAT) {
        return;
    }
    QZ_LOG(LogLevel::Plain,
           QStringLiteral("res_code:%1,data:%2").arg(resultCode).arg(QString::fromUtf8(body)));
    const QJsonObject reply = jsontext::Parse(body).object();
    if (resultCode != 0 || reply.value(QStringLiteral("code")).toInt() != 1) {
        ShowFailureTip(tr("#TIP_PRIVATE_CHAT_FAILED"));
    }
}

ViewPrivateChat::ViewPrivateChat(const RoomContext* context) : RoomViewDelegate(context) {}

ViewPrivateChat::~ViewPrivateChat() = default;

void ViewPrivateChat::InitView()
{
    m_everyone = tr("#tell_all_user_");
    m_teacherOnly = tr("#tell_private_chat_");
    auto* button = qobject_cast<ImageColorButton*>(
        ChatToolFrame::FindControl(GetRoomWidget(), QStringLiteral("private_chat_button")));
    if (button == nullptr) {
        return;
    }
    QFont font(QStringLiteral("Microsoft YaHei"));
    font.setBold(false);
    font.setPixelSize(10);
    button->SetTextFont(font);
    button->setText(m_everyone);
    button->show();
    connect(button, &QPushButton::clicked, this,
            [this, button] { button->setText(button->text() == m_everyone ? m_teacherOnly : m_everyone); });
}

bool ViewPrivateChat::IsPrivate() const
{
    if (GetCourseStyle() == 0) {
        return true;
    }
    const auto* button = ChatToolFrame::FindControl(GetRoomWidget(), QStringLiteral("private_chat_button"));
    return button != nullptr && static_cast<const QPushButton*>(button)->text() == m_teacherOnly;
}
