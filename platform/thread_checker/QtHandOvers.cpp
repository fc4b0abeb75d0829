// Qt's event queue, queued calls, connections and thread pool, as the
// thread checker sees them. Qt is not built for the checker: the locks that order a post
// before its delivery sit inside Qt, so what a thread wrote before it
// posted reads as a race in the receiver. Built into every program and
// test of a thread-checker build only.
//
// Our calls into Qt go through the dynamic linker, so a program's own
// definition of Qt's posting functions comes first: each tells the checker
// of the hand-over (a release on the receiver's thread) and calls Qt's. On
// the receiving side Qt's event hook runs before every delivery and takes
// what was released for its thread. Calls inside Qt itself (its timers,
// sockets, its own queued signals) bind within Qt and are not seen here.
#include "LibraryThreads.h"
#include "NextCall.h"
#include "SeenCopies.h"
#include "thread_marks/CheckerFrames.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QEvent>
#include <QFutureInterface>
#include <QFutureInterfaceBase>
#include <QFutureWatcher>
#include <QMetaMethod>
#include <QMetaObject>
#include <QObject>
#include <QReadWriteLock>
#include <QRunnable>
#include <QThread>
#include <QThreadPool>
#include <QVariant>
#include <QWaitCondition>
#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <functional>
#include <mutex>
#include <new>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>

extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
extern "C" void __tsan_read8(void* addr);
extern "C" void __tsan_write8(void* addr);
extern "C" void AnnotateIgnoreReadsBegin(const char* file, int line);
extern "C" void AnnotateIgnoreReadsEnd(const char* file, int line);
extern "C" void AnnotateIgnoreWritesBegin(const char* file, int line);
extern "C" void AnnotateIgnoreWritesEnd(const char* file, int line);

#define TAVLO_INTERPOSE __attribute__((visibility("default")))

namespace {

using thread_checker::NextQt;

// A queued signal's hand-over, one per signal of each sender: the emit
// releases on its cell, and the delivery of a call that signal queued (its
// sender and signal read from Qt's event) takes from that cell alone, so an
// emit of another signal orders nothing. Which connections are queued is
// Qt's to know: every emit releases. A few cells for many signals: two
// that share one order a little more than they should, never less.
constexpr std::size_t kSignalCells = 1u << 14;
char g_signalCells[kSignalCells];

void* SignalCell(const void* sender, int signal)
{
    // Objects side by side and neighbouring signals must not meet in one
    // cell: both are spread over every bit before they are folded.
    const std::uint64_t key =
        static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(sender)) * 0x9E3779B97F4A7C15ull +
        static_cast<std::uint64_t>(static_cast<unsigned>(signal)) * 0xC2B2AE3D27D4EB4Full;
    return &g_signalCells[(key ^ (key >> 29)) >> 50];
}

// Qt 5.15's queued-call event on x86-64 (its private header, qobject_p.h):
// QEvent's 20 bytes, then QAbstractMetaCallEvent's signal index and sender,
// then QMetaCallEvent's slot object, argument array and argument count.
// The argument copies are its own, read only when the event is Qt's
// QMetaCallEvent (its placeMetaCall in the table's third entry).
constexpr std::size_t kEventSignal = 20;
constexpr std::size_t kEventSender = 24;
constexpr std::size_t kEventArgs = 48;
constexpr std::size_t kEventArgCount = 64;
static_assert(sizeof(QEvent) == 24, "Qt's event layout changed");

template <typename T> T EventField(const QEvent* event, std::size_t offset)
{
    T value;
    std::memcpy(&value, reinterpret_cast<const char*>(event) + offset, sizeof value);
    return value;
}

bool IsQueuedCall(const QEvent* event)
{
    static void* const place = ::dlsym(RTLD_DEFAULT, "_ZN14QMetaCallEvent13placeMetaCallEP7QObject");
    return place != nullptr && (*reinterpret_cast<void* const* const*>(event))[2] == place;
}

// The signal's index as Qt counts it in its events: the signals of the
// classes above the emitting one first (moc's table of each class has its
// own count, the 14th entry).
int SignalOffset(const QMetaObject* meta)
{
    int offset = 0;
    for (const QMetaObject* m = meta != nullptr ? meta->superClass() : nullptr; m != nullptr;
         m = m->superClass()) {
        offset += static_cast<int>(m->d.data[13]);
    }
    return offset;
}

// What a queued call took over: the emit's release for its signal and, for
// an argument copied by a type of ours, that copy's (SeenConstruct below).
void TakeQueuedCall(const QEvent* event)
{
    const auto* sender = EventField<const QObject*>(event, kEventSender);
    if (sender != nullptr) {
        __tsan_acquire(SignalCell(sender, EventField<int>(event, kEventSignal)));
    }
    if (!IsQueuedCall(event)) {
        return;
    }
    void** const args = EventField<void**>(event, kEventArgs);
    const int count = EventField<int>(event, kEventArgCount);
    for (int i = 1; args != nullptr && i < count; ++i) {
        if (args[i] != nullptr) {
            __tsan_acquire(args[i]);
        }
    }
}

void* ThreadKey(const QObject* object)
{
    return object != nullptr ? static_cast<void*>(object->thread()) : nullptr;
}

void CheckOursFrom(int level);
void SkipIfQtsOwnWorker();

// The level a library's own work on this thread left out (LibraryWork.h):
// events it delivers on the way stay its work.
thread_local int t_libraryFloor = 0;

bool BeforeDelivery(void** data)
{
    // An event is delivered from a loop, never from inside an emit's own
    // work.
    CheckOursFrom(t_libraryFloor);
    SkipIfQtsOwnWorker();
    auto* receiver = static_cast<QObject*>(data[0]);
    auto* event = static_cast<QEvent*>(data[1]);
    if (void* key = ThreadKey(receiver)) {
        __tsan_acquire(key);
    }
    // The event may be one Qt posted itself, unseen: its type is read as
    // Qt's own field.
    AnnotateIgnoreReadsBegin(__FILE__, __LINE__);
    if (event != nullptr && event->type() == QEvent::MetaCall) {
        TakeQueuedCall(event);
    }
    AnnotateIgnoreReadsEnd(__FILE__, __LINE__);
    return false; // Qt delivers as usual
}

[[maybe_unused]] const bool g_hooked =
    QInternal::registerCallback(QInternal::EventNotifyCallback, &BeforeDelivery);

