#pragma once

#include "room_ui/ModelChatBase.h"
#include "room_ui/QZUIRoomExport.h"
#include "room_ui/SmallChatWindow.h"
#include "room_ui/ViewChatBase.h"

#include <QPointer>

class GroupControlBar;
class ImageColorButton;

// The chat of a room whose chat page sits in a window of the control bar
// ("room_control_area"): a message from anybody else marks the bar's chat
// button ("button_open_chat_dialog" gives way to "button_open_chat_dialog1")
// until the marked one is clicked; a teacher's line pops the small chat
// window over the kBarHeight pixels right above the bar. The room kind
// names its pair (its class names are the room's) and gives the bar, the
// middle frame's width and what the small window shows of a line.
//
// Threads: GUI thread (class sink included).
class QZUIROOM_API ModelBarChat : public ModelChatBase
{
    Q_OBJECT
public:
    using ModelChatBase::ModelChatBase;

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

class QZUIROOM_API ViewBarChat : public ViewChatBase
{
    Q_OBJECT
public:
    static constexpr int kBarHeight = 56;

    // logModule: the room library's module, which the view's lines carry.
    ViewBarChat(const RoomContext* context, const QString& pageFile, QString roomKind, bool checkEnabled,
                QString logModule);
    ~ViewBarChat() override;

    void InitView() override;
    void DestroyAllWnd() override;
    void OnRecOtherChatMsg(const bool& fromOther, const QString& preview) override;

    void ShowMessageTipWindow(const QString& text, const QString& name, int sex);
    void UpdateSmallChatWindowPos();
    void ShowNewMessageButton();
    void RestoreChatButton();

    SmallChatWindow* GetSmallChatWindow() const { return m_smallChat; }

protected:
    // The control bar; null when the room has none. Its chat window (with
    // the page) is made when the user first opens it, and the view finds
    // its parts there then.
    virtual GroupControlBar* ControlBar() const = 0;
    // The width of the room window's middle frame; negative without a room
    // window.
    virtual int MiddleFrameWidth() const = 0;
    // What the small window shows of a teacher's line.
    virtual QString TipLine(const QString& text) const { return text; }

private:
    // "<room's class>::<method>": the view's lines are under the room's own
    // class and module (m_logModule), as the room kind's lines are.
    QString RoomFunction(const char* method) const;

    QString m_logModule;
    QPointer<ImageColorButton> m_chat;
    QPointer<ImageColorButton> m_chatMarked;
    QPointer<QWidget> m_controlBar;
    QPointer<SmallChatWindow> m_smallChat;
};
