#include "cipher/PacketCipher.h"
#include "codec/PacketParser.h"
#include "helpers/Bytes.h"
#include "helpers/LogCapture.h"
#include "helpers/TestRecords.h"
#include "task/mbFactory.h"

#include <QString>
#include <ace/Message_Block.h>
#include <gtest/gtest.h>
#include <testsupport/TestEnv.h>
#include <thread>
#include <vector>

using namespace svctest;

namespace {

class PacketParserTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string error;
        auto table = SvcKeyTable::Load(std::string(IMORA_DEFAULT_KEYS), error);
        ASSERT_TRUE(table) << error;
        PacketCipher::InstallKeyTable(table);
    }
    void TearDown() override { PacketCipher::InstallKeyTable(nullptr); }

    std::string PackBytes(SPacket& packet, int expectRc = 0)
    {
        ACE_Message_Block* out = nullptr;
        EXPECT_EQ(PacketParser::Instance().Pack(packet, out), expectRc);
        if (out == nullptr) {
            return std::string();
        }
        std::string bytes(out->rd_ptr(), out->length());
        mbFactory::instance()->free_block(out);
        return bytes;
    }

    // A received packet: loaded from the bytes as one block, record set.
    template <class T> int Receive(const std::string& bytes, SPacket& packet, imora::RecordBody<T>*& body)
    {
        ACE_Message_Block block(bytes.size());
        block.copy(bytes.data(), bytes.size());
        const int rc = PacketParser::Instance().LoadPacket(packet, &block);
        if (rc != 0) {
            return rc;
        }
        body = new imora::RecordBody<T>();
        packet.body = body;
        packet.ownsBody = 1;
        return PacketParser::Instance().Unpack(packet);
    }
};

} // namespace

TEST_F(PacketParserTest, HeartbeatIsFortyOneBytes)
{
    CHeartBeatV2 beat;
    imora::RecordRef<CHeartBeatV2> body(beat);
    SPacket packet;
    packet.head.context = 0x01020304;
    packet.body = &body;
    const std::string bytes = PackBytes(packet);
    EXPECT_EQ(ToHex(bytes), ToHex(Hex("EA 67 00 00 00 29 01 02 03 04 00 00 11 00 01 00 00 02 00 0A 00 00"
                                      "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 EB")));
    EXPECT_EQ(packet.head.length, 41u);
    EXPECT_EQ(packet.head.cmd_id, 0x110001u);
    EXPECT_EQ(packet.head.cipher_mode, 2);
    EXPECT_EQ(packet.head.key_index, 10);

    // Loaded back: 41 bytes of data, an empty body that decrypts to nothing.
    SPacket in;
    imora::RecordBody<CHeartBeatV2>* rec = nullptr;
    ASSERT_EQ(Receive(bytes, in, rec), 0);
    EXPECT_EQ(in.data->length(), 41u);
    EXPECT_EQ(in.head.context, 0x01020304u);
    EXPECT_EQ(in.head.magic, 0xEA67);
}

TEST_F(PacketParserTest, PacketSizesFollowTheBody)
{
    CHBGetConfig_S2C reply{1, 2, 3, 4, "ok"}; // 15 bytes
    imora::RecordRef<CHBGetConfig_S2C> body(reply);
    SPacket packet;
    packet.body = &body;
    const std::string first = PackBytes(packet);
    EXPECT_EQ(first.size(), 57u);
    EXPECT_EQ(PackBytes(packet), first); // zero IV: the same bytes every time

    struct Thirteen
    {
        uint8_t a = 0;
        uint32_t b = 0, c = 0, d = 0;
    };
    const auto layout = imora::RecordLayout::Build<Thirteen>("T", "T", 7, "BWWW", &Thirteen::a, &Thirteen::b,
                                                             &Thirteen::c, &Thirteen::d);
    Thirteen t;
    std::string plain;
    ASSERT_TRUE(imora::PackToBytes(layout, &t, plain));
    EXPECT_EQ(plain.size(), 13u);

    CBatchChatMsg batch; // 72 bytes -> 80 encrypted
    batch.items.resize(2);
    imora::RecordRef<CBatchChatMsg> batchBody(batch);
    packet.body = &batchBody;
    EXPECT_EQ(PackBytes(packet).size(), 40u + 80u + 1u);
}

