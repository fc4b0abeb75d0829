// Text conversion, folder creation and the JSON helpers.
#include "base/JsonHelper.h"
#include "base/TextConvert.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <json/writer.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

using namespace avrt;

namespace {

// Each case is converted in both directions, so an error in one direction cannot be hidden by the
// same error in the other.
TEST(TextConvert, RoundTripsThreeAndFourByteCharacters)
{
    struct Case
    {
        const char* utf8;
        std::u16string utf16;
    };
    // A three-byte character becomes one UTF-16 unit and a four-byte one a surrogate pair. U+1F600
    // less 0x10000 is 0xF600, whose upper ten bits 0x3D and lower ten bits 0x200 give D83D DE00.
    const Case cases[] = {
        {"plain", u"plain"},
        {"\xE4\xB8\xAD\xE6\x96\x87", u"\u4E2D\u6587"},
        {"\xF0\x9F\x98\x80 \xF0\x90\x8D\x88", u"\U0001F600 \U00010348"},
        {"caf\xC3\xA9", u"caf\u00E9"},
        {"", u""},
    };
    for (const Case& c : cases) {
        const CTextConvert fromNarrow(c.utf8);
        EXPECT_EQ(c.utf16, fromNarrow.GetWide()) << c.utf8;
        const CTextConvert fromWide(c.utf16.c_str());
        EXPECT_STREQ(c.utf8, fromWide.GetUtf8());
    }
    // Null input reads as empty text. The casts choose the constructor, since a bare nullptr would
    // fit both pointer types.
    EXPECT_STREQ("", CTextConvert(static_cast<const char*>(nullptr)).GetUtf8());
    EXPECT_EQ(u"", std::u16string(CTextConvert(static_cast<const char*>(nullptr)).GetWide()));
    EXPECT_EQ(u"", std::u16string(CTextConvert(static_cast<const char16_t*>(nullptr)).GetWide()));

    // Broken input becomes replacement characters, never a crash or a read
    // past the end.
    const struct
    {
        std::string bytes;
        std::u16string expected;
    } broken[] = {
        {"a\xC3", u"a\uFFFD"},
        {"\xF0\x9F\x98", u"\uFFFD"},
        {"\xFF"
         "b",
         u"\uFFFDb"},
        {"\xC0\xAF", u"\uFFFD\uFFFD"},
    };
    // The byte count is passed along, so a sequence cut off at the end must be noticed from the
    // length. The three bytes F0 9F 98 give one replacement character, while C0 AF gives two, one
    // for each byte.
    for (const auto& b : broken) {
        EXPECT_EQ(b.expected, Utf8ToUtf16(b.bytes.data(), b.bytes.size()));
    }
    // A high surrogate without its partner becomes U+FFFD, the bytes EF BF BD, and the y behind it
    // must survive. The array has no terminator, so the length 3 is what ends the reading.
    const char16_t lone[] = {u'x', 0xD800, u'y'};
    EXPECT_EQ("x\xEF\xBF\xBDy", Utf16ToUtf8(lone, 3));
}

std::u16string Wide(const std::string& text)
{
    return CTextConvert(text.c_str()).GetWide();
}

// Follows symbolic links, as stat does, and answers false for a path that does not exist or cannot
// be examined.
bool IsFolder(const std::string& path)
{
    struct stat info
    {
    };
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

TEST(EnsureFolder, CreatesMissingLevelsFromTheTopAndRefusesWhatItCannot)
{
    // TAVLO_TEST_HOME must be set, since a null pointer cannot be made into a std::string.
    const std::string base = std::string(std::getenv("TAVLO_TEST_HOME")) + "/ensure";
    struct Case
    {
        std::string path;
        bool pathIsFile;
        int expected;
        std::string folderAfter; // "" when nothing to check
    };
    // The order matters, as the cases share the disk: the second creates a/b/c, and the third asks
    // for the same folder with a trailing slash and must succeed on what exists. With pathIsFile
    // set, the last part is left out and only f/g is made.
    const std::vector<Case> cases = {
        {"/", false, 1, "/"},
        {base + "/a/b/c", false, 1, base + "/a/b/c"},
        {base + "/a/b/c/", false, 1, base + "/a/b/c"},
        {base + "/f/g/file.log", true, 1, base + "/f/g"},
        {"relative", false, 0, ""},
        {"", false, 0, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, EnsureFolder(Wide(c.path).c_str(), c.pathIsFile)) << c.path;
        if (!c.folderAfter.empty()) {
            EXPECT_TRUE(IsFolder(c.folderAfter)) << c.folderAfter;
        }
    }
    EXPECT_FALSE(IsFolder(base + "/f/g/file.log")) << "no folder named after the file";
    EXPECT_EQ(0, EnsureFolder(nullptr, false));
    // A file in the way is not a folder.
    ASSERT_EQ(1, EnsureFolder(Wide(base + "/h").c_str(), false));
    FILE* file = std::fopen((base + "/h/plain").c_str(), "w");
    ASSERT_NE(nullptr, file);
    std::fclose(file);
    // The parent of "below" is a regular file, so the level cannot be created and the answer is 0.
    EXPECT_EQ(0, EnsureFolder(Wide(base + "/h/plain/below").c_str(), false));
}

TEST(EnsureFolder, AFolderMadeByAnotherThreadInBetweenCountsAsSuccess)
{
    const std::string base = std::string(std::getenv("TAVLO_TEST_HOME")) + "/race";
    for (int round = 0; round < 20; ++round) {
        // A fresh number per round means that the eight threads compete for missing levels again,
        // from the round's folder down to z.
        const std::u16string path = Wide(base + "/" + std::to_string(round) + "/x/y/z");
        // Starting from -1 makes a result that was not written fail the check for 1.
        std::vector<int> results(8, -1);
        std::vector<std::thread> threads;
        for (std::size_t t = 0; t < results.size(); ++t) {
            // Each thread writes its own element, so no lock is needed; the joins below come
            // before the reading.
            threads.emplace_back([&, t] { results[t] = EnsureFolder(path.c_str(), false); });
        }
        for (auto& thread : threads) {
            thread.join();
        }
        for (int result : results) {
            EXPECT_EQ(1, result) << "round " << round;
        }
    }
}

// Uses EXPECT because ASSERT needs a function returning void. After a failed parse the test goes
// on with whatever doc holds.
Json::Value Parse(const char* text)
{
    Json::Value doc;
    EXPECT_EQ(1, ParseJsonA(text, doc)) << text;
    return doc;
}

TEST(JsonHelper, ParsingAndPathLookups)
{
    Json::Value doc;
    EXPECT_EQ(0, ParseJsonA("{\"a\":", doc));
    EXPECT_EQ(0, ParseJsonA(nullptr, doc));
    EXPECT_EQ(0, ParseJsonW(nullptr, doc));
    // A comment behind the document does not make the parse fail.
    EXPECT_EQ(1, ParseJsonW(u"{\"n\":\"\u4E2D\"} // comment", doc));
    std::u16string wide;
    EXPECT_EQ(1, GetJsonWText(doc, "n", wide));
    EXPECT_EQ(u"\u4E2D", wide);

    doc = Parse(R"({"outer":{"inner":{"leaf":"x"},"n":5},"num":3})");
    struct Case
    {
        const char* name;
        int found;
        const char* text;
    };
    // A backslash separates the levels of a path. The lookup fails when a level is missing, when
    // it would step into a number as in "num\inner", and when the case differs as in "Outer".
    const Case cases[] = {
        {"outer\\inner\\leaf", 1, "x"}, {"outer\\missing", 0, ""},     {"num\\inner", 0, ""},
        {"missing\\leaf", 0, ""},       {"Outer\\inner\\leaf", 0, ""},
    };
    for (const Case& c : cases) {
        std::string text;
        EXPECT_EQ(c.found, GetJsonText(doc, c.name, text)) << c.name;
        if (c.found != 0) {
            EXPECT_EQ(c.text, text);
        }
    }
    std::string text;
    EXPECT_EQ(0, GetJsonText(doc, nullptr, text));
    EXPECT_EQ(0, GetJsonText(Json::Value(3), "num", text)) << "not an object";
}

TEST(JsonHelper, LenientNumberReading)
{
    const Json::Value doc = Parse(R"({"int":42,"text":"42","null":null,"bool":true,"neg":-5,
        "word":"12ab","none":"ab","big":18446744073709551615,"bigText":"18446744073709551615",
        "arr":[1],"real":2.5})");
    struct Case
    {
        const char* name;
        int ok;
        int value;
    };
    // Text is read by its leading digits, so "12ab" gives 12 and "ab" gives 0, both counted as
    // found, as is null with 0. A bool, an array and a missing name are refused.
    const Case ints[] = {{"int", 1, 42},  {"text", 1, 42}, {"null", 1, 0}, {"bool", 0, 0},   {"neg", 1, -5},
                         {"word", 1, 12}, {"none", 1, 0},  {"arr", 0, 0},  {"missing", 0, 0}};
    for (const Case& c : ints) {
        int value = -99;
        EXPECT_EQ(c.ok, GetJsonInt(doc, c.name, value)) << c.name;
        if (c.ok != 0) {
            EXPECT_EQ(c.value, value) << c.name;
        }
    }
    // The number is 2^64 - 1, the largest of its type; a detour through a signed type or a double
    // would change it.
    std::uint64_t big = 0;
    EXPECT_EQ(1, GetJsonUInt64(doc, "big", big));
    EXPECT_EQ(18446744073709551615ull, big);
    // Reset, so the text form cannot pass on the value left by the number form.
    big = 0;
    EXPECT_EQ(1, GetJsonUInt64(doc, "bigText", big));
    EXPECT_EQ(18446744073709551615ull, big);
    std::int64_t signed64 = 0;
    EXPECT_EQ(1, GetJsonInt64(doc, "neg", signed64));
    EXPECT_EQ(-5, signed64);
    unsigned small = 0;
    EXPECT_EQ(1, GetJsonUInt(doc, "text", small));
    EXPECT_EQ(42u, small);
    EXPECT_EQ(0, GetJsonUInt(doc, "real", small)) << "a real that does not fit is no text either";
}

TEST(JsonHelper, SettersAndEscapes)
{
    Json::Value doc(Json::objectValue);
    // A last argument of 1 stores the number as text, and 0 keeps it a number.
    EXPECT_EQ(1, SetJsonInt(doc, "seven", 7, 1));
    EXPECT_TRUE(doc["seven"].isString());
    EXPECT_EQ("7", doc["seven"].asString());
    EXPECT_EQ(1, SetJsonInt(doc, "n", -3, 0));
    EXPECT_TRUE(doc["n"].isInt());
    EXPECT_EQ(0, SetJsonInt(doc, nullptr, 1, 0));
    EXPECT_EQ(1, SetJsonText(doc, "e", "caf\xC3\xA9", 1));
    EXPECT_EQ("caf\\u00E9", doc["e"].asString());
    EXPECT_EQ(1, SetJsonWText(doc, "w", u"\U0001F600", 1));
    EXPECT_EQ("\\u1F600", doc["w"].asString()) << "five digits, no surrogate pair";
    EXPECT_EQ(0, SetJsonText(doc, "bad", "x\xC3", 1));
    EXPECT_FALSE(doc.isMember("bad")) << "a failed escape leaves the document alone";
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    EXPECT_NE(std::string::npos, Json::writeString(writer, doc).find(R"("e":"caf\\u00E9")"))
        << "the writer escapes the backslash once more";

    struct Case
    {
        const char* in;
        int ok;
        const char* out;
    };
    const Case cases[] = {
        {"plain ascii", 1, "plain ascii"},   {"\xC3\xA9", 1, "\\u00E9"}, {"\xE4\xB8\xAD", 1, "\\u4E2D"},
        {"\xF0\x9F\x98\x80", 1, "\\u1F600"}, {"a\xC3", 0, "a"},          {"\xF8\x80", 0, ""},
        {"\xC0\x80z", 1, "\xC0z"},
    };
    for (const Case& c : cases) {
        // Filled beforehand to show that the output is replaced even on failure: "a" followed by a
        // cut-off sequence leaves just "a", and a bad first byte leaves it empty.
        std::string out = "stale";
        EXPECT_EQ(c.ok, EscapeNonAscii(c.in, out)) << c.in;
        EXPECT_EQ(c.out, out) << c.in;
    }
    std::string out;
    EXPECT_EQ(0, EscapeNonAscii(nullptr, out));
}

} // namespace
