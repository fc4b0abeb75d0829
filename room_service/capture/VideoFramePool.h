#pragma once

#include "room/CaptureTypes.h"

#include <mutex>
#include <vector>

// Frame records reused by the capture sources; no upper bound.
//
// Threads: any; one mutex guards the free list.
template <typename T> class ObjectPool
{
public:
    explicit ObjectPool(size_t count)
    {
        std::lock_guard<std::mutex> g(m_lock);
        for (size_t i = 0; i < count; ++i) {
            m_free.push_back(new T());
        }
    }
    ~ObjectPool()
    {
        std::lock_guard<std::mutex> g(m_lock);
        for (T* object : m_free) {
            delete object;
        }
        m_free.clear();
    }
    ObjectPool(const ObjectPool&) = delete;
    ObjectPool& operator=(const ObjectPool&) = delete;

    T* acquire()
    {
        std::lock_guard<std::mutex> g(m_lock);
        if (m_free.empty()) {
            return new T();
        }
        T* object = m_free.back();
        m_free.pop_back();
        return object;
    }
    void release(T* object)
    {
        if (object == nullptr) {
            return;
        }
        // A returned record drops its views and owners at once, so nothing
        // it pointed to stays alive on the free list.
        *object = T();
        std::lock_guard<std::mutex> g(m_lock);
        m_free.push_back(object);
    }
    size_t freeCount()
    {
        std::lock_guard<std::mutex> g(m_lock);
        return m_free.size();
    }

private:
    std::mutex m_lock;
    std::vector<T*> m_free;
};

using VideoFramePool = ObjectPool<SVideoFrame>;
