// The one-to-one room's stand-in routes: the courseware host-action log is
// taken only from a member of the class with a time near the stand-in's.
#include "BackendHttpTest.h"

#include <ctime>

namespace {

class OneToOneRoutesTest : public backendtest::BackendTest
{
protected:
    void SetUp() override { StartIn("one_to_one"); }
};

TEST_F(OneToOneRoutesTest, HostActionIsTakenOnlyFromAMemberAtAboutNow)
{
    // Test and server read the same machine's clock. The offsets below, 240 and 360 seconds, leave
    // room on both sides of the limit, so a slow run doesn't tip a case over.
    const long long now = static_cast<long long>(std::time(nullptr));
    struct Case
    {
        const char* what;
        std::string user;
        std::string classId;
        std::string actionTime;
        int code;
    };
    // Code 1 means taken and 10403 refused. The last row has 21 digits while the largest 64-bit
    // number has 20, so the id must be refused and not wrapped into some other class.
    const Case cases[] = {
        {"the class's student, now", "20001", "900001", std::to_string(now), 1},
        {"its teacher, four minutes ago", "10001", "900001", std::to_string(now - 240), 1},
        {"four minutes ahead", "20001", "900001", std::to_string(now + 240), 1},
        {"six minutes ago", "20001", "900001", std::to_string(now - 360), 10403},
        {"six minutes ahead", "20001", "900001", std::to_string(now + 360), 10403},
        {"a member of another class", "20003", "900001", std::to_string(now), 10403},
        {"a class nobody seeded", "20001", "123", std::to_string(now), 10403},
        {"no time", "20001", "900001", "", 10403},
        {"a negative time", "20001", "900001", "-5", 10403},
        {"a user that is no number", "2000x", "900001", std::to_string(now), 10403},
        {"a class id past 64 bits", "20001", "999999999999999999999", std::to_string(now), 10403},
    };
    for (const Case& c : cases) {
        const backendtest::Reply reply =
            Send("POST", "/Log/QzH5CourseHostActionLog?user_id=" + c.user + "&user_type=stu&class_id=" +
                             c.classId + "&class_type=0&position=2&from=qz&action_time=" + c.actionTime);
        // Refused or not, the HTTP status is 200; only the code in the body differs.
        EXPECT_EQ(reply.status, 200) << c.what;
        EXPECT_EQ(reply.Code(), c.code) << c.what << ": " << reply.body;
    }
}

} // namespace

namespace {

// The one-to-one course's enter-class text names its courseware hosts for
// the whiteboard's CDN walk, the stand-in's own first; other kinds do not.
TEST_F(OneToOneRoutesTest, OneToOneClassNamesItsCoursewareHosts)
{
    const auto info =
        Send("GET", "/MyLesson/getSingleClassInfo?id=900001&style=0&relId=20001&token={token:student1}");
    const auto data = info.Json()->getObject("res")->getObject("data");
    const auto cdn = data->getArray("teaH5Cdn");
    ASSERT_TRUE(cdn);
    ASSERT_EQ(cdn->size(), 1u);
    EXPECT_EQ(cdn->getObject(0)->getValue<std::string>("name"), "A");
    const std::string host = cdn->getObject(0)->getValue<std::string>("host");
    // The port is known only from the running server, so the expected host is put together from
    // it.
    EXPECT_EQ(host, "127.0.0.1:" + std::to_string(server->HttpPort()));
    // The slashes on both sides make sure that the whole host and port match, not just part of a
    // longer name.
    EXPECT_NE(data->getValue<std::string>("courseSourceURL").find("//" + host + "/"), std::string::npos);

    // The class id has 3 in its top byte and 900011 below, which makes 216172782114683819. The
    // cast is needed because shifting a plain int by 56 is undefined.
    const std::string openClass = std::to_string((uint64_t(3) << 56) | 900011);
    const auto open = Send("GET", "/MyLesson/getSingleClassInfo?id=" + openClass +
                                      "&style=3&relId=20003&token={token:student3}");
    EXPECT_FALSE(open.Json()->getObject("res")->getObject("data")->has("teaH5Cdn")) << open.body;
}

} // namespace

