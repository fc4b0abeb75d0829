/*
 * GoogleTest cases that pin down the exact results, return codes and failure behaviour of the
 * ImoraStr text helpers, the MD5 and SHA-1 contexts and ConsolidateBlocks. Text conversion is
 * checked against fixed byte strings and against Utf8Of, a plain encoder that builds the expected
 * bytes one character at a time. The digests are checked against well-known values for "abc" and
 * then against OpenSSL. Each test builds its own data, so they can run in any order.
 */
#include "helpers/Bytes.h"
#include "str/ImoraStr.h"

#include <ace/Message_Block.h>
#include <cstring>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <vector>

using svctest::ToHex;

TEST(ImoraStr, Conversions)
{
    std::wstring wide = L"keep";
    std::string narrow = "keep";
    // A null source returns false and leaves the output as it was; the empty source further down
    // returns true and clears it.
    EXPECT_FALSE(ImoraStr::Utf8ToWide(static_cast<const char*>(nullptr), wide));
    EXPECT_EQ(wide, L"keep");
    EXPECT_FALSE(ImoraStr::WideToUtf8(static_cast<const wchar_t*>(nullptr), narrow));
    EXPECT_EQ(narrow, "keep");

    EXPECT_TRUE(ImoraStr::Utf8ToWide("", wide));
    EXPECT_EQ(wide, L"");
    EXPECT_TRUE(ImoraStr::WideToUtf8(L"", narrow));
    EXPECT_EQ(narrow, "");

    // Four characters of three bytes each, a space and one of four bytes: 17 bytes of UTF-8 that
    // must survive the way back.
    const std::wstring chinese = L"\u4E2D\u6587\u8BFE\u5802 \U0001F600";
    ASSERT_TRUE(ImoraStr::WideToUtf8(chinese, narrow));
    EXPECT_EQ(narrow, "\xE4\xB8\xAD\xE6\x96\x87\xE8\xAF\xBE\xE5\xA0\x82 \xF0\x9F\x98\x80");
    ASSERT_TRUE(ImoraStr::Utf8ToWide(narrow, wide));
    EXPECT_EQ(wide, chinese);

    // Text ends at the first NUL.
    EXPECT_TRUE(ImoraStr::Utf8ToWide(std::string("ab\0cd", 5), wide));
    EXPECT_EQ(wide, L"ab");

    // Invalid sequences become U+FFFD, as the platform conversion does.
    EXPECT_TRUE(ImoraStr::Utf8ToWide("a\xFF"
                                     "b\xE4\xB8",
                                     wide));
    // One U+FFFD per bad byte: one for FF, and two for the cut-off pair E4 B8. The source literal
    // is split after \xFF because b is a hex digit and would join the escape.
    EXPECT_EQ(wide, std::wstring(L"a\uFFFDb\uFFFD\uFFFD"));

    // Short and long sources give the same text.
    for (size_t len : {127u, 128u, 5000u}) {
        const std::string src(len, 'x');
        ASSERT_TRUE(ImoraStr::Utf8ToWide(src, wide));
        EXPECT_EQ(wide, std::wstring(len, L'x'));
    }

    // Another code page goes through its table.
    ASSERT_TRUE(ImoraStr::MultiByteToWide("caf\xE9", wide, 1252));
    EXPECT_EQ(wide, L"caf\u00E9");
    ASSERT_TRUE(ImoraStr::WideToMultiByte(L"caf\u00E9\u4E2D", narrow, 1252, 0));
    // U+4E2D has no place in code page 1252, so it comes out as a question mark and the call still
    // succeeds.
    EXPECT_EQ(narrow, "caf\xE9?");
    // A code page the platform does not know: empty output, still true.
    EXPECT_TRUE(ImoraStr::MultiByteToWide("abc", wide, 4242));
    EXPECT_EQ(wide, L"");
}

// UTF-8 of one character spelled out: what every run of text must give,
// wherever a character other than ASCII or a NUL falls in it.
std::string Utf8Of(uint32_t cp)
{
    // Surrogates and values past U+10FFFF have no UTF-8 form, so they are encoded as U+FFFD, the
    // bytes EF BF BD.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        cp = 0xFFFD;
    }
    std::string out;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        // Example: 0x4E2D gives 4, 0x38 and 0x2D as its bit groups, so the bytes are E4 B8 AD.
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

