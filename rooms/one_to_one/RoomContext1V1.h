#pragma once

#include "room_ui/RoomContext.h"

template <class Row> class RoomKindController;

// The one-to-one room's context: only the student may take snapshots; the
// moderation rights (block chat, kick, filter messages, operate others'
// video) belong to everyone else; everyone may send pictures and beautify
// the video.
//
// Threads: GUI thread.
class RoomContext1V1 : public RoomContext
{
    // Made by the room kind's row (room_ui/RoomKindController.h).
    friend class RoomKindController<struct Room1V1Row>;

public:
    RoomContext1V1(const RoomContext1V1& other) = default;
    ~RoomContext1V1() override = default;

    void InitContextPrivilege() override;

protected:
    // service: one of the caller's making (tests), or null for the product's.
    RoomContext1V1(IQZCourse* course, const IQZUser* user, QWidget* mainWidget, IServiceCourseMgr* courseMgr,
                   IServiceQZRoom* service = nullptr);
};
