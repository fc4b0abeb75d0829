#pragma once

#include <Poco/BasicEvent.h>
#include <Poco/Mutex.h>
#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace strell {

// Logs and counts a library object's lock taken while the thread holds the
// C interface's lock (defined with the core).
void NoteObjectLockUnderInterface();
// How many were taken so, in this process.
int ObjectLocksTakenUnderInterface();

// The recursive lock of a library object (session, transport, user agent)
// and the one way such an object raises its events. Handlers never run
// under the raiser's lock: held once by the raising thread, the lock is
// released for the notification and taken again; held more than once (a
// raise from deep inside the object's own calls), the notification is
// queued with a copy of its record and delivered, in order, right after the
// outermost release. Raised while the thread holds another library object's
// lock (a session starting its transport), the notification waits, in
// order, until the thread holds no library lock at all: the handler takes
// its own delegate's lock and then its receiver's, and under a lock of ours
// that order would be the reverse of another thread's raise. A callback that
// reaches the C interface therefore never holds a library lock, whatever the
// depth or the object it was raised at.
//
// Threads: lock, unlock and raise from any thread; the queue belongs to the
// thread that holds the lock, the waiting notifications to their thread.
class StrellObjectLock
{
public:
    typedef Poco::ScopedLock<StrellObjectLock> ScopedLock;

    StrellObjectLock() = default;
    StrellObjectLock(const StrellObjectLock&) = delete;
    StrellObjectLock& operator=(const StrellObjectLock&) = delete;

    void lock()
    {
        noteIfUnderInterface();
        m_mutex.lock();
        if (m_depth++ == 0) {
            m_owner.store(std::this_thread::get_id());
        }
        ++thisThread().held;
    }

    bool tryLock()
    {
        noteIfUnderInterface();
        if (!m_mutex.try_lock()) {
            return false;
        }
        if (m_depth++ == 0) {
            m_owner.store(std::this_thread::get_id());
        }
        ++thisThread().held;
        return true;
    }

    void unlock()
    {
        if (m_depth == 1 && !m_pending.empty()) {
            std::deque<std::function<void()>> pending;
            pending.swap(m_pending);
            releaseAll();
            deliver(pending);
            return;
        }
        if (--m_depth == 0) {
            m_owner.store(std::thread::id());
        }
        --thisThread().held;
        m_mutex.unlock();
        deliverWaiting();
    }

    // How often the calling thread holds the lock (0 when it does not).
    int heldByThisThread() const { return m_owner.load() == std::this_thread::get_id() ? m_depth : 0; }

    // How often the calling thread holds library locks, of every object.
    static int heldLocksOfThisThread() { return thisThread().held; }

    // Runs a call now when the thread holds no library lock, else in order
    // with the waiting notifications once it holds none.
    static void whenUnlocked(std::function<void()> call)
    {
        ThreadLocks& thread = thisThread();
        if (thread.held > 0) {
            thread.waiting.push_back(std::move(call));
            return;
        }
        call();
    }

    // A handler's call under its delegate's lock counts as a library lock:
    // what it raises or starts waits until the call is over.
    class HeldCall
    {
    public:
        HeldCall() { ++thisThread().held; }
        ~HeldCall() { --thisThread().held; }
        HeldCall(const HeldCall&) = delete;
        HeldCall& operator=(const HeldCall&) = delete;
    };

    // What waits, once the thread holds no library lock; a drain already
    // running further up this thread's stack goes on with it instead.
    static void deliverWaiting()
    {
        ThreadLocks& thread = thisThread();
        if (thread.draining) {
            return;
        }
        thread.draining = true;
        try {
            while (thread.held == 0 && !thread.waiting.empty()) {
                std::function<void()> next = std::move(thread.waiting.front());
                thread.waiting.pop_front();
                next();
            }
        } catch (...) {
            thread.draining = false;
            throw;
        }
        thread.draining = false;
    }

    template <class TArgs>
    void raise(Poco::BasicEvent<TArgs, Poco::FastMutex>& event, const void* sender, TArgs& arguments)
    {
        const int depth = heldByThisThread();
        if (depth > 1 || thisThread().held > depth) {
            later(depth, [&event, sender, copy = arguments]() mutable { event.notify(sender, copy); });
            return;
        }
        raiseNow(depth, [&event, sender, &arguments]() { event.notify(sender, arguments); });
    }

