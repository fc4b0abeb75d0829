// The lesson-details and classroom-upload endpoints of the
// stand-in: what they refuse and what they keep.
#include "BackendHttpTest.h"
#include "BackendText.h"
#include "CourseJson.h"
#include "SeedData.h"
#include "testsupport/TestEnv.h"

#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

using backendtest::Reply;

// Each test gets its own server start through StartIn, and the files it works on lie under dir.
// Tests write salt files there after the start and read back there what the server kept.
class BackendLessons : public backendtest::BackendTest
{
protected:
    void SetUp() override { StartIn("lessons"); }

    // Gives the whole content of one file under uploads. A file that can't be opened also comes
    // back empty, so an isEmpty check holds both when nothing was written and when the file was
    // never made.
    QByteArray Kept(const QString& file) const
    {
        QFile f(dir + "/uploads/" + file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_F(BackendLessons, EnterClassDetailRefusals)
{
    const std::string path = "/Lesson/getEnterClassDetail?";
    // Each of the first three requests has one thing wrong: appointId left out, appointId with a
    // letter after its digit, tsign left out. The parameters must all be there and well formed for
    // a 400 to be avoided.
    EXPECT_EQ(Send("POST", path + "courseType=1&startTime=5&tsign=X&chatToken={token:student1}").status, 400);
    EXPECT_EQ(Send("POST", path + "appointId=1x&courseType=1&startTime=5&tsign=X&chatToken={token:student1}")
                  .status,
              400);
    EXPECT_EQ(Send("POST", path + "appointId=1&courseType=1&startTime=5&chatToken={token:student1}").status,
              400);
    // The parameters are complete here, so only the unknown token is left to refuse, and that is a
    // 401.
    EXPECT_EQ(Send("POST", path + "appointId=1&courseType=1&startTime=5&tsign=X&chatToken=guess").status,
              401);
    // This request carries no chatToken either, yet the answer is 405 and not 400 or 401: the
    // method is judged first.
    EXPECT_EQ(Send("GET", path + "appointId=1&courseType=1&startTime=5&tsign=X").status, 405);

    // A lesson nobody has, and one the account does not belong to.
    Reply r = Send("POST", path + "appointId=77&courseType=1&startTime=5&tsign=X&chatToken={token:student1}");
    EXPECT_EQ(r.status, 200);
    // An unknown lesson is refused inside the body while the HTTP status stays 200, so the code
    // has to be looked for in the text.
    EXPECT_NE(r.body.find("10001"), std::string::npos);
    r = Send("POST", path + "appointId=900001&courseType=1&startTime=5&tsign=X&chatToken={token:student1}");
    // Code 10000 comes back although tsign is just X: with no salt file in the folder the
    // signature isn't compared. The 403 below, for the very same request, depends on this.
    EXPECT_NE(r.body.find("\"code\":10000"), std::string::npos);

    // With a salt the signature must match.
    QFile salt(dir + "/student_sign_salt");
    // The server is already running when the salt appears, so it has to notice the file without a
    // restart.
    ASSERT_TRUE(salt.open(QIODevice::WriteOnly));
    salt.write("pepper\n");
    // Closing writes out what QFile still buffers; without it the next request could meet an empty
    // salt file.
    salt.close();
    EXPECT_EQ(
        Send("POST", path + "appointId=900001&courseType=1&startTime=5&tsign=X&chatToken={token:student1}")
            .status,
        403);
}

TEST_F(BackendLessons, TrackingEvents)
{
    const std::string path = "/teacher_tracking/api/tracking/event";
    // An array is valid JSON but no event, and the object after it lacks the other fields; both
    // count as malformed.
    EXPECT_EQ(Send("POST", path, "[1]", "application/json").status, 400);
    EXPECT_EQ(Send("POST", path, "{\"teacherId\": 1}", "application/json").status, 400);
    // One byte over 1 MiB, 1048577 in all. Blanks alone aren't valid JSON either, so 413 rather
    // than 400 shows that the size is judged before the content.
    EXPECT_EQ(Send("POST", path, std::string(1024 * 1024 + 1, ' '), "application/json").status, 413);
    const std::string event = R"({"teacherId": 10001, "role": "teacher", "lessonId": "5", "action": "CK_FY",
                                  "timestamp": "1700000000000", "sign": "x", "data": {}})";
    // The sign "x" passes as long as no tracking_salt exists; once the salt is written below, the
    // same event gets 403.
    EXPECT_EQ(Send("POST", path, event, "application/json").status, 200);
    EXPECT_TRUE(Kept("tracking_events.jsonl").contains("CK_FY"));

    QFile salt(dir + "/tracking_salt");
    ASSERT_TRUE(salt.open(QIODevice::WriteOnly));
    salt.write("Salt12345");
    salt.close();
    EXPECT_EQ(Send("POST", path, event, "application/json").status, 403);
}

TEST_F(BackendLessons, CoursewareEvents)
{
    // The address stops right after relId= so that each case can add its own id and token.
    const std::string path = "/midplatform_user_learning/user_event_log/add?client_type=pc&relId=";
    const std::string good = path + "20001&token={token:student1}&ssoToken=s";
    const std::string event = R"({"uuid": "d", "user_id": 20001, "appoint_id": 900001, "material_id": 7,
        "page_no": 0, "textbook_lesson_id": 7, "user_role": "student", "step_info": "{}", "from": "pc",
        "biz_type": "in_class", "event_type": "qz_event", "sub_event_type": "qz_event_webgl_fail",
        "event_action": "qz_event_webgl_fail", "json_data": "{}"})";
    EXPECT_EQ(Send("POST", path + "20001&token=guess", event, "application/json").status, 401);
    // The token is a real one but belongs to 20001, not to the 10001 named in relId; the two must
    // agree.
    EXPECT_EQ(Send("POST", path + "10001&token={token:student1}", event, "application/json").status, 401);
    EXPECT_EQ(Send("POST", good, "[1]", "application/json").status, 400);
    EXPECT_EQ(Send("POST", good, R"({"uuid": "d"})", "application/json").status, 400);
    EXPECT_EQ(Send("POST", good, event, "application/json").status, 200);
    // This log lies in dir itself and not under uploads, so Kept can't read it.
    QFile kept(dir + "/cocos_events.jsonl");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    const QByteArray lines = kept.readAll();
    // Five events were posted and one was accepted, so one line break means that the four refused
    // ones left nothing behind.
    EXPECT_EQ(lines.count('\n'), 1);
    EXPECT_TRUE(lines.contains("qz_event_webgl_fail"));
}

