#pragma once

#include "room_ui/IRoomController.h"

// The base every room controller derives from: it carries the class index
// and the two signals the main program listens to (by signature text):
// DestroyRoomControllerSignal once the room is finished and the controller
// may be destroyed (the destroy may happen inside that emission), and
// BeginCloseRoomSignal when the room has begun to close.
//
// Threads: GUI thread.
class RoomControllerBase : public IRoomController
{
    Q_OBJECT
public:
    explicit RoomControllerBase(int classIndex) : m_classIndex(classIndex) {}
    int GetClassIndex() override { return m_classIndex; }

signals:
    void DestroyRoomControllerSignal(IRoomController* controller);
    void BeginCloseRoomSignal();

private:
    const int m_classIndex = 0;
};
