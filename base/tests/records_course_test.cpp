// The course record itself: initial values, numeric keys, the packed keys,
// the style-group and class-type-code tables, courseware validity and the
// extra data.
#include "config/ConfigManager.h"
#include "records/QZBook.h"
#include "records/QZCourse.h"
#include "tests/helpers/RecordsTestSupport.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

// Opens the fields to the test; the parse is not under test here.
class TestCourse : public QZCourse
{
public:
    // Refuses without touching the record, so the values read in these tests come from
    // construction or from the test's own writes to the fields opened below.
    bool ParseEnterClassJson(const QJsonObject&) override { return false; }
    using QZCourse::BookManager;
    using QZCourse::m_affiliates;
    using QZCourse::m_courseId;
    using QZCourse::m_courseNameCn;
    using QZCourse::m_courseNameEn;
    using QZCourse::m_courseRole;
    using QZCourse::m_courseStyle;
    using QZCourse::m_detail;
    using QZCourse::m_extraData;
    using QZCourse::m_isH5ClassRoom;
    using QZCourse::m_mockType;
    using QZCourse::m_nextClassId;
    using QZCourse::m_nextClassStyle;
    using QZCourse::m_subCourseType;
    using QZCourse::m_teacherName;
    using QZCourse::m_teacherRole;
    using QZCourse::m_teacherUid;
    using QZCourse::m_useExtraData;
};

TEST(RecordsCourse, FreshRecord)
{
    TestCourse course;
    // Nothing is written before these reads, so the block pins what a record reports until a parse
    // or a test fills it.
    EXPECT_EQ(course.GetCourseStyle(), COURSE_STYLE_UNSET);
    EXPECT_EQ(course.GetCourseStyleGroup(), -1);
    EXPECT_EQ(course.GetClassTypeCode(), 0);
    EXPECT_EQ(course.GetIntValue(COURSE_KEY_COURSE_ROLE), -1);
    EXPECT_EQ(course.GetIntValue(COURSE_KEY_SDK_TYPE), 8);
    EXPECT_EQ(course.GetIntValue(COURSE_KEY_CHAT_SPAN), 5);
    EXPECT_EQ(course.GetRecordMaxTime(), 1800);
    EXPECT_EQ(course.GetRecordMinTime(), 60);
    EXPECT_TRUE(course.IsCameraOpen());
    EXPECT_EQ(course.GetStudentCount(), 1);
    EXPECT_EQ(course.GetIntValue(COURSE_KEY_HAND_UP), 1);
    EXPECT_EQ(course.GetIntValue(COURSE_KEY_PDF_PAGE), 1);
    EXPECT_EQ(course.GetOrigin(), "other");
    EXPECT_EQ(course.GetSubClassType(), -1);
    EXPECT_EQ(course.Get1VMvSubCourseType(), -1);
    EXPECT_GT(course.GetCreateTime(), 0u);
    // 12345 stands for an unknown key: the getters by key answer 0 or an empty text instead of
    // failing, so a caller cannot tell an unknown key from a zero value.
    EXPECT_EQ(course.GetIntValue(12345), 0);
    EXPECT_TRUE(course.GetStringValue(12345).isEmpty());
    EXPECT_EQ(course.GetInt64Value(12345), 0u);
    EXPECT_FALSE(course.HasBookH5List());
    EXPECT_FALSE(course.IsRecordCourse());
    // The user info is JSON text whose numbers are written as strings. toString() on a JSON number
    // would give an empty text, so "0" also proves the value's type.
    const QJsonObject student = QJsonDocument::fromJson(course.GetStudentUserInfoJson().toUtf8()).object();
    EXPECT_EQ(student.value("uid").toString(), "0");
    EXPECT_EQ(student.value("role").toString(), "0");
    EXPECT_EQ(student.value("nickName").toString(), "");
    EXPECT_EQ(student.value("isB2s").toString(), "0");
    // The setters by key are no-ops.
    course.SetIntValue(COURSE_KEY_CHAT_SPAN, 9);
    // The 9 written above must not show; the initial 5 stays.
    EXPECT_EQ(course.GetIntValue(COURSE_KEY_CHAT_SPAN), 5);
}

