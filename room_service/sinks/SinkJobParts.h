#pragma once

// The parts of the classroom sink its jobs (members, hands, board) are
// lent: its worker thread and the bus helpers, the class's facts as values,
// and, for the hands alone, the member's role, the class manager and the
// microphone's record and volume. Each job is given the parts it uses (and
// the board its chat send alone); the sink is the one implementation of the
// parts, privately, and a job sees nothing else of it.
//
// Threads: as the sink's own (SinkManager.h): Run and Announce from any
// thread; the records through their BorrowedRecord.

#include "BorrowedRecord.h"
#include "SinkLinks.h"
#include "imora/IClassMgr.h"

#include <QtGlobal>
#include <functional>

class IQZCourse;
class IQZUser;
struct MediaVolumeState;

// The sink's worker thread and the bus.
class SinkThreadParts
{
public:
    // Runs fn at once on the sink's worker thread, else queues it there
    // under the task's name; dropped without a worker thread.
    virtual void Run(const char* taskName, std::function<void()> fn) = 0;
    // Raises a bus signal from a task (see SinkManager::Announce).
    virtual void Announce(std::function<void()> emission) const = 0;
    virtual bool OnSinkThread() const = 0;

protected:
    virtual ~SinkThreadParts() = default;
};

// The class's facts: its key, which every class record carries (fixed at
// the sink's construction), and the member and the course, lent by the
// room's owner until it lets go (stand-ins after that).
struct SinkClassFacts
{
    quint64 classKey = 0;
    const BorrowedRecord<IQZUser>& user;
    const BorrowedRecord<IQZCourse>& course;
};

// What the hands job acts through besides: the member's role in this
// course, the class manager for the queue's requests, and the microphone as
// the media side keeps it: its permission record (null) and its input
// volume (not set) until the room is initialised.
class SinkHandParts
{
public:
    virtual int EffectiveRole() const = 0;
    virtual const ManagerLink<IClassMgr>& ClassManager() const = 0;
    virtual MediaVolumeState* MicRecord() const = 0;
    virtual void SetMicVolume(int volume) = 0;

protected:
    virtual ~SinkHandParts() = default;
};