// A stretch of Qt's own work on a thread, which the checker skips; ended
// again at the latest as the thread ends (the checker refuses a thread
// that ends skipping). Made as the first stretch begins: the thread's own
// objects of ours made earlier go after it, checked.
class QtsOwnWork
{
public:
    static QtsOwnWork& OfThisThread()
    {
        static thread_local QtsOwnWork work;
        return work;
    }
    ~QtsOwnWork() { End(); }
    void Begin()
    {
        if (!t_on) {
            t_on = true;
            AnnotateIgnoreReadsBegin(__FILE__, __LINE__);
            AnnotateIgnoreWritesBegin(__FILE__, __LINE__);
        }
    }
    static bool On() { return t_on; }
    // True when it was on. Makes nothing, so a signal handler may call it.
    static bool End()
    {
        const bool was = t_on;
        if (was) {
            AnnotateIgnoreWritesEnd(__FILE__, __LINE__);
            AnnotateIgnoreReadsEnd(__FILE__, __LINE__);
            t_on = false;
        }
        return was;
    }

private:
    // Apart from the object, whose end the thread's exit registers as it is
    // made.
    static thread_local bool t_on;
};

thread_local bool QtsOwnWork::t_on = false;

// Between two of our tasks a pool thread runs Qt's pool alone: it files
// itself among the pool's waiting or expired threads and takes the next
// task, in lists that every pool thread grows and shrinks in turn under
// the pool's lock, inside Qt, unseen. The checker skips that stretch; our
// tasks, and their deletion, are checked.
bool QtsPoolWorkEnds()
{
    return QtsOwnWork::End();
}

void QtsPoolWorkBegins()
{
    QtsOwnWork::OfThisThread().Begin();
}

// Qt's own worker threads, which run Qt's code alone and hand their
// results to the window thread by signals Qt queues inside itself, unseen:
// the file dialogs' file information gatherer, Qt Multimedia's sample
// loader, Qt Quick's picture reader, Qt Network's connection thread (a
// network manager's transfers, whose data Qt hands to the manager's thread
// and on, for a picture, to the window thread), Qt Network's bearer thread
// (the network configurations a network manager asks for at its start:
// Qt's bearer engines live there and hand the lists to the asker under
// Qt's own locks and wait conditions) and Qt D-Bus's bus thread (it reads
// every message off the buses and hands each, a reply to a blocking call
// or a signal for our slots, to the asking thread, and lets go of its own
// copy after that thread's, the message's count inside Qt).
// None of our objects live on them, so the checker skips their reads and
// writes from the first time one takes an event or waits for work. The
// picture reader also makes its network manager there, through a page
// engine's factory: ours reads the authorities' file name under its lock
// and hands Qt a manager of Qt's, whose set-up reads Qt's type registry
// under Qt's lock while other threads fill it.
bool IsQtsOwnWorker(const QThread* thread)
{
    const QByteArray kind = thread->metaObject()->className();
    const QString name = thread->objectName();
    return kind == "QFileInfoGatherer" || kind == "QQuickPixmapReader" || kind == "QDBusConnectionManager" ||
           name == QLatin1String("QSampleCache::LoadingThread") ||
           name == QLatin1String("QNetworkAccessManager thread") || name == QLatin1String("Qt bearer thread");
}

void SkipIfQtsOwnWorker()
{
    static thread_local int worker = -1;
    if (worker < 0) {
        worker = IsQtsOwnWorker(QThread::currentThread()) ? 1 : 0;
    }
    if (worker == 1) {
        QtsOwnWork::OfThisThread().Begin();
    }
}

// A signal's emit runs Qt's own work for its queued receivers on the
// emitter's thread: it copies the arguments and grows the receiver
// thread's event list, which its owner and every other emitter change too,
// under Qt's lock, unseen. The checker leaves out the accesses of that work
// (Qt's alone, through the allocator and memory calls), from the emit's
// start to its end, except while a slot of a direct connection runs, which
// is ours: Qt tells of those calls through its signal spy (by name), and
// our connection wrap (by function); nor while an argument type of ours
// copies a queued call's argument (SeenConstruct below). The order of what
// we hand over is the releases above, which stay seen.
thread_local int t_leftOut = 0;

// A thread's last emit may leave Qt's work left out (a slot that deleted
// its sender, no delivery after it): checked again as the thread's own
// data goes, the main thread's at exit among them.
struct LeftOutEnds
{
    ~LeftOutEnds() { CheckOursFrom(0); }
};
thread_local LeftOutEnds t_leftOutEnds;

void LeaveOutQt()
{
    static_cast<void>(&t_leftOutEnds);
    AnnotateIgnoreReadsBegin(__FILE__, __LINE__);
    AnnotateIgnoreWritesBegin(__FILE__, __LINE__);
    ++t_leftOut;
}

void CheckOurs()
{
    if (t_leftOut > 0) {
        --t_leftOut;
        AnnotateIgnoreWritesEnd(__FILE__, __LINE__);
        AnnotateIgnoreReadsEnd(__FILE__, __LINE__);
    }
}

// Back to checked where no emit of Qt's can be under way: Qt tells of no
// emit's end when a slot deleted its sender, nor when a slot threw.
void CheckOursFrom(int level)
{
    while (t_leftOut > level) {
        CheckOurs();
    }
}

// A thread that ends: nothing of Qt's work is left out after its last slot.
thread_local bool t_ending = false;

// Qt's signal spy, as its private header lays it out.
struct SpyCallbacks
{
    void (*signalBegin)(QObject*, int, void**);
    void (*slotBegin)(QObject*, int, void**);
    void (*signalEnd)(QObject*, int);
    void (*slotEnd)(QObject*, int);
};

SpyCallbacks g_spy = {
    [](QObject*, int, void**) { LeaveOutQt(); },
    [](QObject*, int, void**) { CheckOurs(); },
    [](QObject*, int) { CheckOurs(); },
    [](QObject*, int) { LeaveOutQt(); },
};

[[maybe_unused]] const bool g_spied = [] {
    using Fn = void (*)(SpyCallbacks*);
    if (auto spy = reinterpret_cast<Fn>(
            ::dlsym(RTLD_DEFAULT, "_Z32qt_register_signal_spy_callbacksP21QSignalSpyCallbackSet"))) {
        spy(&g_spy);
        return true;
    }
    return false;
}();

// Qt's read-write locks, when contended, wait on records that Qt takes from
// one pool for the whole process and hands from waiter to waiter through
// its own atomics, unseen. The pool's first block of records (their wait
// conditions are made with it) comes from the first thread that ever waits:
// a later waiter or waker on another thread, with nothing else between the
// two, reads the conditions' making as a race (Qt's type registry's lock:
// the window thread's registration at a network manager's start against Qt
// Network's bearer thread or a room input thread that had waited first).
// Made here as the program starts, before any other thread, whose start
// then orders the block before its waits: this thread waits on itself, its
// own read lock keeping its write out for a millisecond. A second block
// comes only with more than 16 locks contended at once.
[[maybe_unused]] const bool g_lockPoolMade = [] {
    QReadWriteLock lock;
    lock.lockForRead();
    const bool wrote = lock.tryLockForWrite(1);
    if (wrote) {
        lock.unlock();
    }
    lock.unlock();
    return !wrote;
}();

