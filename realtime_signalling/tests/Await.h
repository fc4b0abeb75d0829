#pragma once

#include "testsupport/TestEnv.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

namespace strelltest {

// What one thread records and another waits for, with a time-out.
template <class T> class Recorder
{
public:
    void add(const T& value)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_values.push_back(value);
        m_cv.notify_all();
    }
    std::vector<T> values() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_values;
    }
    // True once pred holds for the values recorded so far.
    bool waitFor(const std::function<bool(const std::vector<T>&)>& pred, int timeoutMs = 10000) const
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::milliseconds(testsupport::Patience(timeoutMs)),
                             [&]() { return pred(m_values); });
    }
    bool waitForValue(const T& value, int timeoutMs = 10000) const
    {
        return waitFor(
            [&value](const std::vector<T>& values) {
                for (const T& v : values) {
                    if (v == value) {
                        return true;
                    }
                }
                return false;
            },
            timeoutMs);
    }
    bool waitForCount(std::size_t count, int timeoutMs = 10000) const
    {
        return waitFor([count](const std::vector<T>& values) { return values.size() >= count; }, timeoutMs);
    }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_cv;
    std::vector<T> m_values;
};

} // namespace strelltest
