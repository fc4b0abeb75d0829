#pragma once

// The course role rule every part of the library shares, and the role sets
// built on it.
//
// Threads: pure functions.

class IQZUser;
class IQZCourse;

namespace WBRoles {

// The course's value 10003, else the user's role style; an administrator
// whose role is neither 1 nor 126 counts as 240; -1 without course or user.
int GetUserCourseRole(const IQZCourse* course, const IQZUser* user);
// 1, 4, 6, 7 or 126.
bool IsTeacherRole(int role);
// 0, 5, 125 or 240.
bool IsStudentRole(int role);

} // namespace WBRoles
