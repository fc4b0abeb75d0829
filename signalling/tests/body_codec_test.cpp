/*
 * Packs records to bytes and checks them against hex written out by hand, then reads bytes back
 * into records, including bytes that must be refused. Some records carry a declared layout and go
 * straight through PackToBytes and UnpackFromBytes; others get a layout built inside the test from
 * a format string and member pointers, which is passed along with the record. A refusal shows as a
 * false result and often also as a log text, so the LogCapture has to exist before the call that
 * fails. The last test drops the hand-written bytes and checks a property instead: whatever
 * unpacks and packs again must stay stable from then on.
 */
#include "codec/BodyCodec.h"
#include "codec/MsgDump.h"
#include "helpers/Bytes.h"
#include "helpers/LogCapture.h"
#include "helpers/TestRecords.h"

#include <ace/Message_Block.h>
#include <gtest/gtest.h>
#include <random>

using namespace svctest;

namespace {

// text2 is left empty on purpose: it still costs five bytes, a length of 1 and its NUL. An item is
// then 8 + 4 + 8 + (4 + 3) + (4 + 1) = 32 bytes, and the batch 8 + 2 * 32 = 72.
CBatchChatMsg TwoItemBatch()
{
    CBatchChatMsg batch;
    batch.value = 7;
    batch.count = 2;
    for (int i = 0; i < 2; ++i) {
        CBatchChatMsg::CMsgItem item;
        item.msgId = 1001;
        item.value = 5;
        item.senderId = 2002;
        item.text1 = "hi";
        batch.items.push_back(item);
    }
    return batch;
}

// First row: value 7 and the count 2. Each further row is one item: msgId 0x3E9 = 1001, value 5,
// senderId 0x7D2 = 2002, length 3 with "hi" and its NUL, length 1 with a lone NUL. Tests below
// patch this by offset, so its shape must not change without them.
const char* kBatchBytes =
    "00 00 00 07 00 00 00 02"
    "00 00 00 00 00 00 03 E9 00 00 00 05 00 00 00 00 00 00 07 D2 00 00 00 03 68 69 00 00 00 00 01 00"
    "00 00 00 00 00 00 03 E9 00 00 00 05 00 00 00 00 00 00 07 D2 00 00 00 03 68 69 00 00 00 00 01 00";

// EXPECT and not ASSERT: a fatal assertion returns without a value, which a function returning a
// string cannot do. After a failed packing the caller still gets whatever out holds.
template <class T> std::string Packed(const T& record)
{
    std::string out;
    EXPECT_TRUE(imora::PackToBytes(record, out));
    return out;
}

} // namespace

TEST(BodyCodec, ConfigReplyPacksToItsFifteenBytes)
{
    CHBGetConfig_S2C reply;
    reply.interval = 1;
    reply.timeout = 2;
    reply.retries = 3;
    reply.spare = 4;
    reply.text = "ok";
    // Four 16-bit fields make 8 bytes, the length 4, and "ok" with its NUL 3: fifteen. The length
    // 3 counts the NUL.
    const std::string bytes = Packed(reply);
    EXPECT_EQ(ToHex(bytes), ToHex(Hex("00 01 00 02 00 03 00 04 00 00 00 03 6F 6B 00")));

    CHBGetConfig_S2C back;
    ASSERT_TRUE(imora::UnpackFromBytes(bytes.data(), bytes.size(), back));
    EXPECT_EQ(back.interval, 1);
    EXPECT_EQ(back.spare, 4);
    EXPECT_EQ(back.text, "ok");
}

TEST(BodyCodec, BatchChatBodyIsSeventyTwoBytesWhateverTheCountHolds)
{
    CBatchChatMsg batch = TwoItemBatch();
    const std::string expected = Hex(kBatchBytes);
    ASSERT_EQ(expected.size(), 72u);
    EXPECT_EQ(ToHex(Packed(batch)), ToHex(expected));

    // The wire count is the vector's size; the record keeps its own value.
    batch.count = 0;
    EXPECT_EQ(ToHex(Packed(batch)), ToHex(expected));
    // Packing takes the record as const, so the count it writes from the vector's size is not
    // stored back.
    EXPECT_EQ(batch.count, 0);
    batch.count = 9;
    EXPECT_EQ(ToHex(Packed(batch)), ToHex(expected));

    CBatchChatMsg back;
    ASSERT_TRUE(imora::UnpackFromBytes(expected.data(), expected.size(), back));
    EXPECT_EQ(back.value, 7);
    // Reading is where the member does get the wire's count.
    EXPECT_EQ(back.count, 2);
    ASSERT_EQ(back.items.size(), 2u);
    EXPECT_EQ(back.items[1].msgId, 1001);
    EXPECT_EQ(back.items[1].senderId, 2002);
    EXPECT_EQ(back.items[1].text1, "hi");
    EXPECT_EQ(back.items[1].text2, "");
}

TEST(BodyCodec, EmptyFormatPacksToNothing)
{
    // A body of no bytes is a valid message for such a record, not a truncated one, so both
    // directions must succeed.
    EXPECT_EQ(Packed(CHeartBeatV2{}), "");
    CHeartBeatV2 back;
    EXPECT_TRUE(imora::UnpackFromBytes("", 0, back));
}

