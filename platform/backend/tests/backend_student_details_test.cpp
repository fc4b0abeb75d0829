// The student class details routes of the stand-in: the lesson detail and
// its task nodes, the visit reports read back, and the textbook service's
// paper checks.
#include "BackendHttpTest.h"
#include "testsupport/TestEnv.h"

#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <QDir>
#include <QFile>
#include <QUuid>
#include <ctime>
#include <gtest/gtest.h>

namespace {

using backendtest::Reply;

// Adds two lessons to the default data, one finished and one to come, and starts a new server on
// them for each test. Visits and profile changes made by one test are therefore not seen by the
// next.
class BackendStudentDetails : public backendtest::BackendTest
{
protected:
    void SetUp() override
    {
        dir = QDir(testsupport::TempHome()).filePath("details-" + QUuid::createUuid().toString(QUuid::Id128));
        QDir().mkpath(dir);
        backend::SeedData seed = backend::SeedData::Default();
        const int64_t now = static_cast<int64_t>(std::time(nullptr));
        // A lesson over an hour ago, and one with its own nodes and papers.
        backend::Course finished;
        finished.classId = 900041;
        finished.members = {10001, 20001};
        finished.name = "Finished lesson";
        // Began 90 minutes ago and ended 60 minutes ago, so its time is over for the whole test
        // run.
        finished.startTime = now - 5400;
        finished.endTime = now - 3600;
        seed.courses.push_back(finished);
        // Copies the members and the name; the id and the times must then be replaced, or two
        // courses would share one id.
        backend::Course own = finished;
        own.classId = 900042;
        own.startTime = now + 7200;
        own.endTime = now + 9000;
        // JSON kept as text in the seed. The url has no host on purpose, so that the test can see
        // the origin being added.
        own.detailNodes =
            R"([{"type":2,"name":"Song","status":1,"awardType":1,"awardNum":1,"url":"/pages/student/song.html"}])";
        // The two values differ, so a check that read the wrong one would be noticed.
        own.papers = R"({"preview": false, "review": true})";
        seed.courses.push_back(own);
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

    // The lesson id is text, so that a test can also send something that is no number, such as
    // "12ab".
    Reply Detail(const std::string& appointId, const std::string& token = backendtest::Token("student1"),
                 const std::string& path = "/Lesson/detail")
    {
        return Send("POST", path + "?appointId=" + appointId + "&courseType=1&tsign=X&chatToken=" + token);
    }

    // The statuses in the order of the nodes. The tests expect 0 for locked, 1 for open and 2 for
    // done.
    static std::vector<int> Statuses(const Reply& reply)
    {
        std::vector<int> statuses;
        const auto nodes = reply.Json()->getObject("res")->getArray("nodeList");
        for (size_t i = 0; i < nodes->size(); ++i) {
            statuses.push_back(nodes->getObject(static_cast<unsigned>(i))->getValue<int>("status"));
        }
        return statuses;
    }
};

TEST_F(BackendStudentDetails, DetailOfTheCallersLessonsOnly)
{
    Reply r = Detail("900001");
    ASSERT_EQ(r.status, 200);
    ASSERT_EQ(r.Code(), 10000) << r.body;
    const auto res = r.Json()->getObject("res");
    for (const char* key : {"courseCover", "courseName", "startTime", "endTime", "teachName", "teachPic",
                            "serviceTime", "menus", "nodeList", "preview", "work", "courseId"}) {
        EXPECT_TRUE(res->has(key)) << key;
    }
    EXPECT_EQ(res->getArray("menus")->getObject(0)->getValue<std::string>("type"), "lookBack");
    // The default course brings no nodes of its own in this test's setup, and five are made for
    // it.
    EXPECT_EQ(res->getArray("nodeList")->size(), 5u);
    EXPECT_EQ(Detail("900001", backendtest::Token("student1"), "/Lesson/historyDetail").Code(), 10000);

    // Not the caller's lesson, no number, no token, no signature.
    EXPECT_NE(Detail("900011").Code(), 10000);
    EXPECT_NE(Detail("12ab").Code(), 10000);
    EXPECT_EQ(Detail("900001", "guess").status, 401);
    EXPECT_EQ(Send("POST", "/Lesson/detail?appointId=900001&chatToken={token:student1}").status, 403);
}

TEST_F(BackendStudentDetails, NodesFollowTheLessonTimeAndTheOpenedBox)
{
    // Starting now: preview done, class open, the rest locked.
    EXPECT_EQ(Statuses(Detail("900001")), (std::vector<int>{2, 1, 0, 0, 0}));
    // Over: every task done and the box ready until the student opens it.
    EXPECT_EQ(Statuses(Detail("900041")), (std::vector<int>{2, 2, 2, 2, 1}));
    // Reports a visit of type 7, which moves the last node from 1 to 2. The status has to be read
    // before and after to show the change.
    EXPECT_EQ(Send("POST", "/Lesson/signAppointFlag?appointId=900041&courseId=900041&type=7&tsign=X&"
                           "chatToken={token:student1}")
                  .Code(),
              10000);
    EXPECT_EQ(Statuses(Detail("900041")), (std::vector<int>{2, 2, 2, 2, 2}));
    // The visits, with what was refused left out.
    EXPECT_NE(Send("POST", "/Lesson/signAppointFlag?appointId=x&courseId=1&type=3&tsign=X&"
                           "chatToken={token:student1}")
                  .Code(),
              10000);
    const auto visits = Send("GET", "/_backend/student/visits").Json()->getArray("visits");
    ASSERT_EQ(visits->size(), 1u);
    EXPECT_EQ(visits->getObject(0)->getValue<int>("type"), 7);
    // The request named no user, so the uid was taken from the token.
    EXPECT_EQ(visits->getObject(0)->getValue<uint64_t>("uid"), 20001u);

    // A course's own nodes; a relative address gets the stand-in's origin.
    const auto own = Detail("900042").Json()->getObject("res")->getArray("nodeList");
    // One node instead of five: a course's own list replaces the default one and isn't added to
    // it.
    ASSERT_EQ(own->size(), 1u);
    const std::string url = own->getObject(0)->getValue<std::string>("url");
    EXPECT_EQ(url.rfind("http://", 0), 0u) << url;
    EXPECT_NE(url.find("/pages/student/song.html"), std::string::npos);
}

TEST_F(BackendStudentDetails, PaperChecks)
{
    // Expects HTTP 200 whatever the answer is, so "no paper" is a normal reply and not an error.
    auto exists = [this](const std::string& path) {
        const Reply r = Send("GET", path);
        EXPECT_EQ(r.status, 200) << path;
        return r.Json()->getValue<bool>("isExisted");
    };
    EXPECT_TRUE(exists("/paper/exist?businessId=900001"));
    EXPECT_TRUE(exists("/paper/review/exist?businessId=900001"));
    // 900042 has preview false and review true, and the two paths answer differently for it.
    // 900001 has both.
    EXPECT_FALSE(exists("/paper/exist?businessId=900042"));
    EXPECT_TRUE(exists("/paper/review/exist?businessId=900042"));
    // An unknown lesson number simply has no paper, while text that is no number is refused with
    // 400.
    EXPECT_FALSE(exists("/paper/exist?businessId=5"));
    EXPECT_EQ(Send("GET", "/paper/exist?businessId=abc").status, 400);
}

TEST_F(BackendStudentDetails, UserInfoByGetForTheCallerOnly)
{
    const Reply own = Send("GET", "/User/getUserInfo?userId=20001&tsign=X&chatToken={token:student1}");
    ASSERT_EQ(own.Code(), 10000) << own.body;
    EXPECT_EQ(own.Json()->getObject("res")->getValue<std::string>("name"), "student1");
    // A valid token with another student's id is refused by the code 10403; an unknown token gets
    // HTTP 401.
    EXPECT_EQ(Send("GET", "/User/getUserInfo?userId=20002&tsign=X&chatToken={token:student1}").Code(), 10403);
    EXPECT_EQ(Send("GET", "/User/getUserInfo?userId=20001&tsign=X&chatToken=guess").status, 401);
}

TEST_F(BackendStudentDetails, PersonalCentreChangesAreCheckedAndKept)
{
    // Ends in & so that each request adds only the fields it changes.
    const std::string path = "/User/updateInfo?tsign=X&chatToken={token:student1}&";
    // The long nickName has 21 letters, 2015-13-01 has a month 13, and the last entry sends no
    // field at all. Each gets the same code.
    for (const char* bad : {"sex=3", "birthday=2015/03/21", "birthday=2015-13-01",
                            "nickName=", "nickName=abcdefghijklmnopqrstu", ""}) {
        EXPECT_EQ(Send("POST", path + bad).Code(), 10400) << bad;
    }
    // Three fields in one request. 2016 is a leap year, so 29 February is a real date and must
    // pass the check that refused month 13.
    EXPECT_EQ(Send("POST", path + "sex=2&nickName=Ann&birthday=2016-02-29").Code(), 10000);
    const auto res = Send("GET", "/User/getUserInfo?userId=20001&tsign=X&chatToken={token:student1}")
                         .Json()
                         ->getObject("res");
    // The name was student1 before, so this shows the change was kept and is read back by a
    // separate request.
    EXPECT_EQ(res->getValue<std::string>("name"), "Ann");
    EXPECT_EQ(res->getValue<int>("sex"), 2);
    EXPECT_EQ(res->getValue<std::string>("birthday"), "2016-02-29");
    // Another student's information is untouched.
    const auto other =
        Send("POST", "/User/getUserInfo?tsign=X&chatToken={token:student2}").Json()->getObject("res");
    // Student2 asks without a userId and gets their own information, where sex is still 1 after
    // student1 changed theirs to 2.
    EXPECT_EQ(other->getValue<int>("sex"), 1);
}

} // namespace
