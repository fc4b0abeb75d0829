#pragma once

#include "room_ui/BarChat.h"

// The room's chat: the shared chat in the chat window of the control bar
// (room_ui/BarChat.h). The small chat window shows a picture as the
// translated picture text.
//
// Threads: GUI thread (class sink included).
class ModelChat1V4 : public ModelBarChat
{
    Q_OBJECT
public:
    using ModelBarChat::ModelBarChat;
};

class ViewChat1V4 : public ViewBarChat
{
    Q_OBJECT
public:
    ViewChat1V4(const RoomContext* context, QString pageFile, QString roomKind, bool checkEnabled);

    void RegisterNotify() override {}

    // What the small window shows for a teacher's line.
    static QString TipText(const QString& content);

protected:
    GroupControlBar* ControlBar() const override;
    int MiddleFrameWidth() const override;
    QString TipLine(const QString& text) const override { return TipText(text); }
};
