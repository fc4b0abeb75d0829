#pragma once

// The lock count of one component library: live objects, class factories
// and LockServer calls each hold it. DllCanUnloadNow answers S_OK only at 0.
// Each library that links this layer has its own count (hidden symbols, no
// unique binding), so unloading one library resets nothing in another.

#include <atomic>

namespace com {

class Module
{
public:
    static Module& Instance()
    {
        static Module module;
        return module;
    }

    long Lock() { return ++m_locks; }
    long Unlock() { return --m_locks; }
    long LockCount() const { return m_locks.load(); }

private:
    std::atomic<long> m_locks{0};
};

} // namespace com
