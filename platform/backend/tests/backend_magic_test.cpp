// The magic-expression catalogue: refused without a member's token, links
// that the stand-in serves, packages holding config.json and the frames.
#include "BackendHttpTest.h"
#include "MagicExpressionService.h"

#include <Poco/JSON/Array.h>
#include <Poco/URI.h>
#include <gtest/gtest.h>

namespace {

class BackendMagic : public backendtest::BackendTest
{
protected:
    void SetUp() override { StartIn("magic"); }
};

TEST_F(BackendMagic, CatalogueWithServedPicturesAndPackages)
{
    const auto refused = Send("GET", "/Expression/getMagicExpression?appointId=900001&token=nobody");
    // The refusal is an ordinary 200 answer; the code in its JSON body says no.
    ASSERT_EQ(refused.status, 200);
    EXPECT_EQ(refused.Json()->getValue<int>("code"), 10403);

    const auto list = Send("GET", "/Expression/getMagicExpression?appointId=900001&buildver=1&lang=Cn&"
                                  "token={token:teacher1}&ssoToken=x");
    ASSERT_EQ(list.status, 200);
    EXPECT_EQ(list.Json()->getValue<int>("code"), 10000);
    const auto expressions = list.Json()->getObject("res")->getArray("expression");
    ASSERT_TRUE(expressions);
    ASSERT_EQ(expressions->size(), 3u);
    for (size_t i = 0; i < expressions->size(); ++i) {
        const auto entry = expressions->getObject(static_cast<unsigned>(i));
        for (const char* key : {"id", "zh_name", "en_name", "pic", "zip", "add_time"}) {
            EXPECT_TRUE(entry->has(key)) << key;
        }
        // Send talks to the test's own server, so only the path and query of the link are used.
        const auto picture = Send("GET", Poco::URI(entry->getValue<std::string>("pic")).getPathAndQuery());
        ASSERT_EQ(picture.status, 200);
        // rfind with position 0 can match only at the start, so this asks whether the body begins
        // with the PNG signature.
        EXPECT_EQ(picture.body.rfind("\x89PNG\r\n\x1a\n", 0), 0u);
        const auto package = Send("GET", Poco::URI(entry->getValue<std::string>("zip")).getPathAndQuery());
        ASSERT_EQ(package.status, 200);
        EXPECT_EQ(package.body.rfind("PK\x03\x04", 0), 0u);
        EXPECT_NE(package.body.find("config.json"), std::string::npos);
        // The package is searched as raw bytes without unpacking, which finds this text only if
        // config.json is stored uncompressed.
        EXPECT_NE(package.body.find("{\"durationtime\":"), std::string::npos);
        EXPECT_NE(package.body.find("img/00.png"), std::string::npos);
    }
    // Two ways of climbing to seed.json, one with an encoded slash, then an empty name and a
    // package that isn't served.
    for (const char* bad : {"/magic/..%2Fseed.json", "/magic/../seed.json", "/magic/", "/magic/M09.zip"}) {
        EXPECT_EQ(Send("GET", bad).status, 404) << bad;
    }
}

TEST(MagicExpressionFiles, ZipDirectoryCountsAndOffsets)
{
    // The two entries differ in the lengths of name and content, so an offset that counts the
    // wrong one shows up.
    const std::string zip =
        backend::MagicExpressionService::MakeZip({{"a.txt", "hello"}, {"img/b.png", "xy"}});
    // End of central directory: two entries, directory right after the data.
    const size_t end = zip.size() - 22;
    ASSERT_EQ(zip.substr(end, 4), std::string("PK\x05\x06", 4));
    EXPECT_EQ(static_cast<unsigned char>(zip[end + 10]), 2u);
    // The offset is a four-byte little-endian number. Its lowest byte is enough here: the entries
    // take 30+5+5 and 30+9+2 bytes, so the directory starts at 81, well under 256.
    const size_t directory = static_cast<unsigned char>(zip[end + 16]);
    EXPECT_EQ(zip.substr(directory, 4), std::string("PK\x01\x02", 4));
    // A local header has 30 fixed bytes, then the name; "a.txt" is 5 long, so its content starts
    // at 35.
    EXPECT_EQ(zip.substr(30 + 5, 5), "hello");
}

} // namespace
