// The JSON helpers over real files in a temporary folder.
#include "ZipFixture.h"
#include "packages/JsonDocUtil.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>

namespace {

// Callers use c_str() on the returned temporary, which lives until the end of the full expression,
// so it lasts through the call it is passed to.
std::u16string U16(const QString& text)
{
    return text.toStdU16String();
}

class JsonFiles : public ::testing::Test
{
protected:
    // A fatal failure in SetUp keeps the test body from running without a folder.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    std::u16string Write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        // A non-fatal check, because the ASSERT macros return without a value and so fit only void
        // functions.
        EXPECT_TRUE(zipfixture::WriteFile(path, bytes));
        return U16(path);
    }
    QTemporaryDir dir;
};

// An array padded with blanks to exactly size bytes.
QByteArray Padded(qint64 size)
{
    QByteArray text("[1]");
    // The text takes 3 bytes, so size - 3 blanks are added; size must be at least 3.
    text.append(QByteArray(static_cast<int>(size - text.size()), ' '));
    return text;
}

} // namespace

TEST_F(JsonFiles, ReadFileRefusesWhatItCannotOrMustNotRead)
{
    JsonDocUtil::Document doc;
    // The limit itself is still accepted, and one byte more is refused below. Blanks keep the
    // padded text valid JSON, so only the length can make the difference.
    EXPECT_TRUE(JsonDocUtil::ReadFile(Write("limit.json", Padded(JsonDocUtil::kMaxFileBytes)).c_str(), doc));
    EXPECT_TRUE(doc.IsArray());
    EXPECT_FALSE(
        JsonDocUtil::ReadFile(Write("over.json", Padded(JsonDocUtil::kMaxFileBytes + 1)).c_str(), doc));
    EXPECT_FALSE(JsonDocUtil::ReadFile(Write("empty.json", QByteArray()).c_str(), doc));
    EXPECT_FALSE(JsonDocUtil::ReadFile(Write("trail.json", "[1] x").c_str(), doc));
    EXPECT_FALSE(JsonDocUtil::ReadFile(U16(dir.filePath("missing.json")).c_str(), doc));
    // A folder is an existing path but no readable document, unlike the missing file above.
    EXPECT_FALSE(JsonDocUtil::ReadFile(U16(dir.path()).c_str(), doc));
    EXPECT_FALSE(JsonDocUtil::ReadFile(nullptr, doc));
}

TEST_F(JsonFiles, Utf16WithByteOrderMarkReadsLikeUtf8)
{
    const QString text = QStringLiteral("{\"zh_name\":\"帽子\",\"n\":[1,2]}");
    QByteArray utf16("\xFF\xFE", 2);
    // size() counts UTF-16 units of two bytes each, hence the doubling. The two-byte mark in front
    // announces little-endian order.
    utf16.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    JsonDocUtil::Document wide;
    JsonDocUtil::Document narrow;
    ASSERT_TRUE(JsonDocUtil::ReadFile(Write("le.json", utf16).c_str(), wide));
    ASSERT_TRUE(JsonDocUtil::ReadFile(Write("u8.json", "\xEF\xBB\xBF" + text.toUtf8()).c_str(), narrow));
    // Comparing whole documents shows that neither mark nor encoding leaves a trace in the parsed
    // values.
    EXPECT_TRUE(wide == narrow);
    std::u16string name;
    JsonDocUtil::GetString(name, wide, u"zh_name", nullptr);
    EXPECT_EQ(name, u"帽子");
}

TEST(JsonText, ParseAndSerialise)
{
    JsonDocUtil::Document doc;
    EXPECT_FALSE(JsonDocUtil::ParseUtf8("[1,2] x", doc));
    EXPECT_TRUE(JsonDocUtil::ParseUtf8("[1,2]   ", doc));
    EXPECT_TRUE(JsonDocUtil::ParseUtf8("\xEF\xBB\xBF{\"a\":1}", doc));
    // The length 3 ends the input right after "[1]", so the rest is not seen; without a length,
    // trailing text is refused as in the first case.
    EXPECT_TRUE(JsonDocUtil::ParseUtf8("[1]garbage", doc, 3));
    EXPECT_FALSE(JsonDocUtil::ParseUtf8(nullptr, doc));
    EXPECT_FALSE(JsonDocUtil::ParseWide(u"{\"a\":}", doc));
    ASSERT_TRUE(JsonDocUtil::ParseWide(u"{ \"a\" : [ 1, \"é\" ] }", doc));
    std::string utf8;
    std::u16string wide;
    ASSERT_TRUE(JsonDocUtil::ToUtf8(doc, utf8));
    // The blanks of the source are gone, and the accented letter comes out as its two UTF-8 bytes
    // rather than as an escape.
    EXPECT_EQ(utf8, "{\"a\":[1,\"\xC3\xA9\"]}");
    ASSERT_TRUE(JsonDocUtil::ToWide(doc, wide));
    EXPECT_EQ(wide, u"{\"a\":[1,\"é\"]}");

    JsonDocUtil::Document empty;
    EXPECT_FALSE(JsonDocUtil::ToUtf8(empty, utf8));
    // A lone surrogate does not encode.
    JsonDocUtil::Value broken;
    // 0xD800 is the first half of a surrogate pair, and the zero ends the string before any second
    // half.
    const char16_t lone[] = {0xD800, 0};
    broken.SetString(lone, doc.GetAllocator());
    EXPECT_FALSE(JsonDocUtil::ToUtf8(broken, utf8));
    EXPECT_FALSE(JsonDocUtil::ToWide(broken, wide));
}

