// The UDP datagram format and the link statistics kept over it: the byte
// layouts peers read, the refusals, and the loss window's arithmetic.
#include "LogCapture.h"
#include "StrellTransportPacket.h"

#include <gtest/gtest.h>
#include <vector>

using strell::LinkStats;
using strell::TransportPacket;
using strell::ValueBlock;

namespace {

// After a refusal bytes is empty; otherwise it is cut to the datagram's length.
struct Encoded
{
    std::vector<uint8_t> bytes;
    bool ok = false;
};

// The packet comes by value, so pointing it at the local buffer leaves the caller's packet
// unchanged, and the same one can be encoded again with another payload length or capacity.
Encoded Encode(TransportPacket packet, int payload = 0, std::size_t capacity = 3000)
{
    Encoded out;
    // The filler is not zero, so a zero byte that a test expects must have been written by encode.
    out.bytes.assign(capacity, 0xAB);
    packet.buffer = out.bytes.data();
    packet.capacity = capacity;
    packet.payloadLength = payload;
    out.ok = strell::encode(packet);
    out.bytes.resize(out.ok ? packet.totalLength : 0);
    return out;
}

TEST(StrellTransportPacket, DecodeRefusesShortAndOverAnnouncedDatagrams)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        bool ok;
    };
    // The header takes four bytes, a block eight, and a byte list one length byte plus at most
    // seven entries. The list of 8 breaks that limit and also has just seven bytes behind its
    // length; the list of 7 fits exactly.
    const Case cases[] = {
        {"three bytes", {0x00, 0x40, 0x00}, false},
        {"header only", {0x00, 0x40, 0x00, 0x01}, true},
        {"one block announced, none there", {0x04, 0x10, 0x00, 0x01, 1, 2, 3}, false},
        {"byte list announced, none there", {0x02, 0x10, 0x00, 0x01}, false},
        {"byte list of 8", {0x02, 0x10, 0x00, 0x01, 8, 1, 2, 3, 4, 5, 6, 7}, false},
        {"byte list of 7", {0x02, 0x10, 0x00, 0x01, 7, 1, 2, 3, 4, 5, 6, 7}, true},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = c.bytes;
        TransportPacket packet;
        EXPECT_EQ(strell::decode(packet, bytes.data(), bytes.size()), c.ok) << c.name;
    }
}

TEST(StrellTransportPacket, EncodeLimitsBlocksByteListAndCapacity)
{
    TransportPacket fifteen;
    fifteen.blocks.resize(15);
    EXPECT_TRUE(Encode(fifteen).ok);
    TransportPacket sixteen;
    // Sixteen blocks would need 4 + 16 * 8 = 132 bytes, far below the capacity of 3000, so it is
    // the block count that is refused and not the space.
    sixteen.blocks.resize(16);
    EXPECT_FALSE(Encode(sixteen).ok);

    TransportPacket list;
    list.hasByteList = true;
    list.byteList.assign(8, 1);
    EXPECT_FALSE(Encode(list).ok);
    list.byteList.resize(7);
    EXPECT_TRUE(Encode(list).ok);

    TransportPacket full;
    full.blocks.resize(1);
    EXPECT_TRUE(Encode(full, 2988, 3000).ok);  // 4 + 2988 + 8
    EXPECT_FALSE(Encode(full, 2989, 3000).ok); // one byte over
    // Even an empty packet needs the four header bytes.
    EXPECT_FALSE(Encode(TransportPacket(), 0, 3).ok);
}

TEST(StrellTransportPacket, SequenceNumberSplitsWith65535And255)
{
    TransportPacket plain;
    // 65535 divided by 65535 leaves 0, so the sequence field is 0 and not 0xFFFF. The quotient 1
    // would travel in the blocks' lead bytes, and this packet has none. The type sits in the upper
    // half of byte 1.
    plain.seq = 65535;
    plain.type = 4;
    Encoded a = Encode(plain);
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(a.bytes, (std::vector<uint8_t>{0x00, 0x40, 0x00, 0x00}));

    TransportPacket both;
    // 70000 is 1 * 65535 + 4465: the remainder goes into the header and the quotient 1 is split by
    // 255 over the two lead bytes.
    both.seq = 70000;
    both.type = 1;
    both.blocks.push_back(ValueBlock::FromNumber(0x0000112233445566ULL));
    both.hasExtraBlock = true;
    both.extraBlock = ValueBlock::FromNumber(42);
    Encoded b = Encode(both, 2);
    ASSERT_TRUE(b.ok);
    // Header, payload, block, extra block: block 0 starts at 4 + 2 = 6 and the extra block at 14.
    // A block's first byte is its lead, so its number must leave the top byte free, as the zeros
    // in front of 0x1122 do.
    ASSERT_EQ(b.bytes.size(), 4u + 2 + 8 + 8);
    EXPECT_EQ(b.bytes[0], 0x05); // one block, extra block
    EXPECT_EQ(b.bytes[1], 0x10);
    EXPECT_EQ(b.bytes[2] << 8 | b.bytes[3], 4465);
    EXPECT_EQ(b.bytes[6], 0);  // block 0's lead: 1 div 255
    EXPECT_EQ(b.bytes[14], 1); // extra block's lead: 1 mod 255
    EXPECT_EQ(b.bytes[8], 0x11);
    EXPECT_EQ(b.bytes[13], 0x66);

    TransportPacket back;
    ASSERT_TRUE(strell::decode(back, b.bytes.data(), b.bytes.size()));
    // Reading back gives 65536 + 4465, one above the number written, because writing splits by
    // 65535.
    EXPECT_EQ(back.seq, 70001u); // as peers read it
    EXPECT_EQ(back.type, 1);
    EXPECT_EQ(back.payloadLength, 2);
    ASSERT_EQ(back.blocks.size(), 1u);
    // The values come back without their lead bytes: the extra block is 42 although its first byte
    // on the wire is 1.
    EXPECT_EQ(back.blocks[0].value, 0x0000112233445566ULL);
    EXPECT_EQ(back.blocks[0].lead, 0);
    EXPECT_EQ(back.extraBlock.value, 42u);
    EXPECT_EQ(back.totalLength, b.bytes.size());
}