TEST_F(BackendLessons, VideoRecords)
{
    const std::string path = "/prs/api/zod/audit/submit_demo_video_record";
    const std::string good =
        "client_type=pc&token={token:teacher1}&ssoToken=s&t_id=10001&video_url=https%3A%2F%2Fv"
        "&duration=59&screenshot=";
    EXPECT_EQ(Send("POST", path, "token=guess&t_id=10001&video_url=v&duration=1").status, 401);
    // A valid token with another account's t_id is a 400, unlike the unknown token above, which is
    // a 401.
    EXPECT_EQ(Send("POST", path, "token={token:teacher1}&t_id=20001&video_url=v&duration=1").status, 400);
    EXPECT_EQ(Send("POST", path, "token={token:teacher1}&t_id=10001&video_url=v&duration=-1").status, 400);
    EXPECT_EQ(Send("POST", path, "token={token:teacher1}&t_id=10001&duration=1").status, 400);
    // Checked before the good record is sent: after it, a line left by one of the four refusals
    // would be hard to tell apart.
    EXPECT_TRUE(Kept("demo_video_records.jsonl").isEmpty());
    EXPECT_EQ(Send("POST", path, good).status, 200);
    const QByteArray kept = Kept("demo_video_records.jsonl");
    // The form sent https%3A%2F%2Fv, so the record holds the decoded value and not the text as it
    // came over the wire.
    EXPECT_TRUE(kept.contains("https://v"));
    EXPECT_FALSE(
        kept.contains(QByteArray::fromStdString(backendtest::Token("teacher1")))); // tokens are not kept
}

} // namespace