// A slot of ours called by Qt inside an emit: checked, whatever Qt's work
// around it.
template <typename Call> void AsOurs(const Call& call)
{
    const int held = t_leftOut;
    CheckOursFrom(0);
    call();
    CheckOursFrom(0);
    while (!t_ending && t_leftOut < held) {
        LeaveOutQt();
    }
}

// A queued signal's arguments are copied inside the emit, on the emitter's
// thread, by each argument type's registered constructor: for a type of
// ours that is our code (its copy constructor reads the emitted object),
// checked whatever Qt's work around it. The copy is the receiver's once
// delivered: released after it, for the delivery to take. Each type's
// constructor is registered through one of a fixed set of wraps (Qt calls
// a bare function with no room for the type), handed out once per
// constructor.
using Constructor = void* (*)(void*, const void*);
constexpr int kSeenConstructors = 1024;
std::atomic<Constructor> g_constructors[kSeenConstructors];
std::mutex g_constructorsLock;
int g_constructorsUsed = 0;

template <int N> void* SeenConstruct(void* where, const void* copy)
{
    const Constructor real = g_constructors[N].load(std::memory_order_acquire);
    void* made = nullptr;
    AsOurs([&] { made = real(where, copy); });
    // The copy the event carries: its delivery takes this.
    __tsan_release(made);
    return made;
}

// A copy's end, which Qt runs after the delivery (or as it drops the
// undelivered call) inside its own event work: for a type of ours, our
// destructor, checked like any code of ours. A call dropped with its
// receiver is never delivered, yet Qt took it off the queue under the lock
// it was posted under: the end takes the copy's own release, so it comes
// after the copy on the emitter's thread. Only what runs from the end on
// gains that order; a read of the copy before it is checked as before.
using Destructor = void (*)(void*);
std::atomic<Destructor> g_destructors[kSeenConstructors];
int g_destructorsUsed = 0;

template <int N> void SeenDestruct(void* where)
{
    const Destructor real = g_destructors[N].load(std::memory_order_acquire);
    __tsan_acquire(where);
    AsOurs([&] { real(where); });
}

template <int... N> std::array<Constructor, sizeof...(N)> SeenConstructs(std::integer_sequence<int, N...>)
{
    return {{&SeenConstruct<N>...}};
}

template <int... N> std::array<Destructor, sizeof...(N)> SeenDestructs(std::integer_sequence<int, N...>)
{
    return {{&SeenDestruct<N>...}};
}

const std::array<Constructor, kSeenConstructors> g_seenConstructs =
    SeenConstructs(std::make_integer_sequence<int, kSeenConstructors>());
const std::array<Destructor, kSeenConstructors> g_seenDestructs =
    SeenDestructs(std::make_integer_sequence<int, kSeenConstructors>());

// The wrap handed out for one of our functions: the same one each time it
// is asked for again; the function itself once every wrap is taken.
template <typename Fn, std::size_t Count>
Fn SeenWrap(Fn fn, std::atomic<Fn> (&reals)[Count], int& used, const std::array<Fn, Count>& wraps,
            const char* what)
{
    const std::lock_guard<std::mutex> held(g_constructorsLock);
    for (int i = 0; i < used; ++i) {
        if (reals[i].load(std::memory_order_relaxed) == fn) {
            return wraps[i];
        }
    }
    if (used == static_cast<int>(Count)) {
        static bool told = false;
        if (!told) {
            told = true;
            std::fprintf(stderr,
                         "thread checker: more than %zu types registered; the %s of the next ones in "
                         "queued signals go unchecked\n",
                         Count, what);
        }
        return fn;
    }
    reals[used].store(fn, std::memory_order_release);
    return wraps[used++];
}

// A pool task that first takes what its starter released, then runs the
// task it carries, which it lets go of as the pool would have (also when
// the pool drops it unrun).
class SeenRunnable final : public QRunnable
{
public:
    SeenRunnable(QRunnable* task, bool qts) : m_task(task), m_qts(qts) { __tsan_release(this); }
    ~SeenRunnable() override
    {
        const bool inQtsPool = !m_qts && QtsPoolWorkEnds();
        if (m_task->autoDelete()) {
            delete m_task;
        }
        if (inQtsPool) {
            QtsPoolWorkBegins();
        }
    }
    void run() override
    {
        CheckOursFrom(0);
        __tsan_acquire(this);
        if (m_qts) {
            QtsPoolWorkBegins();
            m_task->run();
            return;
        }
        QtsPoolWorkEnds();
        m_task->run();
        CheckOursFrom(0);
        QtsPoolWorkBegins();
    }

private:
    QRunnable* m_task;
    // A task Qt started itself (an image conversion in parts): Qt's code
    // alone, handing its results over by Qt's own semaphores, unseen.
    bool m_qts;
};

bool From(const void* caller, const char* library);

// Qt's own side of a hand-over: the posted-event list, the queue of a pool,
// kept inside Qt under Qt's locks. The suppressions name the frames that
// call Qt through CallQt (cmake/sanitizers/tsan.supp): QCoreApplication::
// postEvent and QThreadPool::start below, and QtQueuesTheCall. Below them
// runs Qt's queue work alone, never a call of ours, which is delivered
// later on the receiver's thread. The checker shows a frame once it calls
// one of ours, hence CallQt; built without sibling calls or merged copies,
// so each keeps its place and its name.
template <typename Call> __attribute__((noinline)) auto CallQt(const Call& call)
{
    // Qt's queue work itself is left out too: the other side of a report
    // against it (the receiver's thread compacting its list, in Qt) shows
    // no frame of ours, and this side's stack may be too old to restore.
    LeaveOutQt();
    struct Back
    {
        ~Back() { CheckOurs(); }
    } back;
    return call();
}

} // namespace

// Exported with a C name (CMakeLists.txt), so that a stripped program still
// names it (thread_marks/CheckerFrames.h).
extern "C" TAVLO_INTERPOSE __attribute__((noinline)) void QtQueuesTheCall(TavloFrameRun run, void* call)
{
    CallQt([&] { run(call); });
}

