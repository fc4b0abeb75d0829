#pragma once

#include "common/QZExport.h"

#include <QString>
#include <QtGlobal>
#include <functional>

class QThread;

// Ends handed over by the interface thread (joins, a room's leave), run on
// one thread of their own, one at a time, in the order handed over, and
// counted, so that whoever must come after them can wait for them there.
// A line and its thread are never destroyed: an end may still be handed
// over as statics go.
class QZ_API EndsLine
{
public:
    explicit EndsLine(const QString& threadName);
    EndsLine(const EndsLine&) = delete;
    EndsLine& operator=(const EndsLine&) = delete;

    // The thread the ends run on (objects to be deleted there move to it
    // first). Null once it has stopped (the program's end).
    QThread* Thread();

    // Queues fn behind the ends handed over before; false (nothing queued,
    // nothing counted) when the thread has stopped, for the caller to run fn
    // itself. An end dropped by the thread's stop counts as done once fn is
    // destroyed, so a closure that finishes its work in its destructor is
    // waited for too.
    bool Queue(const QString& name, std::function<void()> fn);

    // No end is queued or running.
    bool Idle();

    // The number of ends handed over so far.
    quint64 Ticket();

    // Until the first ticket ends handed over have run, at most timeoutMs;
    // true when they have. On the line's own thread it cannot wait for
    // itself, and answers at once.
    bool FinishUpTo(quint64 ticket, int timeoutMs);

    // The same for every end handed over so far.
    bool Finish(int timeoutMs);

private:
    struct State;
    State* m_state;
};
