#pragma once

#include "UserControlWidget.h"
#include "room_ui/ModelChatBase.h"
#include "room_ui/SmallChatWindow.h"
#include "room_ui/ViewChatBase.h"
#include "widgets/ImageColorButton.h"

#include <QPointer>

// The room's chat: the shared chat in the chat window of the control bar.
// A message from anybody else marks the bar's chat button until it is
// clicked; a teacher's line also pops the small chat window over the 56
// pixels right above the bar for five seconds (a picture shows as the
// translated picture text).
//
// Threads: GUI thread (class sink included).
class ModelChat1V4 : public ModelChatBase
{
    Q_OBJECT
public:
    ModelChat1V4(const RoomContext* context, QString pageFile, QString roomKind, bool checkEnabled);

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

class ViewChat1V4 : public ViewChatBase
{
    Q_OBJECT
public:
    static constexpr int kBarHeight = 56;

    ViewChat1V4(const RoomContext* context, QString pageFile, QString roomKind, bool checkEnabled);
    ~ViewChat1V4() override;

    void InitView() override;
    void RegisterNotify() override {}
    void DestroyAllWnd() override;
    void OnRecOtherChatMsg(const bool& fromOther, const QString& preview) override;

    void ShowMessageTipWindow(const QString& text, const QString& name, int sex);
    void UpdateSmallChatWindowPos();
    void ShowNewMessageButton();
    void RestoreChatButton();

    // What the small window shows for a teacher's line.
    static QString TipText(const QString& content);
    SmallChatWindow* GetSmallChatWindow() const { return m_smallChat; }

private:
    QPointer<ImageColorButton> m_chat;
    QPointer<ImageColorButton> m_chatMarked;
    QPointer<UserControlWidget1V4> m_controlBar;
    QPointer<SmallChatWindow> m_smallChat;
};
