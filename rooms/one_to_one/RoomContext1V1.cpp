#include "RoomContext1V1.h"

RoomContext1V1::RoomContext1V1(IQZCourse* course, const IQZUser* user, QWidget* mainWidget,
                               IServiceCourseMgr* courseMgr, IServiceQZRoom* service)
    : RoomContext(course, user, mainWidget, courseMgr, service)
{
}

void RoomContext1V1::InitContextPrivilege()
{
    RoomContext::InitContextPrivilege();
    const bool student = IsStudent();
    Grant(/*moderate=*/!student, /*sendPicture=*/true, /*snapShot=*/student, /*videoBeautify=*/true);
}