TEST(ImoraStr, Utf8OfAsciiRunsCutAnywhere)
{
    // Both sides of each change in encoded length, plus NUL, a lone surrogate and a value beyond
    // Unicode.
    const uint32_t others[] = {0, 1, 0x7F, 0x80, 0x7FF, 0x800, 0x4E2D, 0xFFFF, 0x1F600, 0xD800, 0x110000};
    // Past two blocks of sixteen bytes either way, and across the size up to
    // which a received text is decoded on the stack.
    std::vector<size_t> lengths;
    for (size_t length = 1; length <= 40; ++length) {
        lengths.push_back(length);
    }
    for (size_t length : {255u, 256u, 257u}) {
        lengths.push_back(length);
    }
    for (size_t length : lengths) {
        // Short texts try each position. Long ones step by 37, which keeps the run short yet still
        // shifts the offset within a sixteen-byte block: 0, 5, 10, 15, 4 and so on.
        for (size_t at = 0; at<length; at += length> 40 ? 37 : 1) {
            for (uint32_t other : others) {
                SCOPED_TRACE(testing::Message() << "length " << length << ", U+" << std::hex << other
                                                << " at " << std::dec << at);
                std::wstring text;
                std::string utf8;
                std::wstring back;
                bool ended = false;
                for (size_t i = 0; i < length; ++i) {
                    const uint32_t cp = i == at ? other : static_cast<uint32_t>('a' + i);
                    // The cast keeps 0x1F600 and 0x110000 whole only where wchar_t has 32 bits.
                    text += static_cast<wchar_t>(cp);
                    // Set before the append below, so the NUL and what follows it stay out of the
                    // expected strings, while text keeps its full length. The calls given an
                    // explicit size must therefore stop at the NUL too.
                    ended = ended || cp == 0;
                    if (!ended) {
                        utf8 += Utf8Of(cp);
                        const bool bad = cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF);
                        back += static_cast<wchar_t>(bad ? 0xFFFD : cp);
                    }
                }
                EXPECT_EQ(ImoraStr::Utf8Size(text.data(), text.size()), utf8.size());
                EXPECT_EQ(ImoraStr::Utf8Size(text.c_str()), utf8.size());
                // Four bytes per character is the longest UTF-8 form, so the call without a limit
                // cannot run past the buffer.
                std::string out(4 * length, '\x55');
                char* end = ImoraStr::EncodeUtf8(text.data(), text.size(), &out[0]);
                EXPECT_EQ(std::string(&out[0], end), utf8);
                // Bounded: exactly the room it needs, and one byte less.
                end = ImoraStr::EncodeUtf8(text.data(), text.size(), &out[0], &out[0] + utf8.size());
                // Null means too little room, and building a string from it would be undefined, so
                // the test stops here.
                ASSERT_NE(end, nullptr);
                EXPECT_EQ(std::string(&out[0], end), utf8);
                // With a NUL at position 0 nothing is encoded, and one byte less would point
                // before the buffer.
                if (!utf8.empty()) {
                    EXPECT_EQ(
                        ImoraStr::EncodeUtf8(text.data(), text.size(), &out[0], &out[0] + utf8.size() - 1),
                        nullptr);
                }
                std::wstring wide = L"old";
                ASSERT_TRUE(ImoraStr::Utf8ToWide(utf8.data(), utf8.size(), wide));
                EXPECT_EQ(wide, back);
                // Into a string that has the room already (a reused one).
                std::wstring roomy(2 * utf8.size() + 8, L'#');
                ASSERT_TRUE(ImoraStr::Utf8ToWide(utf8.data(), utf8.size(), roomy));
                EXPECT_EQ(roomy, back);
            }
        }
    }
}

TEST(ImoraStr, Format)
{
    std::string out = "old";
    // The return value is the length of the text, and the old content is replaced rather than
    // extended.
    EXPECT_EQ(ImoraStr::Format(out, 0, "%s-%d", "a", 5), 3);
    EXPECT_EQ(out, "a-5");
    const std::string long300(300, 'y');
    EXPECT_EQ(ImoraStr::Format(out, 0, "%s", long300.c_str()), 300);
    EXPECT_EQ(out, long300);
    EXPECT_EQ(ImoraStr::Format(out, 1000, "%s", long300.c_str()), 300);
    EXPECT_EQ(out, long300);
    const std::string big(70000, 'z');
    EXPECT_EQ(ImoraStr::Format(out, 0, "<%s>", big.c_str()), 70002);
    EXPECT_EQ(out.size(), 70002u);
}

