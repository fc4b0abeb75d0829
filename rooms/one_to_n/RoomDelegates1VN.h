#pragma once

#include "room_ui/RoomAreaDelegate.h"

#include <QStringList>

// The user id of the shared-window tile (shared content instead of a
// member's camera).
constexpr quint64 SHARED_WINDOW_UID = 51110120119ULL;

// The five areas of the one-to-N room (caption, chat, media, other,
// whiteboard). Each decides once, from the user's role and the course style,
// which feature pairs the room gets; the dialog's first picture needs none
// of them, so all five are set up on the turn after the show.
//
// Threads: GUI thread.
class RoomCaptionWidget1VN : public LateRoomAreaDelegate
{
    Q_OBJECT
public:
    using LateRoomAreaDelegate::LateRoomAreaDelegate;
    void RegisterModelViews() override;
};

class RoomIMWidget1VN : public LateRoomAreaDelegate
{
    Q_OBJECT
public:
    using LateRoomAreaDelegate::LateRoomAreaDelegate;
    void RegisterModelViews() override;

    // "1vMLC" for a style-26 class, else "1vN".
    static QString ChatKind(ECourseStyle style);
};

class RoomMediaWidget1VN : public LateRoomAreaDelegate
{
    Q_OBJECT
public:
    using LateRoomAreaDelegate::LateRoomAreaDelegate;
    void RegisterModelViews() override;
};

class RoomOtherWidget1VN : public LateRoomAreaDelegate
{
    Q_OBJECT
public:
    using LateRoomAreaDelegate::LateRoomAreaDelegate;
    void RegisterModelViews() override;
};

class RoomWBWidget1VN : public LateRoomAreaDelegate
{
    Q_OBJECT
public:
    using LateRoomAreaDelegate::LateRoomAreaDelegate;
    void RegisterModelViews() override;
};
