#pragma once

#include "ipc/QZIPCExport.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

// Byte blocks of one size, reused last in, first out, so that a steady
// stream of equal frames does not go to the heap for every frame. A limit of
// 0 means none; with the limit reached, allocate logs "MemoryPool exhausted"
// and returns null (nothing is thrown across the library).
//
// Block contents are never cleared. The pool frees only the blocks given
// back to it: whoever holds a block keeps the pool alive until it is back.
//
// Threads: allocate and deallocate from any thread; one mutex guards the
// free stack and the count.
class QZIPC_API MemoryPool
{
public:
    MemoryPool(int blockSizeBytes, int initialBlocks, int maxBlocks);
    ~MemoryPool();
    MemoryPool(const MemoryPool&) = delete;
    MemoryPool& operator=(const MemoryPool&) = delete;

    uint8_t* allocate();
    // Only blocks of this pool, each once.
    void deallocate(uint8_t* block);

    int blockSize() const { return m_block_size; }
    int createdBlocks();
    int freeBlocks();
    // Room reserved in the free stack.
    size_t freeCapacity();

private:
    const int m_block_size;
    const int m_max_blocks;
    int m_created_blocks = 0;
    std::vector<uint8_t*> m_free_blocks;
    std::mutex m_lock;
};
