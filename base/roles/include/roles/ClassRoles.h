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
// Roles known only by their numbers: neither teacher, student nor staff.
inline constexpr int kOtherRole3 = 3;
inline constexpr int kOtherRole48 = 48;
inline constexpr int kOtherRole224 = 224;
// No role in the course.
inline constexpr int kNoRole = -1;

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

// The members whose microphone the class turns off at their entry: the
// students (but role 125) and the staff who watch.
constexpr bool EntersWithMicrophoneOff(int role)
{
    return role == kStudent || role == kQzStudent || role == kAdministrator || IsStaffRole(role);
}

// The course roles whose room offers no microphone of their own.
constexpr bool HasNoOwnMicrophone(int courseRole)
{
    return IsStaffRole(courseRole) || courseRole == kOtherRole3 || courseRole == kOtherRole224 ||
           courseRole == kNoRole;
}

// The members a chat line marks as the class's teachers: the teaching
// roles and the assistant.
constexpr bool IsChatTeacherRole(int role)
{
    return IsTeachingRole(role) || role == kAssistant;
}

// A user's kind by role style, as the user record reports it.
enum class UserKind : int
{
    None = 0,
    Teacher = 1,
    Student = 2,
    Administrator = 3,
    Other = 4,
    Consultant = 5,
    Critic = 6,
};

constexpr UserKind UserKindOf(int roleStyle)
{
    if (roleStyle == kStudent || roleStyle == 125) {
        return UserKind::Student;
    }
    // The QZ kind's student style reports as a teacher.
    if (IsTeachingRole(roleStyle) || roleStyle == kQzStudent) {
        return UserKind::Teacher;
    }
    if (roleStyle == kOtherRole48 || roleStyle == kOtherRole224) {
        return UserKind::Other;
    }
    if (roleStyle == kConsultant) {
        return UserKind::Consultant;
    }
    if (roleStyle == kCritic) {
        return UserKind::Critic;
    }
    return roleStyle == kAdministrator ? UserKind::Administrator : UserKind::None;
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