    void raise(Poco::BasicEvent<void, Poco::FastMutex>& event, const void* sender)
    {
        const int depth = heldByThisThread();
        if (depth > 1 || thisThread().held > depth) {
            later(depth, [&event, sender]() { event.notify(sender); });
            return;
        }
        raiseNow(depth, [&event, sender]() { event.notify(sender); });
    }

    // The C interface's lock, held by the calling thread (see
    // StrellInterfaceLock).
    static void enterInterface() { ++thisThread().interface; }
    static void leaveInterface() { --thisThread().interface; }

private:
    struct ThreadLocks
    {
        int held = 0;
        int interface = 0;
        bool draining = false;
        std::deque<std::function<void()>> waiting;
    };

    static void noteIfUnderInterface()
    {
        if (thisThread().interface > 0) {
            NoteObjectLockUnderInterface();
        }
    }

    // Hidden explicitly: -fvisibility-inlines-hidden leaves an inline's
    // static locals exported, and this one is the library's own.
    __attribute__((visibility("hidden"))) static ThreadLocks& thisThread()
    {
        thread_local ThreadLocks locks;
        return locks;
    }

    // Behind what this lock queued, or, not held, behind the thread's.
    void later(int depth, std::function<void()> notification)
    {
        if (depth > 0) {
            m_pending.push_back(std::move(notification));
        } else {
            thisThread().waiting.push_back(std::move(notification));
        }
    }

    void releaseAll()
    {
        thisThread().held -= m_depth;
        m_depth = 0;
        m_owner.store(std::thread::id());
        m_mutex.unlock();
    }

    void relock()
    {
        m_mutex.lock();
        m_depth = 1;
        m_owner.store(std::this_thread::get_id());
        ++thisThread().held;
    }

    static void deliver(std::deque<std::function<void()>>& pending)
    {
        ThreadLocks& thread = thisThread();
        if (thread.held > 0) {
            for (auto& notification : pending) {
                thread.waiting.push_back(std::move(notification));
            }
            return;
        }
        for (auto& notification : pending) {
            notification();
        }
        deliverWaiting();
    }

    template <class Notify> void raiseNow(int depth, Notify notify)
    {
        if (depth == 0) {
            notify();
            return;
        }
        if (m_pending.empty()) {
            // Nothing queued deeper (every packet's case): no queue to make,
            // which would cost two allocations a call.
            releaseAll();
            try {
                deliverWaiting();
                notify();
            } catch (...) {
                relock();
                throw;
            }
            relock();
            return;
        }
        // Held once: what was queued deeper goes first, all without the lock.
        std::deque<std::function<void()>> pending;
        pending.swap(m_pending);
        releaseAll();
        try {
            deliver(pending);
            notify();
        } catch (...) {
            relock();
            throw;
        }
        relock();
    }

    std::recursive_mutex m_mutex;
    std::atomic<std::thread::id> m_owner{};
    int m_depth = 0;                             // guarded by m_mutex
    std::deque<std::function<void()>> m_pending; // guarded by m_mutex
};

// The C interface's one lock, recursive. A leaf: under it the interface
// reads and changes its own tables, and nothing of the library runs. A
// callback takes it under its delegate's lock, and an object raises into
// that delegate's event under the object's lock, so an object's lock taken
// under this one closes a cycle; such a take is logged and counted.
class StrellInterfaceLock
{
public:
    typedef Poco::ScopedLock<StrellInterfaceLock> ScopedLock;

    StrellInterfaceLock() = default;
    StrellInterfaceLock(const StrellInterfaceLock&) = delete;
    StrellInterfaceLock& operator=(const StrellInterfaceLock&) = delete;

    void lock()
    {
        m_mutex.lock();
        StrellObjectLock::enterInterface();
    }

    void unlock()
    {
        StrellObjectLock::leaveInterface();
        m_mutex.unlock();
    }

private:
    Poco::Mutex m_mutex;
};

} // namespace strell
