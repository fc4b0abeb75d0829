// The student's class history, English name suggestions and picture upload
// on the stand-in: pages and course types, the name rotation, the upload's
// refusals and the stored picture read back through the user information.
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

// Each test gets its own server, started on a seed file that adds four lessons to the default
// data. Requests here carry tsign=X, which is accepted because no student_sign_salt file is
// written to the data directory.
class BackendStudentCentre : public backendtest::BackendTest
{
protected:
    void SetUp() override
    {
        // A new random directory for each test, so pictures and settings stored by one can't reach
        // another.
        dir = QDir(testsupport::TempHome()).filePath("centre-" + QUuid::createUuid().toString(QUuid::Id128));
        QDir().mkpath(dir);
        backend::SeedData seed = backend::SeedData::Default();
        // Read once, so all lessons are placed against the same moment.
        const int64_t now = static_cast<int64_t>(std::time(nullptr));
        // Three ended lessons of student1 (two of one course type), one to come.
        const struct
        {
            uint64_t id;
            int64_t startAgo;
            int type;
            const char* typeName;
        } lessons[] = {{900051, 90000, 7, "公开课"},
                       {900052, 5400, 3, "精品直播课"},
                       {900053, 20000, 7, "公开课"},
                       {900054, -7200, 9, "Later"}};
        // Each lesson lasts 1800 seconds. 900052 began 5400 seconds ago and so ended 3600 seconds
        // ago, while the negative startAgo of 900054 puts its start two hours ahead.
        for (const auto& l : lessons) {
            backend::Course course;
            course.classId = l.id;
            // Teacher 10001 and student 20001 only, which is why student3's history comes back
            // empty.
            course.members = {10001, 20001};
            course.name = "Lesson " + std::to_string(l.id);
            course.startTime = now - l.startAgo;
            course.endTime = course.startTime + 1800;
            course.courseType = l.type;
            course.courseTypeName = l.typeName;
            seed.courses.push_back(course);
        }
        QFile file(dir + "/seed.json");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(seed.ToJson()));
        // The seed must be fully on disk before the server below starts from this directory.
        file.close();
        backend::BackendOptions options;
        options.dataDir = dir.toStdString();
        server = std::make_unique<backend::Backend>(options);
        std::string error;
        ASSERT_TRUE(server->Start(&error)) << error;
    }

    // Keeps the order of the reply, so a comparison checks the sorting as well as the content.
    static std::vector<uint64_t> Ids(const Reply& reply)
    {
        std::vector<uint64_t> ids;
        const auto list = reply.Json()->getObject("res")->getArray("list");
        for (size_t i = 0; i < list->size(); ++i) {
            ids.push_back(list->getObject(static_cast<unsigned>(i))->getValue<uint64_t>("appointId"));
        }
        return ids;
    }

    Reply Upload(const std::string& body, const std::string& token = backendtest::Token("student1"))
    {
        // The boundary given here must match the one Form writes into the body.
        return Send("POST", "/User/uploadAvatar?tsign=X&chatToken=" + token, body,
                    "multipart/form-data; boundary=XYZ");
    }

    // One part with its closing boundary. The file name is a.png and the type octet-stream
    // whatever the bytes are, so a picture stored as .jpg was recognised by its content.
    static std::string Form(const std::string& name, const std::string& bytes)
    {
        return "--XYZ\r\nContent-Disposition: form-data; name=\"" + name +
               "\"; filename=\"a.png\"\r\nContent-Type: application/octet-stream\r\n\r\n" + bytes +
               "\r\n--XYZ--\r\n";
    }
};

TEST_F(BackendStudentCentre, HistoryPagesWithCourseTypes)
{
    // With two to a page, the starts of 5400, 20000 and 90000 seconds ago put 900052 and 900053 on
    // page 1 and leave 900051 for page 2.
    Reply first = Send("GET", "/Lesson/myLessonList?page=1&size=2&tsign=X&chatToken={token:student1}");
    ASSERT_EQ(first.Code(), 10000) << first.body;
    // The latest first; the lesson to come is no history.
    EXPECT_EQ(Ids(first), (std::vector<uint64_t>{900052, 900053}));
    const auto lesson = first.Json()->getObject("res")->getArray("list")->getObject(0);
    EXPECT_EQ(lesson->getValue<int>("courseType"), 3);
    EXPECT_EQ(lesson->getValue<std::string>("courseTypeName"), "精品直播课");
    for (const char* key : {"courseCover", "teaPic", "teaName", "startTime", "endTime", "courseNameCn"}) {
        EXPECT_TRUE(lesson->has(key)) << key;
    }
    const auto types = first.Json()->getObject("res")->getArray("lessonTypeList");
    // Three lessons but two types: 7 is listed once, after type 3 of the latest lesson.
    ASSERT_EQ(types->size(), 2u);
    EXPECT_EQ(types->getObject(0)->getValue<std::string>("name"), "精品直播课");
    EXPECT_EQ(types->getObject(1)->getValue<int>("type"), 7);

    EXPECT_EQ(Ids(Send("GET", "/Lesson/myLessonList?page=2&size=2&tsign=X&chatToken={token:student1}")),
              (std::vector<uint64_t>{900051}));
    // A page past the end is an empty list, not an error.
    EXPECT_TRUE(
        Ids(Send("GET", "/Lesson/myLessonList?page=3&size=2&tsign=X&chatToken={token:student1}")).empty());
    // Another account's history holds none of these.
    EXPECT_TRUE(
        Ids(Send("GET", "/Lesson/myLessonList?page=1&size=20&tsign=X&chatToken={token:student3}")).empty());

    // A bad page or size is answered with a code in the reply's body, while the unknown token
    // below is refused by the HTTP status itself.
    for (const char* query : {"page=0&size=2", "page=x&size=2", "page=1&size=0", "page=1&size=-1"}) {
        EXPECT_EQ(
            Send("GET", std::string("/Lesson/myLessonList?") + query + "&tsign=X&chatToken={token:student1}")
                .Code(),
            10400)
            << query;
    }
    EXPECT_EQ(Send("GET", "/Lesson/myLessonList?page=1&size=2&tsign=X&chatToken=nobody").status, 401);
}

