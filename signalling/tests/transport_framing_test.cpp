// Reassembly of the received byte stream into packets, driven directly on a
// peer with blocks cut as the test chooses.
#include "cipher/PacketCipher.h"
#include "codec/PacketParser.h"
#include "helpers/LogCapture.h"
#include "helpers/LoopbackServer.h"
#include "imora/HeartbeatRecords.h"
#include "task/mbFactory.h"
#include "transport/CImoraSvc.h"
#include "transport/PeerSvc.h"

#include <ace/Message_Block.h>
#include <algorithm>
#include <gtest/gtest.h>
#include <mutex>
#include <random>
#include <string>

namespace {

struct TBlob
{
    std::string text;
};
IMORA_RECORD(TBlob, "TBlob", 0x120099, &TBlob::text);

// A delivered packet as its receiver reads it: the header and trailer as
// they came, the body unpacked (a packet may reach its receiver with the
// body deciphered already).
struct Delivered
{
    uint32_t cmdId = 0;
    uint32_t context = 0;
    std::vector<uint8_t> head;
    size_t length = 0;
    uint8_t trailer = 0;
    bool unpacked = false;
    std::string text;
};

// An owner that records what its peer delivers.
class FramingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(PacketCipher::LoadDefaultKeyTable(error)) << error;
        owner_.SetEventCallback(&FramingTest::OnEvent, this);
        peer_ = new TPeerSvc();
        peer_->set_owner(&owner_);
    }
    void TearDown() override
    {
        peer_->set_owner(nullptr);
        peer_->release_count(1);
    }

    static int OnEvent(int32_t type, void* data, uint32_t, void* user)
    {
        auto* self = static_cast<FramingTest*>(user);
        if (type == ImoraSvcApi::EventPacket) {
            auto* packet = static_cast<SPacket*>(data);
            Delivered d;
            d.cmdId = packet->head.cmd_id;
            d.context = packet->head.context;
            const auto* bytes = reinterpret_cast<const uint8_t*>(packet->data->rd_ptr());
            d.length = packet->data->length();
            d.head.assign(bytes, bytes + std::min<size_t>(d.length, imora::kHeadBytes));
            d.trailer = d.length > 0 ? bytes[d.length - 1] : 0;
            if (packet->head.cmd_id == imora::IdOf<TBlob>().value) {
                TBlob blob;
                imora::RecordRef<TBlob> body(blob);
                packet->body = &body;
                d.unpacked = PacketParser::Instance().Unpack(*packet) == 0;
                packet->body = nullptr;
                d.text = blob.text;
            }
            self->delivered_.push_back(d);
        }
        return 0;
    }

    // Feeds bytes as one pooled block, as the reactor does after a read.
    int feed(const uint8_t* data, size_t size)
    {
        ACE_Message_Block* block = mbFactory::instance()->get_input_block();
        block->copy(reinterpret_cast<const char*>(data), size);
        return peer_->on_recv_block(block);
    }
    int feed(const std::vector<uint8_t>& bytes) { return feed(bytes.data(), bytes.size()); }

    static std::string BlobText(size_t size, uint32_t context)
    {
        return std::string(size, static_cast<char>('a' + context % 26));
    }
    static std::vector<uint8_t> Blob(size_t size, uint32_t context)
    {
        TBlob blob;
        blob.text = BlobText(size, context);
        return svctest::PackBytes(blob, context);
    }

    // The packet wire, whose body is text, as its receiver must find it.
    static void ExpectArrived(const Delivered& d, const std::vector<uint8_t>& wire, const std::string& text)
    {
        ASSERT_GT(wire.size(), imora::kHeadBytes);
        EXPECT_EQ(d.head, std::vector<uint8_t>(wire.begin(), wire.begin() + imora::kHeadBytes));
        EXPECT_EQ(d.length, wire.size());
        EXPECT_EQ(d.trailer, wire.back());
        EXPECT_TRUE(d.unpacked);
        EXPECT_EQ(d.text, text);
    }

    CImoraSvc owner_;
    TPeerSvc* peer_ = nullptr;
    std::vector<Delivered> delivered_;
};

TEST_F(FramingTest, RandomChunkingDeliversEveryPacketOnceInOrder)
{
    std::mt19937 rng(20240611);
    std::vector<std::vector<uint8_t>> sent;
    std::vector<std::string> texts;
    std::vector<uint8_t> stream;
    for (uint32_t i = 0; i < 60; ++i) {
        const size_t size = std::uniform_int_distribution<size_t>(0, 6000)(rng);
        sent.push_back(Blob(size, i));
        texts.push_back(BlobText(size, i));
        stream.insert(stream.end(), sent.back().begin(), sent.back().end());
    }
    for (size_t pos = 0; pos < stream.size();) {
        // Often tiny cuts, so packet starts split across blocks.
        const size_t most = rng() % 4 == 0 ? 7 : 2048;
        const size_t cut =
            std::min<size_t>(stream.size() - pos, std::uniform_int_distribution<size_t>(1, most)(rng));
        ASSERT_EQ(feed(stream.data() + pos, cut), 0);
        pos += cut;
    }
    ASSERT_EQ(delivered_.size(), sent.size());
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(delivered_[i].context, i);
        ExpectArrived(delivered_[i], sent[i], texts[i]);
    }
    EXPECT_FALSE(peer_->is_closing());
}