TEST(StrellTransportPacket, BlocksGoLastFirstAndRoundTripWithByteList)
{
    TransportPacket packet;
    packet.type = 10;
    for (uint64_t i = 1; i <= 3; ++i) {
        packet.blocks.push_back(ValueBlock::FromNumber(i));
    }
    packet.hasByteList = true;
    packet.byteList = {9, 8, 7};
    Encoded e = Encode(packet);
    ASSERT_TRUE(e.ok);
    // Without payload the blocks start at bytes 4, 12 and 20, and a small number shows in the last
    // of a block's eight bytes. Decoding restores the original order.
    EXPECT_EQ(e.bytes[4 + 7], 3);  // block 2 first
    EXPECT_EQ(e.bytes[20 + 7], 1); // block 0 last
    TransportPacket back;
    ASSERT_TRUE(strell::decode(back, e.bytes.data(), e.bytes.size()));
    ASSERT_EQ(back.blocks.size(), 3u);
    EXPECT_EQ(back.blocks[0].value, 1u);
    EXPECT_EQ(back.blocks[2].value, 3u);
    EXPECT_EQ(back.byteList, (std::vector<uint8_t>{9, 8, 7}));
    EXPECT_EQ(back.payloadLength, 0);
}

// The transport reads every datagram into one record: each read gives that
// datagram's own blocks, byte list and payload, whatever the one before
// held, and a refused datagram leaves the last one's as it was.
TEST(StrellTransportPacket, OneRecordReadAgainAndAgainHoldsOnlyTheLastDatagram)
{
    struct Step
    {
        const char* name;
        int blocks;
        bool byteList;
        int payload;
    };
    // The steps shrink and grow in turn, so blocks or list entries left over from the step before
    // would show up in the sizes.
    const Step steps[] = {
        {"three blocks, a byte list, payload", 3, true, 40},
        {"one block, no list", 1, false, 7},
        {"no blocks, a list", 0, true, 0},
        {"two blocks, no list, a longer payload", 2, false, 300},
    };
    TransportPacket record;
    // The record's payload pointer leads into the datagram, so its bytes must outlive the checks
    // and the refused reads that follow.
    std::vector<Encoded> kept; // the bytes stay, as the transport's buffers do until the next read
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        TransportPacket packet;
        packet.type = 2;
        for (int i = 0; i < step.blocks; ++i) {
            packet.blocks.push_back(ValueBlock::FromNumber(100u + static_cast<uint64_t>(i)));
        }
        packet.hasByteList = step.byteList;
        if (step.byteList) {
            packet.byteList = {static_cast<uint8_t>(step.blocks), 5};
        }
        kept.push_back(Encode(packet, step.payload));
        // Taken after push_back, because growing the vector moves its elements and would leave an
        // older reference dangling. The datagram's bytes keep their address, as a moved vector
        // hands over its buffer.
        Encoded& e = kept.back();
        ASSERT_TRUE(e.ok);
        // encode lays out the space and the payload is written afterwards, right behind the
        // header. The fill value is cut to a byte: 300 becomes 44.
        std::fill(e.bytes.begin() + 4, e.bytes.begin() + 4 + step.payload,
                  static_cast<uint8_t>(step.payload));
        ASSERT_TRUE(strell::decode(record, e.bytes.data(), e.bytes.size()));
        ASSERT_EQ(record.blocks.size(), static_cast<std::size_t>(step.blocks));
        for (int i = 0; i < step.blocks; ++i) {
            EXPECT_EQ(record.blocks[static_cast<std::size_t>(i)].value, 100u + static_cast<uint64_t>(i));
        }
        EXPECT_EQ(record.hasByteList, step.byteList);
        const std::vector<uint8_t> list = step.byteList
                                              ? std::vector<uint8_t>{static_cast<uint8_t>(step.blocks), 5}
                                              : std::vector<uint8_t>{};
        EXPECT_EQ(record.byteList, list);
        ASSERT_EQ(record.payloadLength, step.payload);
        EXPECT_EQ(record.payload(), e.bytes.data() + 4);

        // Refused: a byte list of 8, then a block announced but missing.
        std::vector<uint8_t> overList = {0x02, 0x10, 0x00, 0x09, 8, 1, 2, 3, 4, 5, 6, 7};
        std::vector<uint8_t> shortBlock = {0x04, 0x10, 0x00, 0x09, 1, 2, 3};
        for (std::vector<uint8_t>* refused : {&overList, &shortBlock}) {
            // decode must check every announced length before it changes the record: clearing the
            // blocks or the list first would fail the checks below. The second refusal starts from
            // the record as the first one left it.
            EXPECT_FALSE(strell::decode(record, refused->data(), refused->size()));
            EXPECT_EQ(record.blocks.size(), static_cast<std::size_t>(step.blocks));
            EXPECT_EQ(record.hasByteList, step.byteList);
            EXPECT_EQ(record.byteList.size(), step.byteList ? 2u : 0u);
            EXPECT_EQ(record.payload(), e.bytes.data() + 4);
            EXPECT_EQ(record.payloadLength, step.payload);
        }
    }
}

