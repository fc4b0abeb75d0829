#pragma once

#include "room/IQZRoom.h"
#include "room_ui/QZUIRoomExport.h"

// The room feature object a classroom hands to the room service: the list
// of features this client supports, asked when the service enters a class.
//
// Threads: GetFeatures runs on the room service's classroom-sink thread; it
// reads constant texts and the strategy engine, which has its own lock.
class QZUIROOM_API QZRoom : public IQZRoom
{
public:
    // Replaces features with the names, each followed by ";"; "videodress"
    // only while the strategy node "VDDECORATION" is enabled.
    bool GetFeatures(QString& features) override;
};
