#pragma once

// A counting semaphore between a test's threads. Qt's is built without the
// thread checker, so the order it makes between two threads is not seen
// under it and what one thread wrote before a release reads as a race in the
// other; this one is a std::mutex and a condition variable, which it sees.
#include <condition_variable>
#include <mutex>

namespace testsupport {

class Semaphore
{
public:
    void release(int n = 1)
    {
        // Woken under the lock: the one woken may destroy the semaphore as
        // soon as it has it.
        std::lock_guard<std::mutex> guard(m_lock);
        m_count += n;
        m_wake.notify_all();
    }
    void acquire(int n = 1)
    {
        std::unique_lock<std::mutex> guard(m_lock);
        m_wake.wait(guard, [&] { return m_count >= n; });
        m_count -= n;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_wake;
    int m_count = 0;
};

} // namespace testsupport
