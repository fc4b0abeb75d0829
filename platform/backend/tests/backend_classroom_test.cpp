// The classroom routes of the stand-in: the class information, the course
// configuration, the mock lesson and the student lists check the caller
// and let a fixture in the data folder replace the built answer.
#include "BackendHttpTest.h"
#include "testsupport/TestEnv.h"

#include <Poco/JSON/Object.h>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

class BackendClassroom : public backendtest::BackendTest
{
protected:
    void SetUp() override { StartIn("classroom", "mock"); }

    // The reply's JSON object (null for a body that is not one) and status.
    Poco::JSON::Object::Ptr Send(const std::string& method, const std::string& target, int* status = nullptr,
                                 const std::string& body = {})
    {
        const backendtest::Reply reply = BackendTest::Send(method, target, body);
        if (status != nullptr) {
            *status = reply.status;
        }
        return reply.JsonOrNull();
    }
};

} // namespace

TEST_F(BackendClassroom, ClassInformationForMembersOnly)
{
    const std::string path = "/MyLesson/getSingleClassInfo?id=900001&style=0&";
    auto reply = Send("GET", path + "relId=20001&token=token-student1");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->getValue<int>("code"), 1);
    auto data = reply->getObject("res")->getObject("data");
    EXPECT_EQ(data->getValue<uint64_t>("id"), 900001u);
    EXPECT_EQ(data->getValue<uint64_t>("teaId"), 10001u);
    EXPECT_EQ(data->getObject("1v1")->getValue<uint64_t>("stuId"), 20001u);
    EXPECT_FALSE(data->has("WebQzUrl"));

    struct Case
    {
        std::string query;
        int code;
    };
    for (const Case& c :
         {Case{"relId=20002&token=token-student1", 10401}, Case{"relId=20001&token=guess", 10401},
          Case{"relId=x&token=token-student1", 10400}}) {
        reply = Send("GET", path + c.query);
        ASSERT_TRUE(reply) << c.query;
        EXPECT_EQ(reply->getValue<int>("code"), c.code) << c.query;
        EXPECT_TRUE(reply->getObject("res")->has("remindMsg"));
    }
    reply = Send("GET", "/MyLesson/getSingleClassInfo?id=900002&style=0&relId=20001&token=token-student1");
    EXPECT_EQ(reply->getValue<int>("code"), 10404);

    // The default lecture: the student's group by its id, the teacher in none.
    const std::string lecture =
        "/MyLesson/getSingleClassInfo?id=" + std::to_string((uint64_t(26) << 56) | 900013) + "&style=26&";
    for (auto [query, group] : {std::pair{"relId=20003&token=token-student3", 31u},
                                std::pair{"relId=10001&token=token-teacher1", 0u}}) {
        reply = Send("GET", lecture + query);
        ASSERT_TRUE(reply) << query;
        ASSERT_EQ(reply->getValue<int>("code"), 1) << query;
        const auto node = reply->getObject("res")->getObject("data")->getObject("1VMLC");
        ASSERT_TRUE(node) << query;
        EXPECT_EQ(node->getValue<int>("sub_class_type"), 1);
        EXPECT_EQ(node->getValue<uint64_t>("sub_class_id"), group) << query;
        EXPECT_EQ(node->getObject("teacher_info")->getValue<std::string>("tea_real_name"), "teacher1");
    }

    // A fixture replaces the data.
    QDir().mkpath(dir + "/classinfo");
    QFile fixture(dir + "/classinfo/900001.json");
    ASSERT_TRUE(fixture.open(QIODevice::WriteOnly));
    fixture.write(R"({"id": 900001, "WebQzUrl": " https://web.test/lesson "})");
    fixture.close();
    reply = Send("GET", path + "relId=20001&token=token-student1");
    EXPECT_EQ(reply->getObject("res")->getObject("data")->getValue<std::string>("WebQzUrl"),
              " https://web.test/lesson ");
}

TEST_F(BackendClassroom, ConfigurationMockLessonAndStudentLists)
{
    int status = 0;
    auto reply = Send("POST", "/QzPopup/getClassPopup?relId=10001&token=token-teacher1");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->getObject("res")
                  ->getObject("tool_sets")
                  ->getObject("kidclass")
                  ->getObject("student")
                  ->getValue<int>("rectangle"),
              0);
    EXPECT_EQ(Send("POST", "/QzPopup/getClassPopup?relId=10002&token=token-teacher1")->getValue<int>("code"),
              10401);
    Send("POST", "/Conf/getClassPopup?chatToken=token-student1", &status);
    EXPECT_EQ(status, 403);
    EXPECT_TRUE(Send("POST", "/Conf/getClassPopup?chatToken=token-student1&tsign=X")->has("res"));

    const std::string form = "isH5room=1&role=1&relId=10001&type=tea&token=token-teacher1&bookId=";
    reply = Send("POST", "/Mock/getLessonDetail", nullptr, form + "863021");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->getValue<int>("code"), 1);
    EXPECT_EQ(reply->getObject("res")->getValue<uint64_t>("id"), 863021u);
    reply = Send("POST", "/Mock/getLessonDetail", nullptr, form + "abc");
    EXPECT_EQ(reply->getValue<int>("code"), 0);
    EXPECT_FALSE(reply->getObject("res")->getValue<std::string>("remindMsg").empty());

    reply = Send("POST", "/Lesson/lessonList?chatToken=token-student2&tsign=X");
    ASSERT_TRUE(reply);
    auto list = reply->getObject("res")->getArray("list");
    // The PDF class, then the one-to-N class.
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ(list->getObject(0)->getValue<uint64_t>("appointId"), 900001u);
    reply = Send("POST", "/User/getUserInfo?chatToken=token-student2&tsign=X");
    EXPECT_EQ(reply->getObject("res")->getValue<std::string>("nickName"), "student2");
    Send("POST", "/User/getUserInfo?chatToken=guess&tsign=X", &status);
    EXPECT_EQ(status, 401);
}
