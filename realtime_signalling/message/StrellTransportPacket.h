#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace strell {

// An 8-byte trailer block of a UDP datagram: a lead byte and a 56-bit value
// (three high bytes and a 32-bit low word). The decoder also gives the
// value as one number and clears the lead byte, which carries part of the
// sequence number in block 0 and in the extra block.
struct ValueBlock
{
    uint8_t lead = 0;
    uint8_t high[3] = {0, 0, 0};
    uint32_t low = 0;
    uint64_t value = 0;

    // Big-endian into the 8 bytes: the number's top byte lands in the lead.
    static ValueBlock FromNumber(uint64_t number);
    // The 56 bits a reader takes (bytes 1-7).
    uint64_t number() const;
};

// One datagram of the library's UDP paths: a 4-byte header, the payload at
// offset 4, value blocks (last first), an optional extra block and an
// optional byte list of at most 7 bytes. Integers big-endian.
//
// The sequence number is split with 65535 and 255 (not 65536 and 256): bytes
// 2-3 carry seq mod 65535, the lead bytes of block 0 and of the extra block
// the high part. Peers read the three pieces back as plain bytes, so above
// 65534 a number does not come back as itself; both sides keep it that way.
struct TransportPacket
{
    static constexpr std::size_t kHeaderSize = 4;
    static constexpr std::size_t kBlockSize = 8;
    static constexpr std::size_t kMaxBlocks = 15;
    static constexpr std::size_t kMaxByteList = 7;

    uint8_t version = 0;
    uint8_t blockCount = 0;
    bool hasExtraBlock = false;
    bool hasByteList = false;
    uint8_t type = 0;
    uint8_t subtype = 0;
    uint8_t* buffer = nullptr;
    std::size_t capacity = 0;
    uint16_t totalLength = 0;
    int payloadLength = 0;
    uint32_t seq = 0;
    ValueBlock extraBlock;
    std::vector<ValueBlock> blocks;
    std::vector<uint8_t> byteList;

    TransportPacket() = default;
    // For sending: the payload is written at offset 4 of the buffer first.
    TransportPacket(uint8_t* sendBuffer, std::size_t sendCapacity)
        : buffer(sendBuffer), capacity(sendCapacity)
    {
    }

    uint8_t* payload() const { return buffer ? buffer + kHeaderSize : nullptr; }
};

// Writes header, blocks and byte list around the payload already in the
// buffer and sets totalLength. False: buffer under 4 bytes, more than 15
// blocks, a byte list over 7, or more than the buffer holds.
bool encode(TransportPacket& packet);
// Fills the record from a received datagram (the payload stays in place at
// offset 4), reusing its lists' room: one record serves datagram after
// datagram. False: under 4 bytes, fewer bytes than the header announces, or
// a byte list over 7; the record is then left as it was.
bool decode(TransportPacket& packet, uint8_t* data, std::size_t length);

// The counters of one UDP path.
struct LinkStats
{
    struct Window
    {
        uint32_t maxSeq = 0;
        uint32_t lastSeq = 0;
        uint64_t receivedPackets = 0;
        uint64_t receivedBytes = 0;
    };

    uint32_t sentSeq = 0;
    uint64_t sentPackets = 0;
    uint64_t sentBytes = 0;
    uint32_t maxSeq = 0;
    uint32_t lastSeq = 0;
    uint64_t receivedPackets = 0;
    uint64_t receivedBytes = 0;
    Window window;

    // The media transport's own counters: sent data by the caller's flag
    // (index 0: flag 0) and received media payload.
    uint64_t dataPackets[2] = {0, 0};
    uint64_t dataBytes[2] = {0, 0};
    uint64_t mediaPackets = 0;
    uint64_t mediaBytes = 0;

    uint64_t getReceivedPackets() const { return receivedPackets; }
    uint64_t getSentPackets() const { return sentPackets; }
};

void onPacketSent(LinkStats& stats, const TransportPacket& packet);
// Counts the packet and follows the highest sequence number; a number more
// than 1000 below it is a restarted or wrapped peer and restarts the window.
// withLog: the per-packet "incoming packet seq" line.
void onPacketReceived(LinkStats& stats, const TransportPacket& packet, bool withLog = true);
// Loss over the window in percent, -1 when nothing new was expected;
// restartWindow moves the window to the current values.
int lossPercent(LinkStats& stats, bool restartWindow);
// Payload bytes of a sent data packet, by flag; a byte total that would
// reach 0x7fffffff starts again from 0.
void onDataSent(LinkStats& stats, const TransportPacket& packet, bool flagged);
void onMediaReceived(LinkStats& stats, const TransportPacket& packet);

} // namespace strell