TEST_F(PacketParserTest, RecordTravelsWithItsHeaderFields)
{
    TChatMsg msg;
    msg.context = 77;
    msg.targetId = 0x1122334455667788;
    msg.senderId = 5; // never sent: the sender is stamped by the library
    msg.value = 9;
    msg.text1 = L"\u4E2D";
    imora::RecordRef<TChatMsg> body(msg);
    SPacket packet;
    packet.head.src_id = 4242;
    packet.body = &body;
    const std::string bytes = PackBytes(packet);
    EXPECT_EQ(packet.head.context, 77u);
    EXPECT_EQ(packet.head.dst_id, 0x1122334455667788u);
    EXPECT_EQ(ToHex(bytes.substr(22, 16)), "00 00 00 00 00 00 10 92 11 22 33 44 55 66 77 88");

    SPacket in;
    imora::RecordBody<TChatMsg>* rec = nullptr;
    ASSERT_EQ(Receive(bytes, in, rec), 0);
    EXPECT_EQ(rec->record.context, 77u);
    EXPECT_EQ(rec->record.senderId, 4242);
    EXPECT_EQ(rec->record.targetId, 0); // not taken from the header on receipt
    EXPECT_EQ(rec->record.value, 9u);
    EXPECT_EQ(rec->record.text1, L"\u4E2D");
}

namespace {

// More header members each way than a layout keeps as plain entries: the
// codec walks the bindings instead, and every member still travels.
struct TManyHeads
{
    int64_t fromSender = 0;
    int64_t fromTarget = 0;
    int64_t sender = 0; // both ways
    int64_t target = 0; // both ways
    int64_t fromContext = 0;
    int8_t toContext = 0;
    int32_t value = 0;
};
IMORA_RECORD(TManyHeads, "TManyHeads", 0x130097, &TManyHeads::value,
             imora::Header(&TManyHeads::fromSender, imora::HeaderField::Sender, imora::HeaderFlow::In),
             imora::Header(&TManyHeads::fromTarget, imora::HeaderField::Target, imora::HeaderFlow::In),
             imora::Header(&TManyHeads::sender, imora::HeaderField::Sender, imora::HeaderFlow::Both),
             imora::Header(&TManyHeads::target, imora::HeaderField::Target, imora::HeaderFlow::Both),
             imora::Header(&TManyHeads::fromContext, imora::HeaderField::Context, imora::HeaderFlow::In),
             imora::Header(&TManyHeads::toContext, imora::HeaderField::Context, imora::HeaderFlow::Out));

} // namespace

TEST_F(PacketParserTest, HeaderMembersBeyondTheLayoutsEntriesStillTravel)
{
    ASSERT_FALSE(imora::LayoutOf<TManyHeads>().headerSlotted);
    TManyHeads sent;
    sent.sender = 0x0102030405060708;
    sent.target = -3;
    sent.toContext = -2; // sign-extended, then the context's 32 bits
    sent.value = 11;
    imora::RecordRef<TManyHeads> body(sent);
    SPacket packet;
    packet.body = &body;
    const std::string bytes = PackBytes(packet);
    EXPECT_EQ(packet.head.src_id, 0x0102030405060708u);
    EXPECT_EQ(packet.head.dst_id, static_cast<uint64_t>(-3));
    EXPECT_EQ(packet.head.context, 0xFFFFFFFEu);

    SPacket in;
    imora::RecordBody<TManyHeads>* rec = nullptr;
    ASSERT_EQ(Receive(bytes, in, rec), 0);
    EXPECT_EQ(rec->record.fromSender, 0x0102030405060708);
    EXPECT_EQ(rec->record.sender, 0x0102030405060708);
    EXPECT_EQ(rec->record.fromTarget, -3);
    EXPECT_EQ(rec->record.target, -3);
    EXPECT_EQ(rec->record.fromContext, 0xFFFFFFFE);
    EXPECT_EQ(rec->record.toContext, 0); // not taken from the header on receipt
    EXPECT_EQ(rec->record.value, 11);
}