namespace {

// Gives the malformed formats below members to pair with; the values play no part in the failures.
struct BadVec
{
    uint8_t b = 0;
    std::string s;
    std::vector<uint8_t> v;
};

struct BadCase
{
    const char* format;
    int fields; // 0: none, 1: v, 2: s v, 3: b v, 4: b
    const char* logText;
};

// The member lists are spelled out for each case because Build takes member pointers as arguments,
// whose number and types are fixed at compile time; only the format can vary at run time.
imora::RecordLayout BadLayout(const BadCase& c)
{
    using L = imora::RecordLayout;
    switch (c.fields) {
    case 1:
        return L::Build<BadVec>("BadVec", "BadVec", 0, c.format, &BadVec::v);
    case 2:
        return L::Build<BadVec>("BadVec", "BadVec", 0, c.format, &BadVec::s, &BadVec::v);
    case 3:
        return L::Build<BadVec>("BadVec", "BadVec", 0, c.format, &BadVec::b, &BadVec::v);
    default:
        return L::Build<BadVec>("BadVec", "BadVec", 0, c.format, &BadVec::b);
    }
}

} // namespace

TEST(BodyCodec, BadFormatsFailWithTheirLogTexts)
{
    // A vector takes three characters in a format: its count, v, and the kind of its elements, as
    // in "Wvb". The rows break one place each: no count, a count that is a string, an element kind
    // that is v, an unknown field, and a format that ends before the element kind, where the log
    // has nothing to print between its two spaces.
    const BadCase cases[] = {
        {"vB", 1, "@LM_ERROR@no elem_num before vB in packet body struct\n"},
        {"svB", 2, "@LM_ERROR@illegal character s before vB in packet body struct\n"},
        {"Bvv", 3, "@LM_ERROR@illegal character v in packet body struct\n"},
        {"Bq", 4, "@LM_ERROR@illegal character q in packet body struct\n"},
        {"Bv", 3, "@LM_ERROR@illegal character  in packet body struct\n"},
    };
    // Long enough that no read runs out of bytes, so the format alone causes the failure. The
    // zeros also make the count 0: a bad element kind is refused even when there is no element to
    // read.
    const std::string body(64, '\0');
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.format);
        // Building comes before either capture, so the expected text has to be logged by the
        // packing or the unpacking itself.
        const imora::RecordLayout layout = BadLayout(c);
        BadVec record;
        {
            LogCapture log;
            std::string out;
            EXPECT_FALSE(imora::PackToBytes(layout, &record, out));
            EXPECT_TRUE(log.contains(c.logText)) << log.text();
        }
        {
            // A second capture, so that the text logged by packing cannot satisfy the check on
            // unpacking.
            LogCapture log;
            imora::ByteReader reader(body.data(), body.size());
            EXPECT_FALSE(imora::UnpackRecord(reader, layout, &record));
            EXPECT_TRUE(log.contains(c.logText)) << log.text();
        }
    }
}

TEST(BodyCodec, CountsAreUnsignedBelowThirtyTwoBitsAndSignedAtThirtyTwo)
{
    struct Rec
    {
        std::vector<int8_t> v;
        uint8_t after = 0;
    };
    using L = imora::RecordLayout;
    // imora::Count takes the place of a member for the count character: the count travels, but the
    // record has no field that keeps it.
    const L w = L::Build<Rec>("Rec", "Rec", 0, "WvbB", imora::Count<uint32_t>(), &Rec::v, &Rec::after);
    const L b = L::Build<Rec>("Rec", "Rec", 0, "BvbB", imora::Count<uint8_t>(), &Rec::v, &Rec::after);

    // 0x80000000 and more is negative: the vector stays empty and the next
    // field comes right after the count.
    for (const char* bytes : {"80 00 00 00 2A", "FF FF FF FF 2A"}) {
        const std::string in = Hex(bytes);
        Rec rec;
        imora::ByteReader reader(in.data(), in.size());
        ASSERT_TRUE(imora::UnpackRecord(reader, w, &rec)) << bytes;
        EXPECT_TRUE(rec.v.empty());
        // Shows that just the four count bytes were consumed; the reader stands on the fifth.
        EXPECT_EQ(rec.after, 0x2A);
    }

    // Read as signed, 0xFF would be -1: the vector would stay empty and after would be 0x7F. Read
    // as unsigned it is 255 elements, and after gets the 0x2B behind them.
    std::string in = Hex("FF") + std::string(255, '\x7F') + Hex("2B");
    Rec rec;
    imora::ByteReader reader(in.data(), in.size());
    ASSERT_TRUE(imora::UnpackRecord(reader, b, &rec));
    EXPECT_EQ(rec.v.size(), 255u);
    EXPECT_EQ(rec.after, 0x2B);
}

