#pragma once

#include "room_ui/QZUIRoomExport.h"

#include <QWidget>

class RoomContext;

// The room dialog as the rest of the framework sees it: it registers itself
// as the room widget of its context and hands out its areas. The room
// dialog of a room kind derives from it and answers the area getters.
//
// Threads: GUI thread.
class QZUIROOM_API RoomDialogBase : public QWidget
{
    Q_OBJECT
public:
    RoomDialogBase(RoomContext* context, QWidget* parent);
    ~RoomDialogBase() override;

    virtual QWidget* GetRoomTopCaptionWidget() const { return nullptr; }
    virtual QWidget* GetRoomCaptionFrame() const { return nullptr; }
    virtual QWidget* GetRoomTopLeftWidget() const { return nullptr; }
    virtual QWidget* GetRoomCourseWareWidget() const { return nullptr; }
    virtual QWidget* GetRoomTopMiddleWidget() const { return nullptr; }
    virtual QWidget* GetRoomTopRightWidget() const { return nullptr; }

protected:
    RoomContext* Context() const { return m_context; }

private:
    RoomContext* m_context = nullptr;
};
