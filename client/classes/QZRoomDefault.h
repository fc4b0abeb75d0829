#pragma once

#include "room/IQZRoom.h"

// The room descriptor of room service objects made outside a classroom (the
// device-setting test room): the fixed list of class features this client
// supports.
class CQZRoomDefault : public IQZRoom
{
public:
    // Replaces features with the list, each name followed by ";".
    bool GetFeatures(QString& features) override;
};
