#pragma once

#include <cstddef>
#include <deque>
#include <mutex>

class ACE_Message_Block;

// Recycles the blocks that carry received bytes (2048 bytes) and task
// messages (8 bytes), so the steady state allocates nothing per read. Blocks
// for the packet codec are made at their exact size; a few small freed ones
// are kept by each thread for its next alloc_block.
// Threads: every operation may be called from any thread.
class mbFactory
{
public:
    struct Pool
    {
        std::mutex lock;
        std::deque<ACE_Message_Block*> idle;
    };

    static constexpr size_t kInputBlockSize = 2048;
    static constexpr size_t kTaskBlockSize = 8;
    static constexpr size_t kInputTrimHigh = 20480;
    static constexpr size_t kInputTrimKeep = 10240;
    static constexpr size_t kTaskTrimHigh = 40960;
    static constexpr size_t kTaskTrimKeep = 20480;

    static mbFactory* instance();

    // Null with errno ENOMEM when no memory.
    ACE_Message_Block* get_input_block();
    int put_input_block(ACE_Message_Block* block);
    ACE_Message_Block* get_task_block();
    int put_task_block(ACE_Message_Block* block);

    // A new block of exactly size bytes (null in block when no memory).
    int alloc_block(ACE_Message_Block*& block, size_t size);
    int free_block(ACE_Message_Block* block);

    int withdraw_idle_block(Pool& pool, size_t high, size_t keep, int size);
    int release_all();

    size_t idle_input_blocks();
    size_t idle_task_blocks();

    ~mbFactory();

private:
    mbFactory() = default;
    ACE_Message_Block* get_block(Pool& pool, size_t size);
    int put_block(Pool& pool, ACE_Message_Block* block, size_t high, size_t keep, int size);

    Pool inputPool_;
    Pool taskPool_;
};
