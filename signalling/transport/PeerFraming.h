#pragma once

#include <cstdint>

class ACE_Message_Block;
class IPeerLink;

// Reassembles received bytes into whole packets. Parse thread only.
class PeerFraming
{
public:
    PeerFraming() = default;
    ~PeerFraming() { clear(); }
    PeerFraming(const PeerFraming&) = delete;
    PeerFraming& operator=(const PeerFraming&) = delete;

    // Takes the block; every packet it completes goes to link.deliver_packet.
    // -1 (the chain dropped) when the block is null or a frame start is bad.
    int feed(ACE_Message_Block* block, IPeerLink& link);
    // Drops a partly received packet.
    void clear();

private:
    uint8_t headerBytes_[6] = {};
    int32_t headerHave_ = 0;
    uint32_t chainBytes_ = 0;
    uint32_t packetLength_ = 0;
    ACE_Message_Block* chainHead_ = nullptr;
    ACE_Message_Block* chainTail_ = nullptr;
};
