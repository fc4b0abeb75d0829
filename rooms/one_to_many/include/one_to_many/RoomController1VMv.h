#pragma once

#include "one_to_many/QZUIRoom1VMvExport.h"
#include "room_ui/RoomKindController.h"

// The controller of a one-to-many video class (one teacher, many students
// in groups). The main program makes it with CreateController and gives it
// back to DestroyController; the room's life is the framework base's. What
// this room adds: its context (the privileges by role), its five area
// delegates, its dialog and its own translation catalogue.
//
// Threads: GUI thread; create and destroy on the same thread.
class RoomController1VMv : public RoomKindController<struct Room1VMvRow>
{
public:
    QZUIROOM1VMV_API static IRoomController* CreateController(int classIndex);
    // Deletes later: the main program may call it inside the controller's
    // own DestroyRoomControllerSignal.
    QZUIROOM1VMV_API static void DestroyController(IRoomController* controller);

protected:
    explicit RoomController1VMv(int classIndex);
};

// Exported and unused: kept so that the library's symbol set stays what
// callers of earlier builds link against.
class QZUIROOM1VMV_API QZUIRoom1VMv
{
public:
    QZUIRoom1VMv();
    QZUIRoom1VMv(const QZUIRoom1VMv&) = default;
    QZUIRoom1VMv(QZUIRoom1VMv&&) = default;
    QZUIRoom1VMv& operator=(const QZUIRoom1VMv&) = default;
    QZUIRoom1VMv& operator=(QZUIRoom1VMv&&) = default;
};

// The library's entry points, which the main program binds by name when it
// opens the library at the first one-to-many video class.
extern "C" {
QZUIROOM1VMV_API IRoomController* CreateRoomController(int classIndex);
QZUIROOM1VMV_API void DestroyRoomController(IRoomController* controller);
}