// The capacity is checked, not only the result: a vector that was sized first and emptied on
// failure would still show that memory had been taken for a count the input merely claimed.
TEST(BodyCodec, CountLargerThanTheBytesLeftFailsBeforeSizing)
{
    struct Nums
    {
        std::vector<int8_t> v;
    };
    struct Texts
    {
        std::vector<std::string> v;
    };
    using L = imora::RecordLayout;
    const std::string shortBody = Hex("01 31 2D 00 01 02 03 04 05 06 07 08");

    Nums nums;
    const L numsLayout = L::Build<Nums>("Nums", "Nums", 0, "Wvb", imora::Count<uint32_t>(), &Nums::v);
    imora::ByteReader r1(shortBody.data(), shortBody.size()); // count 20,000,000
    EXPECT_FALSE(imora::UnpackRecord(r1, numsLayout, &nums));
    EXPECT_EQ(nums.v.capacity(), 0u);

    // Strings have no fixed size, but each needs at least its four-byte length, so the eight bytes
    // left could hold two at most.
    Texts texts;
    const L textsLayout = L::Build<Texts>("Texts", "Texts", 0, "Wvs", imora::Count<uint32_t>(), &Texts::v);
    imora::ByteReader r2(shortBody.data(), shortBody.size());
    EXPECT_FALSE(imora::UnpackRecord(r2, textsLayout, &texts));
    EXPECT_EQ(texts.v.capacity(), 0u);

    CBatchChatMsg batch;
    // 0x7FFFFFFF is the largest count that is not negative. An item takes at least 8 + 4 + 8 + 4 +
    // 4 = 28 bytes, so 200 bytes cannot hold more than seven.
    const std::string batchBody = Hex("00 00 00 07 7F FF FF FF") + std::string(200, '\0');
    EXPECT_FALSE(imora::UnpackFromBytes(batchBody.data(), batchBody.size(), batch));
    EXPECT_EQ(batch.items.capacity(), 0u);
}

TEST(BodyCodec, StringsOnTheWire)
{
    struct Rec
    {
        std::string s;
        uint8_t after = 0;
    };
    // The byte after the text is what proves the position: the reader must move on by the length,
    // not by where the text ended. For 61 00 62 with length 3 the text is "a", the 62 is skipped,
    // and after must still be 0x2A.
    const auto layout = imora::RecordLayout::Build<Rec>("Rec", "Rec", 0, "sB", &Rec::s, &Rec::after);
    struct Case
    {
        const char* bytes;
        bool ok;
        const char* text;
        uint8_t after;
    };
    const Case cases[] = {
        {"00 00 00 00 2A", true, "", 0x2A},            // prefix 0: four bytes, empty text
        {"00 00 00 01 00 2A", true, "", 0x2A},         // the empty string as sent
        {"00 00 00 03 61 62 00 2A", true, "ab", 0x2A}, // text + NUL
        {"00 00 00 03 61 00 62 2A", true, "a", 0x2A},  // text ends at the first NUL
        {"00 00 00 02 61 62 2A", true, "ab", 0x2A},    // no NUL: all n bytes
        {"00 00 00 09 61 62 00 2A", false, "", 0},     // longer than the bytes left
        {"00 00 00", false, "", 0},                    // not even the length
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        const std::string in = Hex(c.bytes);
        Rec rec;
        imora::ByteReader reader(in.data(), in.size());
        ASSERT_EQ(imora::UnpackRecord(reader, layout, &rec), c.ok);
        if (c.ok) {
            EXPECT_EQ(rec.s, c.text);
            EXPECT_EQ(rec.after, c.after);
        }
    }
    // Reading accepts an empty text with length 0 or 1, but writing has one form, length 1 and a
    // NUL. The last 00 is the field after it.
    Rec rec;
    std::string out;
    ASSERT_TRUE(imora::PackToBytes(layout, &rec, out));
    EXPECT_EQ(ToHex(out), "00 00 00 01 00 00");
}

// The text is the bytes up to the first NUL, wherever it falls in texts of
// any length (the scan goes by words), and all n bytes without one.
TEST(BodyCodec, TextEndsAtItsFirstNulAtAnyLength)
{
    struct Rec
    {
        std::string s;
        uint8_t after = 0;
    };
    const auto layout = imora::RecordLayout::Build<Rec>("Rec", "Rec", 0, "sB", &Rec::s, &Rec::after);
    // The lengths lie on and around multiples of 8, 16, 32 and 128, where a scan by words passes
    // from whole words to the bytes left over.
    for (size_t n : {1, 7, 8, 9, 15, 16, 17, 31, 32, 33, 64, 100, 128, 129, 300}) {
        // nul == n is the round without any NUL, hence the <= in the loop.
        for (size_t nul = 0; nul <= n; ++nul) {
            SCOPED_TRACE(testing::Message() << "n " << n << " NUL at " << nul);
            std::string text(n, 'x');
            for (size_t i = 0; i < n; ++i) {
                text[i] = static_cast<char>('a' + i % 26);
            }
            if (nul < n) {
                text[nul] = '\0';
                // With n = 8 and nul = 3 the text is "abc", NUL, "efg", NUL and must read as
                // "abc". When nul is the last position there is no room for a second one.
                if (nul + 1 < n) {
                    text[n - 1] = '\0'; // a later NUL changes nothing
                }
            }
            std::string in;
            // The length goes out highest byte first: 300 becomes 00 00 01 2C.
            for (int k = 3; k >= 0; --k) {
                in += static_cast<char>((n >> (8 * k)) & 0xFF);
            }
            in += text;
            in += '\x2A';
            Rec rec;
            imora::ByteReader reader(in.data(), in.size());
            ASSERT_TRUE(imora::UnpackRecord(reader, layout, &rec));
            EXPECT_EQ(rec.s, text.substr(0, nul));
            EXPECT_EQ(rec.after, 0x2A);
        }
    }
}

