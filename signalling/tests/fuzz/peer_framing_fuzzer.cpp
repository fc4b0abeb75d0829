// The TCP stream cutter on what a peer may send, in reads of the sizes the
// input's first bytes choose: bad frame starts drop the chain, whole
// packets are handed over and released, nothing leaks or reads past a
// block.
#include "codec/PacketParser.h"
#include "task/mbFactory.h"
#include "transport/PeerFraming.h"
#include "transport/PeerLink.h"

#include <ace/Message_Block.h>
#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

class CountingLink : public IPeerLink
{
public:
    long schedule_timer(PeerTimerAct, uint32_t, uint32_t) override { return -1; }
    void cancel_timer(long& id) override { id = -1; }
    int send_packet(SPacket*, bool) override { return -1; }
    int send_mb_syn(ACE_Message_Block* block) override
    {
        mbFactory::instance()->free_block(block);
        return -1;
    }
    int deliver_packet(SPacket* packet) override
    {
        ++delivered;
        packet->release();
        return 0;
    }
    bool shutting_down() const override { return false; }
    void add_ref() override {}
    void release() override {}

    int delivered = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) {
        return 0;
    }
    // Each read's size: 1 to 256 bytes from the first byte, or whole blocks.
    const size_t step = data[0] == 0 ? mbFactory::kInputBlockSize : size_t(data[0]);
    const uint8_t* in = data + 1;
    size_t left = size - 1;
    PeerFraming framing;
    CountingLink link;
    while (left > 0) {
        ACE_Message_Block* block = mbFactory::instance()->get_input_block();
        if (block == nullptr) {
            break;
        }
        const size_t n = std::min({step, left, block->space()});
        std::memcpy(block->wr_ptr(), in, n);
        block->wr_ptr(n);
        in += n;
        left -= n;
        if (framing.feed(block, link) < 0) {
            // The chain (this block among it) was dropped; the connection
            // would close. A new one starts from the rest.
            framing.clear();
        }
    }
    framing.clear();
    return 0;
}