namespace {

// A call the caller waits for (a blocking queued one): what the receiver
// wrote in it is the caller's to read once it returns, ordered by Qt's
// semaphore, unseen. The call is run through this slot, which releases
// after it for the caller to take.
class SeenSlot final : public QtPrivate::QSlotObjectBase
{
public:
    SeenSlot(QtPrivate::QSlotObjectBase* slot, void* done)
        : QSlotObjectBase(&Impl), m_slot(slot), m_done(done)
    {
    }

private:
    static void Impl(int which, QSlotObjectBase* base, QObject* receiver, void** args, bool* ret)
    {
        auto* self = static_cast<SeenSlot*>(base);
        switch (which) {
        case Destroy:
            self->m_slot->destroyIfLastRef();
            delete self;
            break;
        case Call:
            AsOurs([&] { self->m_slot->call(receiver, args); });
            __tsan_release(self->m_done);
            break;
        case Compare:
            if (ret != nullptr) {
                *ret = false;
            }
            break;
        default:
            break;
        }
    }

    QtPrivate::QSlotObjectBase* m_slot;
    void* m_done;
};

} // namespace

// A slot that Qt connected inside itself, called on one of Qt's own threads
// (the D-Bus bus thread's requests and socket reads): Qt's work alone,
// whose locks (libdbus's, taken in libdbus's own orders on that one thread)
// the checker still counts. The suppressions name this frame
// (cmake/sanitizers/tsan.supp); below it run Qt and its libraries only.
// The checker names a function of ours by the place it called another
// checked one from: the call it runs (thread_marks/CheckerFrames.h).
// Exported with a C name (CMakeLists.txt), so that a stripped program still
// names it.
extern "C" TAVLO_INTERPOSE __attribute__((noinline)) void QtsOwnThreadCallsItsSlot(TavloFrameRun run,
                                                                                   void* call)
{
    run(call);
    asm volatile("" ::: "memory");
}

namespace {

// A slot connected on one thread may be called on another, by a signal Qt
// emits inside itself (a thread's finished, a timer's timeout), unseen: the
// slot, its captures and what the connecting thread wrote before are
// ordered before the call only by Qt's connection lists and their locks.
// The connection carries this slot, which takes at every call what the
// connect released, and at its end what every call released; so does a
// queued call of a function, which may end on either thread.
class SeenConnection final : public QtPrivate::QSlotObjectBase
{
public:
    explicit SeenConnection(QtPrivate::QSlotObjectBase* slot) : QSlotObjectBase(&Impl), m_slot(slot) {}

private:
    static void Impl(int which, QSlotObjectBase* base, QObject* receiver, void** args, bool* ret)
    {
        auto* self = static_cast<SeenConnection*>(base);
        switch (which) {
        case Destroy:
            // After every call, whichever thread made it: Qt's count of
            // the calls under way orders that, unseen.
            __tsan_acquire(self);
            self->m_slot->destroyIfLastRef();
            delete self;
            break;
        case Call:
            __tsan_acquire(self);
            if (QtsOwnWork::On()) {
                thread_checker::InFrame(QtsOwnThreadCallsItsSlot,
                                        [&] { self->m_slot->call(receiver, args); });
            } else {
                AsOurs([&] { self->m_slot->call(receiver, args); });
            }
            __tsan_release(self);
            break;
        case Compare:
            // A disconnect by the slot's member function compares the
            // slot itself.
            if (ret != nullptr) {
                *ret = self->m_slot->compare(args);
            }
            break;
        default:
            break;
        }
    }

    QtPrivate::QSlotObjectBase* m_slot;
};

// After the wrap is made: it is part of what each call takes.
QtPrivate::QSlotObjectBase* Seen(QtPrivate::QSlotObjectBase* slot)
{
    auto* seen = new SeenConnection(slot);
    __tsan_release(seen);
    return seen;
}

bool Queued(QObject* object, Qt::ConnectionType type)
{
    const int kind = int(type) & 3;
    return kind == Qt::QueuedConnection || kind == Qt::BlockingQueuedConnection ||
           (kind == Qt::AutoConnection && object != nullptr && object->thread() != QThread::currentThread());
}

} // namespace

namespace thread_checker {

void* (*SeenConstructor(void* (*constructor)(void*, const void*), const void* caller))(void*, const void*)
{
    // Qt's own modules register their types with Qt's code, unchecked.
    if (constructor == nullptr || From(caller, "libQt5")) {
        return constructor;
    }
    return SeenWrap(constructor, g_constructors, g_constructorsUsed, g_seenConstructs, "copies");
}

void (*SeenDestructor(void (*destructor)(void*), const void* caller))(void*)
{
    if (destructor == nullptr || From(caller, "libQt5")) {
        return destructor;
    }
    return SeenWrap(destructor, g_destructors, g_destructorsUsed, g_seenDestructs, "ends");
}

} // namespace thread_checker

TAVLO_INTERPOSE void QCoreApplication::postEvent(QObject* receiver, QEvent* event, int priority)
{
    using Fn = void (*)(QObject*, QEvent*, int);
    static const Fn real = NextQt<Fn>("_ZN16QCoreApplication9postEventEP7QObjectP6QEventi");
    if (void* key = ThreadKey(receiver)) {
        __tsan_release(key);
    }
    CallQt([&] { real(receiver, event, priority); });
}

TAVLO_INTERPOSE bool QMetaObject::invokeMethodImpl(QObject* object, QtPrivate::QSlotObjectBase* slot,
                                                   Qt::ConnectionType type, void* ret)
{
    using Fn = bool (*)(QObject*, QtPrivate::QSlotObjectBase*, Qt::ConnectionType, void*);
    static const Fn real = NextQt<Fn>(
        "_ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPv");
    // Made before the release, which covers it too.
    char done = 0;
    const bool blocking = (int(type) & 3) == Qt::BlockingQueuedConnection && slot != nullptr;
    QtPrivate::QSlotObjectBase* const sent = blocking ? new SeenSlot(slot, &done) : slot;
    if (void* key = ThreadKey(object)) {
        __tsan_release(key);
    }
    if (blocking) {
        const bool invoked =
            thread_checker::InFrame(QtQueuesTheCall, [&] { return real(object, sent, type, ret); });
        __tsan_acquire(&done);
        return invoked;
    }
    if (!Queued(object, type)) {
        return real(object, slot, type, ret);
    }
    // The call's function goes where the last of Qt's two holds on it goes:
    // on the receiver after the call, or here, when the receiver ran it and
    // let go of the event before Qt's hold in this call ended (a busy
    // caller), ordered by Qt's count alone. It travels as a connection's
    // slot does, whose end takes what its call released.
    QtPrivate::QSlotObjectBase* const carried = slot != nullptr ? Seen(slot) : nullptr;
    return thread_checker::InFrame(QtQueuesTheCall, [&] { return real(object, carried, type, ret); });
}

