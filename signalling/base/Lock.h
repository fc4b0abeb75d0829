#pragma once

#include <mutex>

// Lock interface of the managers: one thread may take a CLockCS again, so a
// sink may call back into its manager from inside a notification.
class ILock
{
public:
    virtual ~ILock() = default;
    virtual bool Lock() = 0;
    virtual bool Unlock() = 0;
};

class CLockCS : public ILock
{
public:
    CLockCS() = default;
    CLockCS(const CLockCS&) = delete;
    CLockCS& operator=(const CLockCS&) = delete;

    bool Lock() override
    {
        mutex_.lock();
        return true;
    }
    bool Unlock() override
    {
        mutex_.unlock();
        return true;
    }

private:
    std::recursive_mutex mutex_;
};

// Holds an ILock for the scope; a null lock is allowed and does nothing.
class CAutoLock
{
public:
    explicit CAutoLock(ILock* lock) : lock_(lock)
    {
        if (lock_ != nullptr) {
            lock_->Lock();
        }
    }
    ~CAutoLock()
    {
        if (lock_ != nullptr) {
            lock_->Unlock();
        }
    }
    CAutoLock(const CAutoLock&) = delete;
    CAutoLock& operator=(const CAutoLock&) = delete;

private:
    ILock* lock_ = nullptr;
};
