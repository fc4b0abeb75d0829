#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

// Byte blocks of one size, reused so that steady capture does not allocate.
// A maximum of 0 means no limit; with a maximum reached, allocate throws
// std::runtime_error("MemoryPool exhausted").
//
// Threads: any; one mutex guards the free list.
class MemoryPool
{
public:
    MemoryPool(size_t blockSizeBytes, size_t preallocated, size_t maxCount);
    ~MemoryPool();
    MemoryPool(const MemoryPool&) = delete;
    MemoryPool& operator=(const MemoryPool&) = delete;

    uint8_t* allocate();
    // The block must have come from this pool.
    void release(uint8_t* block);
    size_t blockSize() const { return m_blockSizeBytes; }
    size_t freeCount();

private:
    const size_t m_blockSizeBytes;
    const size_t m_maxCount;
    size_t m_made = 0;
    std::mutex m_lock;
    std::vector<uint8_t*> m_free;
};
