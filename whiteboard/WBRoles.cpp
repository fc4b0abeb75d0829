#include "WBRoles.h"

#include "records/IQZCourse.h"
#include "records/IQZUser.h"
#include "roles/ClassRoles.h"

namespace WBRoles {

namespace {
constexpr unsigned kStudentUidKey = 30001;
constexpr unsigned kTeacherUidKey = 30002;
constexpr unsigned kControllerKey = 31001;
constexpr unsigned kControllerIdKey = 31002;

quint64 CourseValue(IQZCourse* const* course, unsigned key)
{
    return *course != nullptr ? static_cast<quint64>((*course)->GetInt64Value(key)) : 0;
}
} // namespace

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
