#pragma once

// What the class rules read of a board's class.
//
// Threads: pure functions; WBClassMembers on the board's (GUI) thread.

#include "classrules/ClassRules.h"

class IQZUser;
class IQZCourse;

namespace WBRoles {

// A board's class as the class rules read it: its course and user as the
// board holds them (read at each call, as the board gets them late). The
// board keeps no member list: a member's role comes from its uid.
class WBClassMembers : public classrules::ClassMembers
{
public:
    WBClassMembers(IQZCourse* const* course, IQZUser* const* user) : m_course(course), m_user(user) {}
    quint64 RuleSelfUid() const override;
    quint64 RuleTeacherUid() const override;
    quint64 RuleControllerUid() const override;
    quint64 RuleControllerIdUid() const override;
    quint64 RulePairedStudentUid() const override;
    int RuleMemberRole(quint64) const override { return -1; }

private:
    IQZCourse* const* m_course;
    IQZUser* const* m_user;
};

} // namespace WBRoles