// The room family the main program picks the room library by, and the
// class type code, for every style and sub type the product tests.
TEST(RecordsCourse, StyleGroupAndClassTypeCodeTables)
{
    struct Case
    {
        int style;
        int subType;
        int group;
        int code;
    };
    // Style alone does not settle a row. Style 9 gives group 4 with sub type 5, group 3 with 6 or
    // 8, and -1 otherwise, while its code is 23, 23 and 9, or the sub type itself in the rows for
    // 7 and -1. Styles 8 and 14 share code 16 but not the group, so neither value can be derived
    // from the other.
    const Case cases[] = {
        {0, -1, 0, 1},  {1, -1, 1, 6},   {2, -1, -1, 0},   {8, -1, -1, 16},  {9, 5, 4, 23},   {9, 6, 3, 23},
        {9, 7, -1, 7},  {9, 8, 3, 9},    {9, -1, -1, -1},  {12, -1, -1, 11}, {14, -1, 1, 16}, {16, 5, 3, 22},
        {16, 8, 3, 22}, {26, -1, 2, 26}, {126, -1, -1, 0}, {999, -1, -1, 0}, {-1, -1, -1, 0},
    };
    for (const Case& c : cases) {
        // A new record for each row keeps the style and sub type of the previous row out of this
        // one.
        TestCourse course;
        course.m_courseStyle = c.style;
        course.m_subCourseType = c.subType;
        EXPECT_EQ(course.GetCourseStyleGroup(), c.group) << c.style << "/" << c.subType;
        EXPECT_EQ(course.GetClassTypeCode(), c.code) << c.style << "/" << c.subType;
        // The 1VMv getter reports the stored sub type for styles 9 and 16 and -1 for the other
        // styles in the table.
        const bool oneToMany = c.style == 9 || c.style == 16;
        EXPECT_EQ(course.Get1VMvSubCourseType(), oneToMany ? c.subType : -1);
    }
}

TEST(RecordsCourse, PackedKeysAndRoleCodes)
{
    // A packed key holds the style in the top 8 bits and the id in the low 56, so style 0 leaves
    // the id unchanged.
    EXPECT_EQ(QZCourse::MakeKey(0, 42), 42u);
    EXPECT_EQ(QZCourse::MakeKey(9, 42), (quint64(9) << 56) | 42);
    // Only the low byte of the style survives: -1 becomes 0xFF, and shifting back gives 255, not
    // -1.
    EXPECT_EQ(QZCourse::MakeKey(-1, 42) >> 56, 0xFFu);
    // 240 sets the highest bit of the key. The key has to stay unsigned, or the shift back would
    // extend the sign.
    EXPECT_EQ(QZCourse::MakeKey(240, 42) >> 56, 240u);

    TestCourse course;
    course.m_nextClassId = 77;
    // The key is packed from two fields when it is read. With the id set and the style not yet
    // given, the top byte is already 0xFF, so a non-zero key does not mean that a next class style
    // is known.
    EXPECT_EQ(course.GetInt64Value(COURSE_KEY_NEXT_CLASS_KEY) >> 56, 0xFFu); // style -1
    EXPECT_EQ(course.GetInt64Value(COURSE_KEY_NEXT_CLASS_KEY) & 0x00FFFFFFFFFFFFFFu, 77u);
    course.m_nextClassStyle = 16;
    EXPECT_EQ(course.GetInt64Value(COURSE_KEY_NEXT_CLASS_KEY), (quint64(16) << 56) | 77);
    EXPECT_EQ(course.GetIntValue(COURSE_KEY_NEXT_CLASS_STYLE), 16);

    struct Role
    {
        int json;
        int flags;
        int code;
    };
    // The JSON role and the resulting code are different numberings: JSON 1 becomes 0 and JSON 2
    // becomes 1. Flags change the result for those two, 1 with 2 giving 5 and 2 with 6 giving 6,
    // while an unlisted role such as 0 or 9 gives -1 whatever the flags are.
    const Role roles[] = {{1, 0, 0},   {1, 2, 5},   {2, 0, 1},  {2, 6, 6}, {3, 0, 176},
                          {4, 2, 192}, {5, 0, 240}, {0, 0, -1}, {9, 2, -1}};
    for (const Role& r : roles) {
        EXPECT_EQ(QZCourse::RoleCodeOf(r.json, r.flags), r.code) << r.json << "/" << r.flags;
    }
}

