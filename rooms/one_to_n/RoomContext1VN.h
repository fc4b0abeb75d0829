#pragma once

#include "room_ui/RoomContext.h"

template <class Row> class RoomKindController;

// The one-to-N room's context: the teacher roles moderate (block chat,
// kick, filter messages, operate others' video) and beautify; everyone may
// send pictures; only those who are not teachers take snapshots. The
// microphone right stays the framework's rule by role.
//
// Threads: GUI thread.
class RoomContext1VN : public RoomContext
{
    // Made by the room kind's row (room_ui/RoomKindController.h).
    friend class RoomKindController<struct Room1VNRow>;

public:
    RoomContext1VN(const RoomContext1VN& other) = default;
    ~RoomContext1VN() override = default;

    void InitContextPrivilege() override;

protected:
    // service: one of the caller's making (tests), or null for the product's.
    RoomContext1VN(IQZCourse* course, const IQZUser* user, QWidget* mainWidget, IServiceCourseMgr* courseMgr,
                   IServiceQZRoom* service = nullptr);
};
