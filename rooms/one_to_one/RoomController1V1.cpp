/*
 * Ties the one-to-one room's context, dialog and area types to the shared controller template
 * through one row type. The free functions forward to the static methods, so callers need only the
 * IRoomController interface.
 */
#include "one_to_one/RoomController1V1.h"

#include "RoomContext1V1.h"
#include "RoomDelegates1V1.h"
#include "RoomDialog1V1.h"
#include "log/LogManager.h"
#include "room_ui/RoomKindRow.h"

// The one-to-one room as a row.
struct Room1V1Row
{
    using Context = RoomContext1V1;
    using Dialog = RoomDialog1V1;
    using Areas = std::tuple<RoomCaptionWidget1V1, RoomIMWidget1V1, RoomMediaWidget1V1, RoomOtherWidget1V1,
                             RoomWBWidget1V1>;
    static constexpr char kCatalogue[] = "lang1V1";
};

// Explicit instantiation: the template's members for this row are generated in this translation
// unit.
template class RoomKindController<Room1V1Row>;

IRoomController* RoomController1V1::CreateController(int classIndex)
{
    // The lambda holds its own copy of classIndex and runs only if MakeRoomController calls it.
    return MakeRoomController("one-to-one", classIndex,
                              [classIndex] { return new RoomController1V1(classIndex); });
}

void RoomController1V1::DestroyController(IRoomController* controller)
{
    DestroyRoomControllerLater(controller);
}

IRoomController* CreateRoomController(int classIndex)
{
    return RoomController1V1::CreateController(classIndex);
}

void DestroyRoomController(IRoomController* controller)
{
    RoomController1V1::DestroyController(controller);
}

RoomController1V1::RoomController1V1(int classIndex) : RoomKindController(classIndex) {}
