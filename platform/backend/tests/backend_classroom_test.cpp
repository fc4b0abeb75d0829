// The classroom routes of the stand-in: the class information, the course
// configuration, the mock lesson and the student lists check the caller
// and let a fixture in the data folder replace the built answer.
#include "BackendHttpTest.h"
#include "CourseJson.h"
#include "SeedData.h"
#include "testsupport/TestEnv.h"

#include <Poco/JSON/Object.h>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

std::string Md5(const std::string& text)
{
    return QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Md5)
        .toHex()
        .toStdString();
}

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
    auto reply = Send("GET", path + "relId=20001&token={token:student1}");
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
         {Case{"relId=20002&token={token:student1}", 10401}, Case{"relId=20001&token=guess", 10401},
          Case{"relId=x&token={token:student1}", 10400}}) {
        reply = Send("GET", path + c.query);
        ASSERT_TRUE(reply) << c.query;
        EXPECT_EQ(reply->getValue<int>("code"), c.code) << c.query;
        EXPECT_TRUE(reply->getObject("res")->has("remindMsg"));
    }
    reply = Send("GET", "/MyLesson/getSingleClassInfo?id=900002&style=0&relId=20001&token={token:student1}");
    EXPECT_EQ(reply->getValue<int>("code"), 10404);

    // The default lecture: the student's group by its id, the teacher in none.
    const std::string lecture =
        "/MyLesson/getSingleClassInfo?id=" + std::to_string((uint64_t(26) << 56) | 900013) + "&style=26&";
    for (auto [query, group] : {std::pair{"relId=20003&token={token:student3}", 31u},
                                std::pair{"relId=10001&token={token:teacher1}", 0u}}) {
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
    reply = Send("GET", path + "relId=20001&token={token:student1}");
    EXPECT_EQ(reply->getObject("res")->getObject("data")->getValue<std::string>("WebQzUrl"),
              " https://web.test/lesson ");
}

TEST_F(BackendClassroom, ConfigurationMockLessonAndStudentLists)
{
    int status = 0;
    auto reply = Send("POST", "/QzPopup/getClassPopup?relId=10001&token={token:teacher1}");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->getObject("res")
                  ->getObject("tool_sets")
                  ->getObject("kidclass")
                  ->getObject("student")
                  ->getValue<int>("rectangle"),
              0);
    EXPECT_EQ(
        Send("POST", "/QzPopup/getClassPopup?relId=10002&token={token:teacher1}")->getValue<int>("code"),
        10401);
    Send("POST", "/Conf/getClassPopup?chatToken={token:student1}", &status);
    EXPECT_EQ(status, 403);
    EXPECT_TRUE(Send("POST", "/Conf/getClassPopup?chatToken={token:student1}&tsign=X")->has("res"));

    const std::string form = "isH5room=1&role=1&relId=10001&type=tea&token={token:teacher1}&bookId=";
    reply = Send("POST", "/Mock/getLessonDetail", nullptr, form + "863021");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->getValue<int>("code"), 1);
    EXPECT_EQ(reply->getObject("res")->getValue<uint64_t>("id"), 863021u);
    reply = Send("POST", "/Mock/getLessonDetail", nullptr, form + "abc");
    EXPECT_EQ(reply->getValue<int>("code"), 0);
    EXPECT_FALSE(reply->getObject("res")->getValue<std::string>("remindMsg").empty());

    reply = Send("POST", "/Lesson/lessonList?chatToken={token:student2}&tsign=X");
    ASSERT_TRUE(reply);
    auto list = reply->getObject("res")->getArray("list");
    // The PDF class, the one-to-N class, the one-to-many video class and
    // the one-to-four class.
    ASSERT_EQ(list->size(), 4u);
    EXPECT_EQ(list->getObject(0)->getValue<uint64_t>("appointId"), 900001u);
    reply = Send("POST", "/User/getUserInfo?chatToken={token:student2}&tsign=X");
    EXPECT_EQ(reply->getObject("res")->getValue<std::string>("nickName"), "student2");
    Send("POST", "/User/getUserInfo?chatToken=guess&tsign=X", &status);
    EXPECT_EQ(status, 401);
}