TAVLO_INTERPOSE bool QMetaObject::invokeMethod(QObject* object, const char* member, Qt::ConnectionType type,
                                               QGenericReturnArgument ret, QGenericArgument a0,
                                               QGenericArgument a1, QGenericArgument a2, QGenericArgument a3,
                                               QGenericArgument a4, QGenericArgument a5, QGenericArgument a6,
                                               QGenericArgument a7, QGenericArgument a8, QGenericArgument a9)
{
    using Fn =
        bool (*)(QObject*, const char*, Qt::ConnectionType, QGenericReturnArgument, QGenericArgument,
                 QGenericArgument, QGenericArgument, QGenericArgument, QGenericArgument, QGenericArgument,
                 QGenericArgument, QGenericArgument, QGenericArgument, QGenericArgument);
    static const Fn real =
        NextQt<Fn>("_ZN11QMetaObject12invokeMethodEP7QObjectPKcN2Qt14ConnectionTypeE22QGener"
                   "icReturnArgument16QGenericArgumentS7_S7_S7_S7_S7_S7_S7_S7_S7_");
    if (void* key = ThreadKey(object)) {
        __tsan_release(key);
    }
    const auto call = [&] { return real(object, member, type, ret, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9); };
    return Queued(object, type) ? thread_checker::InFrame(QtQueuesTheCall, call) : call();
}

TAVLO_INTERPOSE QMetaObject::Connection QObject::connectImpl(const QObject* sender, void** signal,
                                                             const QObject* receiver, void** slotPointer,
                                                             QtPrivate::QSlotObjectBase* slot,
                                                             Qt::ConnectionType type, const int* types,
                                                             const QMetaObject* senderMetaObject)
{
    using Fn = QMetaObject::Connection (*)(const QObject*, void**, const QObject*, void**,
                                           QtPrivate::QSlotObjectBase*, Qt::ConnectionType, const int*,
                                           const QMetaObject*);
    static const Fn real =
        NextQt<Fn>("_ZN7QObject11connectImplEPKS_PPvS1_S3_PN9QtPrivate15QSlotObjectBaseEN2Qt"
                   "14ConnectionTypeEPKiPK11QMetaObject");
    if (slot == nullptr) {
        return real(sender, signal, receiver, slotPointer, slot, type, types, senderMetaObject);
    }
    // Released again once Qt has made the connection (its records, which
    // the call's thread may free), held meanwhile so that a call on another
    // thread cannot end it.
    QtPrivate::QSlotObjectBase* const seen = Seen(slot);
    seen->ref();
    QMetaObject::Connection made =
        real(sender, signal, receiver, slotPointer, seen, type, types, senderMetaObject);
    __tsan_release(seen);
    seen->destroyIfLastRef();
    return made;
}

TAVLO_INTERPOSE void QMetaObject::activate(QObject* sender, const QMetaObject* meta, int localSignalIndex,
                                           void** argv)
{
    using Fn = void (*)(QObject*, const QMetaObject*, int, void**);
    static const Fn real = NextQt<Fn>("_ZN11QMetaObject8activateEP7QObjectPKS_iPPv");
    __tsan_release(SignalCell(sender, SignalOffset(meta) + localSignalIndex));
    const int level = t_leftOut;
    real(sender, meta, localSignalIndex, argv);
    CheckOursFrom(level);
}

TAVLO_INTERPOSE void QMetaObject::activate(QObject* sender, int signalOffset, int localSignalIndex,
                                           void** argv)
{
    using Fn = void (*)(QObject*, int, int, void**);
    static const Fn real = NextQt<Fn>("_ZN11QMetaObject8activateEP7QObjectiiPPv");
    __tsan_release(SignalCell(sender, signalOffset + localSignalIndex));
    const int level = t_leftOut;
    real(sender, signalOffset, localSignalIndex, argv);
    CheckOursFrom(level);
}

TAVLO_INTERPOSE void QThreadPool::start(QRunnable* runnable, int priority)
{
    using Fn = void (*)(QThreadPool*, QRunnable*, int);
    static const Fn real = NextQt<Fn>("_ZN11QThreadPool5startEP9QRunnablei");
    const bool qts = From(__builtin_return_address(0), "libQt5");
    QRunnable* seen = runnable != nullptr ? new SeenRunnable(runnable, qts) : nullptr;
    CallQt([&] { real(this, seen, priority); });
}

TAVLO_INTERPOSE void QThreadPool::start(std::function<void()> fn, int priority)
{
    using Fn = void (*)(QThreadPool*, QRunnable*, int);
    static const Fn real = NextQt<Fn>("_ZN11QThreadPool5startEP9QRunnablei");
    const bool qts = From(__builtin_return_address(0), "libQt5");
    // Qt wraps the function in a task of its own: the wrap is made here, so
    // the release comes after it.
    QRunnable* seen = new SeenRunnable(QRunnable::create(std::move(fn)), qts);
    CallQt([&] { real(this, seen, priority); });
}

// Qt's out-of-line copy assignment of a string (our inline code calls it)
// reads the other string's pointer and writes this one's inside Qt,
// unseen: told here as our read and write, so a copy of the same string on
// another thread (inline, seen) races with it. What Qt does below, the old
// text let go of and freed by Qt's count (unseen) after a seen release of
// ours, is Qt's own: the suppressions name that frame
// (cmake/sanitizers/tsan.supp).
// The checker names a frame of ours by the place it called the next one
// from: the call it runs (thread_marks/CheckerFrames.h). Exported with a C
// name (CMakeLists.txt), so that a stripped program still names it.
extern "C" TAVLO_INTERPOSE __attribute__((noinline)) void QtAssignsTheString(TavloFrameRun run, void* call)
{
    run(call);
    asm volatile("" ::: "memory");
}

TAVLO_INTERPOSE QString& QString::operator=(const QString& other) noexcept
{
    using Fn = QString& (*)(QString*, const QString&);
    static const Fn real = NextQt<Fn>("_ZN7QStringaSERKS_");
    __tsan_read8(const_cast<QString*>(&other));
    __tsan_write8(this);
    return thread_checker::InFrame(QtAssignsTheString, [&]() -> QString& { return real(this, other); });
}

// A delete handed to the object's thread: Qt posts the event itself.
TAVLO_INTERPOSE void QObject::deleteLater()
{
    using Fn = void (*)(QObject*);
    static const Fn real = NextQt<Fn>("_ZN7QObject11deleteLaterEv");
    if (void* key = ThreadKey(this)) {
        __tsan_release(key);
    }
    CallQt([&] { real(this); });
}

