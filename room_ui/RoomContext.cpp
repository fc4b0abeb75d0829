/*
 * Holds what the parts of a room share: the course and user, ids copied from them, and the
 * service, room, module, member and whiteboard objects. The constructor copies the ids once, while
 * many later questions ask the course again on each call. Copies of a context share the same
 * objects through shared pointers. The whiteboard is created by InitWhiteBoard, attached to a
 * frame by StartWhiteBoard and dropped by UnInitWhiteBoard. Accessors that depend on the course,
 * user or regions answer null, 0 or a default when these are absent.
 */
#include "room_ui/RoomContext.h"

#include "classrules/ClassRules.h"
#include "log/LogManager.h"
#include "records/CourseRole.h"
#include "records/IQZUser.h"
#include "roles/ClassRoles.h"
#include "room/IServiceQZRoom.h"
#include "room_ui/QZRoom.h"
#include "room_ui/RoomDelegate.h"
#include "room_ui/RoomMembers.h"
#include "room_ui/RoomRegions.h"
#include "whiteboard/CWBControlObject.h"

#include <QWidget>
#include <utility>

RoomContext::RoomContext(IQZCourse* course, const IQZUser* user, QWidget* mainWidget,
                         IServiceCourseMgr* courseMgr)
    : RoomContext(course, user, mainWidget, courseMgr, nullptr)
{
}

RoomContext::RoomContext(IQZCourse* course, const IQZUser* user, QWidget* mainWidget,
                         IServiceCourseMgr* courseMgr, IServiceQZRoom* service)
    : m_course(course), m_user(user), m_courseMgr(courseMgr), m_mainWidget(mainWidget)
{
    // These ids are a snapshot: a later change in the course does not reach them, whereas
    // GetClassUIStyle and RuleControllerUid read the course anew. Course and user may each be
    // null, and then their ids are not filled here.
    if (m_course) {
        m_cid = m_course->GetCourseKey();
        m_courseId = m_course->GetId();
        m_courseStyle = m_course->GetCourseStyle();
        m_teacherUid = m_course->GetInt64Value(COURSE_KEY_TEACHER_UID);
        m_teacherId = m_course->GetInt64Value(COURSE_KEY_TEACHER_ID);
        m_studentUid = m_course->GetInt64Value(COURSE_KEY_STUDENT_UID);
    }
    if (m_user) {
        m_currentUserUid = m_user->GetUID();
        m_currentUserId = m_user->GetRelId();
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("RoomContext::RoomContext"));
    // A service passed in becomes owned by the context, so the caller must not delete it. Null
    // makes the context create its own.
    m_service.reset(service != nullptr ? service : CreateServiceQZRoom());
    m_room = std::make_shared<QZRoom>();
    m_moduleManager = std::make_shared<FunctionalModuleManager>();
    m_members = std::make_shared<RoomMembers>();
}

RoomContext::RoomContext(const RoomContext& other) = default;

// The whiteboard goes before the service, because StartWhiteBoard handed that service to it. The
// media managers are only forgotten, as the list does not own them. While a copy of the context
// lives, each reset merely drops this one's share.
RoomContext::~RoomContext()
{
    QZ_LOG(LogLevel::Info, QStringLiteral("~RoomContext()"));
    m_mediaManagers.clear();
    m_whiteBoard.reset();
    m_members.reset();
    m_moduleManager.reset();
    m_room.reset();
    m_service.reset();
}

IServiceQZRoom* RoomContext::GetServiceQZRoom() const
{
    return m_service.get();
}

const IQZRoom* RoomContext::GetRoom() const
{
    return m_room.get();
}

// Worked out on each call from the course and the user together. If either is missing the role is
// unset, and the role tests below then work from that value.
EUserRole RoomContext::GetCourseRole() const
{
    if (!m_course || !m_user) {
        return USER_ROLE_UNSET;
    }
    return static_cast<EUserRole>(CourseRoleOf(m_course, m_user));
}

bool RoomContext::IsTeacher() const
{
    return roles::IsTeachingRole(GetCourseRole());
}

bool RoomContext::IsStudent() const
{
    return roles::IsStudentRole(GetCourseRole());
}

bool RoomContext::IsAssistant() const
{
    return GetCourseRole() == roles::kAssistant;
}

