#pragma once

#include <mutex>

// The lock of the ported managers and helpers, the signalling library's and
// the runtime's alike: the thread that holds a CLockCS may take it again, so
// a sink may call back into its manager from inside a notification.
//
// Threads: any.
class ILock
{
public:
    virtual ~ILock() = default;
    virtual bool Lock() = 0;
    virtual bool Unlock() = 0;
};

class CLockCS final : public ILock
{
public:
    CLockCS() = default;
    CLockCS(const CLockCS&) = delete;
    CLockCS& operator=(const CLockCS&) = delete;

    bool Lock() override
    {
        m_mutex.lock();
        return true;
    }
    bool Unlock() override
    {
        m_mutex.unlock();
        return true;
    }

private:
    std::recursive_mutex m_mutex;
};

// Holds an ILock for the scope; a null lock is allowed and does nothing.
class CAutoLock
{
public:
    explicit CAutoLock(ILock* lock) : m_lock(lock)
    {
        if (m_lock != nullptr) {
            m_lock->Lock();
        }
    }
    explicit CAutoLock(ILock& lock) : CAutoLock(&lock) {}
    ~CAutoLock()
    {
        if (m_lock != nullptr) {
            m_lock->Unlock();
        }
    }
    CAutoLock(const CAutoLock&) = delete;
    CAutoLock& operator=(const CAutoLock&) = delete;

private:
    ILock* m_lock = nullptr;
};
