#include "records/CourseRole.h"

#include "records/IQZCourse.h"
#include "records/IQZUser.h"
#include "roles/ClassRoles.h"

namespace {
constexpr unsigned kCourseRoleKey = 10003;
constexpr unsigned kAdministratorKey = 4;
} // namespace

int CourseRoleOf(const IQZCourse* course, const IQZUser* user)
{
    if (course == nullptr || user == nullptr) {
        return -1;
    }
    return roles::CourseRole(course->GetIntValue(kCourseRoleKey), user->GetRoleStyle(),
                             user->GetIntValue(kAdministratorKey) != 0);
}
