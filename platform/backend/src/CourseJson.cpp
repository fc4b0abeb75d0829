#include "CourseJson.h"

#include "BackendText.h"
#include "OneToOneRoutes.h"
#include "RoomReportRoutes.h"
#include "VideoClassGroups.h"

#include <Poco/JSON/Array.h>
#include <algorithm>
#include <ctime>

namespace backend {
namespace {

constexpr int64_t kLessonSeconds = 1800;
constexpr int64_t kBeijingOffsetSeconds = 8 * 3600;
constexpr int kLectureStyle = 26;
constexpr int kOneToOneStyle = 0;
constexpr int kTeacherRole = 1;
constexpr int kStudentRole = 0;

// "yyyy-MM-dd hh:mm:ss" in Beijing time, whatever the machine's zone.
std::string BeijingText(int64_t seconds)
{
    const std::time_t shifted = static_cast<std::time_t>(seconds + kBeijingOffsetSeconds);
    std::tm parts{};
    gmtime_r(&shifted, &parts);
    char text[32] = {};
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

// The member of that role other than the account; the account itself when
// it has the role.
const Account* MemberOfRole(const SeedData& seed, const Course& course, const Account* account, int role)
{
    if (account != nullptr && account->role == role) {
        return account;
    }
    for (uint64_t uid : course.members) {
        const Account* member = seed.FindByUid(uid);
        if (member != nullptr && member->role == role) {
            return member;
        }
    }
    return nullptr;
}

std::string CourseName(const Course& course)
{
    return course.name.empty() ? "Lesson " + std::to_string(PlainClassId(course)) : course.name;
}

std::string NameOr(const Account* account, const char* fallback)
{
    return account != nullptr ? account->name : std::string(fallback);
}

Poco::UInt64 UidOr0(const Account* account)
{
    return static_cast<Poco::UInt64>(account != nullptr ? account->uid : 0);
}

// A lecture's node: the member's group (its id below the style byte) and
// the lecturer.
Poco::JSON::Object::Ptr LectureNode(const Course& course, const Account& account, const Account* teacher)
{
    Poco::JSON::Object::Ptr node = new Poco::JSON::Object;
    node->set("sub_class_type", course.subClassType);
    node->set("sub_class_id", static_cast<Poco::UInt64>(course.SubClassOf(account.uid) & kClassIdMask));
    node->set("sub_appoint_num", static_cast<int>(course.members.size()));
    Poco::JSON::Object::Ptr lecturer = new Poco::JSON::Object;
    lecturer->set("tea_id", UidOr0(teacher));
    lecturer->set("tea_role", kTeacherRole);
    lecturer->set("tea_real_name", NameOr(teacher, "teacher"));
    lecturer->set("tea_nick_name", NameOr(teacher, "teacher"));
    node->set("teacher_info", lecturer);
    return node;
}

} // namespace

uint64_t PlainClassId(const Course& course)
{
    return course.classId & kClassIdMask;
}

bool NamesCourse(const Course& course, uint64_t id, const std::string& style)
{
    if (course.classId == id) {
        return true;
    }
    if (PlainClassId(course) != id) {
        return false;
    }
    return style.empty() || !IsDigits(style, true) || std::to_string(course.style) == style;
}

bool IsMember(const Course& course, uint64_t uid)
{
    return std::find(course.members.begin(), course.members.end(), uid) != course.members.end();
}

const Course* FindMemberCourse(const SeedData& seed, uint64_t id, const std::string& style, uint64_t uid)
{
    for (const Course& course : seed.courses) {
        if (NamesCourse(course, id, style) && IsMember(course, uid)) {
            return &course;
        }
    }
    return nullptr;
}

LessonTimes TimesOf(const Course& course, int64_t now)
{
    LessonTimes times;
    times.start = course.startTime;
    if (times.start == 0) {
        int64_t unset = 0;
        course.firstAskedStart->compare_exchange_strong(unset, now);
        times.start = course.firstAskedStart->load();
    }
    times.end = course.endTime != 0 ? course.endTime : times.start + kLessonSeconds;
    return times;
}

int ClassTypeCodeOf(int style)
{
    switch (style) {
    case 0:
        return 1;
    case 1:
        return 6;
    case 8:
    case 14:
        return 16;
    case 12:
        return 11;
    case 16:
        return 22;
    case kLectureStyle:
        return kLectureStyle;
    default:
        return 0;
    }
}

Poco::JSON::Object::Ptr ClassroomJson(const SeedData& seed, const Course& course, const Account& account,
                                      int64_t now)
{
    const Account* teacher = MemberOfRole(seed, course, &account, kTeacherRole);
    const Account* student = MemberOfRole(seed, course, &account, kStudentRole);
    const LessonTimes times = TimesOf(course, now);
    Poco::JSON::Object::Ptr data = new Poco::JSON::Object;
    data->set("id", static_cast<Poco::UInt64>(PlainClassId(course)));
    data->set("courseName", CourseName(course));
    data->set("startTime", BeijingText(times.start));
    data->set("endTime", BeijingText(times.end));
    data->set("courseTypeEx", 0);
    data->set("courseStyle", course.style);
    // The class's own role numbers: 1 a student, 2 the teacher, or the
    // member's listed role (a consultant's 64).
    const auto listed = course.roles.find(account.uid);
    data->set("courseRole", listed != course.roles.end()   ? listed->second
                            : account.role == kTeacherRole ? 2
                                                           : 1);
    data->set("courseSourceType", "pdf");
    // The book on the stand-in's own courseware route; its other hosts in
    // "courseData".
    const std::string pdf = course.bookPdf.empty() ? std::string("book.pdf") : course.bookPdf;
    const auto md5 = seed.coursewareMd5.find(pdf);
    data->set("courseSourceURL",
              seed.coursewareBase.empty() ? std::string() : seed.coursewareBase + "/courseware/" + pdf);
    data->set("courseSourceMd5", md5 != seed.coursewareMd5.end() ? md5->second : std::string());
    if (!course.bookStudentPdf.empty() && !seed.coursewareBase.empty()) {
        data->set("stuCourseSource", seed.coursewareBase + "/courseware/" + course.bookStudentPdf);
        const auto stuMd5 = seed.coursewareMd5.find(course.bookStudentPdf);
        if (stuMd5 != seed.coursewareMd5.end()) {
            data->set("stuCourseSourceMd5", stuMd5->second);
        }
    }
    const bool forcedPdf = seed.bookChoices && seed.bookChoices->IsForcedPdf(PlainClassId(course));
    Poco::JSON::Array::Ptr hosts = new Poco::JSON::Array;
    for (const std::string& host : course.hosts) {
        Poco::JSON::Object::Ptr entry = new Poco::JSON::Object;
        entry->set("host", host);
        entry->set("name", host);
        hosts->add(entry);
    }
    data->set("courseData", hosts);
    if (course.h5Pages > 0 && !seed.coursewareBase.empty() && !forcedPdf) {
        // The stand-in's courseware page and its script; a seeded controller
        // replaces the page.
        const std::string folder = seed.coursewareBase + "/h5course/" + std::to_string(course.classId);
        data->set("isH5ClassRoom", 1);
        data->set("courseH5Source", folder + "/course.js");
        data->set("h5PageCount", course.h5Pages);
        data->set("controller", course.h5Controller.empty() ? folder + "/index.html" : course.h5Controller);
        // The page is the lesson's courseware: its id (what the courseware
        // video list is asked by) is the class's own.
        if (!data->has("courseId")) {
            data->set("courseId", static_cast<Poco::UInt64>(PlainClassId(course)));
        }
    }
    data->set("courseSourceScale", 1);
    data->set("teaUID", 0);
    data->set("teaId", UidOr0(teacher));
    data->set("teaRole", kTeacherRole);
    data->set("teaName", NameOr(teacher, "teacher"));
    data->set("roomType", 1);
    data->set("recordMode", 0);
    data->set("sdkType", 8);
    data->set("sdkId", static_cast<Poco::UInt64>(PlainClassId(course)));
    Poco::JSON::Object::Ptr oneToOne = new Poco::JSON::Object;
    oneToOne->set("stuId", UidOr0(student));
    oneToOne->set("stuRole", kStudentRole);
    oneToOne->set("stuUID", 0);
    oneToOne->set("stuName", NameOr(student, "student"));
    data->set("1v1", oneToOne);
    if (course.style == kLectureStyle) {
        data->set("1VMLC", LectureNode(course, account, teacher));
    }
    if (!course.webQzUrl.empty()) {
        data->set("WebQzUrl", course.webQzUrl);
    }
    if (course.style == kOneToOneStyle) {
        AddOneToOneClassData(seed, course, *data);
    }
    AddVideoClassData(seed, course, *data);
    if (const Account* controller = course.controller != 0 ? seed.FindByUid(course.controller) : nullptr) {
        const auto role = course.roles.find(controller->uid);
        data->set("allowControl", 1);
        data->set("controllerId", static_cast<Poco::UInt64>(controller->uid));
        data->set("controllerRole", role != course.roles.end() ? role->second : controller->RoleStyle());
        data->set("controllerName", controller->name);
    }
    MergeSeedEnterClass(course, *data);
    // The teacher's book change outranks a seeded "courseId".
    BookChoices::Book chosen;
    if (seed.bookChoices && seed.bookChoices->Chosen(PlainClassId(course), &chosen)) {
        data->set("courseId", static_cast<Poco::UInt64>(chosen.id));
        data->set("courseSourceURL", chosen.teacherUrl);
        data->set("courseSourceMd5", chosen.teacherMd5);
        data->set("stuCourseSource", chosen.studentUrl);
        data->set("stuCourseSourceMd5", chosen.studentMd5);
    }
    if (forcedPdf) {
        // A seeded "enterClass" may name the class H5; the forced change outranks it.
        data->set("isH5ClassRoom", 0);
        data->set("is_h5", "0");
    }
    return data;
}

namespace {

// The student client reads one book: the student's version where the
// lesson has one, else the lesson's book; H5 lessons name their page.
void SetStudentCourseware(const SeedData& seed, const Course& course, Poco::JSON::Object& res)
{
    if (seed.coursewareBase.empty()) {
        return;
    }
    const std::string own = course.bookPdf.empty() ? std::string("book.pdf") : course.bookPdf;
    const std::string pdf = course.bookStudentPdf.empty() ? own : course.bookStudentPdf;
    const auto md5 = seed.coursewareMd5.find(pdf);
    res.set("courseSource", seed.coursewareBase + "/courseware/" + pdf);
    res.set("courseSourceMd5", md5 != seed.coursewareMd5.end() ? md5->second : std::string());
    BookChoices::Book chosen;
    if (seed.bookChoices && seed.bookChoices->Chosen(PlainClassId(course), &chosen)) {
        const bool student = !chosen.studentUrl.empty();
        res.set("courseId", static_cast<Poco::UInt64>(chosen.id));
        res.set("courseSource", student ? chosen.studentUrl : chosen.teacherUrl);
        res.set("courseSourceMd5", student ? chosen.studentMd5 : chosen.teacherMd5);
    }
    const bool forcedPdf = seed.bookChoices && seed.bookChoices->IsForcedPdf(PlainClassId(course));
    if (course.h5Pages > 0 && !forcedPdf) {
        const std::string folder = seed.coursewareBase + "/h5course/" + std::to_string(course.classId);
        res.set("is_h5", 1);
        res.set("courseH5Source", folder + "/course.js");
        res.set("h5PageCount", course.h5Pages);
        res.set("controller", course.h5Controller.empty() ? folder + "/index.html" : course.h5Controller);
        if (!res.has("courseId")) {
            res.set("courseId", static_cast<Poco::UInt64>(PlainClassId(course)));
        }
    }
}

} // namespace

Poco::JSON::Object::Ptr StudentClassJson(const SeedData& seed, const Course& course, const Account& account,
                                         int64_t now)
{
    const Account* teacher = MemberOfRole(seed, course, &account, kTeacherRole);
    const Account* student = MemberOfRole(seed, course, &account, kStudentRole);
    const LessonTimes times = TimesOf(course, now);
    Poco::JSON::Object::Ptr res = new Poco::JSON::Object;
    res->set("id", static_cast<Poco::UInt64>(PlainClassId(course)));
    res->set("courseType", ClassTypeCodeOf(course.style));
    res->set("qzCourseType", course.style);
    res->set("startTime", static_cast<Poco::Int64>(times.start));
    res->set("endTime", static_cast<Poco::Int64>(times.end));
    res->set("teaId", UidOr0(teacher));
    res->set("teachName", NameOr(teacher, "teacher"));
    // The open classes name their teacher "teaName" and their lesson "title".
    res->set("teaName", NameOr(teacher, "teacher"));
    res->set("teaRole", kTeacherRole);
    res->set("stuId", UidOr0(student));
    res->set("stuRole", kStudentRole);
    res->set("courseName", CourseName(course));
    res->set("title", CourseName(course));
    if (course.style == kLectureStyle) {
        res->set("1VMLC", LectureNode(course, account, teacher));
    }
    SetStudentCourseware(seed, course, *res);
    MergeSeedEnterClass(course, *res);
    return res;
}

Poco::JSON::Object::Ptr LessonRecord(const SeedData& seed, const Course& course, int64_t now)
{
    const Account* teacher = MemberOfRole(seed, course, nullptr, kTeacherRole);
    const LessonTimes times = TimesOf(course, now);
    Poco::JSON::Object::Ptr lesson = new Poco::JSON::Object;
    lesson->set("appointId", static_cast<Poco::UInt64>(PlainClassId(course)));
    lesson->set("courseNameCn", CourseName(course));
    lesson->set("courseNameEn", CourseName(course));
    lesson->set("courseClassName", CourseName(course));
    lesson->set("startTime", static_cast<Poco::Int64>(times.start));
    lesson->set("endTime", static_cast<Poco::Int64>(times.end));
    lesson->set("courseType", ClassTypeCodeOf(course.style));
    lesson->set("qzCourseType", course.style);
    lesson->set("isSupportH5", 0);
    lesson->set("absent", "");
    lesson->set("teaName", NameOr(teacher, "teacher"));
    return lesson;
}

} // namespace backend