namespace {

// Members found by their place in the record: one in a polymorphic base, and
// elements whose travelling part is a second base, after a vtable.
struct ListBase
{
    virtual ~ListBase() = default;
    uint8_t kind = 0;
};
struct Tag
{
    virtual ~Tag() = default;
    uint16_t tag = 0;
};
struct Pair
{
    uint32_t key = 0;
    std::wstring value;
};
// No format string is given here: the wire form follows the member types, four bytes for key and
// length-prefixed UTF-8 for value.
IMORA_RECORD(Pair, "Pair", 0, &Pair::key, &Pair::value);
// Pair is the second base, so it does not start where the element does: the Tag part with its
// vtable pointer comes first. Code that took an element's address for a Pair's without the base
// conversion would read the wrong bytes.
struct TaggedPair : Tag, Pair
{
    uint8_t extra = 0;
};
struct PairList : ListBase
{
    std::vector<TaggedPair> items;
};
// ElementsAs<Pair> packs only the Pair part of each element, while the vector is still stepped
// through by whole TaggedPair objects. The element's tag and extra therefore never reach the wire.
IMORA_RECORD(PairList, "PairList", 0x130006, &PairList::kind, imora::Count<uint8_t>(),
             imora::Field(&PairList::items).ElementsAs<Pair>());

} // namespace

TEST(BodyCodec, MembersInBasesAndElementsTravellingAsASecondBase)
{
    PairList list;
    list.kind = 5;
    list.items.resize(2);
    list.items[0].tag = 0x7777;
    list.items[0].key = 0x01020304;
    list.items[0].value = L"ab";
    list.items[0].extra = 9;
    list.items[1].key = 6;
    const std::string bytes = Packed(list);
    // 05 is kind and 02 the count. Then come key 01 02 03 04 and "ab" with length 3, then key 6
    // and an empty text. Neither the 0x7777 nor the 9 appears.
    EXPECT_EQ(ToHex(bytes), "05 02 01 02 03 04 00 00 00 03 61 62 00 00 00 00 06 00 00 00 01 00");

    PairList back;
    ASSERT_TRUE(imora::UnpackFromBytes(bytes.data(), bytes.size(), back));
    EXPECT_EQ(back.kind, 5);
    ASSERT_EQ(back.items.size(), 2u);
    EXPECT_EQ(back.items[0].key, 0x01020304u);
    EXPECT_EQ(back.items[0].value, L"ab");
    EXPECT_EQ(back.items[0].tag, 0); // not part of what travels
    EXPECT_EQ(back.items[0].extra, 0);
    EXPECT_EQ(back.items[1].key, 6u);
    // The count shows up as K2 although the record has no member for it, and numbering starts
    // again inside each element. 16909060 is 0x01020304 in decimal.
    EXPECT_EQ(imora::DumpRecordText(imora::LayoutOf<PairList>(), &back),
              R"({"K1":"5","K2":"2","K3":[{"K1":"16909060","K2":"ab"},{"K1":"6","K2":""}]})");
}

TEST(BodyCodec, WideTextsOnTheWire)
{
    struct Rec
    {
        std::wstring s;
        uint8_t after = 0;
    };
    // The same character s serves narrow and wide strings; the member's type decides whether the
    // text is converted.
    const auto layout = imora::RecordLayout::Build<Rec>("Rec", "Rec", 0, "sB", &Rec::s, &Rec::after);

    // Out: UTF-8 up to the first NUL; what is no character becomes U+FFFD.
    const struct
    {
        std::wstring text;
        const char* bytes;
    } out[] = {
        {std::wstring(L"a\0b", 3), "00 00 00 02 61 00 00"},
        {std::wstring(1, static_cast<wchar_t>(0xD800)), "00 00 00 04 EF BF BD 00 00"},
        {std::wstring(1, static_cast<wchar_t>(0x110000)), "00 00 00 04 EF BF BD 00 00"},
        {L"\u00E9\U0001F600", "00 00 00 07 C3 A9 F0 9F 98 80 00 00"},
        {L"ASCII run \u00E9 more ASCII",
         "00 00 00 18 41 53 43 49 49 20 72 75 6E 20 C3 A9 20 6D 6F 72 65 20 41 53 43 49 49 "
         "00 00"},
    };
    // Each row ends in two zero bytes: the text's NUL, which the length counts, and the field
    // after, which it does not. The ASCII row is 10 + 2 + 11 + 1 = 24 = 0x18 bytes.
    for (const auto& c : out) {
        SCOPED_TRACE(c.bytes);
        Rec rec;
        rec.s = c.text;
        std::string bytes;
        ASSERT_TRUE(imora::PackToBytes(layout, &rec, bytes));
        EXPECT_EQ(ToHex(bytes), c.bytes);
    }

    // A text longer than the room at hand, and a limit counted in UTF-8
    // bytes, long text or short.
    {
        Rec rec;
        rec.s = std::wstring(700, L'\u4E2D');
        std::string bytes;
        ASSERT_TRUE(imora::PackToBytes(layout, &rec, bytes));
        // Each character takes three bytes in UTF-8, so the text is 2100 bytes. The length field
        // says 2101 = 0x0835 with the NUL, and the last byte is after.
        ASSERT_EQ(bytes.size(), 4u + 2100u + 2u);
        EXPECT_EQ(ToHex(bytes.substr(0, 7)), "00 00 08 35 E4 B8 AD");
        EXPECT_EQ(ToHex(bytes.substr(bytes.size() - 5)), "E4 B8 AD 00 00");
    }
    const auto limited = imora::RecordLayout::Build<Rec>("Rec", "Rec", 0, "sB",
                                                         imora::Field(&Rec::s).MaxBytes(8), &Rec::after);
    // "ab" and two three-byte characters make exactly 8 bytes and pass, so the NUL is not counted;
    // one more letter makes 9 and fails. Counted in characters, the second text has only five and
    // would wrongly pass.
    for (const auto& c : {std::make_pair(std::wstring(L"ab\u4E2D\u4E2D"), true),
                          std::make_pair(std::wstring(L"ab\u4E2D\u4E2Dc"), false),
                          std::make_pair(std::wstring(700, L'\u4E2D'), false)}) {
        SCOPED_TRACE(c.first.size());
        Rec rec;
        rec.s = c.first;
        std::string bytes;
        EXPECT_EQ(imora::PackToBytes(limited, &rec, bytes), c.second);
    }

    // In: a sequence cut by the end of its text, with or without a NUL,
    // never reads on into the next field.
    const struct
    {
        const char* bytes;
        std::wstring text;
    } in[] = {
        {"00 00 00 02 E4 B8 2A", L"\uFFFD\uFFFD"},
        {"00 00 00 03 E4 B8 00 2A", L"\uFFFD\uFFFD"},
        {"00 00 00 01 F0 2A", L"\uFFFD"},
        {"00 00 00 03 C0 80 00 2A", L"\uFFFD\uFFFD"},          // overlong
        {"00 00 00 04 ED A0 80 00 2A", L"\uFFFD\uFFFD\uFFFD"}, // a surrogate
        {"00 00 00 04 E4 B8 AD 00 2A", L"\u4E2D"},
    };
    // Every byte that belongs to no valid sequence gives its own U+FFFD, so E4 B8 gives two and
    // the surrogate's three bytes give three. In the first row the 2A could be taken for the
    // missing third byte; after shows that it was left alone.
    for (const auto& c : in) {
        SCOPED_TRACE(c.bytes);
        const std::string bytes = Hex(c.bytes);
        Rec rec;
        imora::ByteReader reader(bytes.data(), bytes.size());
        ASSERT_TRUE(imora::UnpackRecord(reader, layout, &rec));
        EXPECT_EQ(rec.s, c.text);
        EXPECT_EQ(rec.after, 0x2A);
    }
}

