#pragma once

#include "one_to_four/QZUIRoom1V4Export.h"
#include "room_ui/RoomKindController.h"

// The controller of a one-to-four class (one teacher, up to four students,
// every student's video in a strip beside the whiteboard). The main program
// makes it with CreateController and gives it back to DestroyController;
// the room's life is the framework base's. What this room adds: its context
// (the privileges by role), its five area delegates, its dialog and its own
// translation catalogue.
//
// Threads: GUI thread; create and destroy on the same thread.
class QZUIROOM1V4_API RoomController1V4 : public RoomKindController<struct Room1V4Row>
{
public:
    static IRoomController* CreateController(int classIndex);
    // Deletes later: the main program may call it inside the controller's
    // own DestroyRoomControllerSignal.
    static void DestroyController(IRoomController* controller);

protected:
    explicit RoomController1V4(int classIndex);
};

// The library's entry points, which the main program binds by name when it
// opens the library at the first one-to-four class.
extern "C" {
QZUIROOM1V4_API IRoomController* CreateRoomController(int classIndex);
QZUIROOM1V4_API void DestroyRoomController(IRoomController* controller);
}