TEST_F(PacketParserTest, PacketWithoutRecordIsStillAValidFrame)
{
    SPacket packet;
    packet.head.cmd_id = 0x110005;
    const std::string bytes = PackBytes(packet);
    ASSERT_EQ(bytes.size(), 41u);
    uint32_t length = 0;
    EXPECT_TRUE(PacketParser::CheckFrameStart(reinterpret_cast<const uint8_t*>(bytes.data()), length));
    EXPECT_EQ(static_cast<uint8_t>(bytes[40]), 0xEB);
}

TEST_F(PacketParserTest, UnpackFailures)
{
    CChatMsg chat{3, 4, "a", "b"};
    imora::RecordRef<CChatMsg> body(chat);
    SPacket out;
    out.body = &body;
    const std::string good = PackBytes(out);

    { // No record for the command.
        LogCapture log;
        SPacket in;
        ACE_Message_Block block(good.size());
        block.copy(good.data(), good.size());
        ASSERT_EQ(PacketParser::Instance().LoadPacket(in, &block), 0);
        EXPECT_EQ(PacketParser::Instance().Unpack(in), UnpacketPacket);
        EXPECT_TRUE(log.contains("@LM_ERROR@RspCode::UnpacketPacket, unknown cmd_id = 120010\n"))
            << log.text();
    }
    { // No data.
        SPacket in;
        EXPECT_EQ(PacketParser::Instance().Unpack(in), -1);
    }
    { // Key index out of the table: decrypted with key 10.
        std::string bytes = good;
        bytes[18] = 0;
        bytes[19] = static_cast<char>(200);
        SPacket in;
        imora::RecordBody<CChatMsg>* rec = nullptr;
        ASSERT_EQ(Receive(bytes, in, rec), 0);
        EXPECT_EQ(rec->record.text2, "b");
    }
    for (uint8_t mode : {uint8_t{0}, uint8_t{3}, uint8_t{1}}) {
        // A body encrypted in CBC does not decrypt in other modes (ECB gives
        // bad padding for these bytes, the others fail outright).
        std::string bytes = good;
        bytes[17] = static_cast<char>(mode);
        LogCapture log;
        SPacket in;
        imora::RecordBody<CChatMsg>* rec = nullptr;
        const int rc = Receive(bytes, in, rec);
        if (mode != 1) {
            EXPECT_EQ(rc, DecryptPacket);
            EXPECT_TRUE(log.contains("RspCode::DecryptPacket, cmd_id = 120010\n")) << log.text();
        }
    }
    { // A body that decrypts but does not unpack: three log entries.
        CHBGetConfig_S2C shortRecord{1, 2, 3, 4, ""};
        imora::RecordRef<CHBGetConfig_S2C> shortBody(shortRecord);
        SPacket o;
        o.body = &shortBody;
        std::string bytes = PackBytes(o);
        bytes[14] = 0x10; // claim the chat command
        LogCapture log;
        SPacket in;
        imora::RecordBody<CChatMsg>* rec = nullptr;
        EXPECT_EQ(Receive(bytes, in, rec), UnpacketBodyData);
        const std::string text = log.text();
        EXPECT_NE(text.find("UnpacketBodyData, cmd_id = 110010, size = 57 | mb_size = 57 | 120010\n"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("packet_head:"), std::string::npos);
        EXPECT_NE(text.find("packet_body:"), std::string::npos);
    }
}

TEST_F(PacketParserTest, LoadPacketChecksTheLengthField)
{
    CChatMsg chat{3, 4, "a", "b"};
    imora::RecordRef<CChatMsg> body(chat);
    SPacket out;
    out.body = &body;
    const std::string good = PackBytes(out);

    // Gathered from a chain of small blocks, with a following packet's bytes.
    std::string stream = good + good.substr(0, 10);
    std::vector<std::unique_ptr<ACE_Message_Block>> blocks;
    for (size_t at = 0; at < stream.size(); at += 7) {
        const size_t n = std::min<size_t>(7, stream.size() - at);
        blocks.emplace_back(new ACE_Message_Block(n));
        blocks.back()->copy(stream.data() + at, n);
        if (blocks.size() > 1) {
            blocks[blocks.size() - 2]->cont(blocks.back().get());
        }
    }
    SPacket in;
    ASSERT_EQ(PacketParser::Instance().LoadPacket(in, blocks.front().get()), 0);
    EXPECT_EQ(in.data->length(), good.size());
    for (auto& b : blocks) {
        b->cont(nullptr);
    }
    imora::RecordBody<CChatMsg>* rec = new imora::RecordBody<CChatMsg>();
    in.body = rec;
    in.ownsBody = 1;
    ASSERT_EQ(PacketParser::Instance().Unpack(in), 0);
    EXPECT_EQ(rec->record.msgId, 3);

    for (uint32_t length : {0u, 40u, static_cast<uint32_t>(good.size() + 1)}) {
        std::string bytes = good;
        imora::StoreBE(reinterpret_cast<uint8_t*>(&bytes[2]), length, 4);
        LogCapture log;
        SPacket bad;
        ACE_Message_Block block(bytes.size());
        block.copy(bytes.data(), bytes.size());
        EXPECT_EQ(PacketParser::Instance().LoadPacket(bad, &block), UnpacketPacket) << length;
    }
    LogCapture log;
    SPacket tooShort;
    ACE_Message_Block block(20);
    block.copy(good.data(), 20);
    EXPECT_EQ(PacketParser::Instance().LoadPacket(tooShort, &block), UnpacketPacket);
    EXPECT_TRUE(log.contains("@LM_ERROR@RspCode::UnpacketPacket, get packet head fail\n"));
}

// The body is deciphered in the packet's own bytes: once per load, whatever
// the packet held before.
TEST_F(PacketParserTest, ABodyIsDecipheredOnceInThePacketsOwnBytes)
{
    auto packed = [this](const CChatMsg& chat) {
        CChatMsg copy = chat;
        imora::RecordRef<CChatMsg> body(copy);
        SPacket out;
        out.body = &body;
        return PackBytes(out);
    };
    const std::string longText(300, 'L');
    const std::string first = packed(CChatMsg{1, 2, longText, "{\"font\":\"x\"}"});
    const std::string second = packed(CChatMsg{3, 4, "s", ""});
    // The first packet's header and first 17 cipher bytes: not whole blocks.
    std::string cut = first.substr(0, imora::kHeadBytes + 17) + first.back();
    imora::StoreBE(reinterpret_cast<uint8_t*>(&cut[2]), cut.size(), 4);

    SPacket in;
    auto load = [&in](const std::string& bytes) {
        ACE_Message_Block block(bytes.size());
        block.copy(bytes.data(), bytes.size());
        return PacketParser::Instance().LoadPacket(in, &block);
    };
    auto unpack = [&in](CChatMsg& into) {
        imora::RecordRef<CChatMsg> body(into);
        in.body = &body;
        in.ownsBody = 0;
        const int rc = PacketParser::Instance().Unpack(in);
        in.body = nullptr;
        return rc;
    };

    ASSERT_EQ(load(first), 0);
    for (int pass = 0; pass < 2; ++pass) { // a second unpack reads the same plain bytes
        CChatMsg got;
        ASSERT_EQ(unpack(got), 0) << pass;
        EXPECT_EQ(got.msgId, 1) << pass;
        EXPECT_EQ(got.text1, longText) << pass;
        EXPECT_EQ(got.text2, "{\"font\":\"x\"}") << pass;
    }

    // The same packet loaded with a shorter one: nothing of the first shows.
    ASSERT_EQ(load(second), 0);
    EXPECT_EQ(in.data->length(), second.size());
    CChatMsg got{9, 9, "stale", "stale"};
    ASSERT_EQ(unpack(got), 0);
    EXPECT_EQ(got.msgId, 3);
    EXPECT_EQ(got.value, 4);
    EXPECT_EQ(got.text1, "s");
    EXPECT_EQ(got.text2, "");

    // Then one cut short after a long one: refused, and refused again.
    ASSERT_EQ(load(first), 0);
    ASSERT_EQ(unpack(got), 0);
    ASSERT_EQ(load(cut), 0);
    for (int pass = 0; pass < 2; ++pass) {
        LogCapture log;
        CChatMsg refused;
        EXPECT_EQ(unpack(refused), DecryptPacket) << pass;
        EXPECT_TRUE(log.contains("@LM_ERROR@RspCode::DecryptPacket, cmd_id = 120010\n")) << log.text();
        EXPECT_TRUE(refused.text1.empty()) << pass;
    }

    // And a whole one after the refusal decodes as sent.
    ASSERT_EQ(load(second), 0);
    CChatMsg again;
    ASSERT_EQ(unpack(again), 0);
    EXPECT_EQ(again.text1, "s");
}

TEST_F(PacketParserTest, AnEndedPacketIsMadeAgainAsNewAndNothingStillHeldIsWrittenOver)
{
    auto packed = [this](int64_t id, const std::string& text) {
        CChatMsg chat{id, 5, text, "{}"};
        imora::RecordRef<CChatMsg> body(chat);
        SPacket out;
        out.body = &body;
        out.head.context = static_cast<uint32_t>(id);
        return PackBytes(out);
    };
    auto load = [](SPacket& packet, const std::string& bytes) {
        ACE_Message_Block block(bytes.size());
        block.copy(bytes.data(), bytes.size());
        return PacketParser::Instance().LoadPacket(packet, &block);
    };
    auto unpack = [](SPacket& packet, CChatMsg& into) {
        imora::RecordRef<CChatMsg> body(into);
        packet.ownsBody = 0;
        packet.body = &body;
        const int rc = PacketParser::Instance().Unpack(packet);
        packet.body = nullptr;
        return rc;
    };
    const std::string first = packed(1, std::string(200, 'a'));
    const std::string second = packed(2, "b");
    const std::string third = packed(3, std::string(3000, 'c'));

    // Still held by a second holder after its first let go: the next packet
    // is another one, and loading it leaves the held one as it was.
    SPacket* held = SPacket::Create();
    ASSERT_NE(held, nullptr);
    ASSERT_EQ(load(*held, first), 0);
    held->add_ref();
    held->release();
    SPacket* next = SPacket::Create();
    ASSERT_NE(next, nullptr);
    EXPECT_NE(next, held);
    ASSERT_EQ(load(*next, second), 0);
    CChatMsg got;
    ASSERT_EQ(unpack(*held, got), 0);
    EXPECT_EQ(got.msgId, 1);
    EXPECT_EQ(got.text1, std::string(200, 'a'));
    EXPECT_EQ(held->head.context, 1u);

    // A block someone else still reaches when its packet ends goes with them:
    // the packet made next writes into another.
    ACE_Message_Block* shared = next->data->duplicate();
    const std::string sharedBytes(shared->rd_ptr(), shared->length());
    held->release();
    next->release();
    for (int i = 0; i < 3; ++i) {
        SPacket* again = SPacket::Create();
        ASSERT_NE(again, nullptr);
        // As new: nothing of the packet it was.
        EXPECT_EQ(again->refCount, 1);
        EXPECT_EQ(again->ownsBody, 1);
        EXPECT_EQ(again->body, nullptr);
        EXPECT_EQ(again->head.cmd_id, 0u);
        EXPECT_EQ(again->head.context, 0u);
        EXPECT_EQ(again->head.length, 0u);
        EXPECT_EQ(again->plainBytes, SPacket::kCipherText);
        EXPECT_TRUE(again->data == nullptr || again->data->length() == 0);
        EXPECT_NE(again->data, shared);
        // A longer one than its block held before is loaded whole.
        ASSERT_EQ(load(*again, third), 0);
        CChatMsg read;
        ASSERT_EQ(unpack(*again, read), 0);
        EXPECT_EQ(read.msgId, 3);
        EXPECT_EQ(read.text1, std::string(3000, 'c'));
        EXPECT_EQ(again->head.context, 3u);
        again->release();
    }
    EXPECT_EQ(std::string(shared->rd_ptr(), shared->length()), sharedBytes);
    shared->release();
}

TEST(PacketFrame, FirstSixBytes)
{
    struct Case
    {
        const char* bytes;
        bool ok;
    };
    const Case cases[] = {
        {"EA 67 00 00 00 29", true},  {"EA 67 01 00 00 00", true},  {"EA 67 00 00 00 28", false},
        {"EA 67 01 00 00 01", false}, {"EA 66 00 00 00 29", false}, {"67 EA 00 00 00 29", false},
    };
    for (const Case& c : cases) {
        const std::string b = Hex(c.bytes);
        uint32_t length = 0;
        EXPECT_EQ(PacketParser::CheckFrameStart(reinterpret_cast<const uint8_t*>(b.data()), length), c.ok)
            << c.bytes;
    }
}

namespace {
struct CBigBody
{
    std::vector<uint8_t> bytes;
};
IMORA_RECORD(CBigBody, "CBigBody", 0x130009, imora::Count<uint32_t>(), imora::As<int8_t>(&CBigBody::bytes));
} // namespace

TEST_F(PacketParserTest, BodyBeyondTheLargestPacketFailsToPack)
{
    CBigBody big;
    big.bytes.assign(imora::kMaxPlainBodyBytes - 4, 1);
    imora::RecordRef<CBigBody> body(big);
    SPacket packet;
    packet.body = &body;
    const size_t largest = PackBytes(packet).size();
    EXPECT_EQ(largest, 40 + (imora::kMaxPlainBodyBytes / 16 + 1) * 16 + 1);
    EXPECT_LE(largest, imora::kMaxPacketBytes);

    big.bytes.push_back(1);
    LogCapture log;
    EXPECT_EQ(PackBytes(packet, PacketBodyData), "");
    EXPECT_TRUE(log.contains("@LM_ERROR@RspCode::PacketBodyData, cmd_id = 130009\n")) << log.text();
}

// Packing and decrypting reuse a block per thread: what a thread handled
// before (a body larger than it keeps, a body refused halfway) never shows
// in its next packet, and threads packing at once never share a block.
TEST_F(PacketParserTest, EveryPacketStandsAloneOnEveryThread)
{
    CHBGetConfig_S2C small{1, 2, 3, 4, "ok"};
    CBigBody large;
    large.bytes.assign(100000, 7);
    TPushAck refused;
    refused.ids = {1, 2, 3};
    refused.note = "123456789"; // over its limit, after the ids are packed
    imora::RecordRef<CHBGetConfig_S2C> smallBody(small);
    imora::RecordRef<CBigBody> largeBody(large);
    imora::RecordRef<TPushAck> refusedBody(refused);
    SPacket packet;
    packet.body = &smallBody;
    const std::string smallBytes = PackBytes(packet);
    packet.body = &largeBody;
    const std::string largeBytes = PackBytes(packet);

    LogCapture log;
    auto run = [&] {
        for (int i = 0; i < 20; ++i) {
            SPacket p;
            p.body = &refusedBody;
            PackBytes(p, PacketBodyData);
            p.body = &largeBody;
            EXPECT_EQ(PackBytes(p), largeBytes);
            p.body = &smallBody;
            EXPECT_EQ(PackBytes(p), smallBytes);

            SPacket bigIn;
            imora::RecordBody<CBigBody>* bigBack = nullptr;
            ASSERT_EQ(Receive(largeBytes, bigIn, bigBack), 0);
            EXPECT_EQ(bigBack->record.bytes, large.bytes);
            SPacket smallIn;
            imora::RecordBody<CHBGetConfig_S2C>* smallBack = nullptr;
            ASSERT_EQ(Receive(smallBytes, smallIn, smallBack), 0);
            EXPECT_EQ(smallBack->record.text, "ok");
            EXPECT_EQ(smallBack->record.spare, 4);
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back(run);
    }
    run();
    for (auto& t : threads) {
        t.join();
    }
}
