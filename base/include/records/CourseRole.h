#pragma once

// The user's role in a course, as every part of the client reads it.
//
// Threads: a pure function of the records (their owners' thread).

#include "common/QZExport.h"

class IQZCourse;
class IQZUser;

// The course's value 10003, else the user's role style; an administrator
// who is no teacher of role 1 or 126 counts as 240 (roles::CourseRole). -1
// without a course or a user.
QZ_API int CourseRoleOf(const IQZCourse* course, const IQZUser* user);
