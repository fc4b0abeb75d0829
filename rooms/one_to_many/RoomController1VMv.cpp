#include "one_to_many/RoomController1VMv.h"

#include "Room1VMvContext.h"
#include "RoomDelegates1VMv.h"
#include "RoomDialog1VMv.h"
#include "log/LogManager.h"
#include "room_ui/RoomKindRow.h"

QZUIRoom1VMv::QZUIRoom1VMv() = default;

// The one-to-many room as a row.
struct Room1VMvRow
{
    using Context = Room1VMvContext;
    using Dialog = RoomDialog1VMv;
    using Areas = std::tuple<RoomCaptionWidget1VMv, RoomIMWidget1VMv, RoomMediaWidget1VMv,
                             RoomOtherWidget1VMv, RoomWBWidget1VMv>;
    static constexpr char kCatalogue[] = "lang1VMv";
};

template class RoomKindController<Room1VMvRow>;

IRoomController* RoomController1VMv::CreateController(int classIndex)
{
    return MakeRoomController("one-to-many", classIndex,
                              [classIndex] { return new RoomController1VMv(classIndex); });
}

void RoomController1VMv::DestroyController(IRoomController* controller)
{
    DestroyRoomControllerLater(controller);
}

IRoomController* CreateRoomController(int classIndex)
{
    return RoomController1VMv::CreateController(classIndex);
}

void DestroyRoomController(IRoomController* controller)
{
    RoomController1VMv::DestroyController(controller);
}

RoomController1VMv::RoomController1VMv(int classIndex) : RoomKindController(classIndex) {}
