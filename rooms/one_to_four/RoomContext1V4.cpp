#include "one_to_four/RoomContext1V4.h"

RoomContext1V4::RoomContext1V4(IQZCourse* course, const IQZUser* user, QWidget* mainWidget,
                               IServiceCourseMgr* courseMgr, IServiceQZRoom* service)
    : RoomContext(course, user, mainWidget, courseMgr, service)
{
}

// The microphone right stays the base's role rule for every role.
void RoomContext1V4::InitContextPrivilege()
{
    RoomContext::InitContextPrivilege();
    const bool teacher = IsTeacher();
    const bool student = !teacher && IsStudent();
    Grant(/*moderate=*/teacher, /*sendPicture=*/teacher || student, /*snapShot=*/student,
          /*videoBeautify=*/teacher);
}
