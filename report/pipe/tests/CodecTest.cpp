// The frame and the tagged-item codec, against hand-made bytes.
#include "PipeTestUtil.h"
#include "pipe/AppMessages.h"

#include <gtest/gtest.h>

using namespace qzpipe;
using namespace pipetest;

namespace {

// Copies everything up to GetSize, so it suits a stream whose size is exactly its content, as
// after Marshal. A stream still being written can be larger than what was put into it.
Bytes ToBytes(const CPipeStream& s)
{
    return Bytes(s.GetData(), s.GetData() + s.GetSize());
}

} // namespace

// Pins the wire layout from both sides: the whole frame against the helper's, then parts of the
// header against literal bytes, so a mistake shared by Frame and Marshal would still show there.
TEST(PipeCodec, HeartbeatMarshalsToGoldenBytes)
{
    CPipeMessage heart(kMsgHeart);
    heart.SetFromTo(PipeName("PipeClientQZClient"), PipeName("PipeServerQZReport"));
    CPipeStream frame;
    ASSERT_EQ(kOk, heart.Marshal(frame));
    // The header is 4 bytes each of magic, version and id, two name fields of 256 bytes and a
    // 4-byte body length: 12 + 512 + 4 = 528. The four body items add 6 + 6 + 8 + 7 = 27.
    ASSERT_EQ(528u + 27u, frame.GetSize());

    // Each item starts with a 2-byte little-endian tag. Text follows it with a 4-byte count in
    // bytes that includes the terminator, so an empty wide text counts 2 and an empty narrow one
    // 1.
    const Bytes body = {5,  0, 0, 0, 0, 0,       // UINT 0
                        5,  0, 0, 0, 0, 0,       // UINT 0
                        11, 0, 2, 0, 0, 0, 0, 0, // TEXTW count 2, NUL
                        12, 0, 1, 0, 0, 0, 0};   // TEXTA count 1, NUL
    EXPECT_EQ(Frame(kMsgHeart, PipeName("PipeClientQZClient"), PipeName("PipeServerQZReport"), body),
              ToBytes(frame));
    const Bytes bytes = ToBytes(frame);
    EXPECT_EQ((Bytes{'P', 'M', 'S', 'G', 1, 0, 0, 0, 2, 0, 0, 0}), Bytes(bytes.begin(), bytes.begin() + 12));
    // The body length is the header's last field, at offset 12 + 256 + 256 = 524.
    EXPECT_EQ((Bytes{27, 0, 0, 0}), Bytes(bytes.begin() + 524, bytes.begin() + 528));
}

