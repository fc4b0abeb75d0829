/*
 * Hands out raw byte blocks from a free list, newest returned first, and makes a new one only when
 * the list is empty.
 */
#include "MemoryPool.h"

#include <stdexcept>

MemoryPool::MemoryPool(size_t blockSizeBytes, size_t preallocated, size_t maxCount)
    : m_blockSizeBytes(blockSizeBytes), m_maxCount(maxCount)
{
    std::lock_guard<std::mutex> g(m_lock);
    for (size_t i = 0; i < preallocated; ++i) {
        m_free.push_back(new uint8_t[m_blockSizeBytes]);
        ++m_made;
    }
}

// Frees only the blocks on the free list, so callers must have returned theirs before the pool
// goes.
MemoryPool::~MemoryPool()
{
    std::lock_guard<std::mutex> g(m_lock);
    for (uint8_t* block : m_free) {
        delete[] block;
    }
    m_free.clear();
}

uint8_t* MemoryPool::allocate()
{
    std::lock_guard<std::mutex> g(m_lock);
    if (!m_free.empty()) {
        uint8_t* block = m_free.back();
        m_free.pop_back();
        return block;
    }
    // m_made counts blocks ever made, not those in use: with a maximum of 2 and both out, a third
    // call throws until one is released.
    if (m_maxCount != 0 && m_made >= m_maxCount) {
        throw std::runtime_error("MemoryPool exhausted");
    }
    ++m_made;
    return new uint8_t[m_blockSizeBytes];
}

void MemoryPool::release(uint8_t* block)
{
    if (block == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> g(m_lock);
    m_free.push_back(block);
}

size_t MemoryPool::freeCount()
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_free.size();
}