TEST(RecordsCourse, PeerKeysFollowThePeerIsTeacherFlag)
{
    TestCourse course;
    course.m_teacherRole = -1;
    course.m_teacherUid = 1000;
    course.m_teacherName = "Lin";
    course.m_detail.studentUid = 2001;
    course.m_detail.studentName = "Tom";
    course.m_detail.peerIsTeacher = true;
    // The teacher's stored role is -1, which the peer key replaces with 1; the student's -1 is
    // replaced with 0 further down.
    EXPECT_EQ(course.GetIntValue(COURSE_KEY_PEER_ROLE), 1);
    EXPECT_EQ(course.GetInt64Value(COURSE_KEY_PEER), 1000u);
    EXPECT_EQ(course.GetStringValue(COURSE_KEY_PEER_NAME), "Lin");
    course.m_detail.peerIsTeacher = false;
    EXPECT_EQ(course.GetIntValue(COURSE_KEY_PEER_ROLE), 0); // student role -1
    // Role, uid and name have to switch sides together, or a caller would join one person's name
    // to the other's uid.
    EXPECT_EQ(course.GetInt64Value(COURSE_KEY_PEER), 2001u);
    EXPECT_EQ(course.GetStringValue(COURSE_KEY_PEER_NAME), "Tom");
    course.m_detail.studentRole = 5;
    // A stored role other than -1 is returned as it is.
    EXPECT_EQ(course.GetIntValue(COURSE_KEY_PEER_ROLE), 5);
}

TEST(RecordsCourse, AffiliateTexts)
{
    TestCourse course;
    course.m_affiliates.insert(0, "zero");
    course.m_affiliates.insert(5, "five");
    course.m_affiliates.insert(1990, "last");
    // Affiliate texts are read at 28000 plus their number, so 28005 finds number 5 and 29990 finds
    // number 1990.
    EXPECT_EQ(course.GetStringValue(28005), "five");
    EXPECT_EQ(course.GetStringValue(28000), "zero");
    EXPECT_EQ(course.GetStringValue(29990), "last");
    // No text was stored for number 6, and the two keys after this lie just outside the numbers
    // used here. All read as empty.
    EXPECT_TRUE(course.GetStringValue(28006).isEmpty());
    EXPECT_TRUE(course.GetStringValue(27999).isEmpty());
    EXPECT_TRUE(course.GetStringValue(29991).isEmpty());
    // Counts the stored texts, not the highest number, so gaps do not matter.
    EXPECT_EQ(course.GetIntValue(COURSE_KEY_AFFILIATE_COUNT), 3);
}

TEST(RecordsCourse, CourseSourceValidity)
{
    struct Case
    {
        int style;
        bool h5;
        const char* pages;
        bool valid;
    };
    // Styles 2, 8, 9, 16 and 126 pass without the H5 flag, style 0 needs it, and styles 1 and 26
    // fail even with it. The page count is text and must read as a number above 0, which "0",
    // "ten" and an empty text do not.
    const Case cases[] = {
        {2, false, "3", true},   {8, false, "1", true},  {9, false, "3", true},    {16, false, "3", true},
        {126, false, "3", true}, {0, true, "3", true},   {0, false, "3", false},   {1, true, "3", false},
        {26, true, "3", false},  {2, false, "0", false}, {2, false, "ten", false}, {2, false, "", false},
    };
    for (const Case& c : cases) {
        TestCourse course;
        course.m_courseStyle = c.style;
        course.m_isH5ClassRoom = c.h5;
        course.m_detail.h5Controller = "ctrl";
        course.m_detail.h5Source = "src";
        course.m_detail.h5PageCount = c.pages;
        EXPECT_EQ(course.CheckCourseSourceValid(), c.valid) << c.style << " " << c.pages;
    }
    // Style, source and pages are all valid here, so the missing controller alone causes the
    // refusal.
    TestCourse noController;
    noController.m_courseStyle = 2;
    noController.m_detail.h5Source = "src";
    noController.m_detail.h5PageCount = "3";
    EXPECT_FALSE(noController.CheckCourseSourceValid());
}

TEST(RecordsCourse, ZodMockIsExact)
{
    TestCourse course;
    course.m_mockType = "zod";
    EXPECT_FALSE(course.IsZodMock());
    course.m_mockType = "ZOD";
    EXPECT_TRUE(course.IsZodMock());
}