TEST(BodyCodec, VectorLongerThanItsCountFieldIsRefused)
{
    struct Rec
    {
        std::vector<uint8_t> v;
    };
    using L = imora::RecordLayout;
    const L b = L::Build<Rec>("Rec", "Rec", 0, "Bvb", imora::Count<uint8_t>(), &Rec::v);
    const L h = L::Build<Rec>("Rec", "Rec", 0, "Hvb", imora::Count<uint16_t>(), &Rec::v);
    Rec rec;
    rec.v.assign(255, 1);
    std::string out;
    EXPECT_TRUE(imora::PackToBytes(b, &rec, out));
    EXPECT_EQ(out.size(), 256u);
    EXPECT_EQ(static_cast<uint8_t>(out[0]), 255);

    // 256 cast to one byte would be 0, and the elements would then be read as the fields that
    // follow.
    rec.v.assign(256, 1);
    LogCapture log;
    EXPECT_FALSE(imora::PackToBytes(b, &rec, out));
    EXPECT_TRUE(log.contains("vector of 256 elements does not fit its count field B")) << log.text();
    EXPECT_TRUE(imora::PackToBytes(h, &rec, out));
    // 256 is 01 00 in two bytes. The string already held an earlier body starting with FF, so this
    // also shows that packing replaces the contents instead of appending.
    EXPECT_EQ(ToHex(out.substr(0, 2)), "01 00");
}

// Elements of no bytes defeat the check of the count against the bytes left, since any count would
// fit. A non-empty vector of them is therefore refused both ways, and an empty one is just its
// count.
TEST(BodyCodec, RecordVectorsOfEmptyRecordsAreRefused)
{
    LogCapture log;
    const std::string body = Hex("00 00 00 03");
    CEmptyList list;
    EXPECT_FALSE(imora::UnpackFromBytes(body.data(), body.size(), list));
    EXPECT_TRUE(list.items.empty());
    EXPECT_TRUE(log.contains("vector of 3 records that pack to nothing in packet body struct")) << log.text();

    list.items.resize(2);
    std::string out;
    EXPECT_FALSE(imora::PackToBytes(list, out));
    list.items.clear();
    ASSERT_TRUE(imora::PackToBytes(list, out));
    EXPECT_EQ(ToHex(out), "00 00 00 00");
}

TEST(BodyCodec, FailingElementNamesItsIndex)
{
    // Second item's first text claims more bytes than there are.
    std::string body = Hex(kBatchBytes);
    // 8 header bytes, 32 for the first item, 20 for the second one's numbers, then the last byte
    // of the length. It changes from 3 to 0x50 = 80 with only eight bytes left behind it.
    body[8 + 32 + 20 + 3] = '\x50';
    LogCapture log;
    CBatchChatMsg batch;
    EXPECT_FALSE(imora::UnpackFromBytes(body.data(), body.size(), batch));
    // The index counts from 0, so i = 1 is the second item.
    EXPECT_TRUE(log.contains("UNPACKET_VEC_vx_1, i = 1, iMin = 2\n")) << log.text();
}