// The student timetable's requests: signed parameters in the form body,
// pages of lessons with every key the cards read, the student's own fields,
// the global configuration and after-class addresses, the pictures they
// name and the trial page.
TEST_F(BackendClassroom, StudentTimetableRequests)
{
    int status = 0;
    const std::string caller = "chatToken={token:student2}&tsign=X";
    auto reply = Send("POST", "/Lesson/lessonList", &status, caller + "&page=1&size=3");
    ASSERT_TRUE(reply);
    auto list = reply->getObject("res")->getArray("list");
    ASSERT_EQ(list->size(), 3u);
    for (const char* key : {"status", "appointId", "absent", "courseCover", "courseNameCn", "courseNameEn",
                            "startTime", "endTime", "courseType", "qzCourseType", "courseTypeName",
                            "courseClassName", "h5TagName", "isSupportH5", "teaPic", "teaName"}) {
        EXPECT_TRUE(list->getObject(0)->has(key)) << key;
    }
    reply = Send("POST", "/Lesson/lessonList", &status, caller + "&page=2&size=3");
    EXPECT_EQ(reply->getObject("res")->getArray("list")->size(), 1u);
    reply = Send("POST", "/Lesson/lessonList", &status, caller + "&page=3&size=3");
    EXPECT_EQ(reply->getObject("res")->getArray("list")->size(), 0u);
    for (const char* bad : {"&page=0", "&page=x", "&size=-1", "&page=99999999999"}) {
        EXPECT_EQ(Send("POST", "/Lesson/lessonList", &status, caller + bad)->getValue<int>("code"), 10400)
            << bad;
    }
    // Unsigned or unknown callers are refused, in the body as in the query.
    Send("POST", "/Lesson/lessonList", &status, "chatToken={token:student2}");
    EXPECT_EQ(status, 403);
    Send("POST", "/Conf/getGlobalConf", &status, "chatToken=guess&tsign=X");
    EXPECT_EQ(status, 401);

    reply = Send("POST", "/User/getUserInfo", &status, caller);
    auto res = reply->getObject("res");
    for (const char* key :
         {"isAttendedExp", "sex", "constellation", "birthday", "name", "pic", "curLevel", "bean"}) {
        EXPECT_TRUE(res->has(key)) << key;
    }
    EXPECT_EQ(res->getValue<std::string>("name"), "student2");
    EXPECT_EQ(res->getValue<std::string>("isBuy"), "buy");

    reply = Send("POST", "/Conf/getGlobalConf", &status, caller);
    const std::string park =
        reply->getObject("res")->getObject("index")->getValue<std::string>("tokoParkUrl");
    EXPECT_NE(park.find("/pages/student/tokopark.html"), std::string::npos) << park;
    reply = Send("POST", "/AfterClass/afterClassEntrance", &status, caller);
    res = reply->getObject("res");
    EXPECT_EQ(res->getValue<int>("reviewNum"), 1);
    EXPECT_EQ(res->getValue<int>("unitNum"), 0);
    EXPECT_NE(res->getValue<std::string>("unitUrl").find("/pages/student/unittask.html"), std::string::npos);

    const backendtest::Reply photo = BackendTest::Send("GET", "/static/photos/student.svg", "");
    EXPECT_EQ(photo.status, 200);
    EXPECT_NE(photo.body.find("<svg"), std::string::npos);
    for (const char* refused : {"/static/", "/static/photos/%2e%2e/photos/student.svg", "/static/a//b"}) {
        EXPECT_EQ(BackendTest::Send("GET", refused, "").status, 400) << refused;
    }
    EXPECT_EQ(BackendTest::Send("GET", "/static/photos/none.svg", "").status, 404);
    const backendtest::Reply trial = BackendTest::Send("GET", "/trial/reserve", "");
    EXPECT_EQ(trial.status, 200);
    EXPECT_NE(trial.body.find("<html>"), std::string::npos);
}

// The student client's own sign-in: name and the password's MD5, or the
// mobile and the code last sent to it (used once).
TEST_F(BackendClassroom, StudentSignInByPasswordOrCode)
{
    int status = 0;
    auto reply =
        Send("POST",
             "/Login/usernameLogin?username=student1&password=" + Md5(backendtest::Password("student1")) +
                 "&tsign=X",
             &status);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->getValue<int>("code"), 10000);
    EXPECT_FALSE(reply->getValue<std::string>("logId").empty());
    EXPECT_EQ(reply->getObject("res")->getValue<uint64_t>("userId"), 20001u);
    EXPECT_EQ(reply->getObject("res")->getValue<std::string>("isBuy"), "buy");
    reply = Send("POST", "/Login/usernameLogin?username=student1&password=" + Md5("guess") + "&tsign=X");
    EXPECT_EQ(reply->getValue<int>("code"), 10002);
    EXPECT_EQ(Send("POST", "/Login/sendCode?mobile=13899999999&tsign=X")->getValue<int>("code"), 10007);
    ASSERT_EQ(Send("POST", "/Login/sendCode?mobile=13800000001&tsign=X")->getValue<int>("code"), 10000);
    QFile sms(dir + "/sms/13800000001");
    ASSERT_TRUE(sms.open(QIODevice::ReadOnly));
    const std::string code = sms.readAll().trimmed().toStdString();
    const std::string signIn = "/Login/register?mobile=13800000001&checkCode=" + code + "&tsign=X";
    reply = Send("POST", signIn);
    EXPECT_EQ(reply->getValue<int>("code"), 10000);
    EXPECT_EQ(reply->getObject("res")->getValue<std::string>("nickName"), "student1");
    EXPECT_EQ(Send("POST", signIn)->getValue<int>("code"), 10002);
}

