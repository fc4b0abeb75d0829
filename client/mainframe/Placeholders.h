#pragma once

#include "mainframe/MainFrameParts.h"

// A holder that never has a room.
//
// Threads: GUI thread.
class NoRoomHolder : public IRoomHolder
{
public:
    bool HasRoomController() const override { return false; }
    void CloseCurrentRoom() override {}
    void SetPlayerStatus(bool) override {}
};
