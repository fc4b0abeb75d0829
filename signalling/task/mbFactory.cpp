#include "task/mbFactory.h"

#include "log/TaskLog.h"
#include "task/BlockOwner.h"

#include <ace/Message_Block.h>
#include <cerrno>
#include <new>

mbFactory* mbFactory::instance()
{
    // Never destroyed: ACE's own singletons may be gone by the time static
    // destructors run, and the idle blocks die with the process anyway.
    static mbFactory* factory = new mbFactory;
    return factory;
}

mbFactory::~mbFactory() = default;

namespace {

// Codec blocks live for one packet, made and freed by the thousand a second:
// each thread keeps a few freed ones for its next allocations instead of
// three heap calls each way (the message block, its data block, the bytes).
constexpr size_t kKeptBlocks = 8;
constexpr size_t kKeptBlockBytes = 8192;

class FreedBlocks
{
public:
    ~FreedBlocks()
    {
        for (size_t i = 0; i < count_; ++i) {
            blocks_[i]->release();
        }
    }

    // A kept block resized to exactly size bytes, empty; null when none fits.
    // The capacities are kept beside the blocks: looking for a fit then
    // reads no block.
    ACE_Message_Block* take(size_t size)
    {
        for (size_t i = count_; i-- > 0;) {
            if (capacities_[i] < size) {
                continue;
            }
            ACE_Message_Block* block = blocks_[i];
            // Resized only when it differs: the setter is a library call.
            if (block->size() == size || block->size(size) == 0) {
                --count_;
                blocks_[i] = blocks_[count_];
                capacities_[i] = capacities_[count_];
                block->reset();
                return block;
            }
        }
        return nullptr;
    }

    // Keeps a block that nothing else can reach: its own bytes, from the
    // default allocators, not shared, not chained. False when it is not one.
    bool keep(ACE_Message_Block* block)
    {
        if (count_ == kKeptBlocks || !imora::HeldAlone(block) ||
            block->msg_type() != ACE_Message_Block::MB_DATA || block->capacity() > kKeptBlockBytes) {
            return false;
        }
        ACE_Allocator* bytes = nullptr;
        ACE_Allocator* dataBlock = nullptr;
        ACE_Allocator* messageBlock = nullptr;
        block->access_allocators(bytes, dataBlock, messageBlock);
        // The default allocator as this thread first saw it: asked for on
        // every block, it is a locked singleton's call. A block of another
        // one (a default installed later) is just not kept.
        if (defaultAllocator_ == nullptr) {
            defaultAllocator_ = ACE_Allocator::instance();
        }
        if (bytes != defaultAllocator_ || dataBlock != defaultAllocator_ || messageBlock != nullptr) {
            return false;
        }
        block->msg_priority(ACE_DEFAULT_MESSAGE_BLOCK_PRIORITY);
        capacities_[count_] = block->capacity();
        blocks_[count_++] = block;
        return true;
    }

private:
    ACE_Message_Block* blocks_[kKeptBlocks] = {};
    size_t capacities_[kKeptBlocks] = {};
    size_t count_ = 0;
    ACE_Allocator* defaultAllocator_ = nullptr;
};

thread_local FreedBlocks tFreed;

} // namespace

int mbFactory::alloc_block(ACE_Message_Block*& block, size_t size)
{
    block = size <= kKeptBlockBytes ? tFreed.take(size) : nullptr;
    if (block != nullptr) {
        return 0;
    }
    block = new (std::nothrow) ACE_Message_Block(size);
    if (block != nullptr && (block->data_block() == nullptr || block->size() < size)) {
        block->release();
        block = nullptr;
    }
    if (block == nullptr) {
        errno = ENOMEM;
    }
    return 0;
}

int mbFactory::free_block(ACE_Message_Block* block)
{
    if (block != nullptr && !tFreed.keep(block)) {
        block->release();
    }
    return 0;
}

ACE_Message_Block* mbFactory::get_block(Pool& pool, size_t size)
{
    {
        std::lock_guard<std::mutex> guard(pool.lock);
        if (!pool.idle.empty()) {
            ACE_Message_Block* block = pool.idle.front();
            pool.idle.pop_front();
            block->reset();
            return block;
        }
    }
    ACE_Message_Block* block = nullptr;
    alloc_block(block, size);
    return block;
}

int mbFactory::put_block(Pool& pool, ACE_Message_Block* block, size_t high, size_t keep, int size)
{
    if (block == nullptr) {
        return 0;
    }
    size_t count = 0;
    {
        std::lock_guard<std::mutex> guard(pool.lock);
        pool.idle.push_back(block);
        count = pool.idle.size();
    }
    if (count >= high) {
        withdraw_idle_block(pool, high, keep, size);
    }
    return 0;
}

ACE_Message_Block* mbFactory::get_input_block()
{
    return get_block(inputPool_, kInputBlockSize);
}

int mbFactory::put_input_block(ACE_Message_Block* block)
{
    return put_block(inputPool_, block, kInputTrimHigh, kInputTrimKeep, static_cast<int>(kInputBlockSize));
}

ACE_Message_Block* mbFactory::get_task_block()
{
    return get_block(taskPool_, kTaskBlockSize);
}

int mbFactory::put_task_block(ACE_Message_Block* block)
{
    return put_block(taskPool_, block, kTaskTrimHigh, kTaskTrimKeep, 0);
}

int mbFactory::withdraw_idle_block(Pool& pool, size_t high, size_t keep, int size)
{
    int deleted = 0;
    size_t left = 0;
    {
        std::lock_guard<std::mutex> guard(pool.lock);
        if (pool.idle.size() >= high) {
            size_t excess = pool.idle.size() - keep;
            while (excess-- > 0 && !pool.idle.empty()) {
                pool.idle.front()->release();
                pool.idle.pop_front();
                ++deleted;
            }
        }
        left = pool.idle.size();
    }
    imora::LogDebug("withdraw_idle_block : mb_size = %d, del_num = %d, ready_num = %d\n", size, deleted,
                    static_cast<int>(left));
    return 0;
}

int mbFactory::release_all()
{
    for (Pool* pool : {&inputPool_, &taskPool_}) {
        std::lock_guard<std::mutex> guard(pool->lock);
        for (ACE_Message_Block* block : pool->idle) {
            block->release();
        }
        pool->idle.clear();
    }
    return 0;
}

size_t mbFactory::idle_input_blocks()
{
    std::lock_guard<std::mutex> guard(inputPool_.lock);
    return inputPool_.idle.size();
}

size_t mbFactory::idle_task_blocks()
{
    std::lock_guard<std::mutex> guard(taskPool_.lock);
    return taskPool_.idle.size();
}