// A thread's end: its finished signal runs on it, last of what it does for
// us, and a wait that saw the end takes what it released. The end itself
// comes after the loop was told to end (exit below): the signal's slots,
// this one first, see what the teller wrote before.
TAVLO_INTERPOSE void QThread::start(QThread::Priority priority)
{
    using Fn = void (*)(QThread*, QThread::Priority);
    static const Fn real = NextQt<Fn>("_ZN7QThread5startENS_8PriorityE");
    static const char kMarked[] = "tavlo_thread_checker_end";
    if (!property(kMarked).toBool()) {
        setProperty(kMarked, true);
        QThread* thread = this;
        connect(
            this, &QThread::finished, this,
            [thread] {
                t_ending = true;
                __tsan_acquire(thread);
                __tsan_release(thread);
            },
            Qt::DirectConnection);
    }
    real(this, priority);
}

// A thread's loop told to end from another: Qt wakes the loop's own
// wake-up file (glib's), which the thread closes as it ends.
TAVLO_INTERPOSE void QThread::exit(int code)
{
    using Fn = void (*)(QThread*, int);
    static const Fn real = NextQt<Fn>("_ZN7QThread4exitEi");
    __tsan_release(this);
    CallQt([&] { real(this, code); });
}

TAVLO_INTERPOSE void QThread::quit()
{
    exit(0);
}

TAVLO_INTERPOSE bool QThread::wait(QDeadlineTimer deadline)
{
    using Fn = bool (*)(QThread*, QDeadlineTimer);
    static const Fn real = NextQt<Fn>("_ZN7QThread4waitE14QDeadlineTimer");
    const bool ended = real(this, deadline);
    if (ended) {
        __tsan_acquire(this);
    }
    return ended;
}

TAVLO_INTERPOSE bool QThread::wait(unsigned long time)
{
    using Fn = bool (*)(QThread*, unsigned long);
    static const Fn real = NextQt<Fn>("_ZN7QThread4waitEm");
    const bool ended = real(this, time);
    if (ended) {
        __tsan_acquire(this);
    }
    return ended;
}

// An object that belongs to no thread (a request's reply bridge) may be
// deleted on one thread while a receiver of its signals goes on another:
// the receiver's end reads the sender's meta-object as it tells it of the
// lost connection, and the sender's end waits for that under Qt's
// connection lock, unseen. The telling releases on the sender, and an
// object's end takes it before Qt frees the object's parts, and again
// before the object itself is freed. (A receiver that goes while the
// sender's end has already begun is told after that first take: that
// order stays Qt's alone.)
TAVLO_INTERPOSE void QObject::disconnectNotify(const QMetaMethod& signal)
{
    using Fn = void (*)(QObject*, const QMetaMethod&);
    static const Fn real = NextQt<Fn>("_ZN7QObject16disconnectNotifyERK11QMetaMethod");
    __tsan_release(this);
    real(this, signal);
}

// Qt's destructor as our classes' destructors call it (through the dynamic
// linker, so a program's own definition comes first).
extern "C" void TavloObjectEnd(QObject* object) __asm__("_ZN7QObjectD2Ev");
extern "C" TAVLO_INTERPOSE void TavloObjectEnd(QObject* object)
{
    using Fn = void (*)(QObject*);
    static const Fn real = NextQt<Fn>("_ZN7QObjectD2Ev");
    __tsan_acquire(object);
    real(object);
    __tsan_acquire(object);
}

// The same for a plain object of ours.
extern "C" void TavloWholeObjectEnd(QObject* object) __asm__("_ZN7QObjectD1Ev");
extern "C" TAVLO_INTERPOSE void TavloWholeObjectEnd(QObject* object)
{
    TavloObjectEnd(object);
}

// A future's results and its end are handed from the thread that reports
// them to the threads that wait for them or read them; its watchers are
// listed in it for the reporting thread to tell; its shared state is freed
// by whichever copy goes last: all ordered by the future's lock and count
// inside Qt, unseen. The state's lock stands for both: a report and a
// watcher's change take it and release it, a wait that returns or a
// finished state seen takes it, and a copy let go of does both, as the
// count's own order. A report posts the watchers' calls into their
// threads' event lists inside Qt, as a post of ours does: the suppressions
// name the two report frames (cmake/sanitizers/tsan.supp); below them runs
// Qt's queue work alone, the watchers' slots later on their threads.
namespace {

void* FutureKey(const QFutureInterfaceBase* future)
{
    return static_cast<void*>(future->mutex());
}

void UnderFutureLock(const QFutureInterfaceBase* future)
{
    void* key = FutureKey(future);
    __tsan_acquire(key);
    __tsan_release(key);
}

} // namespace

TAVLO_INTERPOSE void QFutureWatcherBase::connectOutputInterface()
{
    using Fn = void (*)(QFutureWatcherBase*);
    static const Fn real = NextQt<Fn>("_ZN18QFutureWatcherBase22connectOutputInterfaceEv");
    UnderFutureLock(&futureInterface());
    real(this);
    UnderFutureLock(&futureInterface());
}

TAVLO_INTERPOSE void QFutureWatcherBase::disconnectOutputInterface(bool pendingAssignment)
{
    using Fn = void (*)(QFutureWatcherBase*, bool);
    static const Fn real = NextQt<Fn>("_ZN18QFutureWatcherBase25disconnectOutputInterfaceEb");
    UnderFutureLock(&futureInterface());
    real(this, pendingAssignment);
    UnderFutureLock(&futureInterface());
}

TAVLO_INTERPOSE void QFutureInterfaceBase::reportResultsReady(int beginIndex, int endIndex)
{
    using Fn = void (*)(QFutureInterfaceBase*, int, int);
    static const Fn real = NextQt<Fn>("_ZN20QFutureInterfaceBase18reportResultsReadyEii");
    UnderFutureLock(this);
    CallQt([&] { real(this, beginIndex, endIndex); });
}

TAVLO_INTERPOSE void QFutureInterfaceBase::reportFinished()
{
    using Fn = void (*)(QFutureInterfaceBase*);
    static const Fn real = NextQt<Fn>("_ZN20QFutureInterfaceBase14reportFinishedEv");
    UnderFutureLock(this);
    CallQt([&] { real(this); });
}

TAVLO_INTERPOSE void QFutureInterfaceBase::waitForResult(int resultIndex)
{
    using Fn = void (*)(QFutureInterfaceBase*, int);
    static const Fn real = NextQt<Fn>("_ZN20QFutureInterfaceBase13waitForResultEi");
    real(this, resultIndex);
    __tsan_acquire(FutureKey(this));
}

TAVLO_INTERPOSE void QFutureInterfaceBase::waitForFinished()
{
    using Fn = void (*)(QFutureInterfaceBase*);
    static const Fn real = NextQt<Fn>("_ZN20QFutureInterfaceBase15waitForFinishedEv");
    real(this);
    __tsan_acquire(FutureKey(this));
}

