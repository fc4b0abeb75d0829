#pragma once

#include "room_ui/QZUIRoomExport.h"
#include "room_ui/RoomDelegate.h"

// Opens the room's whiteboard control inside the room's "frame_whiteboard"
// when the views start, and closes its page when the room's windows go.
// Each room kind derives its whiteboard view from it.
//
// Threads: GUI thread only.
class QZUIROOM_API ViewWhiteBoardBase : public RoomViewDelegate
{
    Q_OBJECT
public:
    explicit ViewWhiteBoardBase(const RoomContext* context);
    ~ViewWhiteBoardBase() override;

    void InitView() override { OpenWhiteBoard(); }
    void UnInitView() override {}
    void DestroyAllWnd() override;

private:
    void OpenWhiteBoard();
};