// Every kind the codec reads, from hand-made items, in one body; each read
// also proves that a reader of another kind refuses the item and leaves the
// position where it was.
TEST(PipeCodec, ReadsAllThirteenKinds)
{
    // Items are given as raw bit patterns, with the high bit set in the signed ones to catch a
    // lost sign: 0x80 must read as -128, 0x8001 as -32767 and 0xFFFFFFFE as -2. The reads below
    // must keep this order.
    const Bytes body =
        Cat({Item(1, 0xFE, 1), Item(2, 0x80, 1), Item(3, 0xBEEF, 2), Item(4, 0x8001, 2),
             Item(5, 0xDEADBEEF, 4), Item(6, 0xFFFFFFFE, 4), Item(7, 7, 4), Item(8, 0x80000000, 4),
             Item(9, 0x1122334455667788ULL, 8), Item(10, 0xFFFFFFFFFFFFFFFFULL, 8), TextWItem(u"h\u00e9llo"),
             TextAItem("narrow"), Cat({Item(13, 3, 4), Bytes{0xAA, 0x00, 0x0F}})});
    CPipeStreamMarshal c(Stream(body));
    // Tries a reader that cannot match the next item: ReadUINT64 when that item is a UINT (tag 5),
    // otherwise ReadUINT. The real read that follows each call works only if the position did not
    // move.
    auto wrongKindLeavesPosition = [&c](uint16_t tag) {
        const uint32_t before = c.GetPosition();
        uint64_t v64 = 0;
        uint32_t v32 = 0;
        const bool read = tag == 5 ? c.ReadUINT64(v64) : c.ReadUINT(v32);
        return !read && c.GetPosition() == before;
    };
    uint8_t u8 = 0;
    int8_t s8 = 0;
    uint16_t u16 = 0;
    int16_t s16 = 0;
    uint32_t u32 = 0;
    int32_t s32 = 0;
    uint64_t u64 = 0;
    int64_t s64 = 0;
    EXPECT_TRUE(wrongKindLeavesPosition(1));
    ASSERT_TRUE(c.ReadBYTE(u8));
    EXPECT_EQ(0xFE, u8);
    ASSERT_TRUE(c.ReadCHAR(s8));
    EXPECT_EQ(-128, s8);
    ASSERT_TRUE(c.ReadUSHORT(u16));
    EXPECT_EQ(0xBEEF, u16);
    ASSERT_TRUE(c.ReadSHORT(s16));
    EXPECT_EQ(-32767, s16);
    EXPECT_TRUE(wrongKindLeavesPosition(5));
    ASSERT_TRUE(c.ReadUINT(u32));
    EXPECT_EQ(0xDEADBEEFu, u32);
    EXPECT_TRUE(wrongKindLeavesPosition(6)); // an INT is not a UINT
    ASSERT_TRUE(c.ReadINT(s32));
    EXPECT_EQ(-2, s32);
    // ULONG and LONG take 4 bytes on the wire and land in 32-bit variables, whatever width the
    // platform's own long has.
    ASSERT_TRUE(c.ReadULONG(u32));
    EXPECT_EQ(7u, u32);
    ASSERT_TRUE(c.ReadLONG(s32));
    EXPECT_EQ(INT32_MIN, s32);
    ASSERT_TRUE(c.ReadUINT64(u64));
    EXPECT_EQ(0x1122334455667788ULL, u64);
    ASSERT_TRUE(c.ReadINT64(s64));
    EXPECT_EQ(-1, s64);
    std::u16string w;
    ASSERT_TRUE(c.ReadTextW(w));
    EXPECT_EQ(u"h\u00e9llo", w);
    std::string a;
    ASSERT_TRUE(c.ReadTextA(a));
    EXPECT_EQ("narrow", a);
    std::vector<uint8_t> bin;
    ASSERT_TRUE(c.ReadBinary(bin));
    EXPECT_EQ((std::vector<uint8_t>{0xAA, 0x00, 0x0F}), bin);
    // All items are used up here, so the next read has no tag left to find and must fail.
    EXPECT_EQ(body.size(), c.GetPosition());
    EXPECT_FALSE(c.ReadBYTE(u8));

    // The writers produce the same bytes as the hand-made items.
    CPipeStreamMarshal out;
    // The binary holds a zero byte in the middle, so its length is passed explicitly; measured as
    // a C string it would end after one byte.
    ASSERT_TRUE(out.WriteUINT(0xDEADBEEF) && out.WriteINT(-2) && out.WriteUINT64(0x1122334455667788ULL) &&
                out.WriteINT64(-1) && out.WriteTextW(u"h\u00e9llo") && out.WriteTextA("narrow") &&
                out.WriteBinary("\xAA\x00\x0F", 3));
    // An empty binary is refused and must leave no trace: the comparison below would show a stray
    // tag or count.
    EXPECT_FALSE(out.WriteBinary("", 0));
    // Cut at the position, not the size: the buffer grows in steps ahead of the writes, so GetSize
    // would take in unused bytes.
    const Bytes written(out.Stream().GetData(), out.Stream().GetData() + out.GetPosition());
    EXPECT_EQ(Cat({Item(5, 0xDEADBEEF, 4), Item(6, 0xFFFFFFFE, 4), Item(9, 0x1122334455667788ULL, 8),
                   Item(10, 0xFFFFFFFFFFFFFFFFULL, 8), TextWItem(u"h\u00e9llo"), TextAItem("narrow"),
                   Cat({Item(13, 3, 4), Bytes{0xAA, 0x00, 0x0F}})}),
              written);
}

