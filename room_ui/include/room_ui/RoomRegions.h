#pragma once

class QWidget;

// The places of the room's window that the room's parts put their widgets
// in. The room's dialog has them; the room context hands them out without
// knowing the dialog, so the framework's root needs nothing of the frame.
//
// Threads: GUI thread.
class RoomRegions
{
public:
    virtual QWidget* GetRoomCaptionFrame() const = 0;
    virtual QWidget* GetRoomCourseWareWidget() const = 0;
    virtual QWidget* GetRoomTopCaptionWidget() const = 0;
    virtual QWidget* GetRoomTopLeftWidget() const = 0;
    virtual QWidget* GetRoomTopMiddleWidget() const = 0;
    virtual QWidget* GetRoomTopRightWidget() const = 0;

protected:
    ~RoomRegions() = default;
};
