/*
 * Connects incoming chat messages to the room's controls: the model passes each notice to the
 * view, which swaps the chat button for a marked one or shows a small tip window above the control
 * bar. The view looks up its widgets in InitView, and handles the chat dialog appearing later
 * through a signal. The tip window is made on first use, reused afterwards and deleted with the
 * view or when the room's windows are destroyed.
 */
#include "room_ui/BarChat.h"

#include "log/LogManager.h"
#include "room_ui/GroupControlBar.h"
#include "room_ui/RoomDialogBase.h"
#include "room_ui/SmallChatWindow.h"
#include "widgets/ImageColorButton.h"

void ModelBarChat::ShowMessageTipWindow(const QString& text, const QString& name, int sex)
{
    // A missing view or one of another type gives null here, and the message is dropped.
    if (auto* view = dynamic_cast<ViewBarChat*>(GetRoomView().get())) {
        view->ShowMessageTipWindow(text, name, sex);
    }
}

void ModelBarChat::NotifyGetMessageFromOthers()
{
    if (auto* view = dynamic_cast<ViewBarChat*>(GetRoomView().get())) {
        view->ShowNewMessageButton();
    }
}

ViewBarChat::ViewBarChat(const RoomContext* context, const QString& pageFile, QString roomKind,
                         bool checkEnabled, QString logModule)
    : ViewChatBase(context, pageFile, std::move(roomKind), checkEnabled), m_logModule(std::move(logModule))
{
}

ViewBarChat::~ViewBarChat()
{
    // After DestroyAllWnd the pointer is already null, and deleting null does nothing.
    delete m_smallChat.data();
}

// The chat parts are looked up at once if there is no control bar or its chat dialog already
// exists; otherwise the bar's signal starts the lookup. The unique connection keeps a second
// InitView from making it run twice per signal.
void ViewBarChat::InitView()
{
    GroupControlBar* bar = ControlBar();
    m_controlBar = bar;
    if (bar != nullptr) {
        connect(bar, &GroupControlBar::ChatControlDialogMade, this, &ViewBarChat::FindChatParts,
                Qt::UniqueConnection);
    }
    if (bar == nullptr || bar->MadeChatControlDialog() != nullptr) {
        FindChatParts();
    }
    m_chat = qobject_cast<ImageColorButton*>(FindRoomChildWidget(QStringLiteral("button_open_chat_dialog")));
    m_chatMarked =
        qobject_cast<ImageColorButton*>(FindRoomChildWidget(QStringLiteral("button_open_chat_dialog1")));
    if (m_chatMarked) {
        connect(m_chatMarked, &QPushButton::clicked, this, &ViewBarChat::RestoreChatButton);
    }
}

void ViewBarChat::DestroyAllWnd()
{
    // A chat window made while the room closes starts no page.
    if (m_controlBar) {
        disconnect(m_controlBar, nullptr, this, nullptr);
    }
    delete m_smallChat.data();
    m_smallChat = nullptr;
    ViewChatBase::DestroyAllWnd();
}

// Goes through the parent window, and does nothing when that is not a RoomDialogBase.
void ViewBarChat::OnRecOtherChatMsg(const bool& fromOther, const QString& preview)
{
    if (auto* dialog = qobject_cast<RoomDialogBase*>(RoomWindowParent())) {
        dialog->OnRecOtherChatMsg(fromOther, preview);
    }
}

// Swaps the plain button for the marked one until RestoreChatButton, run by a click on the marked
// one, swaps them back. Each button is checked by itself, as a page may lack either.
void ViewBarChat::ShowNewMessageButton()
{
    if (m_chat) {
        m_chat->hide();
    }
    if (m_chatMarked) {
        m_chatMarked->show();
    }
}

void ViewBarChat::RestoreChatButton()
{
    if (m_chatMarked) {
        m_chatMarked->hide();
    }
    if (m_chat) {
        m_chat->show();
    }
}

void ViewBarChat::ShowMessageTipWindow(const QString& text, const QString& name, int sex)
{
    if (!m_smallChat) {
        m_smallChat = new SmallChatWindow(RoomWindowParent());
        m_smallChat->setObjectName(QStringLiteral("small_chat_window"));
    }
    if (!m_smallChat) {
        LogManager::Write(LogManager::mainLogType(), LogLevel::Info, m_logModule,
                          RoomFunction("ShowMessageTipWindow"), QStringLiteral("small chat window is null"));
        return;
    }
    m_smallChat->SetChatMessageInfo(name, TipLine(text), static_cast<EUserSex>(sex));
    // Placed again for each message, because the room may have been moved or resized since the
    // last one, and before showing, so it does not appear at the old spot.
    UpdateSmallChatWindowPos();
    m_smallChat->ShowWindow();
}

void ViewBarChat::UpdateSmallChatWindowPos()
{
    const int width = MiddleFrameWidth();
    // A negative width means there is no middle frame to measure, and the window keeps its place
    // and size.
    if (width < 0 || !m_smallChat) {
        LogManager::Write(LogManager::mainLogType(), LogLevel::Info, m_logModule,
                          RoomFunction("UpdateSmallChatWindowPos"), QStringLiteral("room dialog is  null"));
        return;
    }
    m_smallChat->resize(width, kBarHeight);
    QPoint point(0, 0);
    if (m_controlBar) {
        point = m_controlBar->mapToGlobal(QPoint(0, 0));
    } else {
        LogManager::Write(LogManager::mainLogType(), LogLevel::Info, m_logModule,
                          RoomFunction("UpdateSmallChatWindowPos"),
                          QStringLiteral("user control widget is null"));
    }
    // Lifts the window by its own height, so its lower edge meets the control bar's top: with the
    // bar at y = 700 it starts at 700 - kBarHeight.
    point.setY(point.y() - kBarHeight);
    m_smallChat->move(point);
}

QString ViewBarChat::RoomFunction(const char* method) const
{
    // metaObject() is virtual, so a subclass with its own Q_OBJECT is logged under its own class
    // name.
    return QStringLiteral("%1::%2").arg(QString::fromLatin1(metaObject()->className()),
                                        QString::fromLatin1(method));
}