// Covers both ways the buffer grows when a text item does not fit in the first 1024 bytes.
TEST(PipeCodec, GrowthRule)
{
    struct Case
    {
        const char* what;
        int uintsBefore;
        size_t chars;
        bool exact; // grows to position + item size, else by 1024
    };
    // One UINT puts the position at 6, and 6 + 1208 = 1214 becomes the new size, though 2048 would
    // have held it too. The second case needs three UINTs: 18 + 1008 = 1026 just overflows, while
    // after one UINT 6 + 1008 = 1014 would fit and nothing would grow.
    const Case cases[] = {
        {"600 characters grow to exactly position + 1208", 1, 600, true},
        {"500 characters grow by 1024", 3, 500, false},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.what);
        CPipeStreamMarshal c;
        for (int i = 0; i < tc.uintsBefore; ++i) {
            ASSERT_TRUE(c.WriteUINT(1));
        }
        ASSERT_EQ(1024u, c.Stream().GetSize());
        const uint32_t position = c.GetPosition();
        ASSERT_TRUE(c.WriteTextW(std::u16string(tc.chars, u'x')));
        // Two bytes a character, plus 2 for the tag, 4 for the count and 2 for the terminator.
        const uint32_t itemSize = 2 * static_cast<uint32_t>(tc.chars) + 8;
        EXPECT_EQ(tc.exact ? position + itemSize : 2048u, c.Stream().GetSize());
        EXPECT_EQ(position + itemSize, c.GetPosition());
        // The bytes before the item survived the growth.
        uint32_t first = 0;
        // Reading and writing share one position, so it has to go back to the start before the
        // first item can be read.
        ASSERT_TRUE(c.Seek(0, false));
        ASSERT_TRUE(c.ReadUINT(first));
        EXPECT_EQ(1u, first);
    }
}

TEST(PipeCodec, EdgesOfTheBody)
{
    // A CHAR with exactly 3 bytes left.
    {
        CPipeStreamMarshal c(Stream(Item(2, 0x7F, 1)));
        int8_t v = 0;
        EXPECT_TRUE(c.ReadCHAR(v));
        EXPECT_EQ(127, v);
    }
    // A text count past the body: refused, position unchanged, nothing sized
    // from the count.
    {
        // Bytes 2 to 5 are the count, which becomes 0x7FFFFFFF while only 8 bytes of text follow
        // it.
        Bytes body = TextWItem(u"abc");
        body[2] = 0xFF;
        body[3] = 0xFF;
        body[4] = 0xFF;
        body[5] = 0x7F;
        CPipeStreamMarshal c(Stream(body));
        std::u16string text;
        EXPECT_FALSE(c.ReadTextW(text));
        EXPECT_EQ(0u, c.GetPosition());
    }
    // Seek from the end; past the size is refused.
    {
        CPipeStreamMarshal c(Stream(Bytes(10, 0)));
        // From the end the offset counts backwards: 10 - 4 = 6. The refused seek below must leave
        // that 6 in place.
        EXPECT_TRUE(c.Seek(4, true));
        EXPECT_EQ(6u, c.GetPosition());
        EXPECT_FALSE(c.Seek(11, false));
        EXPECT_EQ(6u, c.GetPosition());
    }
}

TEST(PipeCodec, HeaderNamesVersionAndEmptyBody)
{
    // A From of 200 units arrives as its first 127; the version is not checked.
    const std::u16string longFrom = PipeName(std::string(200, 'a'));
    Bytes frame = Frame(kMsgUserLogout, longFrom, PipeName("To"), {});
    frame[4] = 7;
    CPipeStream s = Stream(frame);
    CPipeMessageBase* m = nullptr;
    // kFalse still hands out a message, which the caller owns and must release just as after kOk.
    ASSERT_EQ(kFalse, CreatePipeMessageFromStream(&s, &m)); // empty body: 1, no body read
    EXPECT_EQ(longFrom.substr(0, 127), m->GetFrom());
    EXPECT_EQ(u"", dynamic_cast<CPipeMessage*>(m)->WideText);
    EXPECT_EQ(0u, m->GetBodyLength());
    m->Release();

    // An unterminated name field stops at unit 127.
    Bytes full = Frame(kMsgHeart, {}, {}, CommonBody());
    // Fills the low byte of all 128 units of the From field, leaving no terminator in it. The
    // reader has to stop by itself at 127 instead of running on into To.
    for (uint32_t i = 0; i < 256; i += 2) {
        full[12 + i] = 'z';
    }
    s = Stream(full);
    ASSERT_EQ(kOk, CreatePipeMessageFromStream(&s, &m));
    EXPECT_EQ(std::u16string(127, u'z'), m->GetFrom());
    m->Release();

    // A sender cuts names to 127 units too.
    CPipeMessage heart(kMsgHeart);
    heart.SetFromTo(longFrom, {});
    CPipeStream out;
    ASSERT_EQ(kOk, heart.Marshal(out));
    PipeMessageHeader header;
    ASSERT_EQ(kOk, ReadPipeMessageHeader(&out, header));
    EXPECT_EQ(longFrom.substr(0, 127), header.from);
}

