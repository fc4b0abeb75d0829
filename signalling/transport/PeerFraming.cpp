#include "transport/PeerFraming.h"

#include "codec/PacketParser.h"
#include "log/TaskLog.h"
#include "task/mbFactory.h"
#include "transport/PeerLink.h"

#include <ace/Message_Block.h>
#include <algorithm>
#include <cstring>

namespace {

// Hands every block of the chain back to the input pool.
void PutChain(ACE_Message_Block* block)
{
    while (block != nullptr) {
        ACE_Message_Block* next = block->cont();
        block->cont(nullptr);
        mbFactory::instance()->put_input_block(block);
        block = next;
    }
}

} // namespace

void PeerFraming::clear()
{
    PutChain(chainHead_);
    chainHead_ = nullptr;
    chainTail_ = nullptr;
}

int PeerFraming::feed(ACE_Message_Block* block, IPeerLink& link)
{
    if (block == nullptr) {
        return -1;
    }
    if (chainHead_ == nullptr) {
        headerHave_ = 0;
        chainBytes_ = 0;
        chainHead_ = block;
        chainTail_ = block;
    } else {
        chainTail_->cont(block);
        chainTail_ = block;
    }
    chainBytes_ += static_cast<uint32_t>(block->length());

    for (;;) {
        const size_t len = block->length();
        if (headerHave_ < 6) {
            const size_t n = std::min(static_cast<size_t>(6 - headerHave_), len);
            std::memcpy(headerBytes_ + headerHave_, block->rd_ptr(), n);
            headerHave_ += static_cast<int32_t>(n);
            if (headerHave_ < 6) {
                chainTail_ = block;
                return 0;
            }
            // The frame limits are checked before any body byte is kept.
            if (!PacketParser::CheckFrameStart(headerBytes_, packetLength_)) {
                imora::LogDebug("error input packet, size = %u\n", packetLength_);
                clear();
                return -1;
            }
        }
        if (chainBytes_ < packetLength_) {
            chainTail_ = block;
            return 0;
        }

        const uint32_t surplus = chainBytes_ - packetLength_;
        block->wr_ptr(block->wr_ptr() - surplus);
        SPacket* packet = SPacket::Create();
        const int result = packet != nullptr ? PacketParser::Instance().LoadPacket(*packet, chainHead_) : -1;
        block->wr_ptr(block->wr_ptr() + surplus);
        if (result != 0) {
            imora::LogError("unpacket fail, packet size = %u\n", packetLength_);
            if (packet != nullptr) {
                packet->release();
            }
        } else {
            link.deliver_packet(packet);
        }

        if (surplus == 0) {
            clear();
            return 0;
        }
        block->rd_ptr(block->wr_ptr() - surplus);
        if (block != chainHead_) {
            ACE_Message_Block* previous = chainHead_;
            while (previous->cont() != block) {
                previous = previous->cont();
            }
            previous->cont(nullptr);
            PutChain(chainHead_);
        }
        chainHead_ = block;
        chainTail_ = block;
        headerHave_ = 0;
        chainBytes_ = surplus;
    }
}