TEST(ImoraStr, SplitGetBetweenReplaceAll)
{
    std::vector<std::string> list = {"kept"};
    // Split appends to the list without clearing it and drops empty fields, so ",a,,b," adds just
    // two entries.
    EXPECT_EQ(ImoraStr::Split(",a,,b,", ',', list), 0);
    EXPECT_EQ(list, (std::vector<std::string>{"kept", "a", "b"}));
    EXPECT_EQ(ImoraStr::Split(static_cast<const char*>(nullptr), ',', list), -1);
    EXPECT_EQ(list.size(), 3u);
    std::vector<std::wstring> wlist;
    EXPECT_EQ(ImoraStr::Split(L"|x||y", L'|', wlist), 0);
    EXPECT_EQ(wlist, (std::vector<std::wstring>{L"x", L"y"}));

    std::string out = "unchanged";
    EXPECT_EQ(ImoraStr::GetBetween("ip=1.2.3.4|port=80|", "port=", "|", out), 0);
    EXPECT_EQ(out, "80");
    // A null end marker takes everything up to the end of the source.
    EXPECT_EQ(ImoraStr::GetBetween("ip=1.2.3.4|port=80", "port=", nullptr, out), 0);
    EXPECT_EQ(out, "80");
    out = "unchanged";
    EXPECT_EQ(ImoraStr::GetBetween("ip=1", "port=", nullptr, out), -1);
    EXPECT_EQ(ImoraStr::GetBetween("|ip=1", "ip=", "|", out), -1); // end only before begin
    EXPECT_EQ(out, "unchanged");
    std::wstring wout;
    EXPECT_EQ(ImoraStr::GetBetween(std::wstring(L"a=\u4E2D;"), L"a=", L";", wout), 0);
    EXPECT_EQ(wout, L"\u4E2D");

    std::string text = "banana";
    // Inserted text is not searched again; otherwise replacing "a" with "aa" would never finish.
    EXPECT_EQ(ImoraStr::ReplaceAll(text, "a", "aa"), 3);
    EXPECT_EQ(text, "baanaanaa");
    EXPECT_EQ(ImoraStr::ReplaceAll(text, "", "x"), 0);
    EXPECT_EQ(ImoraStr::ReplaceAll(text, std::string("aa"), std::string("")), 3);
    EXPECT_EQ(text, "bnn");
    std::wstring wtext = L"a-b-c";
    EXPECT_EQ(ImoraStr::ReplaceAll(wtext, L"-", L"--"), 2);
    EXPECT_EQ(wtext, L"a--b--c");
}

namespace {

// Returns the raw digest bytes, not hex; n receives the length, 16 for MD5 and 20 for SHA-1.
std::string OpenSslDigest(const EVP_MD* md, const std::string& data)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(data.data(), data.size(), out, &n, md, nullptr);
    return std::string(reinterpret_cast<char*>(out), n);
}

} // namespace

TEST(Digests, KnownValuesAndPieceByPieceUpdates)
{
    uint8_t md5[16];
    MD5_CTX_IMORA m;
    Md5Init(&m);
    Md5Update(&m, "abc", 3);
    Md5Final(&m, md5);
    EXPECT_EQ(ToHex(std::string(reinterpret_cast<char*>(md5), 16)),
              "90 01 50 98 3C D2 4F B0 D6 96 3F 7D 28 E1 7F 72");
    const MD5_CTX_IMORA zeroMd5{};
    // Final clears the context, so it needs Init again before its next use, as the loop below
    // does.
    EXPECT_EQ(std::memcmp(&m, &zeroMd5, sizeof(m)), 0);

    uint8_t sha[20];
    SHA1_CTX_IMORA s;
    Sha1Init(&s);
    Sha1Update(&s, "abc", 3);
    Sha1Final(&s, sha);
    EXPECT_EQ(ToHex(std::string(reinterpret_cast<char*>(sha), 20)),
              "A9 99 3E 36 47 06 81 6A BA 3E 25 71 78 50 C2 6C 9C D0 D8 9D");
    const SHA1_CTX_IMORA zeroSha{};
    EXPECT_EQ(std::memcmp(&s, &zeroSha, sizeof(s)), 0);

    // Lengths around the block and padding boundaries, fed in odd pieces.
    for (size_t len : {0u, 55u, 56u, 63u, 64u, 65u, 119u, 1000u}) {
        // Padding adds at least nine bytes to 64-byte blocks: 55 bytes just fit in one, 56 need a
        // second, and 119 exactly fill two.
        std::string data(len, '\0');
        for (size_t i = 0; i < len; ++i) {
            data[i] = static_cast<char>(i * 31 + 7);
        }
        Md5Init(&m);
        Sha1Init(&s);
        // Since 13 does not divide 64, pieces straddle block edges: the fifth covers bytes 52 to
        // 64. Length 0 makes no update at all.
        for (size_t at = 0; at < len; at += 13) {
            const size_t n = std::min<size_t>(13, len - at);
            Md5Update(&m, data.data() + at, n);
            Sha1Update(&s, data.data() + at, n);
        }
        Md5Final(&m, md5);
        Sha1Final(&s, sha);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(md5), 16), OpenSslDigest(EVP_md5(), data)) << len;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(sha), 20), OpenSslDigest(EVP_sha1(), data)) << len;
    }
}

TEST(ConsolidateBlocks, GathersAChain)
{
    ACE_Message_Block a(8), b(8), c(8);
    a.copy("abc", 3);
    // An empty block in the middle must neither add bytes nor end the walk along the chain.
    b.copy("", 0);
    c.copy("defg", 4);
    c.rd_ptr(1); // only "efg" is readable
    a.cont(&b);
    b.cont(&c);
    // Room for two bytes only, while the chain holds six readable ones, so the destination has to
    // grow.
    ACE_Message_Block dest(2);
    ASSERT_EQ(ConsolidateBlocks(&dest, &a), 0);
    EXPECT_EQ(std::string(dest.rd_ptr(), dest.length()), "abcefg");
    // The links point at blocks on the stack, so they are undone before those go out of scope.
    a.cont(nullptr);
    b.cont(nullptr);
    EXPECT_EQ(ConsolidateBlocks(nullptr, &a), -1);
}
