#pragma once

#include <QString>
#include <QtGlobal>

// Which whiteboard tools one side of one kind of class has.
struct ToolSet
{
    bool pen = false;
    bool eraser = false;
    bool screen = false;
    bool rectangle = false;
    bool word = false;
    bool undo = false;
    bool clear = false;
    bool sginpan = false;
    bool draft = false;
    bool neweraser = false;
};

// The main program's course service, lent to every room controller: a room
// restarts its class, enters a class described by a back-end reply or asks
// for a lesson's enter-class details through it, and reads the tool sets
// of the course configuration. It sits with the course records, beneath
// the room framework and the boards, which both are lent it.
//
// Threads: GUI thread.
class IServiceCourseMgr
{
public:
    virtual ~IServiceCourseMgr() = default;
    virtual void RequestCourseConfig() = 0;
    virtual bool IsToolSetLoaded() = 0;
    virtual void GetToolSet(bool kidClass, bool teacher, ToolSet& out) = 0;
    virtual void ReStartRoom(const QString& courseJson) = 0;
    virtual void EnterClassRoomFromResponse(const QString& reply, int requestKind) = 0;
    virtual void RequestEnterClass(qint64 appointId, long courseType, qint64 startTime) = 0;
};