TAVLO_INTERPOSE bool QFutureInterfaceBase::isFinished() const
{
    using Fn = bool (*)(const QFutureInterfaceBase*);
    static const Fn real = NextQt<Fn>("_ZNK20QFutureInterfaceBase10isFinishedEv");
    const bool finished = real(this);
    if (finished) {
        __tsan_acquire(FutureKey(this));
    }
    return finished;
}

// The results' count: the copy that lets go of it last frees the results.
TAVLO_INTERPOSE bool QFutureInterfaceBase::derefT() const
{
    using Fn = bool (*)(const QFutureInterfaceBase*);
    static const Fn real = NextQt<Fn>("_ZNK20QFutureInterfaceBase6derefTEv");
    void* key = FutureKey(this);
    __tsan_release(key);
    const bool kept = real(this);
    if (!kept) {
        __tsan_acquire(key);
    }
    return kept;
}

// The state's own count, let go of by the base's destructor (Qt's, which
// derived futures call through the dynamic linker): the last frees it.
extern "C" void
TavloFutureInterfaceBaseEnd(QFutureInterfaceBase* future) __asm__("_ZN20QFutureInterfaceBaseD2Ev");
extern "C" TAVLO_INTERPOSE void TavloFutureInterfaceBaseEnd(QFutureInterfaceBase* future)
{
    using Fn = void (*)(QFutureInterfaceBase*);
    static const Fn real = NextQt<Fn>("_ZN20QFutureInterfaceBaseD2Ev");
    UnderFutureLock(future);
    real(future);
}

extern "C" void
TavloWholeFutureInterfaceBaseEnd(QFutureInterfaceBase* future) __asm__("_ZN20QFutureInterfaceBaseD1Ev");
extern "C" TAVLO_INTERPOSE void TavloWholeFutureInterfaceBaseEnd(QFutureInterfaceBase* future)
{
    TavloFutureInterfaceBaseEnd(future);
}

// Qt D-Bus runs the buses on a thread of its own and hands it each request
// by a blocking queued signal whose event Qt makes inside the emit, after
// the release above: the bus thread deletes Qt's event, unseen, as it is
// skipped from its start (IsQtsOwnWorker).
// Qt D-Bus may be loaded late, by a plugin opened with local symbols (the
// X platform's), where the next-object lookup does not reach: it is found
// by its own name then, loaded as it is by the time it calls.
template <typename F> F RealDBus(const char* name)
{
    if (F found = NextQt<F>(name)) {
        return found;
    }
    void* library = ::dlopen("libQt5DBus.so.5", RTLD_LAZY | RTLD_NOLOAD);
    void* symbol = library != nullptr ? ::dlvsym(library, name, "Qt_5") : nullptr;
    return reinterpret_cast<F>(symbol);
}

// The bus thread registers Qt D-Bus's types as it starts, and every thread
// later reads their names from Qt's type registry, under Qt's lock: done
// first here, on the asking thread, the names are made where they are
// read and the bus thread finds them there.
void RegisterBusTypesHere()
{
    using Fn = int (*)(const char*);
    static const Fn types = RealDBus<Fn>("_ZN13QDBusMetaType15signatureToTypeEPKc");
    if (types != nullptr) {
        types("s");
    }
}

// The bus thread makes libdbus's connection, and with it its locks, and Qt
// hands it to the asking thread by its semaphore, unseen: the first lock
// the asker takes of it reads as a race with the lock's making. It is taken
// here first, with that one read left out: the lock itself is seen, and
// orders what the bus thread did under it before.
// The connection is made in place, taken, then moved out: the moved-from
// shell holds nothing, so it needs no end (nor this layer Qt D-Bus's
// destructor, which a program without the library has not).
template <typename Make> QDBusConnection TakenHere(const Make& make)
{
    using Fn = bool (*)(const QDBusConnection*);
    static const Fn connected = RealDBus<Fn>("_ZNK15QDBusConnection11isConnectedEv");
    alignas(QDBusConnection) unsigned char place[sizeof(QDBusConnection)];
    auto* made = new (place) QDBusConnection(make());
    if (connected != nullptr) {
        AnnotateIgnoreReadsBegin(__FILE__, __LINE__);
        AnnotateIgnoreWritesBegin(__FILE__, __LINE__);
        connected(made);
        AnnotateIgnoreWritesEnd(__FILE__, __LINE__);
        AnnotateIgnoreReadsEnd(__FILE__, __LINE__);
    }
    return QDBusConnection(std::move(*made));
}

TAVLO_INTERPOSE QDBusConnection QDBusConnection::sessionBus()
{
    using Fn = QDBusConnection (*)();
    static const Fn real = RealDBus<Fn>("_ZN15QDBusConnection10sessionBusEv");
    RegisterBusTypesHere();
    return TakenHere([&] { return CallQt([&] { return real(); }); });
}

TAVLO_INTERPOSE QDBusConnection QDBusConnection::systemBus()
{
    using Fn = QDBusConnection (*)();
    static const Fn real = RealDBus<Fn>("_ZN15QDBusConnection9systemBusEv");
    RegisterBusTypesHere();
    return TakenHere([&] { return CallQt([&] { return real(); }); });
}

// A bus by its address or type, or a peer, may be the first a program asks
// for too.
TAVLO_INTERPOSE QDBusConnection QDBusConnection::connectToBus(const QString& address, const QString& name)
{
    using Fn = QDBusConnection (*)(const QString&, const QString&);
    static const Fn real = RealDBus<Fn>("_ZN15QDBusConnection12connectToBusERK7QStringS2_");
    RegisterBusTypesHere();
    return TakenHere([&] { return CallQt([&] { return real(address, name); }); });
}

TAVLO_INTERPOSE QDBusConnection QDBusConnection::connectToBus(QDBusConnection::BusType type,
                                                              const QString& name)
{
    using Fn = QDBusConnection (*)(QDBusConnection::BusType, const QString&);
    static const Fn real = RealDBus<Fn>("_ZN15QDBusConnection12connectToBusENS_7BusTypeERK7QString");
    RegisterBusTypesHere();
    return TakenHere([&] { return CallQt([&] { return real(type, name); }); });
}

TAVLO_INTERPOSE QDBusConnection QDBusConnection::connectToPeer(const QString& address, const QString& name)
{
    using Fn = QDBusConnection (*)(const QString&, const QString&);
    static const Fn real = RealDBus<Fn>("_ZN15QDBusConnection13connectToPeerERK7QStringS2_");
    RegisterBusTypesHere();
    return TakenHere([&] { return CallQt([&] { return real(address, name); }); });
}