TransportPacket WithSeq(uint32_t seq)
{
    TransportPacket packet;
    packet.seq = seq;
    // A fixed size makes the byte count easy to follow: three packets give 3 * 17 = 51.
    packet.totalLength = 17;
    return packet;
}

TEST(StrellLinkStats, LateAndLoopedSequenceNumbers)
{
    strelltest::LogCapture log;
    LinkStats stats;
    for (uint32_t seq : {10u, 20u, 5u}) {
        strell::onPacketReceived(stats, WithSeq(seq));
    }
    EXPECT_EQ(stats.maxSeq, 20u); // 5 is late
    EXPECT_EQ(stats.lastSeq, 5u);
    EXPECT_EQ(stats.receivedPackets, 3u);
    EXPECT_EQ(stats.receivedBytes, 51u);
    EXPECT_TRUE(log.has("incoming packet seq 5"));

    LinkStats looped;
    strell::onPacketReceived(looped, WithSeq(60000));
    // A drop from 60000 to 3 counts as a restart of the numbering and moves the maximum down,
    // whereas the drop from 20 to 5 above was merely late and left it alone. The window takes the
    // new maximum too, but still counts both packets.
    strell::onPacketReceived(looped, WithSeq(3));
    EXPECT_TRUE(log.has("loop detect,incoming packet seq 3,now max 60000,"));
    EXPECT_EQ(looped.maxSeq, 3u);
    EXPECT_EQ(looped.window.maxSeq, 3u);
    EXPECT_EQ(looped.window.receivedPackets, 2u);
    EXPECT_EQ(strell::lossPercent(looped, false), -1); // right after the restart
}

TEST(StrellLinkStats, LossPercentOverTheWindow)
{
    LinkStats stats;
    // With nothing received there is no percentage, so the answer is -1 and not 0.
    EXPECT_EQ(strell::lossPercent(stats, true), -1);
    for (uint32_t seq = 1; seq <= 10; ++seq) {
        if (seq != 4 && seq != 7) {
            strell::onPacketReceived(stats, WithSeq(seq), false);
        }
    }
    EXPECT_EQ(strell::lossPercent(stats, false), 20); // 8 of 10
    // The second argument restarts the window after reading. The call before passed false and left
    // it intact, so both give 20: 10 expected, 8 received, 2 of 10 lost.
    EXPECT_EQ(strell::lossPercent(stats, true), 20);
    EXPECT_EQ(strell::lossPercent(stats, false), -1); // the window restarted

    // Duplicates: more received than expected is no loss, not 100.
    LinkStats doubled;
    for (uint32_t seq = 1; seq <= 5; ++seq) {
        strell::onPacketReceived(doubled, WithSeq(seq), false);
        strell::onPacketReceived(doubled, WithSeq(seq), false);
    }
    // Ten packets arrived where five were expected. The difference is -5, which has to be held at
    // 0 and, in unsigned arithmetic, must not wrap around.
    EXPECT_EQ(strell::lossPercent(doubled, false), 0);
}

TEST(StrellLinkStats, DataBytesStartAgainBelowTheSignedLimit)
{
    LinkStats stats;
    TransportPacket packet;
    packet.payloadLength = 1000;
    // Adding 1000 would pass 0x7fffffff by 500. The counter then starts again with the whole
    // packet, 1000, and not with the excess of 500.
    stats.dataBytes[1] = 0x7fffffffULL - 500;
    strell::onDataSent(stats, packet, true);
    EXPECT_EQ(stats.dataBytes[1], 1000u);
    EXPECT_EQ(stats.dataPackets[1], 1u);
    // The flag picks the index, 1 for true and 0 for false, and each counter runs on its own.
    strell::onDataSent(stats, packet, false);
    EXPECT_EQ(stats.dataBytes[0], 1000u);
}

} // namespace
