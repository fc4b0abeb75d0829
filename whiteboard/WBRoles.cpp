/*
 * Answers the class rules' uid questions from the board's course and user records, with 0 standing
 * for a record not there yet.
 */
#include "WBRoles.h"

#include "records/IQZCourse.h"
#include "records/IQZUser.h"
#include "roles/ClassRoles.h"

namespace WBRoles {

namespace {

// Only the inner pointer may be null; the outer one is dereferenced unchecked and must stay valid.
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
    return CourseValue(m_course, COURSE_KEY_TEACHER_UID);
}

quint64 WBClassMembers::RuleControllerUid() const
{
    return CourseValue(m_course, COURSE_KEY_CONTROLLER_KEY);
}

quint64 WBClassMembers::RuleControllerIdUid() const
{
    return CourseValue(m_course, COURSE_KEY_CONTROLLER_ID);
}

quint64 WBClassMembers::RulePairedStudentUid() const
{
    // The null test comes first, guarding the style call; other styles give 0 without reading the
    // key.
    const bool oneToOne = *m_course != nullptr && (*m_course)->GetCourseStyle() == COURSE_STYLE_1V1;
    return oneToOne ? CourseValue(m_course, COURSE_KEY_STUDENT_UID) : 0;
}

} // namespace WBRoles