// Items whose texts cross the end of the writer's first block (1024 bytes)
// at every offset of a field: the bytes are the same as written field by
// field, and a limit reached inside an item fails the packing.
TEST(BodyCodec, RecordsThatOutgrowTheFirstBlockPackWhole)
{
    CBatchChatMsg batch;
    batch.value = 3;
    std::string expected = Hex("00 00 00 03");
    // 7 and 61 share no factor, so i * 7 % 61 gives sixty different lengths and fields meet block
    // ends at shifting offsets. Every third item adds a 300-byte text to fill blocks quickly.
    for (int i = 0; i < 60; ++i) {
        CBatchChatMsg::CMsgItem item;
        item.msgId = 0x0102030405060708 + i;
        item.value = -i;
        item.senderId = i;
        item.text1 = std::string(static_cast<size_t>(i * 7 % 61), static_cast<char>('a' + i % 26));
        item.text2 = i % 3 == 0 ? std::string(300, 'z') : std::string();
        batch.items.push_back(item);
    }
    // 0x3C = 60, taken from the vector: batch.count was not set.
    expected += Hex("00 00 00 3C");
    // Builds the expected bytes without any help from the codec, so that a mistake there cannot
    // cancel itself out.
    auto be = [&expected](uint64_t v, int bytes) {
        for (int k = bytes - 1; k >= 0; --k) {
            expected += static_cast<char>((v >> (8 * k)) & 0xFF);
        }
    };
    for (const auto& item : batch.items) {
        be(static_cast<uint64_t>(item.msgId), 8);
        be(static_cast<uint32_t>(item.value), 4);
        be(static_cast<uint64_t>(item.senderId), 8);
        for (const std::string* text : {&item.text1, &item.text2}) {
            be(text->size() + 1, 4);
            expected += *text;
            expected += '\0';
        }
    }
    const std::string bytes = Packed(batch);
    ASSERT_GT(bytes.size(), 4096u);
    EXPECT_EQ(bytes, expected);

    CBatchChatMsg back;
    ASSERT_TRUE(imora::UnpackFromBytes(bytes.data(), bytes.size(), back));
    ASSERT_EQ(back.items.size(), batch.items.size());
    for (size_t i = 0; i < back.items.size(); ++i) {
        EXPECT_EQ(back.items[i].msgId, batch.items[i].msgId);
        EXPECT_EQ(back.items[i].value, batch.items[i].value);
        EXPECT_EQ(back.items[i].text1, batch.items[i].text1);
        EXPECT_EQ(back.items[i].text2, batch.items[i].text2);
    }
    EXPECT_EQ(back.count, 60);

    // A limit halfway: packing fails in the item that crosses it, named.
    const size_t limit = bytes.size() / 2;
    // The body is 8 + 60 * 30 + 1776 + 20 * 300 = 9584 bytes, so the cuts are 4792, 4793 and 4797,
    // all well inside the items.
    for (size_t cut : {limit, limit + 1, limit + 5}) {
        // The block starts far smaller than the cut: the limit is the writer's second argument,
        // not the block's size.
        ACE_Message_Block block(64);
        imora::ByteWriter writer(&block, cut);
        LogCapture log;
        EXPECT_FALSE(imora::PackRecord(writer, imora::LayoutOf<CBatchChatMsg>(), &batch));
        EXPECT_FALSE(writer.ok());
        // At most the cut, not exactly the cut: the writer may stop short of it when the next
        // piece does not fit.
        EXPECT_LE(block.length(), cut);
        EXPECT_TRUE(log.contains("PACKET_VEC_vx_1, i = ")) << log.text();
    }
}

// A received list's texts are made ahead of its vector, in a store each
// thread keeps: lists of other lengths and texts, one past that store's
// size among them, read the same one after another.
TEST(BodyCodec, ListsReadTheSameWhateverListCameBefore)
{
    // Text lengths differ from item to item, by i % 5 in text1 and by every other text2 being
    // empty, so a text left over from an earlier list would show in the comparison.
    auto batchOf = [](int items, size_t textBytes) {
        CBatchChatMsg batch;
        batch.value = items;
        for (int i = 0; i < items; ++i) {
            CBatchChatMsg::CMsgItem item;
            item.msgId = i;
            item.value = -i;
            item.senderId = 7 * i;
            item.text1 = std::string(textBytes + static_cast<size_t>(i % 5), static_cast<char>('a' + i % 26));
            item.text2 = i % 2 == 0 ? std::string() : std::to_string(i);
            batch.items.push_back(item);
        }
        return batch;
    };
    // The order is the test: 20 items of 22 bytes are read once after a short list and again after
    // one with long texts, and the 3000 items are followed by a list with some empty texts.
    // Sorting or splitting these would lose that.
    for (const auto& [items, textBytes] :
         std::vector<std::pair<int, size_t>>{{2, 30}, {20, 22}, {3000, 3}, {20, 0}, {5, 100}, {20, 22}}) {
        SCOPED_TRACE(testing::Message() << items << " items of " << textBytes << " bytes");
        const CBatchChatMsg batch = batchOf(items, textBytes);
        const std::string bytes = Packed(batch);
        CBatchChatMsg back;
        ASSERT_TRUE(imora::UnpackFromBytes(bytes.data(), bytes.size(), back));
        ASSERT_EQ(back.items.size(), batch.items.size());
        for (size_t i = 0; i < back.items.size(); ++i) {
            ASSERT_EQ(back.items[i].msgId, batch.items[i].msgId);
            ASSERT_EQ(back.items[i].value, batch.items[i].value);
            ASSERT_EQ(back.items[i].senderId, batch.items[i].senderId);
            ASSERT_EQ(back.items[i].text1, batch.items[i].text1);
            ASSERT_EQ(back.items[i].text2, batch.items[i].text2);
        }
        // Equal although the two count members differ: packing writes the vector's size, not the
        // member.
        EXPECT_EQ(Packed(back), bytes);
    }
}

