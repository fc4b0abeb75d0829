// The classroom's reports and pages on the stand-in: the student web
// service's room entry and leaving, a seed course's "enterClass" object in
// every enter-class JSON, and the pages under DIR/pages.
#include "BackendHttpTest.h"
#include "BackendText.h"
#include "SeedData.h"
#include "testsupport/TestEnv.h"

#include <Poco/JSON/Array.h>
#include <Poco/JSON/Parser.h>
#include <QDir>
#include <QFile>
#include <QUuid>

namespace {

using backendtest::Reply;

class BackendRoomReports : public backendtest::BackendTest
{
protected:
    // A seed whose course 900001 carries an enterClass object, or a raw seed
    // text when given.
    void StartWithSeed(const std::string& rawSeed = {})
    {
        dir = QDir(testsupport::TempHome()).filePath("reports-" + QUuid::createUuid().toString(QUuid::Id128));
        QDir().mkpath(dir);
        std::string text = rawSeed;
        // Empty text selects the default seed with its first course altered, so an empty seed file
        // cannot be tried through this helper.
        if (text.empty()) {
            backend::SeedData seed = backend::SeedData::Default();
            seed.courses[0].enterClass =
                R"({"isDemoClassRoom":1,"recordConf":{"max":600,"min":30},"stuSetLevelUrl":"https://x/pages/level.html","courseTypeEx":4})";
            text = seed.ToJson();
        }
        QFile file(dir + "/seed.json");
        // A failed ASSERT leaves only this helper, not the test: started then stays false for the
        // caller to check.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(text));
        // Closing flushes the text to disk, which must happen before Start looks for the seed in
        // the data folder.
        file.close();
        backend::BackendOptions options;
        options.dataDir = dir.toStdString();
        server = std::make_unique<backend::Backend>(options);
        startError.clear();
        started = server->Start(&startError);
    }

    Poco::JSON::Array::Ptr Reports()
    {
        const Reply r = Send("GET", "/_backend/im/login_room");
        EXPECT_EQ(r.status, 200);
        return r.Json()->getArray("reports");
    }

