#include "StrellTransportPacket.h"

#include <Poco/Logger.h>
#include <algorithm>

namespace strell {

namespace {

Poco::Logger& wireLogger()
{
    return Poco::Logger::get("strell_ua");
}

void writeBlock(uint8_t* at, const ValueBlock& block)
{
    at[0] = block.lead;
    at[1] = block.high[0];
    at[2] = block.high[1];
    at[3] = block.high[2];
    at[4] = static_cast<uint8_t>(block.low >> 24);
    at[5] = static_cast<uint8_t>(block.low >> 16);
    at[6] = static_cast<uint8_t>(block.low >> 8);
    at[7] = static_cast<uint8_t>(block.low);
}

ValueBlock readBlock(const uint8_t* at)
{
    ValueBlock block;
    block.lead = at[0];
    block.high[0] = at[1];
    block.high[1] = at[2];
    block.high[2] = at[3];
    block.low = (static_cast<uint32_t>(at[4]) << 24) | (static_cast<uint32_t>(at[5]) << 16) |
                (static_cast<uint32_t>(at[6]) << 8) | at[7];
    block.value = block.number();
    return block;
}

} // namespace

ValueBlock ValueBlock::FromNumber(uint64_t number)
{
    ValueBlock block;
    block.lead = static_cast<uint8_t>(number >> 56);
    block.high[0] = static_cast<uint8_t>(number >> 48);
    block.high[1] = static_cast<uint8_t>(number >> 40);
    block.high[2] = static_cast<uint8_t>(number >> 32);
    block.low = static_cast<uint32_t>(number);
    block.value = block.number();
    return block;
}

uint64_t ValueBlock::number() const
{
    return (static_cast<uint64_t>(high[0]) << 48) | (static_cast<uint64_t>(high[1]) << 40) |
           (static_cast<uint64_t>(high[2]) << 32) | low;
}

bool encode(TransportPacket& packet)
{
    if (!packet.buffer || packet.capacity < TransportPacket::kHeaderSize ||
        packet.blocks.size() > TransportPacket::kMaxBlocks || packet.payloadLength < 0) {
        return false;
    }
    if (packet.hasByteList && packet.byteList.size() > TransportPacket::kMaxByteList) {
        return false;
    }
    const std::size_t n = packet.blocks.size();
    const std::size_t p = static_cast<std::size_t>(packet.payloadLength);
    const std::size_t total =
        TransportPacket::kHeaderSize + p +
        TransportPacket::kBlockSize * (n + (packet.hasExtraBlock ? 1 : 0) + (packet.hasByteList ? 1 : 0));
    if (total > packet.capacity || total > 0xFFFF) {
        return false;
    }
    packet.blockCount = static_cast<uint8_t>(n);
    uint8_t* b = packet.buffer;
    b[0] = static_cast<uint8_t>(((packet.version & 0x3) << 6) | (n << 2) | (packet.hasByteList ? 2 : 0) |
                                (packet.hasExtraBlock ? 1 : 0));
    b[1] = static_cast<uint8_t>(((packet.type & 0xF) << 4) | (packet.subtype & 0xF));
    const uint32_t low = packet.seq % 65535u;
    b[2] = static_cast<uint8_t>(low >> 8);
    b[3] = static_cast<uint8_t>(low);
    const uint16_t high = static_cast<uint16_t>(packet.seq / 65535u);
    std::size_t at = TransportPacket::kHeaderSize + p;
    for (std::size_t i = n; i-- > 0;) {
        ValueBlock block = packet.blocks[i];
        if (i == 0) {
            block.lead = static_cast<uint8_t>(high / 255);
        }
        writeBlock(b + at, block);
        at += TransportPacket::kBlockSize;
    }
    if (n > 0) {
        packet.blocks[0].lead = 0;
    }
    if (packet.hasExtraBlock) {
        ValueBlock block = packet.extraBlock;
        block.lead = static_cast<uint8_t>(high % 255);
        writeBlock(b + at, block);
        packet.extraBlock.lead = 0;
        at += TransportPacket::kBlockSize;
    }
    if (packet.hasByteList) {
        std::fill(b + at, b + at + TransportPacket::kBlockSize, 0);
        b[at] = static_cast<uint8_t>(packet.byteList.size());
        std::copy(packet.byteList.begin(), packet.byteList.end(), b + at + 1);
    }
    packet.totalLength = static_cast<uint16_t>(total);
    return true;
}

bool decode(TransportPacket& packet, uint8_t* data, std::size_t length)
{
    if (!data || length < TransportPacket::kHeaderSize || length > 0xFFFF) {
        return false;
    }
    const uint8_t version = data[0] >> 6;
    const std::size_t n = (data[0] >> 2) & 0xF;
    const bool hasByteList = (data[0] & 2) != 0;
    const bool hasExtra = (data[0] & 1) != 0;
    const std::size_t trailer = n + (hasExtra ? 1 : 0) + (hasByteList ? 1 : 0);
    if (length < TransportPacket::kHeaderSize + TransportPacket::kBlockSize * trailer) {
        return false;
    }
    // Every refusal comes before the record is touched; its lists are filled
    // in place, so that a record read into again and again keeps their room.
    std::size_t end = length;
    uint8_t listCount = 0;
    if (hasByteList) {
        end -= TransportPacket::kBlockSize;
        listCount = data[end];
        if (listCount > TransportPacket::kMaxByteList) {
            return false;
        }
        packet.byteList.assign(data + end + 1, data + end + 1 + listCount);
    } else {
        packet.byteList.clear();
    }
    ValueBlock extra;
    uint8_t seqByte2 = 0;
    if (hasExtra) {
        end -= TransportPacket::kBlockSize;
        extra = readBlock(data + end);
        seqByte2 = extra.lead;
        extra.lead = 0;
    }
    std::vector<ValueBlock>& blocks = packet.blocks;
    blocks.resize(n);
    uint8_t seqByte1 = 0;
    for (std::size_t i = 0; i < n; ++i) {
        blocks[i] = readBlock(data + end - TransportPacket::kBlockSize * (i + 1));
    }
    if (n > 0) {
        seqByte1 = blocks[0].lead;
        blocks[0].lead = 0;
    }
    packet.version = version;
    packet.blockCount = static_cast<uint8_t>(n);
    packet.hasExtraBlock = hasExtra;
    packet.hasByteList = hasByteList;
    packet.type = data[1] >> 4;
    packet.subtype = data[1] & 0xF;
    packet.buffer = data;
    packet.capacity = length;
    packet.seq = (static_cast<uint32_t>(seqByte1) << 24) | (static_cast<uint32_t>(seqByte2) << 16) |
                 (static_cast<uint32_t>(data[2]) << 8) | data[3];
    packet.extraBlock = extra;
    packet.payloadLength =
        static_cast<int>(length - TransportPacket::kHeaderSize - TransportPacket::kBlockSize * trailer);
    packet.totalLength = static_cast<uint16_t>(length);
    return true;
}

void onPacketSent(LinkStats& stats, const TransportPacket& packet)
{
    stats.sentSeq = packet.seq;
    stats.sentPackets += 1;
    stats.sentBytes += packet.totalLength;
}

void onPacketReceived(LinkStats& stats, const TransportPacket& packet, bool withLog)
{
    if (withLog) {
        wireLogger().information("incoming packet seq %?i", packet.seq);
    }
    stats.receivedBytes += packet.totalLength;
    stats.receivedPackets += 1;
    stats.lastSeq = packet.seq;
    if (packet.seq < stats.maxSeq && stats.maxSeq - packet.seq > 1000) {
        wireLogger().information("loop detect,incoming packet seq %?i,now max %?i,", packet.seq,
                                 stats.maxSeq);
        stats.maxSeq = packet.seq;
        stats.window.maxSeq = stats.maxSeq;
        stats.window.lastSeq = stats.lastSeq;
        stats.window.receivedPackets = stats.receivedPackets;
        stats.window.receivedBytes = stats.receivedBytes;
    } else if (packet.seq >= stats.maxSeq) {
        stats.maxSeq = packet.seq;
    }
}

int lossPercent(LinkStats& stats, bool restartWindow)
{
    const uint32_t expected = stats.maxSeq - stats.window.maxSeq;
    const uint32_t received = static_cast<uint32_t>(stats.receivedPackets - stats.window.receivedPackets);
    if (restartWindow) {
        stats.window.maxSeq = stats.maxSeq;
        stats.window.lastSeq = stats.lastSeq;
        stats.window.receivedPackets = stats.receivedPackets;
        stats.window.receivedBytes = stats.receivedBytes;
    }
    if (expected == 0) {
        return -1;
    }
    // Signed: duplicates make received exceed expected, which is no loss.
    const int64_t loss = 100 - static_cast<int64_t>(received) * 100 / static_cast<int64_t>(expected);
    return static_cast<int>(std::min<int64_t>(100, std::max<int64_t>(0, loss)));
}

void onDataSent(LinkStats& stats, const TransportPacket& packet, bool flagged)
{
    const int index = flagged ? 1 : 0;
    const uint64_t add = static_cast<uint64_t>(std::max(0, packet.payloadLength));
    if (stats.dataBytes[index] + add >= 0x7fffffffULL) {
        stats.dataBytes[index] = 0;
    }
    stats.dataBytes[index] += add;
    stats.dataPackets[index] += 1;
}

void onMediaReceived(LinkStats& stats, const TransportPacket& packet)
{
    stats.mediaPackets += 1;
    stats.mediaBytes += static_cast<uint64_t>(std::max(0, packet.payloadLength));
}

} // namespace strell
