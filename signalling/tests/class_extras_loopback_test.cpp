// Three members of a large class, each the signalling library in a program
// of its own, against the back-end stand-in on loopback: one row per class
// command around the lesson, sent through its class-manager slot and
// answered or announced on the right members' callbacks; the commands
// without a reply checked in the stand-in's record of the class; the
// sub-class groups step by step; and a file uploaded over the connection.

#include "helpers/ClassPeer.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace {

using svctest::Peer;

// The ids here are both the seeded accounts' uids and the values expected back in replies. The
// seed gives kTeacher role 1 and the two students role 0, and the rows that a student is refused
// rest on that difference.
constexpr qint64 kTeacher = 7101;
constexpr qint64 kStudentA = 7102;
constexpr qint64 kStudentB = 7103;
constexpr qint64 kClassId = 0x1A00000000004000; // style 26, course 16384
// The two groups differ from the class key in the lowest bits alone. Near 2^60 neighbouring
// doubles are 256 apart, so as doubles 0x...4001 and 0x...4002 would both round to 0x...4000, the
// class itself. This is why keys are passed as decimal text.
constexpr qint64 kGroupA = 0x1A00000000004001;
constexpr qint64 kGroupB = 0x1A00000000004002;

QString Id(qint64 v)
{
    return QString::number(v);
}

// The values index m_peers, so their order must match the uids array in SetUp: T is 0 and kTeacher
// comes first there.
enum Who
{
    T,
    A,
    B
};

// A value of a dumped record by its positional path ("K4.0.K2").
QString At(const QJsonObject& record, const QString& path)
{
    // Walks down one step at a time. In "K4.0.K2", "K4" does not parse as a number and is looked
    // up as an object key, "0" parses and indexes the array, then "K2" is a key again. An object
    // key made of digits alone therefore cannot be reached.
    QJsonValue v = record;
    for (const QString& step : path.split('.')) {
        bool index = false;
        const int n = step.toInt(&index);
        v = index ? v.toArray().at(n) : v.toObject().value(step);
    }
    // Strings and numbers both come out as text, so an expectation need not know which one the
    // dump used. Numbers are printed without exponent or decimals and are exact up to 2^53. A
    // boolean, a null or a path that leads nowhere reads as "0".
    return v.isString() ? v.toString() : QString::number(v.toDouble(), 'f', 0);
}

class ClassExtrasLoopback : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString dir = QDir(testsupport::TempHome()).filePath("class-extras-backend");
        ASSERT_TRUE(QDir().mkpath(dir));
        QFile seed(QDir(dir).filePath("seed.json"));
        // The directory is the same for each test, so Truncate replaces the seed an earlier test
        // wrote.
        ASSERT_TRUE(seed.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Written as text: the class and group keys need all 64 bits.
        const QString text =
            QString("{\"accounts\": ["
                    "{\"name\": \"Teacher\", \"password\": \"t\", \"uid\": %1, \"role\": 1,"
                    " \"token\": \"token-%1\"},"
                    "{\"name\": \"Student A\", \"password\": \"a\", \"uid\": %2, \"role\": 0,"
                    " \"token\": \"token-%2\"},"
                    "{\"name\": \"Student B\", \"password\": \"b\", \"uid\": %3, \"role\": 0,"
                    " \"token\": \"token-%3\"}],"
                    " \"courses\": [{\"classId\": %4, \"members\": [%1, %2, %3], \"avsdkList\": [8, 12],"
                    "  \"subClasses\": [{\"subClassId\": %5, \"students\": [%2]},"
                    "                   {\"subClassId\": %6, \"students\": [%3]}]}]}")
                .arg(kTeacher)
                .arg(kStudentA)
                .arg(kStudentB)
                .arg(kClassId)
                .arg(kGroupA)
                .arg(kGroupB);
        seed.write(text.toUtf8());
        // Closing flushes the text to disk before the backend is started on this directory.
        seed.close();

        testsupport::BackendProcess::Options options;
        options.dataDir = dir;
        // The backend comes first because each member is started against it.
        ASSERT_TRUE(m_backend.Start(options)) << m_backend.Error().toStdString();
        // In the order of Who, so that m_peers[T] is the teacher.
        const qint64 uids[] = {kTeacher, kStudentA, kStudentB};
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(m_peers[i].Start(m_backend, uids[i], kClassId)) << m_peers[i].Log().toStdString();
        }
    }

    // A request whose reply shows that the member's earlier ones were
    // served (one connection is served in order).
    void Sync(Who who)
    {
        // The wait ends on the next OnGetAVSDKType, so any earlier one must already have been
        // taken, as the "engine type" row does with its own. A failed wait ends Sync alone; the
        // calling test goes on.
        m_peers[who].Do({{"op", "call"}, {"slot", "GetAVSDKType"}, {"fields", QJsonArray{0}}});
        ASSERT_TRUE(m_peers[who].Wait("OnGetAVSDKType"));
    }

    void Call(Who who, const char* slot, const QJsonArray& fields)
    {
        m_peers[who].Do({{"op", "call"}, {"slot", slot}, {"fields", fields}});
    }

    // The record of the next event of that name.
    QJsonObject Take(Who who, const char* event)
    {
        QJsonObject got;
        // gtest's fatal assertions need a function returning void, so a missing event is only
        // recorded as a failure here and the test continues with an empty record.
        EXPECT_TRUE(m_peers[who].Wait(event, &got)) << event;
        return got["record"].toObject();
    }

    // Declared before the members, hence destroyed after them: the peers are gone before the
    // backend they were started against.
    testsupport::BackendProcess m_backend;
    Peer m_peers[3];
};

