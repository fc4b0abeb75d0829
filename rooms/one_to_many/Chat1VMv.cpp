#include "Chat1VMv.h"

#include "RoomDialog1VMv.h"
#include "RoomLog1VMv.h"
#include "UserControlWidget.h"
#include "log/LogManager.h"
#include "room_ui/RoomContext.h"
#include "room_ui/SmallChatWindow.h"
#include "widgets/ImageColorButton.h"

namespace {

using room1vmv::Info;

} // namespace

ModelChat1VMv::ModelChat1VMv(const RoomContext* context, QString pageFile, QString roomKind,
                             bool checkEnabled)
    : ModelChatBase(context, std::move(pageFile), std::move(roomKind), checkEnabled)
{
}

void ModelChat1VMv::ShowMessageTipWindow(const QString& text, const QString& name, int sex)
{
    if (auto* view = dynamic_cast<ViewChat1VMv*>(GetRoomView().get())) {
        view->ShowMessageTipWindow(text, name, sex);
    }
}

void ModelChat1VMv::NotifyGetMessageFromOthers()
{
    if (auto* view = dynamic_cast<ViewChat1VMv*>(GetRoomView().get())) {
        view->ShowChatNewMessageButton();
    }
}

ViewChat1VMv::ViewChat1VMv(const RoomContext* context, const QString& pageFile, QString roomKind,
                           bool checkEnabled)
    : ViewChatBase(context, pageFile, std::move(roomKind), checkEnabled)
{
}

ViewChat1VMv::~ViewChat1VMv()
{
    delete m_smallChat.data();
}

void ViewChat1VMv::InitView()
{
    // The page and its controls live in the bar's chat window.
    m_controlBar =
        qobject_cast<UserControlWidget1VMv*>(FindRoomChildWidget(QStringLiteral("room_control_area")));
    if (m_controlBar) {
        m_controlBar->GetChatControlDialog();
    }
    ViewChatBase::InitView();
    m_chat = qobject_cast<ImageColorButton*>(FindRoomChildWidget(QStringLiteral("button_open_chat_dialog")));
    m_chatMarked =
        qobject_cast<ImageColorButton*>(FindRoomChildWidget(QStringLiteral("button_open_chat_dialog1")));
    if (m_chatMarked) {
        connect(m_chatMarked, &QPushButton::clicked, this, [this]() {
            if (m_chatMarked) {
                m_chatMarked->hide();
            }
            if (m_chat) {
                m_chat->show();
            }
        });
    }
}

void ViewChat1VMv::DestroyAllWnd()
{
    delete m_smallChat.data();
    m_smallChat = nullptr;
    ViewChatBase::DestroyAllWnd();
}

void ViewChat1VMv::OnRecOtherChatMsg(const bool& fromOther, const QString& preview)
{
    if (auto* dialog = qobject_cast<RoomDialog1VMv*>(RoomWindowParent())) {
        dialog->OnRecOtherChatMsg(fromOther, preview);
    }
}

void ViewChat1VMv::ShowChatNewMessageButton()
{
    if (m_chat) {
        m_chat->hide();
    }
    if (m_chatMarked) {
        m_chatMarked->show();
    }
}

void ViewChat1VMv::ShowMessageTipWindow(const QString& text, const QString& name, int sex)
{
    if (!m_smallChat) {
        m_smallChat = new SmallChatWindow(RoomWindowParent());
        m_smallChat->setObjectName(QStringLiteral("small_chat_window"));
    }
    if (!m_smallChat) {
        Info("ViewChat1VMv::ShowMessageTipWindow", QStringLiteral("small chat window is null"));
        return;
    }
    m_smallChat->SetChatMessageInfo(name, text, static_cast<EUserSex>(sex));
    UpdateSmallChatWindowPos();
    m_smallChat->ShowWindow();
}

void ViewChat1VMv::UpdateSmallChatWindowPos()
{
    auto* dialog = qobject_cast<const RoomDialog1VMv*>(GetRoomWidget());
    if (dialog == nullptr || !m_smallChat) {
        Info("ViewChat1VMv::UpdateSmallChatWindowPos", QStringLiteral("room dialog is  null"));
        return;
    }
    m_smallChat->resize(dialog->GetMiddleFrameRect().width(), kBarHeight);
    QPoint point(0, 0);
    if (m_controlBar) {
        point = m_controlBar->mapToGlobal(QPoint(0, 0));
    } else {
        Info("ViewChat1VMv::UpdateSmallChatWindowPos", QStringLiteral("user control widget is null"));
    }
    point.setY(point.y() - kBarHeight);
    m_smallChat->move(point);
}
