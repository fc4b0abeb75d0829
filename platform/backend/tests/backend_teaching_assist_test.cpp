// The teacher's assistant page and the teaching-assist catalogue on the
// stand-in: the page only for a member's own token and relId; classifies,
// their options with addresses of this server, and the files behind them
// (videos whose content is their MD5), plain names only.
#include "BackendHttpTest.h"
#include "BackendText.h"

#include <Poco/JSON/Array.h>
#include <Poco/MD5Engine.h>

namespace {

using backendtest::Reply;

// Returns lowercase hex, two digits a byte, so the 16-byte digest becomes 32 characters. The
// comparison with video_md5 is case-sensitive.
std::string Md5(const std::string& bytes)
{
    Poco::MD5Engine md5;
    md5.update(bytes);
    return Poco::DigestEngine::digestToHex(md5.digest());
}

class BackendTeachingAssist : public backendtest::BackendTest
{
};

TEST_F(BackendTeachingAssist, AssistantPageOnlyForAMembersOwnToken)
{
    StartIn("assistant");
    const Reply page = Send("GET", "/Timetable/assistant?relId=10001&ssoToken=s&buildver=1&lang=En"
                                   "&token={token:teacher1}&from=pc");
    EXPECT_EQ(page.status, 200) << page.body;
    EXPECT_NE(page.body.find("comm_type_get"), std::string::npos);
    EXPECT_NE(page.body.find("CourseInfo"), std::string::npos);
    // Three refusals: teacher1's token with another relId than the 10001 accepted above, a token
    // nobody holds, and no token at all.
    for (const char* query :
         {"relId=20001&token={token:teacher1}", "relId=10001&token=nobody", "relId=10001"}) {
        EXPECT_EQ(Send("GET", std::string("/Timetable/assistant?") + query).status, 403) << query;
    }
}

TEST_F(BackendTeachingAssist, CatalogueOptionsAndTheirFiles)
{
    StartIn("assist");
    const Reply classifies = Send("GET", "/queryClassify?course_type=0,,false");
    ASSERT_EQ(classifies.status, 200);
    auto object = classifies.Json();
    EXPECT_EQ(object->getValue<int>("result"), 0);
    auto list = object->getArray("classify_info_list");
    ASSERT_EQ(list->size(), 3u);

    struct Case
    {
        std::string classify;
        size_t options;
    };
    // An unknown id such as "nope" must still answer 200 with an empty list, just as classify 3
    // does; neither reaches the file checks.
    const Case cases[] = {{"1", 2}, {"2", 1}, {"3", 0}, {"nope", 0}};
    for (const Case& c : cases) {
        // The page size is far above the largest count expected, 2, so the first page has to hold
        // the whole list.
        const Reply reply =
            Send("GET", "/queryOption?classify_id=" + c.classify + "&page_size=999&page_index=1");
        ASSERT_EQ(reply.status, 200);
        auto options = reply.Json()->getArray("option_info_list");
        ASSERT_EQ(options->size(), c.options) << c.classify;
        for (size_t i = 0; i < options->size(); ++i) {
            auto option = options->getObject(static_cast<unsigned>(i));
            EXPECT_EQ(option->getValue<std::string>("classify_id"), c.classify);
            const std::string md5 = option->getValue<std::string>("video_md5");
            ASSERT_EQ(md5.size(), 32u);
            // The origin has no trailing slash, so cutting its length off an address leaves a path
            // that starts with "/", as Send takes it.
            const std::string origin = "http://127.0.0.1:" + std::to_string(server->HttpPort());
            const std::string video = option->getValue<std::string>("video");
            // Stops the test on a mismatch, because the substr below is only meaningful when the
            // address starts with this origin.
            ASSERT_EQ(video, origin + "/tokoassist/" + md5 + ".mp4");
            const Reply file = Send("GET", video.substr(origin.size()));
            ASSERT_EQ(file.status, 200);
            EXPECT_EQ(Md5(file.body), md5);
            const std::string icon = option->getValue<std::string>("icon");
            const Reply picture = Send("GET", icon.substr(origin.size()));
            ASSERT_EQ(picture.status, 200);
            // A PNG file starts with the byte 0x89 and then the letters "PNG", hence three
            // characters from offset 1.
            EXPECT_EQ(picture.body.substr(1, 3), "PNG");
        }
    }
    // An encoded slash that would climb to seed.json, a name with another extension, and an empty
    // name all have to look like missing files.
    for (const char* path : {"/tokoassist/..%2Fseed.json", "/tokoassist/video0.md5", "/tokoassist/"}) {
        EXPECT_EQ(Send("GET", path).status, 404) << path;
    }
}

} // namespace