TEST(RecordsCourse, ExtraDataChoosesTheSideByTheUsersRole)
{
    CourseExtraData extra;
    extra.id = 5;
    extra.text[CourseExtraData::TEXT_TEACHER_URL] = "teacher-url";
    extra.text[CourseExtraData::TEXT_STUDENT_URL] = "student-url";
    extra.text[CourseExtraData::TEXT_PAGE_COUNT] = "4";
    extra.text[CourseExtraData::TEXT_CONTROLLER_URL] = "ctrl-url";
    // Index 3 has no named constant in this test; it shows that texts the record does not
    // interpret are carried along too.
    extra.text[3] = "passed through";

    TestCourse course;
    course.m_detail.h5Source = "own-source";
    course.SetCourseExtraData(&extra);
    // A null pointer is ignored: the reads below still find the data given by the call before.
    course.SetCourseExtraData(nullptr);
    // Handing over the data does not activate it. The record's own source answers until the flag
    // is switched on.
    EXPECT_EQ(course.GetStringValue(COURSE_KEY_H5_SOURCE), "own-source");
    course.SetUsingCourseExtraData(true);
    EXPECT_EQ(course.m_extraData.text[3], "passed through");
    EXPECT_EQ(course.GetStringValue(COURSE_KEY_H5_CONTROLLER), "ctrl-url");
    EXPECT_EQ(course.GetStringValue(COURSE_KEY_H5_PAGE_COUNT), "4");
    // Nobody signed in: role -1, the teacher side.
    EXPECT_EQ(course.GetStringValue(COURSE_KEY_H5_SOURCE), "teacher-url");
    {
        // An admin student resolves to 240: the student side.
        recordstest::SignedInUser admin(recordstest::SignedInUser::TeacherInfo(10, 0, "admin"));
        // The course role is still unset here, so the side follows the signed-in user.
        EXPECT_EQ(course.GetStringValue(COURSE_KEY_H5_SOURCE), "student-url");
        // A course role that is set wins over the user: 1 picks the teacher's URL and 5 the
        // student's, with the same admin signed in.
        course.m_courseRole = 1;
        EXPECT_EQ(course.GetStringValue(COURSE_KEY_H5_SOURCE), "teacher-url");
        course.m_courseRole = 5;
        EXPECT_EQ(course.GetStringValue(COURSE_KEY_H5_SOURCE), "student-url");
    }
    {
        recordstest::SignedInUser teacher(recordstest::SignedInUser::TeacherInfo(11, 1));
        course.m_courseRole = -1; // falls back to the user's role style 1
        EXPECT_EQ(course.GetStringValue(COURSE_KEY_H5_SOURCE), "teacher-url");
    }
}

TEST(RecordsCourse, UpdateCourseExtraData)
{
    // The name depends on the configured language, so the test reads the setting and expects the
    // matching text instead of forcing one.
    const bool english = ConfigManager::GetInstance()->GetLangType() == LANG_EN;
    TestCourse course;
    course.m_courseNameCn = "cn";
    course.m_courseNameEn = "en";
    course.m_courseId = 99;
    course.UpdateCourseExtraData();
    EXPECT_EQ(course.GetCourseExtraData()->text[CourseExtraData::TEXT_NAME], english ? "en" : "cn");
    EXPECT_EQ(course.GetCourseExtraData()->id, 0u); // no book yet

    QSharedPointer<CQZPDFBook> book(new CQZPDFBook);
    book->m_bookId = 31;
    book->m_name = "DEFAULT";
    // The record shares this book object, so the later change of its name reaches the next update
    // without setting the book again.
    course.BookManager().SetDefaultBook(QZ_BOOK_PDF, book);
    course.UpdateCourseExtraData();
    EXPECT_EQ(course.GetCourseExtraData()->id, 31u);
    // A book named "DEFAULT" lends its id but not its name; the course name stands in for it.
    EXPECT_EQ(course.GetCourseExtraData()->text[CourseExtraData::TEXT_NAME], english ? "en" : "cn");
    book->m_name = "Chapter 2";
    course.UpdateCourseExtraData();
    EXPECT_EQ(course.GetCourseExtraData()->text[CourseExtraData::TEXT_NAME], "Chapter 2");

    course.m_isH5ClassRoom = true;
    course.UpdateCourseExtraData();
    // In an H5 classroom the id is the course id 99, although the PDF book with id 31 is still
    // set.
    EXPECT_EQ(course.GetCourseExtraData()->id, 99u);
}

TEST(RecordsCourse, ExtractUrlHost)
{
    EXPECT_EQ(QZCourse::ExtractUrlHost("http://files.test/a/b"), "files.test");
    // The prefix may stand anywhere in the text. Without a slash after it the host runs to the
    // end, port included.
    EXPECT_EQ(QZCourse::ExtractUrlHost("see http://files.test:8080"), "files.test:8080");
    EXPECT_EQ(QZCourse::ExtractUrlHost("https://files.test/a"), "");
    EXPECT_EQ(QZCourse::ExtractUrlHost("HTTP://files.test/a"), "");
    EXPECT_EQ(QZCourse::ExtractUrlHost(""), "");
}

} // namespace