TEST(PipeCodec, ReferenceCountsAndTable)
{
    CPipeMessageBase* m = nullptr;
    ASSERT_EQ(kOk, CreatePipeMessageObj(kMsgHeart, &m));
    EXPECT_EQ(kMsgHeart, m->GetMessageId()); // made by the result's create function
    EXPECT_NE(nullptr, dynamic_cast<CPipeMessage*>(m));
    // A created message starts with one reference, owned by the caller, hence 2 after the first
    // AddRef.
    EXPECT_EQ(2, m->AddRef());
    EXPECT_EQ(1, m->Release());
    EXPECT_EQ(0, m->Release()); // deleted (the sanitizer build sees a leak otherwise)

    // A message on the stack must not be deleted by Release. After one AddRef a heap message would
    // reach 0 at the second Release; this one stays at 1.
    CStackPipeMessage<CPipeMessageOperator> op;
    op.AddRef();
    EXPECT_EQ(1, op.Release());
    EXPECT_EQ(1, op.Release());

    EXPECT_EQ(kENotImpl, CreatePipeMessageObj(999, &m));
    // m still held the address of the message deleted above, so this proves that a failed create
    // clears the pointer.
    EXPECT_EQ(nullptr, m);
    EXPECT_EQ(kEInvalidArg, CreatePipeMessageObj(kMsgHeart, nullptr));
    int entries = 0;
    // Counts the registered ids below 2000; registering another one in that range means raising
    // the 14.
    for (uint32_t id = 0; id < 2000; ++id) {
        entries += FindPipeMessageType(id) != nullptr;
    }
    EXPECT_EQ(14, entries);
}

TEST(PipeCodec, DumpText)
{
    CPipeMessage msg(kMsgHeart);
    msg.SetFromTo(u"A", u"B");
    msg.Number = 0xFFFFFFFF;
    // 22 characters, of which the dump shows the first 15 and then three dots.
    msg.WideText = u"0123456789abcdefghijKL";
    msg.NarrowText = "short";
    std::string text;
    ASSERT_EQ(kOk, msg.Dump(text));
    EXPECT_EQ(0u, text.find("===>>>PIPE MSG DUMP BEGIN<<<===[PID:")) << text;
    // Matched as a fragment because the process id and the other bracketed values around it vary
    // between runs. Integers appear as hex and as signed decimal, so FFFFFFFF shows -1 even for a
    // UINT.
    EXPECT_NE(std::string::npos,
              text.find("]\r\n[2, PIPEMSG_SYSTEM_HEART(CPipeMessage), From:A, To:B]\r\n\tMessageData[\r\n"
                        "\t\tData_1 [UINT]\t[FFFFFFFF,\t-1]\r\n"
                        "\t\tData_2 [UINT]\t[00000000,\t0]\r\n"
                        "\t\tData_3 [TEXTW]\t[0123456789abcde...]\r\n"
                        "\t\tData_4 [TEXTA]\t[short]\r\n\t]\r\n["))
        << text;
    EXPECT_NE(std::string::npos, text.find("]\r\n===>>> PIPE MSG DUMP END <<<===\r\n")) << text;

    // A derived message dumps its own items after the four common ones, which makes CID the fifth.
    CMessageEnterQZRoom room;
    room.CID = -5;
    ASSERT_EQ(kOk, room.Dump(text));
    EXPECT_NE(std::string::npos, text.find("(CMessageEnterQZRoom)")) << text;
    EXPECT_NE(std::string::npos, text.find("\t\tData_5 [INT64]\t[FFFFFFFFFFFFFFFB,\t-5]\r\n")) << text;

    // An id without a table entry can still be constructed and dumped, though CreatePipeMessageObj
    // refuses such an id.
    CPipeMessage unknown(4242);
    ASSERT_EQ(kOk, unknown.Dump(text));
    EXPECT_NE(std::string::npos, text.find("[4242, UnknownMessage(CPipeMessage)")) << text;
}
