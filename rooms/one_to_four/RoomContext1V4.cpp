#include "one_to_four/RoomContext1V4.h"

RoomContext1V4::RoomContext1V4(IQZCourse* course, const IQZUser* user, QWidget* mainWidget,
                               IServiceCourseMgr* courseMgr)
    : RoomContext(course, user, mainWidget, courseMgr)
{
}

RoomContext1V4::RoomContext1V4(IQZCourse* course, const IQZUser* user, QWidget* mainWidget,
                               IServiceCourseMgr* courseMgr, IServiceQZRoom* service)
    : RoomContext(course, user, mainWidget, courseMgr, service)
{
}

// The microphone right stays the base's role rule for every role.
void RoomContext1V4::InitContextPrivilege()
{
    RoomContext::InitContextPrivilege();
    if (IsTeacher()) {
        m_canBlockChat = true;
        m_canKick = true;
        m_canFilterMsg = true;
        m_canOpVideo = true;
        m_canSendPicture = true;
        m_canSnapShot = false;
        m_canVideoBeautify = true;
    } else if (IsStudent()) {
        m_canBlockChat = false;
        m_canKick = false;
        m_canFilterMsg = false;
        m_canOpVideo = false;
        m_canSendPicture = true;
        m_canSnapShot = true;
        m_canVideoBeautify = false;
    }
}