// Qt's X platform reads the X server's events on a thread of its own and
// hands each to the window thread through a queue of its own, linked and
// freed with Qt's atomics, unseen. That thread runs Qt's reader and the X
// library alone, never code of ours (nothing of ours waits for X events),
// so the checker skips its reads and writes from its first wait on.
extern "C" TAVLO_INTERPOSE void* xcb_wait_for_event(void* connection)
{
    using Fn = void* (*)(void*);
    static const Fn real = reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, "xcb_wait_for_event"));
    QtsOwnWork::OfThisThread().Begin();
    return real(connection);
}

// The file information gatherer waits for work on a wait condition of its
// own (our code has none, see the qt_locks source check).
TAVLO_INTERPOSE bool QWaitCondition::wait(QMutex* lockedMutex, QDeadlineTimer deadline)
{
    using Fn = bool (*)(QWaitCondition*, QMutex*, QDeadlineTimer);
    static const Fn real = NextQt<Fn>("_ZN14QWaitCondition4waitEP6QMutex14QDeadlineTimer");
    SkipIfQtsOwnWorker();
    return real(this, lockedMutex, deadline);
}

TAVLO_INTERPOSE bool QWaitCondition::wait(QMutex* lockedMutex, unsigned long time)
{
    using Fn = bool (*)(QWaitCondition*, QMutex*, unsigned long);
    static const Fn real = NextQt<Fn>("_ZN14QWaitCondition4waitEP6QMutexm");
    SkipIfQtsOwnWorker();
    return real(this, lockedMutex, time);
}

// Qt's event dispatcher on a thread is glib's main context of that thread,
// made as the thread's loop starts (with its wake-up file); another thread
// learns of it through Qt's thread data, under Qt's locks, and wakes it by
// writing that file. The making is released here for the wakers to take.
extern "C" TAVLO_INTERPOSE void* g_main_context_new()
{
    using Fn = void* (*)();
    static const Fn real = reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, "g_main_context_new"));
    void* context = real();
    __tsan_release(context);
    return context;
}

// The main thread's context, made by its first asker.
extern "C" TAVLO_INTERPOSE void* g_main_context_default()
{
    using Fn = void* (*)();
    static const Fn real = reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, "g_main_context_default"));
    void* context = real();
    __tsan_release(context);
    return context;
}

extern "C" TAVLO_INTERPOSE void g_main_context_wakeup(void* context)
{
    using Fn = void (*)(void*);
    static const Fn real = reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, "g_main_context_wakeup"));
    __tsan_acquire(context);
    real(context);
}

// A call of ours that runs a library's own work on our thread, the
// library unbuilt for the checker and syncing with its own threads by its
// own primitives (thread_marks/LibraryWork.h): left out as Qt's work
// inside an emit is, so our slots inside it stay checked; after it, back
// to the level before.
extern "C" TAVLO_INTERPOSE int TavloLibraryWorkBegins()
{
    const int level = t_leftOut;
    LeaveOutQt();
    t_libraryFloor = t_leftOut;
    return level;
}

extern "C" TAVLO_INTERPOSE void TavloLibraryWorkEnds(int level)
{
    CheckOursFrom(level);
    t_libraryFloor = std::min(t_libraryFloor, level);
}

// Threads that run no code of ours are skipped from their start: Qt
// WebEngine's Chromium threads, which hand each other work through
// Chromium's own atomics and queues (built without the checker, its frames
// without names; our pages' callbacks come to the window thread), the GL
// driver's drawing threads (Mesa's software renderer and its queues), and Qt's
// own workers above, before their first event too (Qt Core starts each
// QThread with the thread object as the start's argument).
namespace {

struct SkippedStart
{
    void* (*routine)(void*);
    void* argument;
};

void* RunSkippedThread(void* start)
{
    const SkippedStart begun = *static_cast<SkippedStart*>(start);
    delete static_cast<SkippedStart*>(start);
    QtsOwnWork::OfThisThread().Begin();
    void* result = begun.routine(begun.argument);
    // Here already, before the thread's own data goes (the thread-local
    // end would be the last chance).
    QtsOwnWork::End();
    return result;
}

bool From(const void* caller, const char* library)
{
    Dl_info info{};
    return ::dladdr(caller, &info) != 0 && info.dli_fname != nullptr &&
           std::strstr(info.dli_fname, library) != nullptr;
}

} // namespace

// A skipped thread may end the whole process: a Chromium child's IO thread
// does, by _exit, once the browser process has gone. The checker's end of
// the process runs on that thread and refuses one that still skips, which
// turns the child's exit code into the checker's: its skip and any of Qt's
// work left out end first. Any thread may call it, from a signal handler
// too: nothing here allocates or looks a symbol up.
namespace {
void (*const g_realExit)(int) = reinterpret_cast<void (*)(int)>(::dlsym(RTLD_NEXT, "_exit"));
} // namespace

extern "C" TAVLO_INTERPOSE void _exit(int status)
{
    QtsOwnWork::End();
    CheckOursFrom(0);
    if (g_realExit != nullptr) {
        g_realExit(status);
    }
    ::syscall(SYS_exit_group, status);
    __builtin_unreachable();
}

namespace {

using ThreadStart = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

} // namespace

// A thread that Chromium itself starts (Qt WebEngine's code called the
// start): Chromium's shutdown leaves its pools' workers to the process's
// end, unjoined. The suppressions name this frame for those threads' leaks
// (cmake/sanitizers/tsan.supp), so a thread of ours started from inside the
// engine (a callback of ours on its stack) is still counted. Exported
// (CMakeLists.txt), so that a stripped program, as the package installs
// it, still names the frame. Not a tail call: the frame stays on the
// start's stack.
extern "C" TAVLO_INTERPOSE __attribute__((noinline)) int
ChromiumStartsItsThread(ThreadStart real, pthread_t* thread, const pthread_attr_t* attributes, void* start)
{
    const int result = real(thread, attributes, &RunSkippedThread, start);
    asm volatile("" ::: "memory");
    return result;
}

extern "C" TAVLO_INTERPOSE int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                                              void* (*routine)(void*), void* argument)
{
    static const ThreadStart real = reinterpret_cast<ThreadStart>(::dlsym(RTLD_NEXT, "pthread_create"));
    const void* caller = __builtin_return_address(0);
    const bool chromiums = From(caller, "libQt5WebEngineCore.so");
    const bool skipped = chromiums ||
                         (From(caller, "libQt5Core.so") && argument != nullptr &&
                          IsQtsOwnWorker(static_cast<QThread*>(argument))) ||
                         tavlo_checker::StartedForALibrarysOwnWork(caller);
    if (!skipped) {
        return real(thread, attributes, routine, argument);
    }
    auto* start = new SkippedStart{routine, argument};
    const int result = chromiums ? ChromiumStartsItsThread(real, thread, attributes, start)
                                 : real(thread, attributes, &RunSkippedThread, start);
    if (result != 0) {
        delete start;
    }
    return result;
}
