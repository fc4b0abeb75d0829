#include "WBRoles.h"

#include "records/IQZCourse.h"
#include "records/IQZUser.h"

namespace WBRoles {

namespace {
constexpr unsigned kCourseRoleKey = 10003;
constexpr int kAdminKind = 4;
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

bool IsTeacherRole(int role)
{
    return role == 1 || role == 4 || role == 6 || role == 7 || role == 126;
}

bool IsStudentRole(int role)
{
    return role == 0 || role == 5 || role == 125 || role == 240;
}

} // namespace WBRoles
