#include "Room1VMvContext.h"

namespace {

constexpr int kAdministratorRole = 240;

} // namespace

Room1VMvContext::Room1VMvContext(IQZCourse* course, const IQZUser* user, QWidget* mainWidget,
                                 IServiceCourseMgr* courseMgr, IServiceQZRoom* service)
    : RoomContext(course, user, mainWidget, courseMgr, service)
{
}

void Room1VMvContext::InitContextPrivilege()
{
    RoomContext::InitContextPrivilege();
    const bool teacher = IsTeacher();
    const bool administrator = !teacher && static_cast<int>(GetCourseRole()) == kAdministratorRole;
    Grant(/*moderate=*/teacher, /*sendPicture=*/true, /*snapShot=*/teacher, /*videoBeautify=*/true);
    // An administrator also blocks chat and kicks.
    m_canBlockChat = teacher || administrator;
    m_canKick = teacher || administrator;
    // Whatever the role rule of the base gave: only the teacher switches
    // microphones in this room.
    m_canOpMicrophone = teacher;
}
