/*
 * Sets the room's rights by role: the base's rights come first, then one Grant call in which only
 * sendPicture does not depend on IsTeacher().
 */
#include "RoomContext1VN.h"

RoomContext1VN::RoomContext1VN(IQZCourse* course, const IQZUser* user, QWidget* mainWidget,
                               IServiceCourseMgr* courseMgr, IServiceQZRoom* service)
    : RoomContext(course, user, mainWidget, courseMgr, service)
{
}

void RoomContext1VN::InitContextPrivilege()
{
    RoomContext::InitContextPrivilege();
    const bool teacher = IsTeacher();
    Grant(/*moderate=*/teacher, /*sendPicture=*/true, /*snapShot=*/!teacher, /*videoBeautify=*/teacher);
}