TEST_F(BackendStudentCentre, EnglishNamesRotateBySix)
{
    // Gives an empty list when the request is refused, so the size is asserted before the first
    // name is read from boys1.
    auto names = [this](const std::string& type, const std::string& token = backendtest::Token("student1")) {
        Reply r = Send("GET", "/User/getEnglishNames?type=" + type + "&tsign=X&chatToken=" + token);
        std::vector<std::string> out;
        if (r.status != 200 || r.Code() != 10000) {
            return out;
        }
        const auto list = r.Json()->getObject("res")->getArray("list");
        for (size_t i = 0; i < list->size(); ++i) {
            out.push_back(list->getObject(static_cast<unsigned>(i))->getValue<std::string>("en_name"));
        }
        return out;
    };
    const auto boys1 = names("1");
    ASSERT_EQ(boys1.size(), 6u);
    EXPECT_EQ(boys1.front(), "Adam");
    // The same request again moves on to other names, so the server remembers where the caller
    // was.
    const auto boys2 = names("1");
    ASSERT_EQ(boys2.size(), 6u);
    EXPECT_NE(boys1, boys2);
    // Still the first girl's name after two requests for type 1, so each type keeps its own place.
    EXPECT_EQ(names("2").front(), "Alice");
    // Each caller has its own place in the list.
    EXPECT_EQ(names("1", backendtest::Token("student2")).front(), "Adam");
    for (const char* type : {"0", "3", "", "boy"}) {
        EXPECT_EQ(Send("GET", std::string("/User/getEnglishNames?type=") + type +
                                  "&tsign=X&chatToken={token:student1}")
                      .Code(),
                  10400)
            << type;
    }
}

TEST_F(BackendStudentCentre, AvatarUploadIsStoredAndReadBack)
{
    // The explicit length of 8 takes exactly the PNG signature; the letters after it are filler.
    // The check looks at the leading bytes, since this is no complete picture.
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(64, 'p');
    const std::string jpeg = std::string("\xFF\xD8\xFF\xE0", 4) + std::string(64, 'j');
    // "Two parts" puts two valid pictures under the name file in one body. "Over 2 MB" is 8 + 64 +
    // 2097152 = 2097224 bytes, 72 above the limit, and has a code of its own.
    struct Case
    {
        const char* what;
        std::string body;
        int code;
    } refused[] = {
        {"no picture", Form("file", "GIF89a not a picture"), 10400},
        {"another part name", Form("photo", png), 10400},
        {"two parts",
         "--XYZ\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.png\"\r\n\r\n" + png + "\r\n" +
             Form("file", png),
         10400},
        {"over 2 MB", Form("file", png + std::string(2 * 1024 * 1024, 'x')), 10413},
        {"empty", Form("file", ""), 10400},
    };
    for (const Case& c : refused) {
        Reply r = Upload(c.body);
        // These refusals still answer with HTTP 200 and put the reason in the code. A wrong token
        // gives 401.
        ASSERT_EQ(r.status, 200) << c.what;
        EXPECT_EQ(r.Code(), c.code) << c.what;
    }
    EXPECT_EQ(Upload(Form("file", png), "nobody").status, 401);
    // Reads the picture's address back through the user information, so the tests see what other
    // pages would be given.
    auto pic = [this]() {
        Reply info = Send("GET", "/User/getUserInfo?userId=20001&tsign=X&chatToken={token:student1}");
        return info.Json()->getObject("res")->getValue<std::string>("pic");
    };
    // Checked after all the refusals: none of them replaced the default picture.
    EXPECT_NE(pic().find("/static/photos/student.svg"), std::string::npos);

    Reply stored = Upload(Form("file", png));
    ASSERT_EQ(stored.Code(), 10000) << stored.body;
    const std::string url = stored.Json()->getObject("res")->getValue<std::string>("avatar_url");
    EXPECT_NE(url.find("/static/avatars/20001.png"), std::string::npos);
    EXPECT_EQ(pic(), url);
    Reply served = Send("GET", "/static/avatars/20001.png");
    // The stored file is the uploaded one byte for byte, not a converted copy.
    EXPECT_EQ(served.body, png);
    // A JPEG replaces it.
    ASSERT_EQ(Upload(Form("file", jpeg)).Code(), 10000);
    EXPECT_NE(pic().find("/static/avatars/20001.jpg"), std::string::npos);
    // The new picture has another extension, so it wouldn't overwrite the old file. The old one
    // has to be gone as well.
    EXPECT_EQ(Send("GET", "/static/avatars/20001.png").status, 404);
}

} // namespace