namespace {

// An upload slot for a recorded video only for the account's own two tokens
// at about now and an .mp4 with a numeric task id; its presigned address
// takes the bytes once, signed as given, and the object is then served at
// the slot's public address.
TEST_F(OneToOneRoutesTest, PresignedSlotAndUpload)
{
    const long long now = static_cast<long long>(std::time(nullptr));
    // Builds one slot request. The same token goes in as token and ssoToken, so a case with a
    // wrong token has both wrong.
    const auto ask = [&](const std::string& relId, const std::string& token, long long timestamp,
                         const std::string& form) {
        return Send(
            "POST",
            "/prs/api/zod/cloud/storage/presigned_url?client_type=pc&timestamp=" + std::to_string(timestamp) +
                "&relId=" + relId + "&type=tea&appkey=qz&token=" + token + "&ssoToken=" + token,
            form);
    };
    struct Case
    {
        const char* what;
        std::string relId;
        std::string token;
        long long timestamp;
        std::string form;
        int code;
    };
    // Code 75401 answers a wrong account, token or time; 75400 answers a form that can't be used.
    // Each row spoils one thing, so a failure points to a single check.
    const Case refused[] = {
        {"another account's tokens", "10001", backendtest::Token("student1"), now, "file_ext=.mp4&t_id=5",
         75401},
        {"unknown tokens", "20001", "nobody", now, "file_ext=.mp4&t_id=5", 75401},
        {"six minutes old", "20001", backendtest::Token("student1"), now - 360, "file_ext=.mp4&t_id=5",
         75401},
        {"another extension", "20001", backendtest::Token("student1"), now, "file_ext=.avi&t_id=5", 75400},
        {"a task id with letters", "20001", backendtest::Token("student1"), now, "file_ext=.mp4&t_id=5a",
         75400},
        {"a task id climbing out", "20001", backendtest::Token("student1"), now,
         "file_ext=.mp4&t_id=..%2F..%2Fx", 75400},
    };
    for (const Case& c : refused) {
        EXPECT_EQ(ask(c.relId, c.token, c.timestamp, c.form).Code(), c.code) << c.what;
    }

    // Two minutes old is still near enough to now. The task id is larger than 32 bits can hold, so
    // it must not be squeezed into an int.
    const auto granted =
        ask("20001", backendtest::Token("student1"), now - 120, "file_ext=.mp4&t_id=1797568916170");
    ASSERT_EQ(granted.Code(), 75000) << granted.body;
    const auto slot = granted.Json()->getObject("data");
    EXPECT_EQ(slot->getValue<std::string>("method"), "PUT");
    EXPECT_EQ(slot->getValue<std::string>("content_type"), "video/mp4");
    const std::string base = "http://127.0.0.1:" + std::to_string(server->HttpPort());
    const std::string upload = slot->getValue<std::string>("upload_url");
    const std::string published = slot->getValue<std::string>("cdn_url");
    // These prefix checks have to stop the test on failure, because the base is cut off both
    // addresses by its length alone.
    ASSERT_EQ(upload.rfind(base + "/_presigned/", 0), 0u) << upload;
    ASSERT_EQ(published.rfind(base + "/", 0), 0u) << published;
    const std::string uploadTarget = upload.substr(base.size());

    std::string tampered = uploadTarget;
    // Changes just the last character and makes sure that it really differs: a 0 becomes 1,
    // anything else becomes 0.
    tampered.back() = tampered.back() == '0' ? '1' : '0';
    EXPECT_EQ(Send("PUT", tampered, "bytes", "video/mp4").status, 403);
    std::string elsewhere = uploadTarget;
    // Swaps seven characters for seven and leaves the signature alone, so only the object's path
    // no longer fits what was signed.
    elsewhere.replace(elsewhere.find("/video/"), 7, "/other/");
    EXPECT_EQ(Send("PUT", elsewhere, "bytes", "video/mp4").status, 403) << "the signature names the key";

    EXPECT_EQ(Send("PUT", uploadTarget, "bytes", "application/octet-stream").status, 403)
        << "the slot is signed for video/mp4";

    // The three refused uploads must not have used up the slot, since this one still has to
    // succeed. 300000 bytes make a cut-off body visible when it is compared below.
    const std::string video(300000, 'v');
    EXPECT_EQ(Send("PUT", uploadTarget, video, "video/mp4").status, 200);
    const auto stored = Send("GET", published.substr(base.size()));
    EXPECT_EQ(stored.status, 200);
    EXPECT_EQ(stored.body, video);
}

} // namespace
