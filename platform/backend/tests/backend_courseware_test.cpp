// The courseware routes: the seeded book and its MD5 in the enter-class
// JSON, plain file names only, and the course report's replies.
#include "BackendHttpTest.h"
#include "BackendText.h"
#include "CoursewareService.h"

#include <Poco/Base64Encoder.h>
#include <QFile>
#include <gtest/gtest.h>
#include <sstream>

namespace {

std::string Base64(const std::string& text)
{
    std::ostringstream out;
    Poco::Base64Encoder encoder(out);
    encoder.rdbuf()->setLineLength(0);
    encoder << text;
    encoder.close();
    return out.str();
}

class BackendCourseware : public backendtest::BackendTest
{
protected:
    void SetUp() override { StartIn("courseware"); }
};

TEST_F(BackendCourseware, BookAndItsMd5)
{
    const auto book = Send("GET", "/courseware/book.pdf");
    ASSERT_EQ(book.status, 200);
    EXPECT_EQ(book.body.rfind("%PDF-1.4", 0), 0u);
    EXPECT_NE(book.body.find("/Count 5"), std::string::npos);

    const auto info =
        Send("GET", "/MyLesson/getSingleClassInfo?id=900001&style=0&relId=20001&token=token-student1");
    const auto data = info.Json()->getObject("res")->getObject("data");
    EXPECT_EQ(data->getValue<std::string>("courseSourceMd5"), backend::Md5Hex(book.body));
    const std::string url = data->getValue<std::string>("courseSourceURL");
    EXPECT_NE(url.find("/courseware/book.pdf"), std::string::npos);
    EXPECT_TRUE(data->getArray("courseData"));

    for (const char* bad :
         {"/courseware/..%2Fseed.json", "/courseware/../seed.json", "/courseware/", "/courseware/none.pdf"}) {
        EXPECT_EQ(Send("GET", bad).status, 404) << bad;
    }
}

TEST_F(BackendCourseware, CourseReportReplies)
{
    const std::string report = R"({"baseInfo": {"classId": "900001", "bookType": "0"}, "course": {}})";
    auto reply = Send("POST", "/reporthttp/reportbaseinfo", Base64(report), "text/plain");
    ASSERT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, R"({"ecode":0})");
    QFile flag(dir + "/coursereport_fail");
    ASSERT_TRUE(flag.open(QIODevice::WriteOnly));
    flag.close();
    reply = Send("POST", "/reporthttp/reportbaseinfo", Base64(report), "text/plain");
    EXPECT_EQ(reply.body, R"({"ecode":1})");
    for (const std::string& bad :
         {Base64(R"({"baseInfo": {"classId": "1"}})"), std::string("not base64 {"), Base64("[]")}) {
        EXPECT_EQ(Send("POST", "/reporthttp/reportbaseinfo", bad, "text/plain").status, 400) << bad;
    }
    QFile arrivals(dir + "/coursereports.jsonl");
    ASSERT_TRUE(arrivals.open(QIODevice::ReadOnly));
    EXPECT_EQ(arrivals.readAll().count('\n'), 2);
}

} // namespace
