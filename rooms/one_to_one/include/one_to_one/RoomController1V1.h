#pragma once

#include "one_to_one/QZUIRoom1V1Export.h"
#include "room_ui/RoomKindController.h"

// The controller of a one-to-one class (one teacher, one student, with
// consultants, assistants and observers as further members). The main
// program makes it with CreateController and gives it back to
// DestroyController; the room's life is the framework base's. What the
// one-to-one room adds: its context (the privileges by role), its five area
// delegates, its dialog and its own translation catalogue.
//
// Threads: GUI thread; create and destroy on the same thread.
class RoomController1V1 : public RoomKindController<struct Room1V1Row>
{
public:
    QZUIROOM1V1_API static IRoomController* CreateController(int classIndex);
    // Deletes later: the main program calls it inside the controller's own
    // DestroyRoomControllerSignal.
    QZUIROOM1V1_API static void DestroyController(IRoomController* controller);

protected:
    explicit RoomController1V1(int classIndex);
};

// The library's entry points, which the main program binds by name when it
// opens the library at the first one-to-one class.
extern "C" {
QZUIROOM1V1_API IRoomController* CreateRoomController(int classIndex);
QZUIROOM1V1_API void DestroyRoomController(IRoomController* controller);
}