// The default one-to-many video class: its "1vmv" node carries the seed's
// sub type and the groups with their students; a sub type 5 course lists the
// students themselves.
TEST_F(BackendClassroom, TheVideoClassNodeCarriesSubTypeAndGroups)
{
    const std::string path =
        "/MyLesson/getSingleClassInfo?id=900014&style=16&relId=20001&token={token:student1}";
    auto reply = Send("GET", path);
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->getValue<int>("code"), 1);
    const auto node = reply->getObject("res")->getObject("data")->getObject("1vmv");
    ASSERT_TRUE(node);
    EXPECT_EQ(node->getValue<int>("subCourseType"), 8);
    const auto groups = node->getArray("members");
    ASSERT_TRUE(groups);
    ASSERT_EQ(groups->size(), 2u);
    const auto blue = groups->getObject(0);
    EXPECT_EQ(blue->getObject("groupData")->getValue<std::string>("groupname"), "Blue");
    const auto students = blue->getArray("stuData");
    ASSERT_EQ(students->size(), 2u);
    EXPECT_EQ(students->getObject(0)->getValue<uint64_t>("stuId"), 20001u);
    EXPECT_EQ(students->getObject(1)->getValue<std::string>("stuName"), "student2");
    EXPECT_EQ(groups->getObject(1)->getObject("groupData")->getValue<std::string>("groupname"), "Red");

    backend::SeedData seed;
    std::string error;
    ASSERT_TRUE(backend::SeedData::Parse(
        R"({"accounts": [{"name": "s", "password": "p", "uid": 7, "role": 0}],
            "courses": [{"classId": 5, "members": [7], "style": 9, "subCourseType": 5,
                         "groups": [{"groupId": 3, "members": [7]}]}]})",
        &seed, &error))
        << error;
    ASSERT_EQ(seed.courses.size(), 1u);
    EXPECT_EQ(seed.courses[0].subCourseType, 5);
    const auto data = backend::ClassroomJson(seed, seed.courses[0], seed.accounts[0], 0);
    const auto flat = data->getObject("1vmv");
    ASSERT_TRUE(flat);
    EXPECT_EQ(flat->getValue<int>("subCourseType"), 5);
    ASSERT_EQ(flat->getArray("members")->size(), 1u);
    EXPECT_EQ(flat->getArray("members")->getObject(0)->getValue<uint64_t>("stuId"), 7u);

    for (const char* bad : {R"("8")", "-1", "1.5"}) {
        const std::string text =
            std::string(R"({"accounts": [], "courses": [{"classId": 5, "members": [7], )") +
            R"("subCourseType": )" + bad + "}]}";
        EXPECT_FALSE(backend::SeedData::Parse(text, &seed, &error)) << text;
    }
}

TEST_F(BackendClassroom, TheConsultantEntersWithItsCourseRoleAndNamedAsController)
{
    const std::string path = "/MyLesson/getSingleClassInfo?id=900001&style=0&";
    auto data = Send("GET", path + "relId=30001&token={token:cc1}")->getObject("res")->getObject("data");
    EXPECT_EQ(data->getValue<int>("courseRole"), 64);
    EXPECT_EQ(data->getValue<int>("allowControl"), 1);
    EXPECT_EQ(data->getValue<uint64_t>("controllerId"), 30001u);
    EXPECT_EQ(data->getValue<int>("controllerRole"), 64);
    // The teacher and the student stay who they were.
    EXPECT_EQ(data->getValue<uint64_t>("teaId"), 10001u);
    EXPECT_EQ(data->getObject("1v1")->getValue<uint64_t>("stuId"), 20001u);
    data = Send("GET", path + "relId=20001&token={token:student1}")->getObject("res")->getObject("data");
    EXPECT_EQ(data->getValue<int>("courseRole"), 1);
}

TEST(SeedRoles, RolesRoundTripAndBadOnesAreRefused)
{
    backend::SeedData seed;
    std::string error;
    ASSERT_TRUE(backend::SeedData::Parse(backend::SeedData::Default().ToJson(), &seed, &error)) << error;
    EXPECT_EQ(seed.courses.at(0).roles, (std::map<uint64_t, int>{{30001, 64}}));
    EXPECT_EQ(seed.courses.at(0).controller, 30001u);
    const std::string head = R"({"accounts":[],"courses":[{"classId":1,"members":[5],"roles":)";
    for (const char* roles : {R"({"x5":64})", R"({"5":"64"})", R"({"5":300})", R"([5])", R"({"":1})"}) {
        EXPECT_FALSE(backend::SeedData::Parse(head + roles + "}]}", &seed, &error)) << roles;
    }
}
