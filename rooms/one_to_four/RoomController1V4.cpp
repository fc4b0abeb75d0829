/*
 * Ties the one-to-four room's context, dialog, areas and text catalogue into one row type for the
 * shared controller template, and offers plain functions that create and destroy the controller.
 */
#include "one_to_four/RoomController1V4.h"

#include "RoomDelegates1V4.h"
#include "RoomDialog1V4.h"
#include "log/LogManager.h"
#include "one_to_four/RoomContext1V4.h"
#include "room_ui/RoomKindRow.h"

// The one-to-four room as a row.
struct Room1V4Row
{
    using Context = RoomContext1V4;
    using Dialog = RoomDialog1V4;
    using Areas = std::tuple<RoomCaptionWidget1V4, RoomIMWidget1V4, RoomMediaWidget1V4, RoomOtherWidget1V4,
                             RoomWBWidget1V4>;
    static constexpr char kCatalogue[] = "lang1V4";
};

// The explicit instantiation generates the template's members here, where the row and its types
// are complete.
template class RoomKindController<Room1V4Row>;

IRoomController* RoomController1V4::CreateController(int classIndex)
{
    // classIndex is captured by value, so the lambda does not depend on this call's frame.
    return MakeRoomController("one-to-four", classIndex,
                              [classIndex] { return new RoomController1V4(classIndex); });
}

void RoomController1V4::DestroyController(IRoomController* controller)
{
    DestroyRoomControllerLater(controller);
}

IRoomController* CreateRoomController(int classIndex)
{
    return RoomController1V4::CreateController(classIndex);
}

void DestroyRoomController(IRoomController* controller)
{
    RoomController1V4::DestroyController(controller);
}

RoomController1V4::RoomController1V4(int classIndex) : RoomKindController(classIndex) {}
