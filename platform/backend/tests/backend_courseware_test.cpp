// The courseware routes: the seeded book and its MD5 in the enter-class
// JSON, plain file names only, and the course report's replies.
#include "BackendHttpTest.h"
#include "BackendText.h"
#include "CoursewareService.h"
#include "H5CourseService.h"
#include "SeedData.h"
#include "testsupport/TestEnv.h"

#include <Poco/Base64Encoder.h>
#include <QDir>
#include <QFile>
#include <QUuid>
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
    const auto second = Send("GET", "/courseware/book2.pdf");
    ASSERT_EQ(second.status, 200);
    EXPECT_NE(second.body.find("/Count 3"), std::string::npos);

    const auto info =
        Send("GET", "/MyLesson/getSingleClassInfo?id=900001&style=0&relId=20001&token={token:student1}");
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

// A seeded web course: its page addresses in the enter-class JSON and the
// page with its script on the stand-in's own route.
class BackendH5Course : public backendtest::BackendTest
{
protected:
    void SetUp() override
    {
        dir =
            QDir(testsupport::TempHome()).filePath("h5course-" + QUuid::createUuid().toString(QUuid::Id128));
        QDir().mkpath(dir);
        backend::SeedData seed = backend::SeedData::Default();
        for (backend::Course& course : seed.courses) {
            if (course.classId == 900001) {
                course.h5Pages = 4;
            }
        }
        QFile file(dir + "/seed.json");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(seed.ToJson()));
        file.close();
        backend::BackendOptions options;
        options.dataDir = dir.toStdString();
        server = std::make_unique<backend::Backend>(options);
        std::string error;
        ASSERT_TRUE(server->Start(&error)) << error;
    }
};

TEST_F(BackendH5Course, PageAddressesAndThePage)
{
    const auto info =
        Send("GET", "/MyLesson/getSingleClassInfo?id=900001&style=0&relId=20001&token={token:student1}");
    const auto data = info.Json()->getObject("res")->getObject("data");
    EXPECT_EQ(data->getValue<int>("isH5ClassRoom"), 1);
    EXPECT_EQ(data->getValue<int>("h5PageCount"), 4);
    const std::string controller = data->getValue<std::string>("controller");
    const std::string source = data->getValue<std::string>("courseH5Source");
    const std::string folder = "/h5course/900001/";
    ASSERT_NE(controller.find(folder + "index.html"), std::string::npos) << controller;
    ASSERT_NE(source.find(folder + "course.js"), std::string::npos) << source;

    const auto page = Send("GET", folder + "index.html?qz_timestamp=5");
    ASSERT_EQ(page.status, 200);
    EXPECT_EQ(page.body, backend::H5CourseService::PageFile("index.html"));
    EXPECT_NE(page.body.find("course.js"), std::string::npos);
    const auto script = Send("GET", folder + "course.js");
    ASSERT_EQ(script.status, 200);
    EXPECT_NE(script.body.find("wbAddData"), std::string::npos);

    for (const char* bad :
         {"/h5course/900001/other.js", "/h5course/900002/index.html", "/h5course/x/index.html",
          "/h5course/900001/", "/h5course/99999999999999999999999/index.html"}) {
        EXPECT_EQ(Send("GET", bad).status, 404) << bad;
    }
}

} // namespace
