#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>

class QThread;

// The end of a room's media and sink side: leaving the engine's room, its
// logout and unload, the joins of the sink's and the course's threads. Each
// of those waits on another thread, for seconds when the engine or the disk
// is slow; a room closed on the interface thread hands them here, to one
// thread of their own, and returns. Ends run one at a time, in the order
// they were handed over.
namespace roomretire {

// The thread the ends run on (objects to be deleted there move to it
// first). Null once it has stopped (the program's end).
QThread* Thread();

// Queues fn behind the ends handed over before; false (nothing queued)
// when the thread has stopped, for the caller to run fn itself.
bool Queue(const QString& name, std::function<void()> fn);

// No end is queued or running.
bool Idle();

// The number of ends handed over so far.
quint64 Ticket();

// Until the first ticket ends handed over have run, at most timeoutMs; true
// when they have. For a thread that must come after them: a new room's
// course thread, before its first step, waits for the ends handed over
// before the room was made (not for its own, which stops that thread).
bool FinishUpTo(quint64 ticket, int timeoutMs);

// How long a new room's thread waits there for the ends before it: past it
// the room goes on, and says so in the log.
constexpr int kEndsBeforeWaitMs = 30000;

// The same for every end handed over so far (the program's end, tests).
bool Finish(int timeoutMs);

} // namespace roomretire
