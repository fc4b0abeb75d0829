#pragma once

// The one set of role tests. Course roles (the course's value 10003) and
// role styles (a user's, the top byte of a uid) share the numbers; every
// layer, the runtime stack included, asks here rather than comparing
// numbers (the role_comparisons check refuses a raw comparison elsewhere).
//
// Threads: constants and pure functions.

namespace roles {

inline constexpr int kStudent = 0;
inline constexpr int kTeacher = 1;
inline constexpr int kFixedMaterialTeacher = 4; // a teaching role bound to fixed material
inline constexpr int kQzStudent = 5;            // the two sides of a course of the QZ kind
inline constexpr int kQzTeacher = 6;
inline constexpr int kAssistantTeacher = 7; // a teaching role the room reports as an assistant
inline constexpr int kHeadTeacher = 126;
inline constexpr int kGuestStaff = 16; // course-consultant staff on a guest's seat
inline constexpr int kConsultant = 64; // course-consultant ("CC") staff
inline constexpr int kCritic = 65;
inline constexpr int kAssistant = 176;
inline constexpr int kAnonymous = 192;
// An administrator who is no teacher counts as this student role.
inline constexpr int kAdministrator = 240;

constexpr bool IsTeachingRole(int role)
{
    return role == kTeacher || role == kFixedMaterialTeacher || role == kQzTeacher ||
           role == kAssistantTeacher || role == kHeadTeacher;
}

constexpr bool IsStudentRole(int role)
{
    return role == kStudent || role == kQzStudent || role == 125 || role == kAdministrator;
}

constexpr bool IsConsultantRole(int role)
{
    return role == kConsultant || role == kCritic;
}

// The staff who watch a class: consultants, critics, assistants, anonymous
// members.
constexpr bool IsStaffRole(int role)
{
    return IsConsultantRole(role) || role == kAssistant || role == kAnonymous;
}

// The course-consultant side of a one-to-one class.
constexpr bool IsConsultantSideRole(int role)
{
    return role == kGuestStaff || IsConsultantRole(role) || role == kAnonymous;
}

// The role styles whose sign-in reply may name an administrator.
constexpr bool ReadsAdministratorType(int roleStyle)
{
    return roleStyle == kStudent || roleStyle == 125;
}

// The user's role in a course: the course's own (its value 10003, -1 when
// unset), else the user's role style; an administrator who is no teacher
// of role 1 or 126 counts as 240.
constexpr int CourseRole(int courseRole, int roleStyle, bool administrator)
{
    const int role = courseRole == -1 ? roleStyle : courseRole;
    return administrator && role != kTeacher && role != kHeadTeacher ? kAdministrator : role;
}

} // namespace roles
