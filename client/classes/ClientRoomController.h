#pragma once

#include "room_ui/IRoomController.h"

// A room controller of the main program's own, for the rooms its tests
// open: the class index and the three signals the class manager connects
// by signature text, as the room framework's controller base declares
// them.
//
// Threads: GUI thread.
class ClientRoomController : public IRoomController
{
    Q_OBJECT
public:
    explicit ClientRoomController(int classIndex) : m_classIndex(classIndex) {}
    int GetClassIndex() override { return m_classIndex; }

signals:
    void DestroyRoomControllerSignal(IRoomController* controller);
    void BeginCloseRoomSignal();
    void RoomBuiltSignal();

private:
    const int m_classIndex = 0;
};
