#pragma once

#include "room_ui/BarChat.h"

// The room's chat: the shared chat in the chat window of the control bar
// (room_ui/BarChat.h), for live messages.
//
// Threads: GUI thread (class sink included).
class ModelChat1VMv : public ModelBarChat
{
    Q_OBJECT
public:
    using ModelBarChat::ModelBarChat;
};

class ViewChat1VMv : public ViewBarChat
{
    Q_OBJECT
public:
    ViewChat1VMv(const RoomContext* context, const QString& pageFile, QString roomKind, bool checkEnabled);

protected:
    GroupControlBar* ControlBar() const override;
    int MiddleFrameWidth() const override;
};