TEST(BodyCodec, NestedVectorsUseTheElementsOwnFormat)
{
    CNested nested;
    nested.inners.resize(2);
    nested.inners[0].a = 1;
    nested.inners[0].list = {0x0102, 0x0304};
    nested.inners[1].a = 2;
    const std::string bytes = Packed(nested);
    // 02 inners. The first is a = 1, a 16-bit count of 2 and two 16-bit numbers; the second is a =
    // 2 and a count of 0.
    EXPECT_EQ(ToHex(bytes), "02 01 00 02 01 02 03 04 02 00 00");

    CNested back;
    ASSERT_TRUE(imora::UnpackFromBytes(bytes.data(), bytes.size(), back));
    ASSERT_EQ(back.inners.size(), 2u);
    EXPECT_EQ(back.inners[0].list, (std::vector<uint16_t>{0x0102, 0x0304}));
    EXPECT_TRUE(back.inners[1].list.empty());
    EXPECT_EQ(back.inners[1].a, 2);
}

TEST(BodyCodec, EveryKindRoundTrips)
{
    CAllKinds rec;
    // Values with the top bit set or below zero, so that a wrong sign, width or byte order changes
    // the result.
    rec.u8 = 0xFF;
    rec.i8 = -2;
    rec.u16 = 0xFFFE;
    rec.i16 = -300;
    rec.u32 = 0xFFFFFFF0u;
    rec.i32 = -70000;
    rec.u64 = 0xFEDCBA9876543210ull;
    rec.i64 = -5;
    rec.f32 = 1.5f;
    rec.f64 = -2.25;
    rec.wide = L"\u4E2D\u6587 text \U0001F600";
    rec.inner.a = 9;
    rec.inner.list = {1, 65535};
    rec.names = {"a", "", "\xE4\xB8\xAD"};
    rec.reals = {0.5, -1e300};
    const std::string bytes = Packed(rec);
    EXPECT_EQ(ToHex(bytes.substr(0, 4)), "FF FE FF FE");
    // The fields before f32 take 1 + 1 + 2 + 2 + 4 + 4 + 8 + 8 = 30 bytes.
    EXPECT_EQ(ToHex(bytes.substr(30, 4)), "3F C0 00 00"); // 1.5f big-endian

    CAllKinds back;
    ASSERT_TRUE(imora::UnpackFromBytes(bytes.data(), bytes.size(), back));
    EXPECT_EQ(back.u8, rec.u8);
    EXPECT_EQ(back.i8, rec.i8);
    EXPECT_EQ(back.u16, rec.u16);
    EXPECT_EQ(back.i16, rec.i16);
    EXPECT_EQ(back.u32, rec.u32);
    EXPECT_EQ(back.i32, rec.i32);
    EXPECT_EQ(back.u64, rec.u64);
    EXPECT_EQ(back.i64, rec.i64);
    // Exact comparison is right here: the bit pattern travels, so nothing is rounded.
    EXPECT_EQ(back.f32, rec.f32);
    EXPECT_EQ(back.f64, rec.f64);
    EXPECT_EQ(back.wide, rec.wide);
    EXPECT_EQ(back.inner.list, rec.inner.list);
    EXPECT_EQ(back.names, rec.names);
    EXPECT_EQ(back.reals, rec.reals);
    // Also covers what is not compared above, such as inner.a.
    EXPECT_EQ(Packed(back), bytes);
}

TEST(BodyCodec, DeclarationOptions)
{
    // Fixed field, wider member, wide texts, members out of body order.
    TChatMsg msg;
    // The member has 64 bits but its field only 32: the high part is dropped and 5 travels, after
    // the eight zero bytes of the fixed field.
    msg.value = 0x100000005ull;
    msg.text1 = L"\u4F60\u597D";
    msg.text2 = L"";
    const std::string bytes = Packed(msg);
    EXPECT_EQ(ToHex(bytes), "00 00 00 00 00 00 00 00 00 00 00 05 00 00 00 07 E4 BD A0 E5 A5 BD 00 "
                            "00 00 00 01 00");

    // The fixed field holds 0x2A here instead of the zeros that packing writes, and the body is
    // still accepted.
    const std::string in = Hex("00 00 00 00 00 00 00 2A FF FF FF FF 00 00 00 02 41 00 00 00 00 00");
    TChatMsg back;
    // Filled beforehand so that a read storing only the low four bytes would be caught: it would
    // leave 0xAAAAAAAAFFFFFFFF.
    back.value = 0xAAAAAAAAAAAAAAAAull;
    ASSERT_TRUE(imora::UnpackFromBytes(in.data(), in.size(), back));
    EXPECT_EQ(back.value, 0xFFFFFFFFull); // zero-filled, not sign-extended
    EXPECT_EQ(back.text1, L"A");
    EXPECT_EQ(back.text2, L"");

    // Narrow strings keep their bytes; limits apply both ways.
    TPushAck ack;
    ack.ids = {5, -1};
    // Not valid UTF-8: a wide member would turn these into U+FFFD, a narrow one must carry them
    // unchanged.
    ack.note = "\xFF\xFE";
    const std::string ackBytes = Packed(ack);
    EXPECT_EQ(ToHex(ackBytes), "02 00 00 00 00 00 00 00 05 FF FF FF FF FF FF FF FF 00 00 00 03 FF FE 00");
    TPushAck ackBack;
    ASSERT_TRUE(imora::UnpackFromBytes(ackBytes.data(), ackBytes.size(), ackBack));
    EXPECT_EQ(ackBack.ids, ack.ids);
    EXPECT_EQ(ackBack.note, ack.note);

    LogCapture log;
    std::string out;
    ack.note = "123456789";
    EXPECT_FALSE(imora::PackToBytes(ack, out));
    EXPECT_TRUE(log.contains("string of 9 bytes over the limit of 8")) << log.text();
    // The limit is inclusive and leaves out the NUL, which makes nine bytes on the wire.
    ack.note = "12345678";
    EXPECT_TRUE(imora::PackToBytes(ack, out));
    ack.ids.assign(101, 1);
    EXPECT_FALSE(imora::PackToBytes(ack, out));
    // 0x65 = 101, and all 808 bytes of the numbers and the empty note are present, so the limit is
    // the only reason to refuse.
    const std::string tooMany = Hex("65") + std::string(101 * 8, '\0') + Hex("00 00 00 01 00");
    EXPECT_FALSE(imora::UnpackFromBytes(tooMany.data(), tooMany.size(), ackBack));
    EXPECT_TRUE(log.contains("vector of 101 elements over the limit of 100")) << log.text();
}

