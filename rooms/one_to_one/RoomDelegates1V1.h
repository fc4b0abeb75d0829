#pragma once

#include "room_ui/RoomAreaDelegate.h"

#include <QStringList>

// The five areas of the one-to-one room (caption, chat, media, other,
// whiteboard). Each decides once, from the user's course role and the
// course, which feature pairs the room gets.
//
// Threads: GUI thread.
class RoomCaptionWidget1V1 : public RoomAreaDelegate
{
    Q_OBJECT
public:
    using RoomAreaDelegate::RoomAreaDelegate;
    void RegisterModelViews() override;
};

class RoomIMWidget1V1 : public RoomAreaDelegate
{
    Q_OBJECT
public:
    using RoomAreaDelegate::RoomAreaDelegate;
    void RegisterModelViews() override;
};

class RoomMediaWidget1V1 : public RoomAreaDelegate
{
    Q_OBJECT
public:
    using RoomAreaDelegate::RoomAreaDelegate;
    void RegisterModelViews() override;
};

class RoomOtherWidget1V1 : public RoomAreaDelegate
{
    Q_OBJECT
public:
    using RoomAreaDelegate::RoomAreaDelegate;
    void RegisterModelViews() override;
};

class RoomWBWidget1V1 : public RoomAreaDelegate
{
    Q_OBJECT
public:
    using RoomAreaDelegate::RoomAreaDelegate;
    void RegisterModelViews() override;

    // courseTypeEx with the experience bit, or a use_point of "free" in any
    // case (not trimmed).
    static bool IsTrialClass(int courseTypeEx, const QString& usePoint);
};
