#pragma once

#include "room_ui/GroupControlBar.h"

class ImageColorButton;

// The room's 56-pixel control bar under the student strip: the student's
// hand-up box and microphone (another role but the teacher's: the hand-up
// box), or the teacher's take-off-wall, mute-all and star-to-all buttons,
// and the two chat buttons (plain and with the new-message mark) that open
// the chat window the bar owns. Only the chat buttons are wired here; the
// feature views find the others by object name. Its buttons sit at the top
// of the row.
//
// Threads: GUI thread.
class UserControlWidget1V4 : public GroupControlBar
{
    Q_OBJECT
public:
    UserControlWidget1V4(const RoomContext* context, QWidget* parent);
    ~UserControlWidget1V4() override;

    void InitControls();
    void UpdateControlVisibility();

private:
    ImageColorButton* m_offWall = nullptr;
    ImageColorButton* m_microphone = nullptr;
    ImageColorButton* m_muteAll = nullptr;
    ImageColorButton* m_starAll = nullptr;
};