TEST(BodyCodec, NestingDeeperThanAnyDeclarationIsRefused)
{
    // Each 01 is a count of one child and the closing 00 a node without any, so one byte of input
    // buys one more level of recursion. Forty levels exceed the limit of 32; the ten further down
    // do not.
    std::string deep(40, '\x01');
    deep.push_back('\0');
    LogCapture log;
    CTree tree;
    EXPECT_FALSE(imora::UnpackFromBytes(deep.data(), deep.size(), tree));
    EXPECT_TRUE(log.contains("nested deeper than 32 levels")) << log.text();

    std::string shallow(10, '\x01');
    shallow.push_back('\0');
    EXPECT_TRUE(imora::UnpackFromBytes(shallow.data(), shallow.size(), tree));
}

// Random and mutated input never crashes, and whatever unpacks packs back to
// bytes that survive further trips unchanged.
TEST(BodyCodec, RandomInputIsRefusedOrRoundTrips)
{
    LogCapture log;
    // A fixed seed gives the same inputs on every run, so a failing round can be repeated.
    std::mt19937 rng(20240611);
    std::vector<std::string> seeds = {Hex(kBatchBytes), Packed(CAllKinds{}), Packed(CNested{}),
                                      Packed(TPushAck{}),
                                      Hex("00 01 00 02 00 03 00 04 00 00 00 03 6F 6B 00")};
    const imora::RecordLayout* layouts[] = {&imora::LayoutOf<CBatchChatMsg>(),
                                            &imora::LayoutOf<CAllKinds>(),
                                            &imora::LayoutOf<CNested>(),
                                            &imora::LayoutOf<TPushAck>(),
                                            &imora::LayoutOf<CHBGetConfig_S2C>(),
                                            &imora::LayoutOf<CTwoVectors>(),
                                            &imora::LayoutOf<CTree>(),
                                            &imora::LayoutOf<TChatMsg>()};
    int unpacked = 0;
    for (int round = 0; round < 4000; ++round) {
        std::string input;
        if (round % 2 == 0) {
            // Halved because only even rounds come here; the seeds are taken in turn.
            input = seeds[static_cast<size_t>(round / 2) % seeds.size()];
            const int flips = 1 + static_cast<int>(rng() % 4);
            for (int f = 0; f < flips && !input.empty(); ++f) {
                input[rng() % input.size()] = static_cast<char>(rng());
            }
        } else {
            input.resize(rng() % 96);
            for (auto& c : input) {
                // Three bytes in four are 0, 1 or 2: counts and lengths stay small enough that
                // many inputs unpack instead of failing at the first field.
                c = static_cast<char>(rng() % 4 == 0 ? rng() : rng() % 3);
            }
        }
        // Every input is tried with every layout, so a seed is also read as records it was not
        // made for.
        for (const imora::RecordLayout* layout : layouts) {
            auto body = layout->create();
            imora::ByteReader reader(input.data(), input.size());
            if (!imora::UnpackRecord(reader, *layout, body->get_body())) {
                continue;
            }
            ++unpacked;
            std::string again;
            if (!imora::PackToBytes(*layout, body->get_body(), again)) {
                continue; // e.g. a kept count no vector could match
            }
            auto second = layout->create();
            imora::ByteReader reader2(again.data(), again.size());
            // From here on a failure is an error: bytes the packer has just written must be
            // readable.
            ASSERT_TRUE(imora::UnpackRecord(reader2, *layout, second->get_body()));
            // A kept count may differ from its vector once; after one trip
            // the bytes are stable.
            std::string third;
            ASSERT_TRUE(imora::PackToBytes(*layout, second->get_body(), third));
            EXPECT_EQ(third, again);
        }
    }
    // Without this the test would pass even if every input were refused and the checks in the loop
    // never ran.
    EXPECT_GT(unpacked, 100);
}