TEST(JsonNumbers, LenientGettersFollowTheCLibraryRules)
{
    JsonDocUtil::Document doc;
    ASSERT_TRUE(JsonDocUtil::ParseUtf8(R"({"n1001":1001,"s1001":"1001","neg":-5,"sneg":"-5","half":1.5,
        "yes":true,"big":3000000000,"sbig":"99999999999","s5e9":"5000000000","n5e9":5000000000,
        "blank":"  42x","none":"abc","sover":"-99999999999","three":3.0})",
                                       doc));
    // The expected result of the three getters for one key. Strings follow strtol-like rules: "
    // 42x" gives 42, and "-5" read unsigned wraps to 2^32 - 5 = 4294967291. Values out of range
    // saturate, so "5000000000" gives 4294967295. JSON numbers are not converted that way:
    // 5000000000 gives 0 where it does not fit, and so do 1.5 and 3.0.
    struct Row
    {
        const char16_t* key;
        std::uint32_t uint;
        std::int32_t sint;
        std::uint64_t uint64;
    };
    const Row rows[] = {
        {u"n1001", 1001, 1001, 1001},
        {u"s1001", 1001, 1001, 1001},
        {u"neg", 0, -5, 0},
        {u"sneg", 4294967291u, -5, 18446744073709551611ull},
        {u"half", 0, 0, 0},
        {u"yes", 0, 0, 0},
        {u"big", 3000000000u, 0, 3000000000ull},
        {u"sbig", 4294967295u, 2147483647, 99999999999ull},
        {u"s5e9", 4294967295u, 2147483647, 5000000000ull},
        {u"n5e9", 0, 0, 5000000000ull},
        {u"blank", 42, 42, 42},
        {u"none", 0, 0, 0},
        {u"sover", 4294967295u, -2147483647 - 1, 18446743973709551617ull},
        {u"three", 0, 0, 0},
        {u"missing", 0, 0, 0},
    };
    for (const Row& row : rows) {
        const JsonDocUtil::Value& value = JsonDocUtil::Member(doc, row.key);
        // The keys are plain ASCII, so narrowing each unit gives a readable name for failure
        // messages.
        const std::string key(row.key, row.key + std::char_traits<char16_t>::length(row.key));
        EXPECT_EQ(JsonDocUtil::GetUInt(value), row.uint) << key;
        EXPECT_EQ(JsonDocUtil::GetInt(value), row.sint) << key;
        EXPECT_EQ(JsonDocUtil::GetUInt64(value), row.uint64) << key;
    }
    // The 64-bit getter keeps the value that GetInt clamps to the smallest 32-bit number.
    EXPECT_EQ(JsonDocUtil::GetInt64(JsonDocUtil::Member(doc, u"sover")), -99999999999ll);

    std::u16string text;
    JsonDocUtil::GetString(text, doc, u"n1001", u"fallback");
    // A number is not turned into text, although the number getters do read strings.
    EXPECT_EQ(text, u"fallback");
    JsonDocUtil::GetString(text, doc, u"missing", nullptr);
    // A null fallback means empty text, and it must replace what the previous call left in the
    // variable.
    EXPECT_EQ(text, u"");
    // Here the value asked for a member is itself a number, not an object.
    JsonDocUtil::GetString(text, JsonDocUtil::Member(doc, u"neg"), u"x", u"d");
    EXPECT_EQ(text, u"d");
    JsonDocUtil::GetString(text, doc, u"s1001", nullptr);
    EXPECT_EQ(text, u"1001");
}

TEST_F(JsonFiles, WriteFileMakesNewFilesOnly)
{
    JsonDocUtil::Document doc;
    ASSERT_TRUE(JsonDocUtil::ParseUtf8("{\"name\":\"帽子\"}", doc));
    const std::u16string fresh = U16(dir.filePath("fresh.json"));
    ASSERT_TRUE(JsonDocUtil::WriteFile(fresh.c_str(), doc));
    QFile written(QString::fromStdU16String(fresh));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The exact bytes matter: no byte order mark, no escapes and no final line break.
    EXPECT_EQ(written.readAll(), QByteArray("{\"name\":\"帽子\"}"));

    const std::u16string existing = Write("old.json", "keep");
    // The refusal alone would not show that the old content survived, so the file is read back.
    EXPECT_FALSE(JsonDocUtil::WriteFile(existing.c_str(), doc));
    QFile old(QString::fromStdU16String(existing));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("keep"));
    EXPECT_FALSE(JsonDocUtil::WriteFile(U16(dir.path()).c_str(), doc));
    EXPECT_FALSE(JsonDocUtil::WriteFile(nullptr, doc));

    // Unlike WriteFile, this one replaces an existing file.
    EXPECT_TRUE(JsonDocUtil::WriteTextFile(existing.c_str(), "new"));
    // A QFile that is already open refuses a second open, so it is closed before the new content
    // is read.
    old.close();
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("new"));
    // The missing parent folders are not created on the way.
    EXPECT_FALSE(JsonDocUtil::WriteTextFile(U16(dir.filePath("no/such/folder.json")).c_str(), "x"));
}
