/*
 * Anchors two destructors here and makes LateRoomAreaDelegate answer true to InitAfterShow.
 */
#include "room_ui/RoomAreaDelegate.h"

RoomAreaDelegate::~RoomAreaDelegate() = default;

LateRoomAreaDelegate::~LateRoomAreaDelegate() = default;

bool LateRoomAreaDelegate::InitAfterShow() const
{
    return true;
}
