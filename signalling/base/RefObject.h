#pragma once

#include <atomic>
#include <cstdint>

namespace QZ {

// Intrusive reference count for the datagram transports. Starts at 1; the
// Release that takes it to 0 deletes the object, unless the class forbids it.
// Threads: AddRef and Release from any thread.
class RefObject
{
public:
    RefObject() = default;
    virtual ~RefObject() = default;
    RefObject(const RefObject&) = delete;
    RefObject& operator=(const RefObject&) = delete;

    virtual bool AllowSelfDelete() { return true; }

    void AddRef();
    void Release();

    int32_t ref_count() const { return refCount.load(); }

protected:
    const char* name = "RefObject";
    std::atomic<int32_t> refCount{1};
};

} // namespace QZ
