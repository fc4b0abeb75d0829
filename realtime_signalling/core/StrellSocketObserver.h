#pragma once

#include <Poco/AbstractObserver.h>
#include <Poco/AutoPtr.h>
#include <Poco/Mutex.h>
#include <Poco/Net/SocketNotification.h>

namespace strell {

// One reactor observer for a datagram socket's readable notices and the
// reactor's time-out, idle and shutdown notices, in place of one observer
// each. The reactor hands every notice of a socket to each of its
// observers, and each one locks, casts and is reference-counted for it: at
// hundreds of datagrams a second, four observers cost four times one.
//
// As Poco's NObserver: a call runs under the observer's lock, and disable()
// (the reactor's, as the observer is taken out) waits for a running call
// and stops later ones. Writable and error notices are not accepted: the
// reactor polls a socket for what its observers accept, and a datagram
// socket is always writable.
template <class C> class StrellSocketObserver : public Poco::AbstractObserver
{
public:
    typedef void (C::*Readable)(const Poco::AutoPtr<Poco::Net::ReadableNotification>&);
    typedef void (C::*Timeout)(const Poco::AutoPtr<Poco::Net::TimeoutNotification>&);
    typedef void (C::*Idle)(const Poco::AutoPtr<Poco::Net::IdleNotification>&);
    typedef void (C::*Shutdown)(const Poco::AutoPtr<Poco::Net::ShutdownNotification>&);

    StrellSocketObserver(C& object, Readable readable, Timeout timeout, Idle idle, Shutdown shutdown)
        : m_object(&object), m_readable(readable), m_timeout(timeout), m_idle(idle), m_shutdown(shutdown)
    {
    }

    StrellSocketObserver(const StrellSocketObserver& other)
        : Poco::AbstractObserver(other), m_object(other.m_object), m_readable(other.m_readable),
          m_timeout(other.m_timeout), m_idle(other.m_idle), m_shutdown(other.m_shutdown)
    {
    }

    StrellSocketObserver& operator=(const StrellSocketObserver&) = delete;

    void notify(Poco::Notification* notification) const override
    {
        Poco::Mutex::ScopedLock lock(m_mutex);
        if (m_object == nullptr) {
            return;
        }
        // Readable first: nearly every notice is one.
        if (auto* readable = dynamic_cast<Poco::Net::ReadableNotification*>(notification)) {
            call(m_readable, readable);
        } else if (auto* timeout = dynamic_cast<Poco::Net::TimeoutNotification*>(notification)) {
            call(m_timeout, timeout);
        } else if (auto* idle = dynamic_cast<Poco::Net::IdleNotification*>(notification)) {
            call(m_idle, idle);
        } else if (auto* shutdown = dynamic_cast<Poco::Net::ShutdownNotification*>(notification)) {
            call(m_shutdown, shutdown);
        }
    }

    bool equals(const Poco::AbstractObserver& other) const override
    {
        const auto* same = dynamic_cast<const StrellSocketObserver*>(&other);
        return same != nullptr && same->m_object == m_object && same->m_readable == m_readable &&
               same->m_timeout == m_timeout && same->m_idle == m_idle && same->m_shutdown == m_shutdown;
    }

    bool accepts(Poco::Notification* notification, const char* name = nullptr) const override
    {
        const bool kind = dynamic_cast<Poco::Net::ReadableNotification*>(notification) != nullptr ||
                          dynamic_cast<Poco::Net::TimeoutNotification*>(notification) != nullptr ||
                          dynamic_cast<Poco::Net::IdleNotification*>(notification) != nullptr ||
                          dynamic_cast<Poco::Net::ShutdownNotification*>(notification) != nullptr;
        return kind && (name == nullptr || notification->name() == name);
    }

    Poco::AbstractObserver* clone() const override { return new StrellSocketObserver(*this); }

    void disable() override
    {
        Poco::Mutex::ScopedLock lock(m_mutex);
        m_object = nullptr;
    }

private:
    template <class N> void call(void (C::*method)(const Poco::AutoPtr<N>&), N* notification) const
    {
        if (method != nullptr) {
            const Poco::AutoPtr<N> held(notification, true);
            (m_object->*method)(held);
        }
    }

    C* m_object;
    Readable m_readable;
    Timeout m_timeout;
    Idle m_idle;
    Shutdown m_shutdown;
    mutable Poco::Mutex m_mutex;
};

} // namespace strell
