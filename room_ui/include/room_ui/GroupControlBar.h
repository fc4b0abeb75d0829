#pragma once

#include "room_ui/QZUIRoomExport.h"

#include <QWidget>

class ChatControlDialog;
class ImageCheckBox;
class ImageColorButton;
class QHBoxLayout;
class RoomContext;

// What the group rooms' control bars share: a white 56-pixel bar of
// 24-pixel picture buttons (the tooltip names each, in the translation
// context "UserControlWidget"), the student's hand-up box, and the two chat
// buttons (plain and with the new-message mark) that open the chat window
// the bar owns. A room adds its own buttons between them; the feature views
// find the buttons by object name.
//
// Threads: GUI thread.
class QZUIROOM_API GroupControlBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kButton = 24;

    // buttonAlignment: where each button sits in the bar's row.
    GroupControlBar(const RoomContext* context, QWidget* parent, Qt::Alignment buttonAlignment);
    ~GroupControlBar() override;

    // The chat window, made at the first call (the first open): a room
    // whose chat is never opened never makes it, and the room's picture
    // does without it. ChatControlDialogMade tells the chat pair, which
    // then finds its page, edit and buttons in it.
    ChatControlDialog* GetChatControlDialog();
    // Null until then.
    ChatControlDialog* MadeChatControlDialog() const { return m_chatDialog; }

signals:
    void ChatControlDialogMade();

public slots:
    void SlotClickChatControl();

protected:
    void paintEvent(QPaintEvent* event) override;

    // The bar's row, with the hand-up box of that object name first (none
    // when handUpName is empty: a role that never raises a hand).
    QHBoxLayout* StartRow(const QString& handUpName);
    ImageColorButton* MakeButton(const QString& name, const QString& picture, const char* tip);
    // The chat pair: the plain button shown, the marked one hidden.
    void AddChatButtons();

    const RoomContext* m_context = nullptr;
    ImageCheckBox* m_handUp = nullptr;
    ImageColorButton* m_chat = nullptr;
    ImageColorButton* m_chatMarked = nullptr;

private:
    Qt::Alignment m_alignment;
    ChatControlDialog* m_chatDialog = nullptr;
};
