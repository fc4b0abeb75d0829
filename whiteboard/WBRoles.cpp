#include "WBRoles.h"

#include "records/IQZCourse.h"
#include "records/IQZUser.h"

namespace WBRoles {

namespace {
constexpr unsigned kCourseRoleKey = 10003;
constexpr int kAdminKind = 4;
constexpr unsigned kStudentUidKey = 30001;
constexpr unsigned kTeacherUidKey = 30002;
constexpr unsigned kControllerKey = 31001;
constexpr unsigned kControllerIdKey = 31002;

quint64 CourseValue(IQZCourse* const* course, unsigned key)
{
    return *course != nullptr ? static_cast<quint64>((*course)->GetInt64Value(key)) : 0;
}
} // namespace

int GetUserCourseRole(const IQZCourse* course, const IQZUser* user)
{
    if (course == nullptr || user == nullptr) {
        return -1;
    }
    int role = course->GetIntValue(kCourseRoleKey);
    if (role == -1) {
        role = user->GetRoleStyle();
    }
    if (user->GetIntValue(kAdminKind) != 0 && role != 1 && role != 126) {
        role = 240;
    }
    return role;
}

quint64 WBClassMembers::RuleSelfUid() const
{
    return *m_user != nullptr ? (*m_user)->GetUID() : 0;
}

quint64 WBClassMembers::RuleTeacherUid() const
{
    return CourseValue(m_course, kTeacherUidKey);
}

quint64 WBClassMembers::RuleControllerUid() const
{
    return CourseValue(m_course, kControllerKey);
}

quint64 WBClassMembers::RuleControllerIdUid() const
{
    return CourseValue(m_course, kControllerIdKey);
}

quint64 WBClassMembers::RulePairedStudentUid() const
{
    const bool oneToOne = *m_course != nullptr && (*m_course)->GetCourseStyle() == COURSE_STYLE_1V1;
    return oneToOne ? CourseValue(m_course, kStudentUidKey) : 0;
}

} // namespace WBRoles
