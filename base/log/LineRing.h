#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

namespace logring {

// The bytes of a log's lines that its writer has not yet written, in a ring
// whose positions and block are atomics, so that a crash handler can write
// what is left with write(2) alone. It starts at a few pages and doubles, up
// to its bound, only when a line finds it full: a log whose writer keeps up
// holds those pages however much it writes, one that falls behind holds up
// to the bound, as a ring made whole at its bound did. The owner's lock
// guards Put, Copy and MarkWritten; Unwritten and CrashWrite take no lock.
class LineRing
{
public:
    LineRing(size_t first, size_t bound) : m_bound(std::max(bound, size_t(1)))
    {
        m_block.store(NewBlock(std::min(std::max(first, size_t(1)), m_bound)));
    }
    ~LineRing() { ::operator delete(m_block.load()); }

    LineRing(const LineRing&) = delete;
    LineRing& operator=(const LineRing&) = delete;

    // Appends a line. False when it does not fit even at the bound, or when
    // the ring would have to grow while a crash handler writes it
    // (crashWriting set): the caller keeps the line for later, in order.
    bool Put(const char* data, size_t size, const std::atomic<bool>& crashWriting)
    {
        const uint64_t committed = m_committed.load();
        const uint64_t pending = committed - m_written.load();
        if (pending + size > Capacity() && !Grow(size_t(pending + size), crashWriting)) {
            return false;
        }
        Block* block = m_block.load();
        const size_t at = size_t(committed % block->capacity);
        const size_t first = std::min(size, block->capacity - at);
        std::memcpy(block->Bytes() + at, data, first);
        std::memcpy(block->Bytes(), data + first, size - first);
        m_committed.store(committed + size, std::memory_order_release);
        return true;
    }

    // The bytes between two positions the ring still holds.
    std::string Copy(uint64_t from, uint64_t to) const
    {
        const Block* block = m_block.load();
        const size_t at = size_t(from % block->capacity);
        const size_t size = size_t(to - from);
        const size_t first = std::min(size, block->capacity - at);
        std::string out(block->Bytes() + at, first);
        out.append(block->Bytes(), size - first);
        return out;
    }

    // The writer has written everything before the position.
    void MarkWritten(uint64_t to) { m_written.store(to); }
    // A line larger than the bound was written past the ring: both ends move
    // past it. Only while the ring holds nothing.
    void SkipPast(uint64_t to)
    {
        m_written.store(to);
        m_committed.store(to);
    }

    uint64_t Written() const { return m_written.load(); }
    uint64_t Committed() const { return m_committed.load(std::memory_order_acquire); }
    size_t Capacity() const { return m_block.load()->capacity; }
    size_t Bound() const { return m_bound; }
    bool Growing() const { return m_growing.load(); }

    // Async-signal-safe: hands what is not yet written to write(data, size)
    // (in at most two pieces) and, when it took all of it, marks it written.
    template <typename Write> void CrashWrite(Write write)
    {
        const Block* block = m_block.load();
        const uint64_t from = m_written.load();
        const uint64_t to = m_committed.load(std::memory_order_acquire);
        if (from >= to) {
            return;
        }
        const size_t at = size_t(from % block->capacity);
        const size_t size = size_t(to - from);
        const size_t first = std::min(size, block->capacity - at);
        if (write(block->Bytes() + at, first) && write(block->Bytes(), size - first)) {
            m_written.store(to);
        }
    }

private:
    // The capacity, then its bytes.
    struct Block
    {
        size_t capacity;
        char* Bytes() { return reinterpret_cast<char*>(this + 1); }
        const char* Bytes() const { return reinterpret_cast<const char*>(this + 1); }
    };

    static Block* NewBlock(size_t capacity)
    {
        // Untouched, so its pages come as lines reach them.
        auto* block = static_cast<Block*>(::operator new(sizeof(Block) + capacity));
        block->capacity = capacity;
        return block;
    }

    // A crash handler waits for Growing() to clear before it reads the block,
    // or sees crashWriting set here first: never a block half copied nor one
    // freed under it. The new block is whole before it is published.
    bool Grow(size_t needed, const std::atomic<bool>& crashWriting)
    {
        Block* old = m_block.load();
        if (needed > m_bound) {
            return false;
        }
        m_growing.store(true);
        if (crashWriting.load()) {
            m_growing.store(false);
            return false;
        }
        size_t capacity = old->capacity;
        while (capacity < needed) {
            capacity = std::min(capacity * 2, m_bound);
        }
        Block* block = NewBlock(capacity);
        const uint64_t from = m_written.load();
        const uint64_t to = m_committed.load();
        const std::string held = Copy(from, to);
        const size_t at = size_t(from % capacity);
        const size_t first = std::min(held.size(), capacity - at);
        std::memcpy(block->Bytes() + at, held.data(), first);
        std::memcpy(block->Bytes(), held.data() + first, held.size() - first);
        m_block.store(block);
        ::operator delete(old);
        m_growing.store(false);
        return true;
    }

    const size_t m_bound;
    std::atomic<Block*> m_block{nullptr};
    std::atomic<uint64_t> m_committed{0}; // end of the bytes in the ring
    std::atomic<uint64_t> m_written{0};   // end of the bytes in the file
    std::atomic<bool> m_growing{false};
};

} // namespace logring