bool RoomContext::IsCC() const
{
    return GetCourseRole() == roles::kConsultant;
}

// The right follows from the course role at the moment of the call, so a later change of role
// shows only after this runs again.
void RoomContext::InitContextPrivilege()
{
    m_canOpMicrophone = !roles::HasNoOwnMicrophone(static_cast<int>(GetCourseRole()));
}

// One flag, moderate, decides four rights together. The microphone right is not touched here, as
// InitContextPrivilege sets it.
void RoomContext::Grant(bool moderate, bool sendPicture, bool snapShot, bool videoBeautify)
{
    m_canBlockChat = moderate;
    m_canKick = moderate;
    m_canFilterMsg = moderate;
    m_canOpVideo = moderate;
    m_canSendPicture = sendPicture;
    m_canSnapShot = snapShot;
    m_canVideoBeautify = videoBeautify;
}

// A 1v1 course answers by its own flag. Other styles need all three H5 values and a page count
// that parses as a decimal above zero: "12" passes, while "0", "-3" and "12a" do not.
bool RoomContext::IsH5InteractCourse() const
{
    if (!m_course) {
        return false;
    }
    if (m_course->GetCourseStyle() == COURSE_STYLE_1V1) {
        return m_course->IsH5ClassRoom();
    }
    const QString controller = m_course->GetStringValue(COURSE_KEY_H5_CONTROLLER);
    const QString source = m_course->GetStringValue(COURSE_KEY_H5_SOURCE);
    const QString pages = m_course->GetStringValue(COURSE_KEY_H5_PAGE_COUNT);
    if (controller.isEmpty() || source.isEmpty() || pages.isEmpty()) {
        return false;
    }
    bool ok = false;
    const qlonglong value = pages.toLongLong(&ok, 10);
    return ok && value > 0;
}

FunctionalModuleManager* RoomContext::GetModuleManager() const
{
    return m_moduleManager.get();
}

bool RoomContext::IsYoungClass() const
{
    return m_course && m_course->IsCourseTypeExFlag();
}

// StartWhiteBoard passes this number to the board. Styles 9 and 16 are split by sub type: 5 gives
// 4, 6 and 8 give 5, and the rest give 2. Without a course the answer is 255, which no style in
// the switch yields.
int RoomContext::GetClassUIStyle() const
{
    if (!m_course) {
        return 255;
    }
    switch (static_cast<int>(m_course->GetCourseStyle())) {
    case 0:
        // Only the bit of value 4 counts: an extended type of 6 (binary 110) gives 1, and 3
        // (binary 011) gives 0.
        return (m_course->GetCourseTypeEx() & 4) != 0 ? 1 : 0;
    case 2:
        return 4;
    case 9:
    case 16: {
        const int subType = m_course->GetSubCourseType();
        if (subType == 5) {
            return 4;
        }
        return subType == 6 || subType == 8 ? 5 : 2;
    }
    case 8:
        return 3;
    case 26:
        return 6;
    case 28:
        return 4;
    case 126:
        return 7;
    case 125:
        return 8;
    default:
        return 2;
    }
}

bool RoomContext::InitWhiteBoard()
{
    // The board itself is set up later by the whiteboard view (InitWB),
    // after the room's first picture: what its class sends before is kept
    // for it.
    auto control = std::make_shared<CWBControlObject>();
    control->HoldClassData();
    m_whiteBoard = control;
    return m_whiteBoard != nullptr;
}

// The pending maker is dropped too, or a later WhiteBoardControl call could still run it after the
// board is gone.
void RoomContext::UnInitWhiteBoard()
{
    m_makeWhiteBoard = nullptr;
    m_whiteBoard.reset();
}

IWBControl* RoomContext::WhiteBoardControl() const
{
    // The maker is taken out before it runs, so it runs once, and a call back into this method
    // from inside it does not start it again. GetWhiteBoardControl leaves a pending maker alone
    // and may return null where this method would run it.
    if (std::function<void()> make = std::exchange(m_makeWhiteBoard, nullptr)) {
        make();
    }
    return m_whiteBoard.get();
}

const IWBControl* RoomContext::GetWhiteBoardControl() const
{
    return m_whiteBoard.get();
}

IQZCourse* RoomContext::CourseToChange() const
{
    return m_course;
}

