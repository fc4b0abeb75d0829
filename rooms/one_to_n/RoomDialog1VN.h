#pragma once

#include "room_ui/RoomDialogBase.h"

#include <QRect>
#include <QStringList>

class ChatFrame;

// The one-to-N classroom window. The left frame is the whiteboard; the
// middle frame holds, top to bottom, the teacher's video
// ("above_mediawindow"), for teachers the on-wall counter bar, and the
// chat (once the chat pair asked for it); the right frame is hidden.
//
// Threads: GUI thread.
class RoomDialog1VN : public RoomDialogBase
{
    Q_OBJECT
public:
    RoomDialog1VN(const RoomContext* context, const WidgetDelegates& delegates, QWidget* parent);
    ~RoomDialog1VN() override;

    // The chat at the bottom of the middle frame, made at the first call:
    // its browser makes a native window, which the room's first picture does
    // without; the chat pair asks for it after that picture. Shown at the
    // first call.
    ChatFrame* GetChatFrame();
    // The same chat, made at the first call in its place but not shown if
    // it was not yet: the chat pair fills its row first and then shows it,
    // so that the room is laid out once for the chat with its row.
    ChatFrame* MakeChatFrame();
    // The chat if made, else null; makes nothing.
    ChatFrame* MadeChatFrame() const { return m_chatFrame; }

private:
    void InitControl();

    ChatFrame* m_chatFrame = nullptr;
    bool m_chatFrameShown = false;
};
