#include "Chat1V4.h"

#include "RoomDialog1V4.h"
#include "UserControlWidget.h"
#include "log/LogManager.h"
#include "room_ui/RoomContext.h"
#include "widgets/ImageColorButton.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace {

void Log(const char* function, const QString& text)
{
    LogManager::WriteQZClientLog(QStringLiteral("QZUIRoom1V4"), QString::fromLatin1(function),
                                 QStringLiteral("[Info] %1").arg(text));
}

} // namespace

ModelChat1V4::ModelChat1V4(const RoomContext* context, QString pageFile, QString roomKind, bool checkEnabled)
    : ModelChatBase(context, std::move(pageFile), std::move(roomKind), checkEnabled)
{
}

void ModelChat1V4::ShowMessageTipWindow(const QString& text, const QString& name, int sex)
{
    if (auto* view = dynamic_cast<ViewChat1V4*>(GetRoomView().get())) {
        view->ShowMessageTipWindow(text, name, sex);
    }
}

void ModelChat1V4::NotifyGetMessageFromOthers()
{
    if (auto* view = dynamic_cast<ViewChat1V4*>(GetRoomView().get())) {
        view->ShowNewMessageButton();
    }
}

ViewChat1V4::ViewChat1V4(const RoomContext* context, QString pageFile, QString roomKind, bool checkEnabled)
    : ViewChatBase(context, std::move(pageFile), std::move(roomKind), checkEnabled)
{
}

ViewChat1V4::~ViewChat1V4()
{
    delete m_smallChat.data();
}

void ViewChat1V4::InitView()
{
    // The page and its controls live in the bar's chat window.
    m_controlBar =
        qobject_cast<UserControlWidget1V4*>(FindRoomChildWidget(QStringLiteral("room_control_area")));
    if (m_controlBar) {
        m_controlBar->GetChatControlDialog();
    }
    ViewChatBase::InitView();
    m_chat = qobject_cast<ImageColorButton*>(FindRoomChildWidget(QStringLiteral("button_open_chat_dialog")));
    m_chatMarked =
        qobject_cast<ImageColorButton*>(FindRoomChildWidget(QStringLiteral("button_open_chat_dialog1")));
    if (m_chatMarked) {
        connect(m_chatMarked, &QPushButton::clicked, this, &ViewChat1V4::RestoreChatButton);
    }
}

void ViewChat1V4::DestroyAllWnd()
{
    delete m_smallChat.data();
    m_smallChat = nullptr;
    ViewChatBase::DestroyAllWnd();
}

void ViewChat1V4::OnRecOtherChatMsg(const bool& fromOther, const QString& preview)
{
    if (auto* dialog = qobject_cast<RoomDialog1V4*>(RoomWindowParent())) {
        dialog->OnRecOtherChatMsg(fromOther, preview);
    }
}

void ViewChat1V4::ShowNewMessageButton()
{
    if (m_chat) {
        m_chat->hide();
    }
    if (m_chatMarked) {
        m_chatMarked->show();
    }
}

void ViewChat1V4::RestoreChatButton()
{
    if (m_chatMarked) {
        m_chatMarked->hide();
    }
    if (m_chat) {
        m_chat->show();
    }
}

QString ViewChat1V4::TipText(const QString& content)
{
    static const QRegularExpression kImageTag(QStringLiteral("\\[Image:.*\\]"),
                                              QRegularExpression::DotMatchesEverythingOption);
    if (!content.isEmpty() && kImageTag.match(content).hasMatch()) {
        return QCoreApplication::translate("ViewChat1V4", "#TIP_CHAT_TEACHER_CONTENT_IMAGE");
    }
    return content;
}

void ViewChat1V4::ShowMessageTipWindow(const QString& text, const QString& name, int sex)
{
    if (!m_smallChat) {
        m_smallChat = new SmallChatWindow(RoomWindowParent());
        m_smallChat->setObjectName(QStringLiteral("small_chat_window"));
    }
    if (!m_smallChat) {
        Log("ViewChat1V4::ShowMessageTipWindow", QStringLiteral("small chat window is null"));
        return;
    }
    m_smallChat->SetChatMessageInfo(name, TipText(text), static_cast<EUserSex>(sex));
    UpdateSmallChatWindowPos();
    m_smallChat->ShowWindow();
}

void ViewChat1V4::UpdateSmallChatWindowPos()
{
    auto* dialog = qobject_cast<const RoomDialog1V4*>(GetRoomWidget());
    if (dialog == nullptr || !m_smallChat) {
        Log("ViewChat1V4::UpdateSmallChatWindowPos", QStringLiteral("room dialog is  null"));
        return;
    }
    m_smallChat->resize(dialog->GetMiddleFrameRect().width(), kBarHeight);
    QPoint point(0, 0);
    if (m_controlBar) {
        point = m_controlBar->mapToGlobal(QPoint(0, 0));
    } else {
        Log("ViewChat1V4::UpdateSmallChatWindowPos", QStringLiteral("user control widget is null"));
    }
    point.setY(point.y() - kBarHeight);
    m_smallChat->move(point);
}
