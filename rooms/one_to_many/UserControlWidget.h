#pragma once

#include "bus/ServiceTypes.h"
#include "room_ui/GroupControlBar.h"

class ImageColorButton;

// The room's 56-pixel control bar under the member list: the student's
// hand-up box and microphone, the teacher's mute-all, all-off-wall,
// commend and video-sticker buttons, and the two chat buttons (plain and
// with the new-message mark) that open the chat window the bar owns. Only
// the chat buttons are wired here; the feature views find the others by
// object name. A role's bar holds only the controls it may show.
//
// Threads: GUI thread.
class UserControlWidget1VMv : public GroupControlBar
{
    Q_OBJECT
public:
    UserControlWidget1VMv(const RoomContext* context, QWidget* parent);
    ~UserControlWidget1VMv() override;

    void InitUI();
    void UpdateControlVisibility();

signals:
    void SignalStudentHandUp(USERID id, bool bUp);

private:
    // A teacher's, in a course of the commend style and sub-type only.
    bool ShowsCommend() const;
    void MakeCommend();

    ImageColorButton* m_commend = nullptr;
    ImageColorButton* m_allOffWall = nullptr;
    ImageColorButton* m_muteAll = nullptr;
    ImageColorButton* m_microphone = nullptr;
    ImageColorButton* m_autoSticker = nullptr;
    ImageColorButton* m_stopAutoSticker = nullptr;
};
