#pragma once

#include "classes/QZRoomDefault.h"
#include "room_ui/RoomControllerBase.h"

#include <QElapsedTimer>
#include <QPointer>
#include <memory>

class IServiceQZRoom;
#include <QWidget>

// The room every style group opens until the room libraries exist: a
// window with the course and its members. It initialises the room service
// with the default room descriptor and enters the class; closing the
// window closes the room, and the controller reports itself finished once
// the room service has left.
//
// Threads: GUI thread.
class PlaceholderRoom : public RoomControllerBase
{
    Q_OBJECT
public:
    static IRoomController* CreateController(int classIndex);
    static void DestroyController(IRoomController* controller);

    explicit PlaceholderRoom(int classIndex);
    ~PlaceholderRoom() override;

    bool InitController(const IQZCourse* course, const IQZUser* user, QWidget* mainWidget,
                        IServiceCourseMgr* courseMgr) override;
    void CloseRoom() override;
    qint64 GetCloseTime() override;
    QWidget* Window() const { return m_window; }

private:
    void Finish();

    QPointer<QWidget> m_window;
    CQZRoomDefault m_roomDefault;
    std::unique_ptr<IServiceQZRoom> m_room;
    QElapsedTimer m_closing;
};
