#pragma once

// Whether a block is reached by its holder alone, so that it may be kept
// and written again: the thread's block cache (mbFactory) and the thread's
// ended packets (SPacket) keep blocks only then.
// Threads: the block is its holder's; any thread.

#include <ace/Message_Block.h>

namespace imora {

namespace detail {
// The data block's count read without the library call: it locks only for
// a block with a locking strategy, which HeldAlone refuses first.
struct DataBlockCount : ACE_Data_Block
{
    using ACE_Data_Block::reference_count_i;
};
constexpr int (ACE_Data_Block::*kUnlockedCount)() const = &DataBlockCount::reference_count_i;
} // namespace detail

// Its own bytes, not shared, not chained or queued, of no locking strategy,
// and freed with it.
inline bool HeldAlone(ACE_Message_Block* block)
{
    const ACE_Data_Block* data = block->data_block();
    return data != nullptr && block->cont() == nullptr && block->next() == nullptr &&
           block->prev() == nullptr && block->locking_strategy() == nullptr &&
           (block->flags() & ACE_Message_Block::DONT_DELETE) == 0 &&
           (block->self_flags() & ACE_Message_Block::DONT_DELETE) == 0 &&
           (data->*detail::kUnlockedCount)() == 1;
}

} // namespace imora