// One event a member must receive. Only the listed paths are compared; other fields of the record
// may hold anything.
struct Expect
{
    Who who;
    const char* event;
    std::vector<std::pair<const char*, QString>> fields; // dump path, value
};

struct Row
{
    const char* what;
    Who who;
    const char* slot;
    QJsonArray fields;
    std::vector<Expect> expects;
};

// The rows are a sequence and not independent cases: room ids are set before one is handed out,
// and the quality configuration is written before it is read. Inserting or moving a row can change
// what later ones should see.
TEST_F(ClassExtrasLoopback, EachCommandIsServedToTheRightMembers)
{
    // Gives Student A the 3 stars that the "one member's stars" row expects at K4.0.K2.
    ASSERT_EQ(
        m_backend.Post(
            "/_backend/class/stars",
            QString("{\"classId\": %1, \"uid\": %2, \"stars\": 3}").arg(kClassId).arg(kStudentA).toUtf8()),
        200);
    const QString cid = Id(kClassId);
    // Sent unchanged by A and then by B. A gets 900, the first of the two ids the teacher set, and
    // B must get 900 as well, not 901.
    const QJsonArray sdkRequest{cid, 8, 0, "0", "0", "", 0, "0", "0", 0, "", "", ""};
    // A refused command is expected to answer K1 "1" where most served ones answer "0"; in
    // notifications K1 carries something else, such as the uid of the member concerned. Several
    // refusals repeat a valid command from the wrong member or in the wrong state, as with the
    // second hang-up of course 11.
    const Row rows[] = {
        {"device status reaches the others",
         A,
         "UserDeviceStatusChange",
         {cid, "{\"cpu\":12}"},
         {{A, "OnUserDeviceStatusChange", {{"K1", "0"}}},
          {T, "OnUserDeviceStatusNotify", {{"K1", Id(kStudentA)}, {"K2", "1"}, {"K3.0", "{\"cpu\":12}"}}},
          {B, "OnUserDeviceStatusNotify", {{"K1", Id(kStudentA)}}}}},
        {"device status that is not JSON",
         A,
         "UserDeviceStatusChange",
         {cid, "cpu=12"},
         {{A, "OnUserDeviceStatusChange", {{"K1", "1"}}}}},
        {"wall statistics",
         T,
         "ReportWallStatData",
         {cid, 1, QJsonArray{QJsonArray{Id(kStudentA), "cam", 1}}},
         {{T, "OnReportWallStatData", {{"K1", "0"}, {"K2", cid}}}}},
        {"wall statistics of a stranger",
         T,
         "ReportWallStatData",
         {cid, 1, QJsonArray{QJsonArray{"99", "x", 1}}},
         {{T, "OnReportWallStatData", {{"K1", "1"}}}}},
        {"report data",
         A,
         "ReportRBIData",
         {cid, 1, QJsonArray{QJsonArray{3, "5", 7}}, 1, QJsonArray{QJsonArray{4, "6", 9}}, 1,
          QJsonArray{QJsonArray{5, "7", "1700000000"}}},
         {{A, "OnReportRBIData", {{"K1", "0"}}}}},
        {"one member's stars",
         T,
         "GetUserStar",
         {cid, Id(kStudentA)},
         {{T, "OnGetUserStar", {{"K1", "0"}, {"K3", "1"}, {"K4.0.K1", Id(kStudentA)}, {"K4.0.K2", "3"}}}}},
        {"every member's stars",
         T,
         "GetUserStar",
         {cid, "0"},
         {{T, "OnGetUserStar", {{"K1", "0"}, {"K3", "3"}}}}},
        {"stars of a stranger",
         A,
         "GetUserStar",
         {cid, "99"},
         {{A, "OnGetUserStar", {{"K1", "1"}, {"K3", "0"}}}}},
        {"a member renames itself",
         A,
         "ModifyUserName",
         {cid, Id(kStudentA), "Anna"},
         {{A, "OnModifyUserName", {{"K1", "0"}, {"K4", "Anna"}}},
          {T, "OnModifyUserNameNotify", {{"K2", Id(kStudentA)}, {"K3", "Anna"}}},
          {B, "OnModifyUserNameNotify", {{"K3", "Anna"}}}}},
        {"a student renames another",
         B,
         "ModifyUserName",
         {cid, Id(kStudentA), "Bob"},
         {{B, "OnModifyUserName", {{"K1", "1"}}}}},
        {"experience course asked",
         A,
         "RequestExpCourse",
         {"11", "intro", "12", "13", 1, "a", "b"},
         {{A, "OnStuReqExpCourse", {{"K1", "0"}, {"K2", "11"}}},
          {T, "OnReqExpCourseNotify", {{"K1", "11"}, {"K2", "intro"}}}}},
        {"experience course answered",
         T,
         "ResponseExpCourse",
         {1, "11", "12", "13", 2, "ok"},
         {{T, "OnTeaRspExpCourse", {{"K1", "0"}}},
          {A, "OnRspExpCourseActNotifyStu", {{"K1", "1"}, {"K2", "11"}}}}},
        {"answer to no request",
         T,
         "ResponseExpCourse",
         {1, "99", "12", "13", 2, "x"},
         {{T, "OnTeaRspExpCourse", {{"K1", "1"}}}}},
        {"experience course hung up",
         A,
         "HangupExpCourse",
         {"11", "12", "13", 3, "bye"},
         {{A, "OnStuHangupExpCourse", {{"K1", "0"}}}, {T, "OnHangupExpCourseNotifyTea", {{"K1", "11"}}}}},
        {"hanging up twice",
         A,
         "HangupExpCourse",
         {"11", "12", "13", 3, "bye"},
         {{A, "OnStuHangupExpCourse", {{"K1", "1"}}}}},
        {"a teacher asks for an experience course",
         T,
         "RequestExpCourse",
         {"1", "", "2", "3", 0, "", ""},
         {{T, "OnStuReqExpCourse", {{"K1", "1"}}}}},
        {"room ids set",
         T,
         "SetSDKRoomIDs",
         {8, QJsonArray{"900", "901"}},
         {{T, "OnSetSKDRoomIDs", {{"K1", "0"}, {"K2", "8"}}}}},
        {"room ids set by a student",
         A,
         "SetSDKRoomIDs",
         {8, QJsonArray{"5"}},
         {{A, "OnSetSKDRoomIDs", {{"K1", "1"}}}}},
        {"a room id is handed out",
         A,
         "GetClassSDKRoomID",
         sdkRequest,
         {{A, "OnGetClassSDKRoomID", {{"K1", "0"}, {"K3", "8"}, {"K4", "900"}}},
          {T, "OnClassSDKRoomIDChangeNotify", {{"K2", "8"}, {"K3", "900"}}},
          {B, "OnClassSDKRoomIDChangeNotify", {{"K3", "900"}}}}},
        {"the same room id again",
         B,
         "GetClassSDKRoomID",
         sdkRequest,
         {{B, "OnGetClassSDKRoomID", {{"K4", "900"}}}}},
        {"engine ratio set",
         T,
         "SetAVSDKRatio",
         {1, QJsonArray{QJsonArray{8, 60, 100}, QJsonArray{12, 40, 100}}},
         {{T, "OnSetAVSDKRatio", {{"K1", "0"}}}}},
        {"engine ratio set by a student",
         A,
         "SetAVSDKRatio",
         {1, QJsonArray{}},
         {{A, "OnSetAVSDKRatio", {{"K1", "1"}}}}},
        {"engines confirmed", A, "ConfirmAVSDKList", {cid, 0, QJsonArray{8, 12}}, {}},
        {"engines of another class", B, "ConfirmAVSDKList", {cid, 0, QJsonArray{2}}, {}},
        {"engine ratio with who uses each",
         A,
         "GetAVSDKRatio",
         {},
         {{A,
           "OnGetAVSDKRatio",
           {{"K1", "0"}, {"K2", "2"}, {"K3.0.K1", "8"}, {"K3.0.K4", "1"}, {"K3.1.K4", "0"}}}}},
        {"engine type",
         A,
         "GetAVSDKType",
         {5},
         {{A, "OnGetAVSDKType", {{"K1", "0"}, {"K2", "8"}, {"K3", "5"}}}}},
        {"quality report", A, "ReportAVQualityData", {cid, 20, 40, 15, 8, ""}, {}},
        {"quality report out of range", B, "ReportAVQualityData", {cid, 20, 40, 1001, 8, ""}, {}},
        {"quality configuration set",
         T,
         "SetAVQualityDataConf",
         {10, 20, 30},
         {{T, "OnSetAVQualityDataConf", {{"K1", "0"}}}}},
        {"quality configuration read",
         A,
         "GetAVQualityDataConf",
         {},
         {{A, "OnGetAVQualityDataConf", {{"K1", "10"}, {"K2", "20"}, {"K3", "30"}}}}},
        {"quality configuration set by a student",
         A,
         "SetAVQualityDataConf",
         {1, 2, 3},
         {{A, "OnSetAVQualityDataConf", {{"K1", "1"}}}}},
        {"live users",
         A,
         "GetClassMaxLiveUserNum",
         {cid, 4},
         {{A,
           "OnGetClassMaxLiveUserNum",
           {{"K1", "0"}, {"K2", cid}, {"K3", "3"}, {"K4", "3"}, {"K5", "4"}}}}},
        {"live users of another class",
         A,
         "GetClassMaxLiveUserNum",
         {Id(kClassId + 7), 4},
         {{A, "OnGetClassMaxLiveUserNum", {{"K1", "1"}}}}},
        {"alive classes",
         A,
         "GetAliveClassNum",
         {0},
         {{A, "OnGetAliveClassNum", {{"K1", "0"}, {"K2", "1"}}}}},
        {"dot data", A, "SendDotData", {cid, 1, 2, 3, 4, 5, "x"}, {}},
        {"teacher agrees", T, "TeaAgreeRecommendCourse", {1, "5", 2}, {}},
        {"student agrees", A, "StuAgreeRecommendCourse", {1, "5", 2}, {}},
        {"a student agrees as a teacher", B, "TeaAgreeRecommendCourse", {1, "5", 2}, {}},
        {"teacher's experience status", T, "ChangeExpCourseStatus", {2, 0, ""}, {}},
        {"a student's experience status", A, "ChangeExpCourseStatus", {3, 0, ""}, {}},
    };
    // A row's events are all taken before the next row is sent, so a later row from another member
    // can build on what an earlier one with a reply has set. Rows without a reply give no such
    // assurance across members, only on the sender's own connection.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Call(row.who, row.slot, row.fields);
        for (const Expect& e : row.expects) {
            // Each member's events are waited for separately, so the order in which different
            // members hear of a command does not matter.
            const QJsonObject record = Take(e.who, e.event);
            for (const auto& field : e.fields) {
                EXPECT_EQ(At(record, field.first), field.second) << e.event << " " << field.first;
            }
        }
    }

    // What has no reply shows in the stand-in's record of the class.
    for (Who who : {T, A, B}) {
        // All three are needed because each sent commands without a reply. B's rejected quality
        // report, for instance, must have been handled before its absence from the record proves
        // anything.
        Sync(who);
    }
    QByteArray body;
    ASSERT_EQ(m_backend.Get("/_backend/class/extras?classId=" + Id(kClassId), &body), 200);
    const QJsonObject extras = QJsonDocument::fromJson(body).object();
    // Comparing the whole array also shows that the report naming uid 99 left nothing behind.
    EXPECT_EQ(extras["wall"].toArray(), QJsonArray{kStudentA});
    // A's second status, "cpu=12", was refused; the key stays from the first, and no other member
    // has one.
    EXPECT_EQ(extras["devices"].toObject().keys(), QStringList{Id(kStudentA)});
    const QJsonObject quality = extras["quality"].toObject();
    // B's report had 1001 in the place where A's had 15, the loss, and must not have been stored.
    EXPECT_EQ(quality.keys(), QStringList{Id(kStudentA)});
    EXPECT_EQ(quality[Id(kStudentA)].toObject()["rtt"].toInt(), 40);
    EXPECT_EQ(quality[Id(kStudentA)].toObject()["loss"].toInt(), 15);
    // B confirmed engine 2, which is not in the course's seeded list of 8 and 12, so only A has an
    // entry.
    EXPECT_EQ(extras["engines"].toObject().keys(), QStringList{Id(kStudentA)});
    EXPECT_EQ(extras["dots"].toInt(), 1);
    // Three agreements were sent. B, a student, used the teacher's command, and that one must not
    // count.
    EXPECT_EQ(extras["agreements"].toInt(), 2);
    // A sent a status too, but only the teacher's is kept.
    EXPECT_EQ(extras["expStatus"].toObject().keys(), QStringList{Id(kTeacher)});
    const QJsonObject rbi = extras["rbi"].toObject();
    // The record joins the first two values of an entry into its key: [3, "5", 7] is stored as 7
    // under "3:5", and [4, "6", 9] as 9 under "4:6". The third list is only counted.
    EXPECT_EQ(rbi["accumulated"].toObject()["3:5"].toInt(), 7);
    EXPECT_EQ(rbi["assigned"].toObject()["4:6"].toInt(), 9);
    EXPECT_EQ(rbi["points"].toInt(), 1);

    // A student cannot remove anyone; the teacher removes B, whom the
    // others see leave.
    Call(A, "ForceUserLeaveRoom", {Id(kTeacher), cid, 2});
    // This stays at the end because B is out of the class afterwards, while the rows and Sync(B)
    // above need it there.
    Call(T, "ForceUserLeaveRoom", {Id(kStudentB), cid, 2});
    // K2 is the 2 passed as the last field of the teacher's command.
    EXPECT_EQ(At(Take(B, "OnKickOffNotify"), "K2"), "2");
    EXPECT_EQ(At(Take(A, "OnLeaveClassNotify"), "K4"), Id(kStudentB));
    Sync(T);
    EXPECT_FALSE(m_peers[T].Saw("OnKickOffNotify"));
}

