#include "classrules/ClassRules.h"
#include "helpers/RoomRecords.h"
#include "helpers/RuleWalk.h"
#include "imora/ClassKeyRules.h"
#include "imora/ClassStorageRecords.h"
#include "room_ui/RoomDelegate.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

namespace {

using classrules::ClassData;

constexpr quint64 kTeacher = 10001;
constexpr quint64 kStudent = 20001;
constexpr quint64 kOther = 20002;
constexpr quint64 kConsultant = (quint64(64) << 56) | 30001;
constexpr quint64 kTeacherStyled = (quint64(1) << 56) | kTeacher;

// A one-to-one course: its teacher, student and controlling consultant.
struct Class
{
    TestCourse course;
    TestUser user;
    std::unique_ptr<TestContext> context;

    explicit Class(quint64 self)
    {
        course.style = 0;
        course.int64s[30002] = kTeacher;
        course.int64s[30001] = kStudent;
        course.int64s[31001] = kConsultant;
        user.uid = self;
        context = std::make_unique<TestContext>(&course, &user);
    }
};

TEST(ClassRulesTest, EachKeyObeysOnlyTheWritersItsRuleNames)
{
    const struct
    {
        quint64 self;
        ClassData data;
        const char* registered;
        QString key;
        quint64 writer;
        bool obeyed;
    } rows[] = {
        // The teacher's entries: the course's teacher by either uid form,
        // never a student.
        {kStudent, ClassData::Storage, "teacher_big_video_", "teacher_big_video_", kTeacher, true},
        {kStudent, ClassData::Storage, "teacher_big_video_", "teacher_big_video_", kTeacherStyled, true},
        {kStudent, ClassData::Storage, "teacher_big_video_", "teacher_big_video_", kOther, false},
        {kStudent, ClassData::Storage, "micDisabledByTeaFlag_", "micDisabledByTeaFlag_20001", kTeacher, true},
        {kStudent, ClassData::Storage, "micDisabledByTeaFlag_", "micDisabledByTeaFlag_20001", kOther, false},
        // A member's own entries: only that member.
        {kStudent, ClassData::Storage, "handup_", "handup_20002", kOther, true},
        {kStudent, ClassData::Storage, "handup_", "handup_20002", kTeacher, false},
        {kStudent, ClassData::Storage, "penColor_", "penColor_20001", kOther, false},
        // The uid follows the prefix at the key's start, or the key names
        // no member: "x_penColor_20002" is nobody's.
        {kStudent, ClassData::Storage, "penColor_", "x_penColor_20002", kOther, false},
        {kStudent, ClassData::Storage, "penColor_", "penColor_20002x", kOther, false},
        {kStudent, ClassData::Storage, "penColor_", "penColor_20002", kOther, true},
        {kStudent, ClassData::Storage, "micDisabledByMeFlag_", "micDisabledByMeFlag_20001", kStudent, true},
        // The teacher's own lock on itself, handed back: never on its own
        // devices; its lock of a student still shows on its screen.
        {kTeacher, ClassData::Storage, "micDisabledByTeaFlag_", "micDisabledByTeaFlag_10001", kTeacher,
         false},
        {kTeacher, ClassData::Storage, "micDisabledByTeaFlag_", "micDisabledByTeaFlag_20001", kTeacher, true},
        {kTeacher, ClassData::Storage, "videoDisabledFlag_", "videoDisabledFlag_10001", kTeacherStyled,
         false},
        // The controlling consultant, not any consultant, not the teacher.
        {kStudent, ClassData::UserData, "144", "144", kConsultant, true},
        {kStudent, ClassData::UserData, "144", "144", (quint64(64) << 56) | 30002, false},
        {kStudent, ClassData::UserData, "144", "144", kTeacher, false},
        {kStudent, ClassData::Storage, "teacher_screen_sharing_", "teacher_screen_sharing_", kConsultant,
         true},
        // The one-to-one course's own student.
        {kTeacher, ClassData::UserData, "131", "131", kStudent, true},
        {kTeacher, ClassData::UserData, "131", "131", kOther, false},
        // Transfer keys compare without case.
        {kStudent, ClassData::Transfer, "transfer_key_play_video", "transfer_key_play_video", kTeacher, true},
        {kStudent, ClassData::Transfer, "TRANSFER_KEY_PLAY_VIDEO", "TRANSFER_KEY_PLAY_VIDEO", kOther, false},
        // Any member, but never a writer the class did not name.
        {kStudent, ClassData::UserData, "1", "1", kOther, true},
        {kStudent, ClassData::UserData, "1", "1", 0, false},
        // Class messages: stars from the teacher or the paired student
        // passing the courseware's on, never another member.
        {kStudent, ClassData::Message, "star notice", "star notice", kTeacherStyled, true},
        {kTeacher, ClassData::Message, "star notice", "star notice", kStudent, true},
        {kStudent, ClassData::Message, "star notice", "star notice", kOther, false},
        // A key without a rule.
        {kStudent, ClassData::Storage, "nobody_", "nobody_1", kTeacher, false},
        {kStudent, ClassData::Message, "stage", "stage", kTeacher, false},
        {kStudent, ClassData::UserData, "200", "200", kTeacher, false},
    };
    for (const auto& row : rows) {
        Class room(row.self);
        EXPECT_EQ(classrules::MayObeyClassWrite(room.context.get(), row.data,
                                                QString::fromLatin1(row.registered), row.key, row.writer),
                  row.obeyed)
            << row.registered << " " << row.key.toStdString() << " by " << row.writer << " on " << row.self;
    }
}

TEST(ClassRulesTest, RoleTestsAndMemberIds)
{
    for (int role : {1, 4, 6, 7, 126}) {
        EXPECT_TRUE(roles::IsTeachingRole(role)) << role;
        EXPECT_FALSE(roles::IsStudentRole(role)) << role;
    }
    for (int role : {0, 5, 125, 240}) {
        EXPECT_TRUE(roles::IsStudentRole(role)) << role;
        EXPECT_FALSE(roles::IsTeachingRole(role)) << role;
    }
    for (int role : {2, 3, 64, 65, 176, 192}) {
        EXPECT_FALSE(roles::IsTeachingRole(role)) << role;
        EXPECT_FALSE(roles::IsStudentRole(role)) << role;
    }
    EXPECT_TRUE(roles::IsConsultantRole(64));
    EXPECT_TRUE(classrules::SameMember(kTeacherStyled, kTeacher));
    EXPECT_FALSE(classrules::SameMember(0, 0));
    EXPECT_EQ(classrules::NamedUidOf(QStringLiteral("handup_42"), QStringLiteral("handup_")), 42u);
    EXPECT_EQ(classrules::NamedUidOf(QStringLiteral("handup_x"), QStringLiteral("handup_")), 0u);
}

// A key is written and read by its row: the number follows the prefix at
// the key's start and nothing follows the number. Removing the prefix
// wherever it stands, or reading a number that stops early, took a member
// out of keys that name none.
TEST(ClassKeys, KeysAreWrittenAndReadByTheirRow)
{
    using classrules::ClassKey;
    EXPECT_EQ(classrules::KeyText(ClassKey::MicByTeacher), QStringLiteral("micDisabledByTeaFlag_"));
    EXPECT_EQ(classrules::KeyText(ClassKey::ClassMute), QStringLiteral("classMuteFlag"));
    EXPECT_EQ(classrules::KeyFor(ClassKey::HandUp, 18446744073709551615ull),
              QStringLiteral("handup_18446744073709551615"));
    const struct
    {
        ClassKey key;
        const char* entry;
        bool named;
        quint64 uid;
    } rows[] = {
        {ClassKey::HandUp, "handup_20001", true, 20001},
        {ClassKey::HandUp, "handup_18446744073709551615", true, 18446744073709551615ull},
        {ClassKey::HandUp, "handup_18446744073709551616", false, 0},  // beyond 64 bits
        {ClassKey::HandUp, "handup_000000000000000000001", false, 0}, // more than 20 digits
        {ClassKey::HandUp, "handup_2handup_", false, 0},
        {ClassKey::HandUp, "xhandup_20001", false, 0},
        {ClassKey::HandUp, "handup_", false, 0},
        {ClassKey::HandUp, "handup_0", false, 0}, // no member is 0
        {ClassKey::HandUp, "handup_+5", false, 0},
        {ClassKey::HandUp, "handup_ 5", false, 0},
        {ClassKey::HandUp, "handup_5 ", false, 0},
        {ClassKey::HandUp, "HANDUP_5", false, 0},
        {ClassKey::MicByTeacher, "micDisabledByMeFlag_5", false, 0},
        {ClassKey::MicByTeacher, "micDisabledByTeaFlag_5", true, 5},
    };
    for (const auto& row : rows) {
        quint64 uid = 99;
        EXPECT_EQ(classrules::UidIn(row.key, QString::fromLatin1(row.entry), &uid), row.named) << row.entry;
        EXPECT_EQ(uid, row.uid) << row.entry;
    }
    quint64 group = 99;
    EXPECT_TRUE(classrules::NumberIn(ClassKey::GroupMute, QStringLiteral("groupMuteFlag_0"), &group));
    EXPECT_EQ(group, 0u);
}

// The area asks the rule before any model sees the entry.
class Probe : public RoomModelDelegate
{
public:
    explicit Probe(const RoomContext* context) : RoomModelDelegate(context) {}
    QStringList seen;
    void RegisterConsistentStorageHandle() override
    {
        RegisterConsistentStorageKey(QStringLiteral("handup_"));
    }
    void OnConsistentStorageNotify(quint64, quint8, quint64 writer, QString key, QString) override
    {
        seen << QStringLiteral("%1 by %2").arg(key).arg(writer);
    }
};

class ProbeArea : public RoomWidgetDelegate
{
public:
    explicit ProbeArea(const RoomContext* context) : RoomWidgetDelegate(context) {}
    std::shared_ptr<Probe> probe;
    void RegisterModelViews() override
    {
        probe = std::make_shared<Probe>(GetRoomContext());
        probe->Init(this);
        AddModelView(probe, nullptr);
    }
};

TEST(ClassRulesTest, TheAreaRoutesOnlyObeyedWrites)
{
    Class room(kTeacher);
    ProbeArea area(room.context.get());
    area.Init();
    ConsistentStorageNotify_S2C record;
    for (int64_t writer : {int64_t(kOther), int64_t(kStudent)}) {
        KeyValueEx item;
        item.key = L"handup_20002";
        item.value = L"20002";
        item.ownerId = writer;
        record.items.push_back(item);
    }
    area.OnConsistentStorageNotify(room::Read(record));
    EXPECT_EQ(area.probe->seen, QStringList{QStringLiteral("handup_20002 by 20002")});
    area.UnInit();
}

// One table for the server's refusals and the clients: what the server
// keeps to the teacher and the controller is what the rows give only them,
// and what any member may write passes both.
TEST(ClassRulesTest, TheServerRefusesWhatTheRowsKeepToTheTeacher)
{
    const struct
    {
        ClassData data;
        const char* key;
        bool teachersOnly;
    } rows[] = {
        {ClassData::Storage, "CloseCamera_20001", true},
        {ClassData::Storage, "x_teacher_big_video_", true},
        {ClassData::Storage, "show_tool_box_key", true},
        {ClassData::Storage, "videoDisabledFlag_20001", true},
        // The students' clicker answers come back through its storage.
        {ClassData::Storage, "h5InteractiveTool", false},
        {ClassData::Storage, "handup_20001", false},
        {ClassData::Storage, "h5BookData", false},
        {ClassData::Storage, "own_page_key", false},
        {ClassData::UserData, "144", true},
        {ClassData::UserData, "4", true},
        {ClassData::UserData, "124", true},
        // Sent by a client outside this system.
        {ClassData::UserData, "146", false},
        {ClassData::UserData, "125", false},
        {ClassData::UserData, "1", false},
        {ClassData::UserData, "200", false},
    };
    for (const auto& row : rows) {
        const QString key = QString::fromLatin1(row.key);
        const bool server = row.data == ClassData::Storage ? imora::IsTeacherStorageKey(key.toStdWString())
                                                           : imora::IsTeacherUserDataType(key.toUInt());
        EXPECT_EQ(server, row.teachersOnly) << row.key;
        // A row the server keeps to the teacher, the client too.
        const classrules::ClassKeyRule* rule = row.data == ClassData::Storage
                                                   ? imora::classkey::StorageRuleOfEntry(key.toStdWString())
                                                   : classrules::RuleOfClassKey(row.data, key);
        if (rule != nullptr && row.teachersOnly) {
            Class room(kTeacher);
            EXPECT_FALSE(classrules::MayObeyClassWrite(room.context.get(), row.data,
                                                       QString::fromLatin1(rule->key), key, kOther))
                << row.key;
        }
    }
}

// The handlers that read class data at their own sink are walked as the
// areas' keys are: one without a row fails the walk and acts on nothing.
TEST(ClassRulesTest, TheWalkSeesEverySinkLevelHandler)
{
    RuleWalk walk = WalkClassRules({});
    for (const char* expected : {"2:videoBeautify_", "1:152", "4:star notice", "4:clicker page data"}) {
        EXPECT_TRUE(walk.registered.contains(QString::fromLatin1(expected))) << expected;
    }
    EXPECT_TRUE(walk.withoutRule.isEmpty()) << walk.withoutRule.join(QStringLiteral(", ")).toStdString();

    Class room(kStudent);
    {
        const classrules::SinkHandler stray(ClassData::Message, "stage");
        walk = WalkClassRules({});
        EXPECT_EQ(walk.withoutRule, QStringList{QStringLiteral("4:stage")});
        EXPECT_FALSE(stray.MayObey(room.context.get(), kTeacher));
    }
    EXPECT_TRUE(WalkClassRules({}).withoutRule.isEmpty());
    {
        const classrules::ExtraKeyRule added(ClassData::UserData, "7", classrules::ClassWriter::AnyMember);
        EXPECT_TRUE(classrules::MayObeyClassWrite(room.context.get(), 7, kOther));
        EXPECT_EQ(WalkClassRules({}).withoutRule, QStringList{QStringLiteral("added row 1:7")});
    }
    EXPECT_FALSE(classrules::MayObeyClassWrite(room.context.get(), 7, kOther));
}

} // namespace
