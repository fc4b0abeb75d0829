#include "records/CourseRole.h"

#include "records/IQZCourse.h"
#include "records/IQZUser.h"
#include "roles/ClassRoles.h"

namespace {
constexpr unsigned kAdministratorKey = 4;
} // namespace

int CourseRoleOf(const IQZCourse* course, const IQZUser* user)
{
    if (course == nullptr || user == nullptr) {
        return -1;
    }
    return roles::CourseRole(course->GetIntValue(COURSE_KEY_COURSE_ROLE), user->GetRoleStyle(),
                             user->GetIntValue(kAdministratorKey) != 0);
}