// One continuous story: the groups entered, the chat sent and the ban set at each step are what
// the later counts and the latest-chat message are checked against.
TEST_F(ClassExtrasLoopback, SubClassGroups)
{
    const QString cid = Id(kClassId);
    // Clears the top byte, the style, and leaves the course number: 0x1A00000000004000 becomes
    // 0x4000, which is 16384.
    const QString course = Id(kClassId & 0x00FFFFFFFFFFFFFF);
    // Enters one group and confirms it as the room service does.
    auto enter = [&](Who who, qint64 group, const char* name) {
        Call(who, "EnterSubClass", {cid, cid, 1, QJsonArray{Id(group)}, course, name, ""});
        const QJsonObject reply = Take(who, "OnSubClassEnterClass");
        EXPECT_EQ(At(reply, "K1"), "0") << name;
        EXPECT_EQ(At(reply, "K11"), "1");
        EXPECT_EQ(At(reply, "K12.0.K1"), Id(group));
        // The confirmation hands back K2 and K6 of the reply, so it can be built only once the
        // reply has been taken.
        Call(who, "EnterSubClassComplete", {At(reply, "K2"), cid, Id(group), At(reply, "K6")});
        return reply;
    };
    enter(A, kGroupA, "Anna");
    // B is not in group A; B enters its own.
    Call(B, "EnterSubClass", {cid, cid, 1, QJsonArray{Id(kGroupA)}, course, "Ben", ""});
    // The seed lists only Student A in group A, so B is refused although it is a member of the
    // class.
    EXPECT_EQ(At(Take(B, "OnSubClassEnterClass"), "K1"), "1");
    // B's presence here is what the online count of 1 for group B later relies on.
    enter(B, kGroupB, "Ben");
    // The teacher enters any group; its members learn of it.
    const QJsonObject teacherIn = enter(T, kGroupA, "Teacher");
    EXPECT_EQ(At(teacherIn, "K12.0.K5.0.K1"), Id(kStudentA)); // A is among the group's students
    // This takes A's first notice of that name, so it also shows that B entering group B was not
    // announced to A.
    QJsonObject notice = Take(A, "OnSubClassEnterClassNotify");
    EXPECT_EQ(At(notice, "K3"), Id(kTeacher));
    EXPECT_EQ(At(notice, "K6"), "Teacher");

    // Group chat stays in the group, with the sender from the header.
    const QJsonArray groupChat{0,      0, cid,          Id(kGroupA), 1,         QJsonArray{Id(kGroupA)},
                               "Anna", 0, "1700000000", "",          "in group"};
    Call(A, "SendSubClassChatMsg", groupChat);
    // The sender and text of a chat sit on the event itself and not in its "record", so the whole
    // event is fetched with Wait instead of Take.
    QJsonObject chat;
    ASSERT_TRUE(m_peers[T].Wait("OnSubClassRecvChatMsg", &chat));
    EXPECT_EQ(chat["senderId"].toString(), Id(kStudentA));
    EXPECT_EQ(chat["text"].toString(), "in group");

    // The teacher bans text in group A; A's next group chat reaches nobody,
    // its class-wide one everybody.
    Call(T, "SubClassSetCommSet", {0, cid, Id(kGroupA), 0, 0, 16, 0, QJsonArray{}});
    EXPECT_EQ(At(Take(T, "OnSubClassSetCommSet"), "K1"), "0");
    // Taking both the reply and A's notice makes sure the ban is in force before A, on another
    // connection, sends its next chat.
    EXPECT_EQ(At(Take(A, "OnSubClassCommSetNotify"), "K6"), "16");
    QJsonArray banned = groupChat;
    // Index 10 is the last of the eleven fields, the text; the copy is otherwise the same message
    // that got through before the ban.
    banned[10] = "banned";
    Call(A, "SendSubClassChatMsg", banned);
    // Sent after the banned one on the same connection and so served after it. When the teacher's
    // next chat is "to all", the banned one was dropped and is not merely late.
    Call(A, "SendSubClassChatMsg", {1, 0, cid, "0", 0, QJsonArray{}, "Anna", 0, "1700000001", "", "to all"});
    for (Who who : {T, B}) {
        // For B this is the first chat event at all, which also shows that "in group" never left
        // group A.
        ASSERT_TRUE(m_peers[who].Wait("OnSubClassRecvChatMsg", &chat));
        EXPECT_EQ(chat["text"].toString(), "to all");
    }
    Call(A, "SubClassGetCommSet", {0, cid, Id(kGroupA)});
    EXPECT_EQ(At(Take(A, "OnSubClassGetCommSet"), "K7"), "16");
    // A student trying to lift the ban by setting the 16 back to 0 must be refused.
    Call(A, "SubClassSetCommSet", {0, cid, Id(kGroupA), 0, 0, 0, 0, QJsonArray{}});
    EXPECT_EQ(At(Take(A, "OnSubClassSetCommSet"), "K1"), "1");

    // Online counts per group and for the class, each with its asker's tag.
    Call(B, "SubClassGetOnlineUserCount", {0, cid, 2, QJsonArray{Id(kGroupA), Id(kGroupB)}, 1});
    QJsonObject counts = Take(B, "OnSubClassGetOnlineUserCount");
    EXPECT_EQ(At(counts, "K1"), "0");
    // Group A holds Anna and the teacher, group B only Ben. The results come in the order the
    // groups were asked for.
    EXPECT_EQ(At(counts, "K6.0.K2"), "2");
    EXPECT_EQ(At(counts, "K6.1.K2"), "1");
    // K7 returns the last field of the request, 1 here and 2 for the next one, which tells the two
    // answers apart.
    EXPECT_EQ(At(counts, "K7"), "1");
    // With a first field of 1 and no groups listed, the count is for the whole class and comes in
    // K4: all three members.
    Call(B, "SubClassGetOnlineUserCount", {1, cid, 0, QJsonArray{}, 2});
    counts = Take(B, "OnSubClassGetOnlineUserCount");
    EXPECT_EQ(At(counts, "K4"), "3");
    EXPECT_EQ(At(counts, "K7"), "2");

    // The teacher leaves and comes back: A sees both, and the teacher gets
    // the group's latest chat.
    Call(T, "LeaveSubClass", {cid, cid, 1, QJsonArray{Id(kGroupA)}, cid});
    // Waiting for A's notice proves the leave was served before the teacher enters again.
    EXPECT_EQ(At(Take(A, "OnSubClassLeaveClassNotify"), "K3"), Id(kTeacher));
    enter(T, kGroupA, "Teacher");
    // This is the teacher's first event of that name, so the first entry, when the group had no
    // chat yet, must not have produced one.
    const QJsonObject latest = Take(T, "OnSubClassRecvLatestChatMsg");
    EXPECT_EQ(At(latest, "K3"), Id(kGroupA));
    // One message only: neither the banned text nor the class-wide "to all" belongs to the group's
    // history.
    EXPECT_EQ(At(latest, "K4"), "1");
    EXPECT_EQ(At(latest, "K5.0.K1"), Id(kStudentA));
    EXPECT_EQ(At(latest, "K5.0.K6"), "in group");
}

TEST_F(ClassExtrasLoopback, FileUploadOverTheConnection)
{
    // Two pieces: the client sends at most 512 KiB at a time.
    QByteArray content(600 * 1024, '\0');
    // 600 KiB goes out as 512 and 88 KiB. With random bytes, pieces stored in the wrong order or
    // written over each other show up in the final comparison; with the zeros the array starts
    // with, a swap would go unnoticed.
    for (char& c : content) {
        c = static_cast<char>(QRandomGenerator::global()->generate());
    }
    const QString path = QDir(testsupport::TempHome()).filePath("lesson-notes.bin");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
    // Closed before the upload is requested, so that the whole content is on disk: the member is
    // given only the path and reads the file itself.
    file.close();
    m_peers[A].Do({{"op", "upload"}, {"path", path}});
    const QString stored = m_backend.DataDir() + "/uploads/" + Id(kStudentA) + "/lesson-notes.bin";
    // No event is awaited for an upload here; the stored file's appearance is polled for instead,
    // up to kPeerWaitMs.
    ASSERT_TRUE(testsupport::WaitFor([&]() { return QFile::exists(stored); }, svctest::kPeerWaitMs));
    QFile back(stored);
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    EXPECT_EQ(back.readAll(), content);
}

} // namespace
