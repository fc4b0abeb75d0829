/*
 * Hands out raw blocks of one fixed size and keeps returned ones on a free list for reuse, under
 * one mutex. The last block returned is the first handed out again, and a new one is allocated
 * only when the list is empty.
 */
#include "ipc/MemoryPool.h"

#include "log/LogManager.h"

#include <algorithm>

namespace {
constexpr int kReservedEntries = 128;
}

MemoryPool::MemoryPool(int blockSizeBytes, int initialBlocks, int maxBlocks)
    : m_block_size(std::max(0, blockSizeBytes)), m_max_blocks(std::max(0, maxBlocks))
{
    const int ahead = std::max(0, initialBlocks);
    int reserve = std::max(kReservedEntries, ahead);
    // With a limit of 10 and no initial blocks, the 128 entries come down to 10. A limit of 0
    // means no limit.
    if (m_max_blocks > 0 && m_max_blocks < reserve) {
        reserve = m_max_blocks;
    }
    m_free_blocks.reserve(size_t(reserve));
    for (int i = 0; i < ahead; ++i) {
        m_free_blocks.push_back(new uint8_t[size_t(m_block_size)]);
    }
    m_created_blocks = ahead;
}

MemoryPool::~MemoryPool()
{
    for (uint8_t* block : m_free_blocks) {
        delete[] block;
    }
}

uint8_t* MemoryPool::allocate()
{
    std::lock_guard<std::mutex> g(m_lock);
    if (!m_free_blocks.empty()) {
        uint8_t* block = m_free_blocks.back();
        m_free_blocks.pop_back();
        return block;
    }
    // The count covers blocks in use as well as free ones and never goes down, so a returned block
    // makes room only through the free list.
    if (m_max_blocks != 0 && m_created_blocks >= m_max_blocks) {
        QZ_LOG(LogLevel::Error, QStringLiteral("MemoryPool exhausted"));
        return nullptr;
    }
    ++m_created_blocks;
    return new uint8_t[size_t(m_block_size)];
}

void MemoryPool::deallocate(uint8_t* block)
{
    if (block == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> g(m_lock);
    m_free_blocks.push_back(block);
}

int MemoryPool::createdBlocks()
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_created_blocks;
}

int MemoryPool::freeBlocks()
{
    std::lock_guard<std::mutex> g(m_lock);
    return int(m_free_blocks.size());
}

size_t MemoryPool::freeCapacity()
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_free_blocks.capacity();
}
