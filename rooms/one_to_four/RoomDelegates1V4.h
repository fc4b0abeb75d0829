#pragma once

#include "room_ui/RoomAreaDelegate.h"

#include <QString>
#include <QStringList>

// The five areas of the one-to-four room (caption, chat, media, other,
// whiteboard). Each decides once, from the user's course role, which feature
// pairs the room gets; the dialog's first picture needs none of them, so all
// five are set up on the turn after the show.
//
// Threads: GUI thread.
class RoomCaptionWidget1V4 : public LateRoomAreaDelegate
{
    Q_OBJECT
public:
    using LateRoomAreaDelegate::LateRoomAreaDelegate;
    void RegisterModelViews() override;
};

class RoomIMWidget1V4 : public LateRoomAreaDelegate
{
    Q_OBJECT
public:
    using LateRoomAreaDelegate::LateRoomAreaDelegate;
    void RegisterModelViews() override;
};

class RoomMediaWidget1V4 : public LateRoomAreaDelegate
{
    Q_OBJECT
public:
    using LateRoomAreaDelegate::LateRoomAreaDelegate;
    void RegisterModelViews() override;
};

class RoomOtherWidget1V4 : public LateRoomAreaDelegate
{
    Q_OBJECT
public:
    using LateRoomAreaDelegate::LateRoomAreaDelegate;
    void RegisterModelViews() override;
};

class RoomWBWidget1V4 : public LateRoomAreaDelegate
{
    Q_OBJECT
public:
    using LateRoomAreaDelegate::LateRoomAreaDelegate;
    void RegisterModelViews() override;
};
