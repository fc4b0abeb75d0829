#pragma once

// What the classroom sink's jobs (members, hands, board) are lent by the
// sink that owns them: its worker thread and the bus helpers, the class's
// key, the member and the course, the class manager, the media side and
// the chat line. The sink is the one implementation; a job sees nothing else of
// it.
//
// Threads: as the sink's own (SinkManager.h): Run and Announce from any
// thread; the records through their BorrowedRecord.

#include "BorrowedRecord.h"
#include "SinkLinks.h"
#include "imora/IClassMgr.h"

#include <QString>
#include <functional>

class IQZCourse;
class IQZUser;
class IRoomMediaManager;

class SinkJobHost
{
public:
    virtual ~SinkJobHost() = default;

    // Runs fn at once on the sink's worker thread, else queues it there
    // under the task's name; dropped without a worker thread.
    virtual void Run(const char* taskName, std::function<void()> fn) = 0;
    // Raises a bus signal from a task (see SinkManager::Announce).
    virtual void Announce(std::function<void()> emission) const = 0;
    virtual bool OnSinkThread() const = 0;

    // The class's key, which every class record carries.
    virtual quint64 ClassKey() const = 0;
    // Lent by the room's owner until it lets go; stand-ins after that.
    virtual const BorrowedRecord<IQZUser>& LentUser() const = 0;
    virtual const BorrowedRecord<IQZCourse>& LentCourse() const = 0;
    // The member's role in this course.
    virtual int EffectiveRole() const = 0;
    virtual const ManagerLink<IClassMgr>& ClassManager() const = 0;
    // Null until the room is initialised.
    virtual IRoomMediaManager* Media() const = 0;
    // Sends a chat line; the board's page and scroll lines go as such.
    virtual void SendTextMessage2(QString text, QString fontOption) = 0;
};
