#pragma once

#include "one_to_n/QZUIRoom1VNExport.h"
#include "room_ui/RoomKindController.h"

// The controller of a one-to-N lecture (one teacher with assistants, many
// students who raise their hands and whom the teacher puts on the video
// wall). The main program makes it with CreateController and gives it back
// to DestroyController; the room's life is the framework base's. What the
// one-to-N room adds: its context (the privileges by role), its five area
// delegates, its dialog and its own translation catalogue.
//
// Threads: GUI thread; create and destroy on the same thread.
class RoomController1VN : public RoomKindController<struct Room1VNRow>
{
public:
    QZUIROOM1VN_API static IRoomController* CreateController(int classIndex);
    // Deletes later: the main program calls it inside the controller's own
    // DestroyRoomControllerSignal.
    QZUIROOM1VN_API static void DestroyController(IRoomController* controller);

protected:
    explicit RoomController1VN(int classIndex);
};

// The library's entry points, which the main program binds by name when it
// opens the library at the first one-to-N class.
extern "C" {
QZUIROOM1VN_API IRoomController* CreateRoomController(int classIndex);
QZUIROOM1VN_API void DestroyRoomController(IRoomController* controller);
}