TEST_F(FramingTest, TwoPacketsInOneReadAndOneSplitTwoPlusFour)
{
    std::vector<uint8_t> both = Blob(10, 1);
    const std::vector<uint8_t> second = Blob(20, 2);
    both.insert(both.end(), second.begin(), second.end());
    ASSERT_EQ(feed(both), 0);
    ASSERT_EQ(delivered_.size(), 2u);
    ExpectArrived(delivered_[1], second, BlobText(20, 2));

    // Six-byte start split 2 + 4, the rest in a third read.
    const std::vector<uint8_t> third = Blob(100, 3);
    ASSERT_EQ(feed(third.data(), 2), 0);
    ASSERT_EQ(feed(third.data() + 2, 4), 0);
    EXPECT_EQ(delivered_.size(), 2u);
    ASSERT_EQ(feed(third.data() + 6, third.size() - 6), 0);
    ASSERT_EQ(delivered_.size(), 3u);
    ExpectArrived(delivered_[2], third, BlobText(100, 3));
}

TEST_F(FramingTest, FrameLimitsOnTheFirstSixBytes)
{
    struct Case
    {
        uint8_t magic0;
        uint8_t magic1;
        uint32_t length;
        bool accepted;
    };
    const Case cases[] = {
        {0xEA, 0x67, 40, false},       {0xEA, 0x67, 41, true},   {0xEA, 0x67, 16777216, true},
        {0xEA, 0x67, 16777217, false}, {0x47, 0x45, 100, false}, // "GE" of a stray HTTP request
        {0xEA, 0x68, 100, false},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        svctest::LogCapture log;
        const uint8_t start[6] = {c.magic0,
                                  c.magic1,
                                  static_cast<uint8_t>(c.length >> 24),
                                  static_cast<uint8_t>(c.length >> 16),
                                  static_cast<uint8_t>(c.length >> 8),
                                  static_cast<uint8_t>(c.length)};
        const int result = feed(start, sizeof(start));
        EXPECT_EQ(result, c.accepted ? 0 : -1) << c.length;
        EXPECT_EQ(peer_->is_closing(), !c.accepted) << c.length;
        if (!c.accepted) {
            EXPECT_TRUE(log.contains("error input packet, size = " + std::to_string(c.length)));
        }
    }
}

TEST_F(FramingTest, SmallestPacketIsDeliveredAndAHalfPacketWaits)
{
    std::vector<uint8_t> empty(41, 0);
    empty[0] = 0xEA;
    empty[1] = 0x67;
    empty[5] = 41;
    empty[14] = 0x07; // cmd_id 0x07 at offset 11..14
    empty[40] = 0xEB;
    ASSERT_EQ(feed(empty), 0);
    ASSERT_EQ(delivered_.size(), 1u);
    EXPECT_EQ(delivered_[0].cmdId, 7u);

    const std::vector<uint8_t> big = Blob(5000, 9);
    ASSERT_EQ(feed(big.data(), big.size() / 2), 0);
    EXPECT_EQ(delivered_.size(), 1u);
    EXPECT_FALSE(peer_->is_closing());
}

TEST_F(FramingTest, HeartbeatConfigReplyIsNotDeliveredAndLeavesTheReceiveTick)
{
    CHBGetConfig_S2C reply;
    reply.sendIntervalSec = 20;
    ASSERT_EQ(feed(svctest::PackBytes(reply)), 0);
    EXPECT_TRUE(delivered_.empty());
    EXPECT_EQ(peer_->last_recv_tick(), 0u);
    ASSERT_EQ(feed(Blob(3, 1)), 0);
    EXPECT_EQ(delivered_.size(), 1u);
}

TEST_F(FramingTest, HeartbeatConfigOnAClosingPeerSchedulesNothing)
{
    peer_->close_asyn(); // no input task here: only marks the peer closing
    ASSERT_TRUE(peer_->is_closing());
    const int32_t refs = peer_->ref_count();
    CHBGetConfig_S2C reply;
    reply.sendIntervalSec = 20;
    reply.checkIntervalSec = 40;
    reply.deadTimeSec = 90;
    SPacket* packet = SPacket::Create();
    const std::vector<uint8_t> bytes = svctest::PackBytes(reply);
    ACE_Message_Block block(bytes.size());
    block.copy(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    ASSERT_EQ(PacketParser::Instance().LoadPacket(*packet, &block), 0);
    peer_->on_update_heartbeatconfig(packet);
    EXPECT_EQ(peer_->ref_count(), refs);
    EXPECT_EQ(peer_->hb_send_interval(), 15u);
}

TEST(TransportPathTest, SplitPathTakesNameAndExtension)
{
    struct Case
    {
        const wchar_t* path;
        const wchar_t* fname;
        const wchar_t* ext;
    };
    const Case cases[] = {
        {L"C:\\data\\report.final.txt", L"report.final", L".txt"},
        {L"/tmp/up/photo.png", L"photo", L".png"},
        {L"noext", L"noext", L""},
        {L"/a.b/c", L"c", L""},
    };
    for (const Case& c : cases) {
        std::wstring fname;
        std::wstring ext;
        ASSERT_TRUE(TPeerSvc::SplitPathW(c.path, nullptr, nullptr, &fname, &ext));
        EXPECT_EQ(fname, c.fname);
        EXPECT_EQ(ext, c.ext);
    }
    EXPECT_FALSE(TPeerSvc::SplitPathW(nullptr, nullptr, nullptr, nullptr, nullptr));
}

} // namespace
