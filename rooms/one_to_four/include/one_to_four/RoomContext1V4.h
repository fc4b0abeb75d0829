#pragma once

#include "one_to_four/QZUIRoom1V4Export.h"
#include "room_ui/RoomContext.h"

template <class Row> class RoomKindController;

// The one-to-four room's context: a teacher has every right but the
// snapshot; a student (course roles 0, 5, 125, 240) may send pictures and
// take snapshots; the microphone right is the framework's role rule for
// everyone; any other role has nothing more.
//
// Threads: GUI thread.
class QZUIROOM1V4_API RoomContext1V4 : public RoomContext
{
    // Made by the room kind's row (room_ui/RoomKindController.h).
    friend class RoomKindController<struct Room1V4Row>;

public:
    RoomContext1V4(const RoomContext1V4& other) = default;
    ~RoomContext1V4() override = default;

    void InitContextPrivilege() override;

protected:
    // service: one of the caller's making (tests), or null for the product's.
    RoomContext1V4(IQZCourse* course, const IQZUser* user, QWidget* mainWidget, IServiceCourseMgr* courseMgr,
                   IServiceQZRoom* service = nullptr);
};
