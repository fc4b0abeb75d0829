#pragma once

#include <QObject>
#include <QtGlobal>

class IQZCourse;
class IQZUser;
class IServiceCourseMgr;
class QWidget;

// The face of one classroom's controller as the main program sees it. A
// room library makes it with its CreateController and deletes it with its
// own DestroyController. The interface declares no signals: the three a
// controller raises to it belong to RoomControllerBase, and the main
// program connects them by signature text. InitController answers once
// the room's context, service and dialog are made; the dialog shows on a
// later turn (RoomBuiltSignal).
//
// Threads: GUI thread.
class IRoomController : public QObject
{
public:
    ~IRoomController() override = default;

    virtual bool InitController(IQZCourse* course, const IQZUser* user, QWidget* mainWidget,
                                IServiceCourseMgr* courseMgr) = 0;
    // The index given to CreateController.
    virtual int GetClassIndex() = 0;
    // Begins closing the room unless it is closing already.
    virtual void CloseRoom() = 0;
    // -1 while the room is not closing, else the whole seconds since its
    // close began.
    virtual qint64 GetCloseTime() = 0;
    virtual bool SetQZPlayerStatus(bool) { return false; }
};

// A room library's two entry points, one pair per library. The main program
// opens a room library at the first class of its kind and binds them by
// their C names, "CreateRoomController" and "DestroyRoomController", which
// the library declares extern "C" with its export macro.
using CreateRoomControllerFn = IRoomController* (*)(int classIndex);
using DestroyRoomControllerFn = void (*)(IRoomController* controller);
