/*
 * Binds the room's context, dialog and five area delegates into one row type and offers creation
 * and destruction of its controller as free functions. These forward to the static methods of
 * RoomController1VN, which hand the work to the shared helpers.
 */
#include "one_to_n/RoomController1VN.h"

#include "RoomContext1VN.h"
#include "RoomDelegates1VN.h"
#include "RoomDialog1VN.h"
#include "log/LogManager.h"
#include "room_ui/RoomKindRow.h"

// The one-to-N room as a row.
struct Room1VNRow
{
    using Context = RoomContext1VN;
    using Dialog = RoomDialog1VN;
    using Areas = std::tuple<RoomCaptionWidget1VN, RoomIMWidget1VN, RoomMediaWidget1VN, RoomOtherWidget1VN,
                             RoomWBWidget1VN>;
    static constexpr char kCatalogue[] = "lang1VN";
};

// The explicit instantiation has to follow the row's definition, since the template's members are
// compiled here against its types.
template class RoomKindController<Room1VNRow>;

IRoomController* RoomController1VN::CreateController(int classIndex)
{
    return MakeRoomController("one-to-N", classIndex,
                              [classIndex] { return new RoomController1VN(classIndex); });
}

void RoomController1VN::DestroyController(IRoomController* controller)
{
    DestroyRoomControllerLater(controller);
}

IRoomController* CreateRoomController(int classIndex)
{
    return RoomController1VN::CreateController(classIndex);
}

void DestroyRoomController(IRoomController* controller)
{
    RoomController1VN::DestroyController(controller);
}

RoomController1VN::RoomController1VN(int classIndex) : RoomKindController(classIndex) {}