// Lets a holder of a const context reach a writable one. Writing through it is valid only if the
// context object itself was not created const.
RoomContext* RoomContext::MediaManagerContext() const
{
    return const_cast<RoomContext*>(this);
}

// A board must already exist, since a pending maker is not run here. False means no board, no
// frame, or a failed InitWB.
bool RoomContext::StartWhiteBoard(QWidget* frame) const
{
    if (!m_whiteBoard || frame == nullptr) {
        return false;
    }
    QRect rect = frame->rect();
    m_whiteBoard->SetInfo(frame, rect, GetClassUIStyle());
    // The board files a downloaded book on the course; the user it reads
    // only, but its interface takes it writable.
    return m_whiteBoard->InitWB(const_cast<IQZUser*>(m_user), m_course, GetServiceQZRoom(), m_courseMgr);
}

void RoomContext::ReloadWhiteBoard() const
{
    if (m_whiteBoard) {
        m_whiteBoard->ReloadTeaching();
    }
}

RoomMembers* RoomContext::GetRoomMembers() const
{
    return m_members.get();
}

QSharedPointer<IQZRemoteUser> RoomContext::FindRemoteUserByUID(quint64 uid) const
{
    QSharedPointer<IQZRemoteUser> found;
    if (!m_members || !m_members->FindUser(uid, &found)) {
        return {};
    }
    return found;
}

quint64 RoomContext::RuleControllerUid() const
{
    return m_course ? static_cast<quint64>(m_course->GetInt64Value(COURSE_KEY_CONTROLLER_KEY)) : 0;
}

quint64 RoomContext::RuleControllerIdUid() const
{
    return m_course ? static_cast<quint64>(m_course->GetInt64Value(COURSE_KEY_CONTROLLER_ID)) : 0;
}

// Other styles give 0 even when the course carries a student uid.
quint64 RoomContext::RulePairedStudentUid() const
{
    return m_course != nullptr && m_courseStyle == COURSE_STYLE_1V1 ? m_studentUid : 0;
}

// -1 marks a uid that is not found among the room's members.
int RoomContext::RuleMemberRole(quint64 uid) const
{
    const QSharedPointer<IQZRemoteUser> member = FindRemoteUserByUID(uid);
    return member.isNull() ? -1 : static_cast<int>(member->GetCourseRole());
}

int RoomContext::GetPHPCourseType() const
{
    if (!m_course) {
        return 0;
    }
    switch (static_cast<int>(m_course->GetCourseStyle())) {
    case 0:
        return 1;
    case 1:
    case 12:
    case 14:
        return 6;
    case 8:
        return 25;
    case 9:
        return 20;
    case 16:
        return 22;
    default:
        return 0;
    }
}

// The regions object may be absent; this getter and the five after it then return null.
QWidget* RoomContext::GetRoomTopCaptionWidget() const
{
    return m_regions ? m_regions->GetRoomTopCaptionWidget() : nullptr;
}

QWidget* RoomContext::GetRoomCaptionFrame() const
{
    return m_regions ? m_regions->GetRoomCaptionFrame() : nullptr;
}

QWidget* RoomContext::GetRoomTopLeftWidget() const
{
    return m_regions ? m_regions->GetRoomTopLeftWidget() : nullptr;
}

QWidget* RoomContext::GetRoomCourseWareWidget() const
{
    return m_regions ? m_regions->GetRoomCourseWareWidget() : nullptr;
}

QWidget* RoomContext::GetRoomTopMiddleWidget() const
{
    return m_regions ? m_regions->GetRoomTopMiddleWidget() : nullptr;
}

QWidget* RoomContext::GetRoomTopRightWidget() const
{
    return m_regions ? m_regions->GetRoomTopRightWidget() : nullptr;
}

void RoomContext::AddMediaManager(IMediaManager* manager)
{
    if (manager) {
        m_mediaManagers.append(manager);
    }
}

// Adding does not check for duplicates, so one removal undoes all earlier adds of the same
// manager.
void RoomContext::RemoveMediaManager(IMediaManager* manager)
{
    if (manager) {
        m_mediaManagers.removeAll(manager);
    }
}

void RoomContext::CloseRoomDeviceDetect() const
{
    if (m_service) {
        m_service->Devices()->CloseRoomDeviceDetect();
    }
}