    // Set by StartWithSeed alone; after StartIn they still hold these initial values.
    bool started = false;
    std::string startError;
};

TEST_F(BackendRoomReports, RoomReportsAreTakenOnlyFromMembersAndRecordedInOrder)
{
    StartIn("reports");
    // Ends in '&' so that each case appends its own pairs.
    const std::string path = "/Im/login_room?user_type=stu&userId=20001&room_type=private&class_id=900001&";
    struct Case
    {
        const char* what;
        std::string query;
        int status;
    };
    // Each refused case changes one pair of the first, so that pair alone explains the status. The
    // long room id has 23 digits, while the largest unsigned 64-bit number has 20.
    const Case cases[] = {
        {"entry", "type=iin&room_id=900001&chatToken={token:student1}&tsign=X", 200},
        {"unknown token", "type=iin&room_id=900001&chatToken=guess&tsign=X", 401},
        {"no tsign", "type=iin&room_id=900001&chatToken={token:student1}", 403},
        {"another type", "type=in&room_id=900001&chatToken={token:student1}&tsign=X", 400},
        {"room that is no number", "type=iin&room_id=9x&chatToken={token:student1}&tsign=X", 400},
        {"room past 64 bits", "type=iin&room_id=99999999999999999999999&chatToken={token:student1}&tsign=X",
         400},
        {"not a member", "type=iin&room_id=900001&chatToken={token:student3}&tsign=X", 404},
        {"no such room", "type=iin&room_id=5&chatToken={token:student1}&tsign=X", 404},
        {"leaving", "type=iout&room_id=900001&chatToken={token:student1}&tsign=X", 200},
    };
    // All cases share one server and run in table order, so the two accepted ones must leave
    // exactly two records, entry before leaving.
    for (const Case& c : cases) {
        const Reply r = Send("GET", path + c.query);
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body;
        if (c.status == 200) {
            EXPECT_EQ(r.Code(), 10000) << c.what;
        }
    }
    const auto reports = Reports();
    ASSERT_EQ(reports->size(), 2u);
    EXPECT_EQ(reports->getObject(0)->getValue<std::string>("type"), "iin");
    EXPECT_EQ(reports->getObject(1)->getValue<std::string>("type"), "iout");
    EXPECT_EQ(reports->getObject(1)->getValue<Poco::UInt64>("uid"), 20001u);
    EXPECT_EQ(reports->getObject(1)->getValue<Poco::UInt64>("room_id"), 900001u);

    // With a salt the signature must match.
    QFile salt(dir + "/student_sign_salt");
    // The salt file appears while the server runs, and the next request must already obey it. Its
    // line end is not part of the salt: the digest below uses "pepper" alone.
    ASSERT_TRUE(salt.open(QIODevice::WriteOnly));
    salt.write("pepper\n");
    salt.close();
    // Sorted by byte value, which puts userId before user_type ('I' is below '_'). The token is
    // filled in before hashing, since the digest must cover the real token and not its mark.
    const std::string pairs = backendtest::Seeded(
        "chatToken={token:student1}&class_id=900001&room_id=900001&room_type=private&type=iin&"
        "userId=20001&user_type=stu");
    // The same "X" was accepted above while there was no salt.
    EXPECT_EQ(Send("GET", "/Im/login_room?" + pairs + "&tsign=X").status, 403);
    const std::string tsign = Poco::toUpper(backend::Md5Hex(pairs + "pepper"));
    EXPECT_EQ(Send("GET", "/Im/login_room?" + pairs + "&tsign=" + tsign).status, 200);
    // Two records from the table and one from the signed request; the 403 added none.
    EXPECT_EQ(Reports()->size(), 3u);
}

TEST_F(BackendRoomReports, SeedEnterClassObjectReachesEveryEnterClassJson)
{
    StartWithSeed();
    ASSERT_TRUE(started) << startError;
    const auto info =
        Send("GET", "/MyLesson/getSingleClassInfo?id=900001&style=0&relId=20001&token={token:student1}");
    // The object's members lie directly in data, not under an enterClass member; the detail reply
    // below has them directly in res.
    const auto data = info.Json()->getObject("res")->getObject("data");
    EXPECT_EQ(data->getValue<int>("isDemoClassRoom"), 1);
    EXPECT_EQ(data->getObject("recordConf")->getValue<int>("max"), 600);
    EXPECT_EQ(data->getValue<int>("courseTypeEx"), 4);
    EXPECT_EQ(data->getValue<std::string>("stuSetLevelUrl"), "https://x/pages/level.html");

    const Reply detail = Send("POST", "/Lesson/getEnterClassDetail?appointId=900001&courseType=1&startTime=5&"
                                      "tsign=X&chatToken={token:student1}");
    EXPECT_EQ(detail.Json()->getObject("res")->getObject("recordConf")->getValue<int>("min"), 30);

    // The seed keeps the object when written back.
    backend::SeedData seed = backend::SeedData::Default();
    seed.courses[0].enterClass = R"({"courseTypeEx":4})";
    Poco::JSON::Parser parser;
    const auto written = parser.parse(seed.ToJson()).extract<Poco::JSON::Object::Ptr>();
    const auto first = written->getArray("courses")->getObject(0);
    // Poco's getObject gives null for a member that is not an object, so an enterClass written
    // back as a quoted string would fail here.
    ASSERT_TRUE(first->getObject("enterClass"));
    EXPECT_EQ(first->getObject("enterClass")->getValue<int>("courseTypeEx"), 4);
}

TEST_F(BackendRoomReports, AnEnterClassThatIsNoObjectRefusesTheSeed)
{
    // [1,2] is valid JSON, so the refusal must come from the check of the member's type and not
    // from the parser.
    StartWithSeed(R"({"accounts":[{"name":"t","password":"p","uid":10001,"role":1,"token":"t"}],)"
                  R"("courses":[{"classId":900001,"members":[10001],"enterClass":[1,2]}]})");
    EXPECT_FALSE(started);
    EXPECT_NE(startError.find("enterClass"), std::string::npos) << startError;
}

TEST_F(BackendRoomReports, PagesComeFromTheirFolderOnly)
{
    StartIn("pages");
    const Reply level = Send("GET", "/pages/level.html");
    EXPECT_EQ(level.status, 200);
    EXPECT_NE(level.body.find("close_cur_win"), std::string::npos);
    // Climbs out of the folder, plain and with %2e for the dot, then an empty name, an empty
    // segment and an encoded backslash. They get 400, whereas a well-formed name without a file
    // gets 404.
    for (const char* path : {"/pages/../seed.json", "/pages/%2e%2e/seed.json", "/pages/", "/pages/a//b.html",
                             "/pages/a%5cb.html"}) {
        EXPECT_EQ(Send("GET", path).status, 400) << path;
    }
    EXPECT_EQ(Send("GET", "/pages/none.html").status, 404);
}

} // namespace
