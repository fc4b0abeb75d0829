#pragma once

#include "core/StrellObjectLock.h"

#include <Poco/AbstractDelegate.h>
#include <Poco/AutoPtr.h>
#include <mutex>

namespace strell {

// Binds a member function of a counted receiver to a Poco event and keeps
// the receiver alive while the delegate sits in the event's list.
//
// Threads: notify runs the handler on the notifying thread under the
// delegate's own lock, so calls through one delegate never overlap.
// disable waits for a call that runs on another thread; called from inside
// the delegate's own call (a handler that clears the event it was called
// from) it marks the delegate disabled and returns, and the receiver is let
// go when that call ends. No call starts after disable returns.
template <class TObj, class TArgs, bool withSender = true> class StrellDelegate;

template <class TObj, class TArgs>
class StrellDelegate<TObj, TArgs, true> : public Poco::AbstractDelegate<TArgs>
{
public:
    typedef void (TObj::*NotifyMethod)(const void*, TArgs&);

    StrellDelegate(TObj* receiver, NotifyMethod method)
        : m_receiver(receiver, true), m_target(receiver), m_method(method)
    {
    }

    StrellDelegate(const StrellDelegate& other)
        : Poco::AbstractDelegate<TArgs>(other), m_target(other.m_target), m_method(other.m_method)
    {
        std::lock_guard<std::recursive_mutex> lock(other.m_mutex);
        m_receiver = other.m_receiver;
        m_disabled = other.m_disabled;
    }

    StrellDelegate& operator=(const StrellDelegate&) = delete;

    ~StrellDelegate() override = default;

    bool notify(const void* sender, TArgs& arguments) override
    {
        {
            std::lock_guard<std::recursive_mutex> lock(m_mutex);
            if (m_disabled || !m_receiver) {
                return false;
            }
            Poco::AutoPtr<TObj> receiver = m_receiver;
            CallDepth depth(*this);
            StrellObjectLock::HeldCall held;
            (receiver.get()->*m_method)(sender, arguments);
        }
        StrellObjectLock::deliverWaiting();
        return true;
    }

    bool equals(const Poco::AbstractDelegate<TArgs>& other) const override
    {
        const auto* same = dynamic_cast<const StrellDelegate*>(other.unwrap());
        return same && same->m_target == m_target && same->m_method == m_method;
    }

    Poco::AbstractDelegate<TArgs>* clone() const override { return new StrellDelegate(*this); }

    void disable() override
    {
        // Recursive: from inside this delegate's own call the lock is ours.
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        m_disabled = true;
        if (m_depth == 0) {
            m_receiver = nullptr;
        }
    }

    bool isEnabled() const
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        return !m_disabled && m_receiver;
    }

private:
    struct CallDepth
    {
        explicit CallDepth(StrellDelegate& owner) : m_owner(owner) { ++m_owner.m_depth; }
        ~CallDepth()
        {
            if (--m_owner.m_depth == 0 && m_owner.m_disabled) {
                m_owner.m_receiver = nullptr;
            }
        }
        StrellDelegate& m_owner;
    };

    Poco::AutoPtr<TObj> m_receiver;
    TObj* m_target = nullptr; // for equals, also once disabled
    NotifyMethod m_method = nullptr;
    mutable std::recursive_mutex m_mutex;
    int m_depth = 0;
    bool m_disabled = false;
};

template <class TObj> class StrellDelegate<TObj, void, true> : public Poco::AbstractDelegate<void>
{
public:
    typedef void (TObj::*NotifyMethod)(const void*);

    StrellDelegate(TObj* receiver, NotifyMethod method)
        : m_receiver(receiver, true), m_target(receiver), m_method(method)
    {
    }

    StrellDelegate(const StrellDelegate& other)
        : Poco::AbstractDelegate<void>(other), m_target(other.m_target), m_method(other.m_method)
    {
        std::lock_guard<std::recursive_mutex> lock(other.m_mutex);
        m_receiver = other.m_receiver;
        m_disabled = other.m_disabled;
    }

    StrellDelegate& operator=(const StrellDelegate&) = delete;

    ~StrellDelegate() override = default;

    bool notify(const void* sender) override
    {
        {
            std::lock_guard<std::recursive_mutex> lock(m_mutex);
            if (m_disabled || !m_receiver) {
                return false;
            }
            Poco::AutoPtr<TObj> receiver = m_receiver;
            CallDepth depth(*this);
            StrellObjectLock::HeldCall held;
            (receiver.get()->*m_method)(sender);
        }
        StrellObjectLock::deliverWaiting();
        return true;
    }

    bool equals(const Poco::AbstractDelegate<void>& other) const override
    {
        const auto* same = dynamic_cast<const StrellDelegate*>(other.unwrap());
        return same && same->m_target == m_target && same->m_method == m_method;
    }

    Poco::AbstractDelegate<void>* clone() const override { return new StrellDelegate(*this); }

    void disable() override
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        m_disabled = true;
        if (m_depth == 0) {
            m_receiver = nullptr;
        }
    }

    bool isEnabled() const
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        return !m_disabled && m_receiver;
    }

private:
    struct CallDepth
    {
        explicit CallDepth(StrellDelegate& owner) : m_owner(owner) { ++m_owner.m_depth; }
        ~CallDepth()
        {
            if (--m_owner.m_depth == 0 && m_owner.m_disabled) {
                m_owner.m_receiver = nullptr;
            }
        }
        StrellDelegate& m_owner;
    };

    Poco::AutoPtr<TObj> m_receiver;
    TObj* m_target = nullptr;
    NotifyMethod m_method = nullptr;
    mutable std::recursive_mutex m_mutex;
    int m_depth = 0;
    bool m_disabled = false;
};

// A delegate of `receiver` (which gains a reference) and one of its member
// functions, for an event's += (which stores a clone).
template <class TObj, class TArgs>
StrellDelegate<TObj, TArgs, true> makeDelegate(TObj* receiver, void (TObj::*method)(const void*, TArgs&))
{
    return StrellDelegate<TObj, TArgs, true>(receiver, method);
}

template <class TObj>
StrellDelegate<TObj, void, true> makeDelegate(TObj* receiver, void (TObj::*method)(const void*))
{
    return StrellDelegate<TObj, void, true>(receiver, method);
}

} // namespace strell