// This route reports through the code in the body: the HTTP status is 200 for the refusals too.
// Codes 10401, 10404 and 10400 tell a wrong token, an unknown class and an unusable id apart.
TEST_F(BackendLessons, SingleClassInfoChecksTheTokenAndTheMembership)
{
    struct Case
    {
        std::string body;
        int code;
    };
    // Ends in courseType= with nothing after it, so the accepted requests also show that a blank
    // course type does no harm.
    const std::string tail = "&version=5.2.0.16&buildver=5.2.0.16&lang=En&ssoToken=s&extra=&courseType=";
    const Case cases[] = {
        {"id=900001&style=0&relId=20001&role=0&token={token:student1}" + tail, 1},
        {"id=900001&style=0&relId=10001&role=1&token={token:teacher1}" + tail, 1},
        {"id=900001&style=0&relId=20002&role=0&token={token:student1}" + tail, 10401}, // another's token
        {"id=900001&style=0&relId=20001&role=0&token=guess" + tail, 10401},
        {"id=900002&style=0&relId=20001&role=0&token={token:student1}" + tail, 10404}, // no such class
        {"id=x&style=0&relId=20001&token={token:student1}", 10400},
        {"style=0&relId=20001&token={token:student1}", 10400},
    };
    for (const Case& c : cases) {
        const Reply r = Send("POST", "/QzService/getSingleClassInfo", c.body);
        ASSERT_EQ(r.status, 200) << c.body;
        const auto reply = Poco::JSON::Parser().parse(r.body).extract<Poco::JSON::Object::Ptr>();
        EXPECT_EQ(reply->getValue<int>("code"), c.code) << c.body;
        const auto res = reply->getObject("res");
        // The res object is there in refusals as well; it then carries remindMsg in place of the
        // class data.
        ASSERT_TRUE(res) << c.body;
        if (c.code == 1) {
            const auto data = res->getObject("data");
            ASSERT_TRUE(data);
            EXPECT_EQ(data->getValue<uint64_t>("id"), 900001u);
            // The teacher's id is the same whether the student or the teacher asks: it comes from
            // the class, not from the asking account.
            EXPECT_EQ(data->getValue<uint64_t>("teaId"), 10001u);
        } else {
            EXPECT_FALSE(res->getValue<std::string>("remindMsg").empty()) << c.body;
        }
    }
    EXPECT_EQ(Send("GET", "/QzService/getSingleClassInfo").status, 405);
}

namespace {

// A course without times of its own keeps the one it took when first asked:
// the teacher asking now and the student five minutes later (through a copy
// of the seed's course) see one lesson; a course with times keeps them.
TEST(LessonTimes, EveryMemberSeesOneTimeForALesson)
{
    backend::Course course;
    course.classId = 900001;
    const backend::LessonTimes first = backend::TimesOf(course, 1000);
    const backend::Course copy = course;
    // Asked 300 seconds later, through a const copy made after the first call. Were the time taken
    // anew, the start would be 1300 and the end 3100 instead of 1000 and 2800.
    const backend::LessonTimes later = backend::TimesOf(copy, 1300);
    EXPECT_EQ(first.start, 1000);
    EXPECT_EQ(first.end, 1000 + 1800);
    EXPECT_EQ(later.start, first.start);
    EXPECT_EQ(later.end, first.end);
    backend::Course timed;
    timed.startTime = 50;
    timed.endTime = 90;
    // With both times set, the current time of 1000 plays no part, even though it lies long after
    // the lesson's end at 90.
    EXPECT_EQ(backend::TimesOf(timed, 1000).start, 50);
    EXPECT_EQ(backend::TimesOf(timed, 1000).end, 90);
}

} // namespace
