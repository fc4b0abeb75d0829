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

    // The board is made after the room's first picture; its class data
    // are held for it until then (CWBControlObject::HoldClassData).
    bool MadeWhenFirstNeeded() const override { return true; }
    // A feature that reaches for the control before then makes it.
    void LeftForLater() override;
    void InitView() override { OpenWhiteBoard(); }
    void UnInitView() override {}
    void DestroyAllWnd() override;

private:
    void OpenWhiteBoard();
};
