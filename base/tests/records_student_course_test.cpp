// The student-side course: its own enter-class JSON per style group, the
// required keys, the course hosts and group list, and its class type code.
#include "common/AppPaths.h"
#include "config/IniManager.h"
#include "records/QZBook.h"
#include "records/QZCourseHost.h"
#include "records/QZCourseStudyCenter.h"
#include "tests/helpers/FixtureSettings.h"
#include "tests/helpers/HttpTestSupport.h"
#include "tests/helpers/RecordsTestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

using recordstest::LoadFixture;
using recordstest::Without;

namespace {

class StudentCourse : public ::testing::Test
{
protected:
    void SetUp() override
    {
        httptest::EnsureLogs();
        fixtures::ResetSettingsFiles();
        QFile::remove(AppPaths::OldProductIniPath());
        DataProvider::GetInstance()->SetStudyCenter(true);
    }
    void TearDown() override { DataProvider::GetInstance()->SetStudyCenter(false); }

    static QString SupportQzp()
    {
        QString value;
        IniManager::GetSubConfigIniValue("/Course/SupportQZP", "absent", value);
        return value;
    }
};

TEST_F(StudentCourse, EveryStyleGroupWithItsRequiredKeys)
{
    struct Case
    {
        const char* file;
        int style;
        int group;
        QList<QStringList> required;
    };
    const QList<Case> cases = {
        {"student_style0_1v1.json",
         0,
         0,
         {{"id", "appointId"},
          {"courseType"},
          {"qzCourseType"},
          {"startTime"},
          {"endTime"},
          {"teaId"},
          {"teachName"},
          {"stuId"}}},
        {"student_style1_open.json",
         1,
         1,
         {{"courseType"}, {"qzCourseType"}, {"startTime"}, {"endTime"}, {"teacherId"}, {"teacherName"}}},
        {"student_style26_lecture.json",
         26,
         2,
         {{"courseType"},
          {"teaId"},
          {"teachName"},
          {"1VMLC"},
          {"1VMLC\\sub_class_id"},
          {"1VMLC\\teacher_info"}}},
        {"student_style16_group.json", 16, 3, {{"courseType"}, {"endTime"}, {"teaId"}, {"teachName"}}},
        {"student_style9_sub6.json", 9, 3, {{"qzCourseType"}, {"teaId"}}},
    };
    for (const Case& c : cases) {
        const QJsonObject json = LoadFixture(c.file);
        ASSERT_FALSE(json.isEmpty()) << c.file;
        QZCourseStudyCenter course;
        ASSERT_TRUE(course.ParseEnterClassJson(json)) << c.file;
        EXPECT_EQ(course.GetCourseKey(), (quint64(c.style) << 56) | 990001) << c.file;
        EXPECT_EQ(course.GetCourseStyleGroup(), c.group) << c.file;
        EXPECT_EQ(course.GetClassTypeCode(), 3) << c.file; // "courseType" as read
        EXPECT_EQ(course.GetStartTime(), 1614596400);
        EXPECT_EQ(course.GetClassEndTime(), 1614598200);
        EXPECT_FALSE(course.GetStringValue(COURSE_KEY_COURSE_JSON).isEmpty());

        for (const QStringList& keys : c.required) {
            QJsonObject broken = json;
            for (const QString& key : keys) {
                broken = Without(broken, key);
            }
            QZCourseStudyCenter refused;
            EXPECT_FALSE(refused.ParseEnterClassJson(broken))
                << c.file << " without " << keys.join('+').toStdString();
            EXPECT_TRUE(refused.GetStringValue(COURSE_KEY_COURSE_JSON).isEmpty());
            EXPECT_TRUE(refused.GetStringValue(COURSE_KEY_ROLE_JSON).isEmpty());
        }
    }
    // Only successful one-to-one parses wrote the player switch.
    EXPECT_EQ(SupportQzp(), "1");
}

TEST_F(StudentCourse, RefusedParseWritesNoPlayerSwitch)
{
    QZCourseStudyCenter refused;
    EXPECT_FALSE(refused.ParseEnterClassJson(Without(LoadFixture("student_style0_1v1.json"), "stuId")));
    EXPECT_EQ(SupportQzp(), "absent");
    QJsonObject unsupported = LoadFixture("student_style0_1v1.json");
    unsupported.insert("qzCourseType", 9);
    unsupported.insert("subCourseType", 5);
    QZCourseStudyCenter group4;
    EXPECT_FALSE(group4.ParseEnterClassJson(unsupported));
    unsupported.insert("qzCourseType", 8);
    QZCourseStudyCenter groupless;
    EXPECT_FALSE(groupless.ParseEnterClassJson(unsupported));
    EXPECT_EQ(SupportQzp(), "absent");
}

TEST_F(StudentCourse, ClassIdFromIdOrAppointId)
{
    QJsonObject json = LoadFixture("student_style0_1v1.json");
    json.insert("id", 0);
    json.insert("appointId", 123);
    const int before = httptest::ReadMainLog().size();
    QZCourseStudyCenter zeroId;
    ASSERT_TRUE(zeroId.ParseEnterClassJson(json));
    EXPECT_EQ(zeroId.GetId(), 123u);
    EXPECT_FALSE(httptest::ReadMainLog().mid(before).contains("json node [id] parse fail"));

    json.remove("id");
    QZCourseStudyCenter noId;
    ASSERT_TRUE(noId.ParseEnterClassJson(json));
    EXPECT_EQ(noId.GetId(), 123u);
    EXPECT_TRUE(httptest::ReadMainLog().mid(before).contains("json node [id] parse fail "));

    json.insert("appointId", 0);
    QZCourseStudyCenter zeroBoth;
    EXPECT_FALSE(zeroBoth.ParseEnterClassJson(json));
}

TEST_F(StudentCourse, OneToOneValues)
{
    recordstest::SignedInUser me(QJsonObject{{"userId", 2001}, {"nickName", "Tommy"}, {"chatToken", "c"}});
    QJsonObject json = LoadFixture("student_style0_1v1.json");
    json.remove("teaRole");
    QZCourseStudyCenter course;
    ASSERT_TRUE(course.ParseEnterClassJson(json));
    EXPECT_EQ(course.GetInt64Value(COURSE_KEY_TEACHER_UID), (quint64(1) << 56) | 1000);
    EXPECT_EQ(course.GetIntValue(COURSE_KEY_TEACHER_ROLE), 1);
    EXPECT_EQ(course.GetInt64Value(COURSE_KEY_STUDENT_UID), 2001u);
    EXPECT_EQ(course.GetStringValue(COURSE_KEY_STUDENT_NAME), "Tommy");
    EXPECT_EQ(course.GetStringValue(COURSE_KEY_COURSE_NAME_CN), "Fractions");
    EXPECT_EQ(course.GetIntValue(COURSE_KEY_ABSENT), 1);
    EXPECT_TRUE(course.IsDemoClassRoom());
    EXPECT_TRUE(course.IsH5ClassRoom());
    EXPECT_EQ(course.GetUsePoint(), "p1");
    EXPECT_EQ(course.GetCoursewareSourceUrl(), "https://cdn.test/books/f.pdf"); // pdfUrl was empty
    ASSERT_EQ(course.GetH5CdnCount(), 1);

    IQZBook* book = nullptr;
    ASSERT_TRUE(course.GetDefaultBook(QZ_BOOK_PDF, &book));
    EXPECT_EQ(static_cast<CQZPDFBook*>(book)->GetFileKey(), "abcd");
    EXPECT_EQ(book->GetBookId(), 7001u);
    ASSERT_TRUE(course.GetDefaultBook(QZ_BOOK_H5, &book));
    EXPECT_EQ(static_cast<CQZH5Book*>(book)->GetPageCount(), "8");

    // Course hosts: positions count skipped elements; a secure address has
    // no "http://" host.
    QList<QSharedPointer<IQZCourseHost>> hosts;
    ASSERT_TRUE(course.GetHostList(1, hosts));
    ASSERT_EQ(hosts.size(), 2);
    EXPECT_EQ(hosts[0]->GetHost(), "files1.test");
    EXPECT_EQ(hosts[1]->GetIndex(), 2);
    EXPECT_EQ(hosts[1]->GetHost(), "");
    ASSERT_EQ(course.GetMemberList()->size(), 2);
    EXPECT_EQ(course.GetMemberList()->at(0).second, "http://files1.test/a/b");

    const QJsonObject role =
        QJsonDocument::fromJson(course.GetStringValue(COURSE_KEY_ROLE_JSON).toUtf8()).object();
    EXPECT_EQ(role.value("courseRole").toString(), "0");
    EXPECT_EQ(role.value("courseRole2").toString(), "0");
    EXPECT_EQ(role.value("actId").toInt(), 77);
    EXPECT_EQ(role.value("handUp").toInt(), 0);
    EXPECT_FALSE(role.contains("isBlack"));

    QJsonObject noText = LoadFixture("student_style0_1v1.json");
    noText.insert("absentText", "");
    QZCourseStudyCenter present;
    ASSERT_TRUE(present.ParseEnterClassJson(noText));
    EXPECT_EQ(present.GetIntValue(COURSE_KEY_ABSENT), 0);
}

TEST_F(StudentCourse, PageCountOverride)
{
    const QJsonObject json = LoadFixture("student_style0_1v1.json");
    for (const char* ignored : {"0", "word"}) {
        fixtures::WriteIni(AppPaths::TestModeIniPath(), "TestMode/CoursePage", ignored);
        QZCourseStudyCenter course;
        ASSERT_TRUE(course.ParseEnterClassJson(json));
        EXPECT_EQ(course.GetStringValue(COURSE_KEY_H5_PAGE_COUNT), "8") << ignored;
    }
    fixtures::WriteIni(AppPaths::TestModeIniPath(), "TestMode/CoursePage", "12");
    QZCourseStudyCenter course;
    ASSERT_TRUE(course.ParseEnterClassJson(json));
    EXPECT_EQ(course.GetStringValue(COURSE_KEY_H5_PAGE_COUNT), "12");
}

TEST_F(StudentCourse, LectureIsAlwaysH5)
{
    QZCourseStudyCenter course;
    ASSERT_TRUE(course.ParseEnterClassJson(LoadFixture("student_style26_lecture.json")));
    EXPECT_TRUE(course.IsH5ClassRoom());
    EXPECT_EQ(course.GetSubClassKey(), (quint64(26) << 56) | 31);
    EXPECT_EQ(course.GetInt64Value(COURSE_KEY_LECTURER_KEY), (quint64(1) << 56) | 1500);
    EXPECT_EQ(course.GetStringValue(COURSE_KEY_LECTURER_NAME), "Mr Wu");
    EXPECT_EQ(course.GetClassType(), 4);
    EXPECT_TRUE(course.IsExperience());
}

TEST_F(StudentCourse, GroupListSkipsBadGroupsAndIsNotDuplicated)
{
    const QJsonObject json = LoadFixture("student_style16_group.json");
    const int before = httptest::ReadMainLog().size();
    QZCourseStudyCenter course;
    ASSERT_TRUE(course.ParseEnterClassJson(json));
    QList<QSharedPointer<IQZGroup>> groups;
    course.GetGroupList(groups);
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0]->GetGroupName(), "Red");
    EXPECT_EQ(groups[1]->GetGroupName(), "Mr Green");
    EXPECT_EQ(groups[1]->GetGroupIndex(), 3);
    QList<QSharedPointer<IQZGroupMember>> members;
    groups[0]->GetMembers(members);
    ASSERT_EQ(members.size(), 2); // the one without a role is skipped
    EXPECT_EQ(members[1]->GetPosition(), 2);
    EXPECT_EQ(static_cast<QZGroup*>(groups[0].data())->GetTeacher()->GetUid(), (quint64(1) << 56) | 1200);
    const QString log = httptest::ReadMainLog().mid(before);
    EXPECT_TRUE(log.contains("Parse1VMvGroup group(1) failed")); // no stuList
    EXPECT_TRUE(log.contains("Parse1VMvGroup group(2) failed")); // not an object

    ASSERT_TRUE(course.ParseEnterClassJson(json));
    course.GetGroupList(groups);
    EXPECT_EQ(groups.size(), 2);
}

} // namespace
