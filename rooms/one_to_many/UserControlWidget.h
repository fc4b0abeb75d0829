#pragma once

#include "bus/ServiceTypes.h"

#include <QWidget>

class ChatControlDialog;
class ImageCheckBox;
class ImageColorButton;
class RoomContext;

// The room's 56-pixel control bar under the member list: the student's
// hand-up box and microphone, the teacher's mute-all, all-off-wall,
// commend and video-sticker buttons, and the two chat buttons (plain and
// with the new-message mark) that open the chat window the bar owns. Only
// the chat buttons are wired here; the feature views find the others by
// object name.
//
// Threads: GUI thread.
class UserControlWidget1VMv : public QWidget
{
    Q_OBJECT
public:
    UserControlWidget1VMv(const RoomContext* context, QWidget* parent);
    ~UserControlWidget1VMv() override;

    void InitUI();
    void UpdateControlVisibility();
    // The chat window, made at the first call: the room's first picture
    // does without it, the chat pair asks for it after that picture.
    ChatControlDialog* GetChatControlDialog();

signals:
    void SignalStudentHandUp(USERID id, bool bUp);

public slots:
    void SlotClickChatControl();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ImageColorButton* MakeButton(const QString& name, const QString& picture, const char* tip);

    const RoomContext* m_context = nullptr;
    ChatControlDialog* m_chatDialog = nullptr;
    ImageCheckBox* m_handUp = nullptr;
    ImageColorButton* m_commend = nullptr;
    ImageColorButton* m_allOffWall = nullptr;
    ImageColorButton* m_muteAll = nullptr;
    ImageColorButton* m_microphone = nullptr;
    ImageColorButton* m_chat = nullptr;
    ImageColorButton* m_chatMarked = nullptr;
    ImageColorButton* m_autoSticker = nullptr;
    ImageColorButton* m_stopAutoSticker = nullptr;
};
