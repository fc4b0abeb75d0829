#pragma once

#include "UserControlWidget.h"
#include "room_ui/ModelChatBase.h"
#include "room_ui/SmallChatWindow.h"
#include "room_ui/ViewChatBase.h"
#include "widgets/ImageColorButton.h"

#include <QPointer>

// The room's chat: the shared chat in the chat window of the control bar.
// A live message from anybody else marks the bar's chat button; a live line
// of the teacher also pops the small chat window right above the bar for
// five seconds.
//
// Threads: GUI thread (class sink included).
class ModelChat1VMv : public ModelChatBase
{
    Q_OBJECT
public:
    ModelChat1VMv(const RoomContext* context, QString pageFile, QString roomKind, bool checkEnabled);

    void OnConsistentStorageNotify(quint64, quint8, quint64, QString, QString) override {}
    void OnUserDefineDataNotify(quint64, quint64, long, QString) override {}
    void OnClassTransferDataKeyValueNotify(quint16, quint64, quint64, quint8, quint64, quint64, QString,
                                           QString) override
    {
    }

protected:
    void ShowMessageTipWindow(const QString& text, const QString& name, int sex) override;
    void NotifyGetMessageFromOthers() override;
};

class ViewChat1VMv : public ViewChatBase
{
    Q_OBJECT
public:
    static constexpr int kBarHeight = 56;

    ViewChat1VMv(const RoomContext* context, const QString& pageFile, QString roomKind, bool checkEnabled);
    ~ViewChat1VMv() override;

    void InitView() override;
    void DestroyAllWnd() override;
    void OnRecOtherChatMsg(const bool& fromOther, const QString& preview) override;

    void ShowMessageTipWindow(const QString& text, const QString& name, int sex);
    void UpdateSmallChatWindowPos();
    void ShowChatNewMessageButton();

    SmallChatWindow* GetSmallChatWindow() const { return m_smallChat; }

private:
    QPointer<ImageColorButton> m_chat;
    QPointer<ImageColorButton> m_chatMarked;
    QPointer<UserControlWidget1VMv> m_controlBar;
    QPointer<SmallChatWindow> m_smallChat;
};
