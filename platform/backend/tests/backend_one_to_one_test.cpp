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
    const long long now = static_cast<long long>(std::time(nullptr));
    struct Case
    {
        const char* what;
        std::string user;
        std::string classId;
        std::string actionTime;
        int code;
    };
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
        EXPECT_EQ(reply.status, 200) << c.what;
        EXPECT_EQ(reply.Code(), c.code) << c.what << ": " << reply.body;
    }
}

} // namespace
