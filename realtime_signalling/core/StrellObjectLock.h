#pragma once

#include <Poco/BasicEvent.h>
#include <Poco/Mutex.h>
#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace strell {

// The recursive lock of a library object (session, transport, user agent)
// and the one way such an object raises its events. Handlers never run
// under the raiser's lock: held once by the raising thread, the lock is
// released for the notification and taken again; held more than once (a
// raise from deep inside the object's own calls), the notification is
// queued with a copy of its record and delivered, in order, right after the
// outermost release. A callback that reaches the C interface therefore never
// holds a library lock, whatever the depth it was raised at.
//
// Threads: lock, unlock and raise from any thread; the queue belongs to the
// thread that holds the lock.
class StrellObjectLock
{
public:
    typedef Poco::ScopedLock<StrellObjectLock> ScopedLock;

    StrellObjectLock() = default;
    StrellObjectLock(const StrellObjectLock&) = delete;
    StrellObjectLock& operator=(const StrellObjectLock&) = delete;

    void lock()
    {
        m_mutex.lock();
        if (m_depth++ == 0) {
            m_owner.store(std::this_thread::get_id());
        }
    }

    bool tryLock()
    {
        if (!m_mutex.try_lock()) {
            return false;
        }
        if (m_depth++ == 0) {
            m_owner.store(std::this_thread::get_id());
        }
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
        m_mutex.unlock();
    }

    // How often the calling thread holds the lock (0 when it does not).
    int heldByThisThread() const { return m_owner.load() == std::this_thread::get_id() ? m_depth : 0; }

    template <class TArgs>
    void raise(Poco::BasicEvent<TArgs, Poco::FastMutex>& event, const void* sender, TArgs& arguments)
    {
        const int depth = heldByThisThread();
        if (depth > 1) {
            m_pending.emplace_back(
                [&event, sender, copy = arguments]() mutable { event.notify(sender, copy); });
            return;
        }
        raiseNow(depth, [&event, sender, &arguments]() { event.notify(sender, arguments); });
    }

    void raise(Poco::BasicEvent<void, Poco::FastMutex>& event, const void* sender)
    {
        const int depth = heldByThisThread();
        if (depth > 1) {
            m_pending.emplace_back([&event, sender]() { event.notify(sender); });
            return;
        }
        raiseNow(depth, [&event, sender]() { event.notify(sender); });
    }

private:
    void releaseAll()
    {
        m_depth = 0;
        m_owner.store(std::thread::id());
        m_mutex.unlock();
    }

    void relock()
    {
        m_mutex.lock();
        m_depth = 1;
        m_owner.store(std::this_thread::get_id());
    }

    static void deliver(std::deque<std::function<void()>>& pending)
    {
        for (auto& notification : pending) {
            notification();
        }
    }

    template <class Notify> void raiseNow(int depth, Notify notify)
    {
        if (depth == 0) {
            notify();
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

} // namespace strell
