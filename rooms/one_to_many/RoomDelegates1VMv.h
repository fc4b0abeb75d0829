#pragma once

#include "room_ui/RoomAreaDelegate.h"

#include <QString>
#include <QStringList>

// The five areas of the one-to-many video room (caption, chat, media, other,
// whiteboard). Each decides once, from the user's course role, which feature
// pairs the room gets.
//
// Threads: GUI thread.
class RoomCaptionWidget1VMv : public LateRoomAreaDelegate
{
    Q_OBJECT
public:
    using LateRoomAreaDelegate::LateRoomAreaDelegate;
    void RegisterModelViews() override;
};

class RoomIMWidget1VMv : public LateRoomAreaDelegate
{
    Q_OBJECT
public:
    using LateRoomAreaDelegate::LateRoomAreaDelegate;
    void RegisterModelViews() override;

    // The chat page: the program's folder, whatever the working folder is.
    static QString ChatPagePath();
};

class RoomMediaWidget1VMv : public LateRoomAreaDelegate
{
    Q_OBJECT
public:
    using LateRoomAreaDelegate::LateRoomAreaDelegate;
    void RegisterModelViews() override;
};

class RoomOtherWidget1VMv : public LateRoomAreaDelegate
{
    Q_OBJECT
public:
    using LateRoomAreaDelegate::LateRoomAreaDelegate;
    void RegisterModelViews() override;
};

class RoomWBWidget1VMv : public LateRoomAreaDelegate
{
    Q_OBJECT
public:
    using LateRoomAreaDelegate::LateRoomAreaDelegate;
    void RegisterModelViews() override;
    // The board's page loads in its own time: its window opens on the turn
    // after the room is shown.
    bool InitAfterShow() const override { return true; }
};
