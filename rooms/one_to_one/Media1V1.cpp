/*
 * Runs the video side of the one-to-one room: the members' tiles, the enlarged teacher video and
 * the videos dragged onto the blackboard wall. The tile model reopens or subscribes video after an
 * engine switch, obeys a stored command that closes the student's camera, and drives the teacher's
 * camera button by the class times. The wall model turns board messages into tile moves, and finds
 * a member's tile through the wall view. That view assigns the named media windows to teacher,
 * student and middle in InitView, then connects the mouse signals of the first two in
 * RegisterNotify.
 */
#include "Media1V1.h"

#include "RoomDialog1V1.h"
#include "bus/ServiceTypes.h"
#include "classrules/ClassRules.h"
#include "data/DataProvider.h"
#include "jsontext/JsonText.h"
#include "log/LogManager.h"
#include "records/IQZCourse.h"
#include "room/IServiceQZRoom.h"
#include "room_ui/IMediaManager.h"
#include "room_ui/MediaWindow.h"
#include "room_ui/RoomBridge.h"
#include "room_ui/RoomContext.h"
#include "svc/SVCManager.h"
#include "utils/TimeUtils.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <limits>

namespace {

constexpr int kCameraEvent = 52;
constexpr int kWallEvent = 3;
constexpr int kCameraTimerMs = 1000;
constexpr int kZoomEngine = 12;
constexpr int kDragAction = 12;
// The role style a signalling uid may carry in its top byte.
constexpr quint64 kUidMask = 0x00FFFFFFFFFFFFFFULL;

// The student's camera log is written once in the life of the process.
bool g_studentCameraLogged = false;

} // namespace

// ------------------------------------------------------------------- tile

ModelMedia1V1::ModelMedia1V1(const RoomContext* context, quint64 uid, QString mediaWindowName)
    : ModelMediaBase(context, uid, std::move(mediaWindowName))
{
}

ModelMedia1V1::~ModelMedia1V1() = default;

// Seconds, the unit of the course's start and end times it is compared with. A clock set in
// m_clock takes precedence over the system helper.
qint64 ModelMedia1V1::Now() const
{
    return m_clock ? m_clock() : TimeUtils::GetInstance()->GetCurrentBeijingCRTSecond();
}

void ModelMedia1V1::InitModel()
{
    SetToolBarStyle(MEDIA_TOOLBAR_STYLE::OneToOne);
    ModelMediaBase::InitModel();
    // Differs from the three states a tick can reach, so the first tick counts as a change and
    // sets the camera button.
    m_cameraRightState = CameraRight::Undecided;
    if (IsTeacher()) {
        // Made for the teacher alone and not started here: RestoreMediaAfterSwitch starts it. For
        // other roles the pointer stays null, which is why its users check it.
        m_cameraRightTimer = new QTimer(this);
        connect(m_cameraRightTimer, &QTimer::timeout, this, &ModelMedia1V1::OnTimerChangeControlCameraRight);
    }
}

void ModelMedia1V1::UnInitModel()
{
    if (m_cameraRightTimer) {
        m_cameraRightTimer->stop();
    }
    ModelMediaBase::UnInitModel();
}

void ModelMedia1V1::RegisterConsistentStorageHandle()
{
    ModelMediaBase::RegisterConsistentStorageHandle();
    // Registers the key's bare text. The stored keys carry a member's uid as well, and
    // OnConsistentStorageNotify picks out the one for this user.
    RegisterConsistentStorageKey(classrules::KeyText(classrules::ClassKey::CloseCamera));
}

// Compares uids without their top byte, so 0x0100000000000064 and 0x64 count as the same member,
// 100. A uid of 0 is nobody, and a course without a controller matches on the teacher alone.
bool ModelMedia1V1::IsTeacherOrControllerUid(quint64 uid) const
{
    if (uid == 0) {
        return false;
    }
    if ((uid & kUidMask) == (GetTeacherUID() & kUidMask)) {
        return true;
    }
    const quint64 controller = GetCourse() ? GetCourse()->GetInt64Value(COURSE_KEY_CONTROLLER_KEY) : 0;
    return controller != 0 && (uid & kUidMask) == (controller & kUidMask);
}

void ModelMedia1V1::OnConsistentStorageNotify(quint64, quint8, quint64 writer, QString key, QString value)
{
    // Only the own exact key, written by the teacher or the class's
    // controller, closes the camera: a key of another member, or any
    // member's write, must not.
    if (!key.startsWith(classrules::KeyText(classrules::ClassKey::CloseCamera)) ||
        value != QLatin1String("0")) {
        return;
    }
    // The prefix test above lets through the key of whichever member is meant; this exact
    // comparison leaves only the current user's.
    if (key != classrules::KeyFor(classrules::ClassKey::CloseCamera, GetCurrentUserUID())) {
        QZ_LOG(LogLevel::Info, QStringLiteral("%1 is not this member's, ignored").arg(key.left(64)));
        return;
    }
    if (!IsTeacherOrControllerUid(writer)) {
        QZ_LOG(LogLevel::Warning, QStringLiteral("%1 written by %2, who may not close cameras, ignored")
                                      .arg(key.left(64))
                                      .arg(writer));
        return;
    }
    IMediaManager* manager = GetMediaManager();
    // Students only: the same key on a teacher's client changes nothing.
    if (!manager || !IsStudent()) {
        return;
    }
    manager->Devices().CloseVideo(false);
    // Closing alone would let the camera be opened again, so the permission is withdrawn as well.
    manager->Devices().SetCameraAllowed(false);
    // Action 0 records the closing; RestoreMediaAfterSwitch writes 1 for the opening.
    WriteCameraLog(0);
}

void ModelMedia1V1::WriteCameraLog(int action)
{
    SVCManager::GetInstance()->InsertLog(kCameraEvent, action, GetCurrentUserUID(), 0, GetCourseID(),
                                         int(GetCourseStyle()), 1, 0, QString());
}

// Brings a tile's video back after the engine changed. Another member's tile subscribes to that
// member's video, the student's own tile opens the camera, and the teacher's own tile sets up the
// toolbar and starts the timer for the camera button.
void ModelMedia1V1::RestoreMediaAfterSwitch(EAVSDKType engine)
{
    const quint64 uid = GetVideoUserUID();
    if (uid != GetCurrentUserUID()) {
        // A tile without a member (the student's middle one) has nothing to
        // subscribe.
        IServiceQZRoom* service = GetRoomContext() ? GetRoomContext()->GetServiceQZRoom() : nullptr;
        if (uid != 0 && service && GetMediaHWND() != 0) {
            service->Video()->SubscribeVideo(uid, GetMediaHWND(), true);
        }
        return;
    }
    IMediaManager* manager = GetMediaManager();
    if (!manager) {
        return;
    }
    if (IsStudent()) {
        manager->Devices().OpenVideo(true);
        // The camera opens on each switch but is logged once. The flag belongs to the process
        // rather than the model, so a model made anew does not log a second time.
        if (!g_studentCameraLogged) {
            g_studentCameraLogged = true;
            WriteCameraLog(1);
        }
        return;
    }
    if (IsTeacher()) {
        // With another engine the teacher's camera is not opened here; the timer opens it when it
        // finds the class running and the camera closed.
        if (int(engine) == kZoomEngine) {
            manager->Devices().OpenVideo(true);
        }
        manager->ToolBarControl().SetBeautifyButtonVisible(true);
        manager->ToolBarControl().SetRecordVisible(true);
        // Disabled until the first tick, one second later, has compared the class times.
        manager->ToolBarControl().SetCameraButtonEnabled(false);
        if (m_cameraRightTimer) {
            m_cameraRightTimer->start(kCameraTimerMs);
        }
    }
}

// Moves the camera button through the class's phases and acts only when the phase changes. With
// start 1000 and end 4600, a tick at 900 enables the button and looks again each second. The tick
// at 1000 disables it and sleeps (4600 - 1000) * 1000 = 3600000 ms. The tick at 4600 enables it
// again and sets Over.
void ModelMedia1V1::OnTimerChangeControlCameraRight()
{
    if (!IsTeacher() || !m_cameraRightTimer) {
        return;
    }
    // Each tick sets its own next interval at the end, so the repeating timer is stopped first. In
    // the Over state it returns here and stays stopped.
    m_cameraRightTimer->stop();
    if (m_cameraRightState == CameraRight::Over) {
        return;
    }
    const IQZCourse* course = GetCourse();
    IMediaManager* manager = GetMediaManager();
    // Signed seconds: a course without times must not look like a class
    // running for ever.
    const qint64 start = course ? course->GetStartTime() : 0;
    const qint64 end = course ? course->GetClassEndTime() : 0;
    const qint64 now = Now();
    // -1 means that the phase is unchanged, and the button and the log are left alone.
    int right = -1;
    qint64 nextMs = 0;
    // The end is tested first. A missing course gives 0 for both times and so counts as over on
    // the first tick, which leaves the button enabled.
    if (end <= now) {
        m_cameraRightState = CameraRight::Over;
        right = 1;
        if (manager) {
            manager->ToolBarControl().SetCameraToolTip(QString());
        }
    } else if (start <= now) {
        if (m_cameraRightState != CameraRight::Running) {
            m_cameraRightState = CameraRight::Running;
            right = 0;
            // Set only on entering the phase. If a later tick still finds the class running,
            // nextMs stays 0 and the checks go on once a second until the end.
            nextMs = (end - now) * 1000;
            // The teacher cannot use the camera button from here on, so a camera that is closed at
            // the start of class is opened for them.
            if (manager && !manager->Devices().IsCameraOpen()) {
                manager->Devices().SubscribeVideo(false);
                manager->Devices().OpenVideo(true);
            }
            if (manager) {
                manager->ToolBarControl().SetCameraToolTip(QStringLiteral("S' s side is not supported."));
            }
        }
    } else if (m_cameraRightState != CameraRight::NotStarted) {
        m_cameraRightState = CameraRight::NotStarted;
        right = 1;
    }
    if (right >= 0) {
        if (manager) {
            manager->ToolBarControl().SetCameraButtonEnabled(right == 1);
        }
        QZ_LOG(LogLevel::Info,
               QStringLiteral("ViewMedia1V1::OnTimerChangeControlCameraRight change control camera right[%1]")
                   .arg(right));
    }
    // A QTimer interval is an int of milliseconds; a longer class is looked
    // at again when that much has passed.
    const qint64 interval =
        nextMs > 0 ? std::min<qint64>(nextMs, std::numeric_limits<int>::max()) : kCameraTimerMs;
    // The cast cannot overflow, as the interval is capped at 2147483647 ms, about 24.8 days.
    m_cameraRightTimer->start(int(interval));
}

ViewMedia1V1::ViewMedia1V1(const RoomContext* context, quint64 uid, QString mediaWindowName)
    : ViewMediaBase(context, uid, std::move(mediaWindowName))
{
}

void ViewMedia1V1::InitView()
{
    ViewMediaBase::InitView();
    // A tile without a member has uid 0 and is not shown from here.
    if (GetVideoUserUID() != 0) {
        const QWidget* room = GetRoomWidget();
        if (auto* own = room ? room->findChild<MediaWindow*>(GetMediaControlName()) : nullptr) {
            own->show();
        }
    }
    if (!GetRoomContext() || !IsStudent()) {
        return;
    }
    const QWidget* room = GetRoomWidget();
    // Looked up by object name, so the spelling must match the room's widget. This is the
    // student's own tile, whichever tile this view belongs to; repeating the settings below from
    // another view changes nothing.
    auto* tile = room ? room->findChild<MediaWindow*>(QStringLiteral("blow_mediawindow")) : nullptr;
    IMediaManager* manager = tile ? tile->GetMediaManager() : nullptr;
    if (!manager) {
        return;
    }
    manager->ToolBarControl().SetMicButtonVisible(true);
    // The student sees the microphone button but cannot press it, while the camera button stays
    // usable.
    manager->ToolBarControl().SetMicButtonEnabled(false);
    manager->ToolBarControl().SetCameraButtonVisible(true);
    manager->ToolBarControl().SetCameraButtonEnabled(true);
}

// -------------------------------------------------------------- big video

ModelBigVideo1V1::ModelBigVideo1V1(const RoomContext* context, QString teacherWindowName)
    : ModelBigVideoBase(context, std::move(teacherWindowName))
{
}

// The teacher's client removes the stored big-video entry, which belongs to the whole class. Other
// clients only put their own display back.
void ModelBigVideo1V1::OnTeacherLeaveRoom(QSharedPointer<IQZRemoteUser>)
{
    if (IsTeacher()) {
        SVCManager::GetInstance()->RemoveConsistentStorage(
            GetCID(), classrules::KeyText(classrules::ClassKey::TeacherBigVideo));
    } else {
        OnUserDefineRestoreVideo();
    }
}

void ModelBigVideo1V1::SendStudentZoomInBigVideo(quint64)
{
    if (IsTeacher()) {
        // The key alone carries the command and goes to the class as a whole, so the uid parameter
        // is not used. A student's client sends nothing.
        SVCManager::GetInstance()->SendUserDefineData(GetCID(), quint16(kZoomInKey), QString());
    }
}

void ModelBigVideo1V1::SendStudentRestoreBigVideo(quint64)
{
    if (IsTeacher()) {
        SVCManager::GetInstance()->SendUserDefineData(GetCID(), quint16(kRestoreKey), QString());
    }
}

ViewBigVideo1V1::ViewBigVideo1V1(const RoomContext* context, QString teacherWindowName)
    : ViewBigVideoBase(context, std::move(teacherWindowName))
{
}

// ------------------------------------------------------------------- wall

ModelVideoWall1V1::ModelVideoWall1V1(const RoomContext* context) : ModelVideoWallBase(context)
{
    // Passes the signal on to the bridge, so listeners elsewhere can restore the big video without
    // knowing this model.
    connect(this, &ModelVideoWall1V1::signalRestoreBigVideo, RoomBridge::GetInstance(),
            &RoomBridge::signalRestoreBigVideo);
}

// Acts on the board's messages 3, onto the wall, and 4, off the wall, on the teacher's client
// only. For type 3, an entry with role "stu", left 10, top 20, width 320 and height 180 places the
// student's tile in that rectangle, logs action 1 and reports it. With type 4 the same entry logs
// action 0 and takes the tile off.
void ModelVideoWall1V1::OnWBCallBackNotify(WBCallbackType type, QString text)
{
    constexpr int kOnWall = 3;
    constexpr int kOffWall = 4;
    if ((int(type) != kOnWall && int(type) != kOffWall) || text.isEmpty() || !IsTeacher()) {
        return;
    }
    const quint64 teacher = GetTeacherUID();
    const quint64 student = GetCourse() ? GetCourse()->GetInt64Value(COURSE_KEY_STUDENT_UID) : 0;
    QJsonParseError error{};
    const QJsonDocument document = jsontext::Parse(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject() ||
        !document.object().value(QLatin1String("video_msg")).isArray()) {
        QZ_LOG(LogLevel::Warning,
               QStringLiteral("wall message without a video list, ignored: %1").arg(text.left(128)));
        return;
    }
    const QJsonArray list = document.object().value(QLatin1String("video_msg")).toArray();
    for (const QJsonValue& element : list) {
        // A list element that is no object is skipped and the rest of the list is still handled.
        if (!element.isObject()) {
            continue;
        }
        const QJsonObject entry = element.toObject();
        const QString role = entry.value(QLatin1String("role")).toString();
        quint64 uid = 0;
        if (role.compare(QLatin1String("tea"), Qt::CaseInsensitive) == 0) {
            uid = teacher;
        } else if (role.compare(QLatin1String("stu"), Qt::CaseInsensitive) == 0) {
            uid = student;
        }
        if (int(type) == kOffWall) {
            InsertLog(CourseDataLogEvent(kWallEvent), CourseDataLogAction(0), uid, CourseDataLogModule(1),
                      CourseDataLogStatus(0), QString());
            UserVideoOffWall(uid);
            continue;
        }
        // Sent before the tile is placed, so an enlarged video is told to return before its tile
        // goes to the wall.
        emit signalRestoreBigVideo();
        // A missing, non-numeric or negative value becomes 0 and a fraction is cut: 12.7 gives 12,
        // -5 gives 0. The test comes first because converting a negative double to an unsigned
        // type is undefined.
        const auto number = [&entry](const char* key) {
            const double value = entry.value(QLatin1String(key)).toDouble(0.0);
            return value > 0 ? static_cast<unsigned long>(value) : 0UL;
        };
        IMediaManager* manager = nullptr;
        // Log and report follow only when the tile was placed. The call may leave the manager
        // null, in which case the nickname is reported empty.
        if (LocateUserVideoOnWall(uid, number("left"), number("top"), number("width"), number("height"),
                                  &manager)) {
            InsertLog(CourseDataLogEvent(kWallEvent), CourseDataLogAction(1), uid, CourseDataLogModule(1),
                      CourseDataLogStatus(0), QString());
            SVCManager::GetInstance()->ReportWallStatData(
                GetCID(), uid, manager ? manager->ToolBarControl().GetToolBarNickName() : QString(), true);
        }
    }
}

// Someone who enters may have missed earlier moves, so the teacher's client sends the positions of
// the teacher's and the student's tiles again. Tiles that are not on the wall, or whose position
// cannot be read, are left out.
void ModelVideoWall1V1::OnUserEnterRoom(QSharedPointer<IQZRemoteUser>)
{
    if (!IsTeacher()) {
        return;
    }
    QList<quint64> uids{GetTeacherUID()};
    if (GetCourse()) {
        uids << GetCourse()->GetInt64Value(COURSE_KEY_STUDENT_UID);
    }
    for (quint64 uid : uids) {
        QPoint position;
        if (IsVideoOnWall(uid) && GetWallVideoWndPosition(uid, position)) {
            SendWallVideoWndPosition(uid, position.x(), position.y());
        }
    }
}

QRect ModelVideoWall1V1::RightFrameRect() const
{
    const auto* dialog = qobject_cast<const RoomDialog1V1*>(GetRoomWidget());
    // An empty rectangle when the room widget is not a RoomDialog1V1. Media area and off-wall area
    // are the same frame in this room.
    return dialog ? dialog->GetRightFrameRect() : QRect();
}

QRect ModelVideoWall1V1::GetMediaAreaRect()
{
    return RightFrameRect();
}

QRect ModelVideoWall1V1::GetOffWallAreaRect()
{
    return RightFrameRect();
}

void ModelVideoWall1V1::GetMediaWindowInfoBeforeOnWall(quint64 uid, IMediaManager** out)
{
    auto* view = dynamic_cast<ViewVideoWall1V1*>(GetRoomView().get());
    // Without a wall view the caller's pointer is left as it was, so callers should set it
    // beforehand. With a view but no matching tile it becomes null.
    if (view && out) {
        *out = view->FindMediaManager(uid);
    }
}

ViewVideoWall1V1::ViewVideoWall1V1(const RoomContext* context) : ViewVideoWallBase(context) {}

// Null when the room, the window or its manager is missing; InitMediaManagers relies on this to
// leave a slot unset.
IMediaManager* ViewVideoWall1V1::ManagerOf(const QString& windowName) const
{
    const QWidget* room = GetRoomWidget();
    auto* tile = room ? room->findChild<MediaWindow*>(windowName) : nullptr;
    return tile ? tile->GetMediaManager() : nullptr;
}

void ViewVideoWall1V1::InitView()
{
    ViewVideoWallBase::InitView();
    // Has to come before RegisterNotify, which connects only the managers that are already
    // assigned.
    InitMediaManagers();
}

// Assigns tiles by the viewer's role. The viewer's own video is in the lower tile and the
// partner's in the upper one, so "above" is the teacher for a student and the student for a
// teacher. For the CC role the order is student above, teacher below, and only if a middle tile
// exists; without it the members stay unassigned.
void ViewVideoWall1V1::InitMediaManagers()
{
    if (IMediaManager* above = ManagerOf(QStringLiteral("above_mediawindow"))) {
        if (IsStudent()) {
            media_manager_teacher = above;
        } else if (IsTeacher()) {
            media_manager_student = above;
        }
    }
    if (IsCC()) {
        if (IMediaManager* middle = ManagerOf(QStringLiteral("middle_mediawindow"))) {
            media_manager_student = ManagerOf(QStringLiteral("above_mediawindow"));
            media_manager_middle = middle;
            media_manager_teacher = ManagerOf(QStringLiteral("blow_mediawindow"));
        }
    }
    if (IMediaManager* below = ManagerOf(QStringLiteral("blow_mediawindow"))) {
        if (IsStudent()) {
            media_manager_student = below;
        } else if (IsTeacher()) {
            media_manager_teacher = below;
        }
    }
    if (!media_manager_student) {
        QZ_LOG(LogLevel::Info, QStringLiteral("[Info] %1").arg(QStringLiteral("media_manager_student null")));
    }
    if (!media_manager_teacher) {
        QZ_LOG(LogLevel::Info, QStringLiteral("[Info] %1").arg(QStringLiteral("media_manager_teacher null")));
    }
}

void ViewVideoWall1V1::RegisterNotify()
{
    // The middle tile is not in this list, so its mouse signals start no drag. The unique
    // connections keep a repeated call from handling a mouse event twice.
    for (IMediaManager* manager : {media_manager_student.data(), media_manager_teacher.data()}) {
        if (!manager) {
            continue;
        }
        connect(manager, &IMediaManager::signalLeftButtonDown, this, &ViewVideoWall1V1::slotLeftButtonDown,
                Qt::UniqueConnection);
        connect(manager, &IMediaManager::signalMouseMove, this, &ViewVideoWall1V1::slotMouseMove,
                Qt::UniqueConnection);
        connect(manager, &IMediaManager::signalLeftButtonUp, this, &ViewVideoWall1V1::slotLeftButtonUp,
                Qt::UniqueConnection);
        connect(manager, &IMediaManager::signalVideoMoveOver, this, &ViewVideoWall1V1::slotVideoMoveOver,
                Qt::UniqueConnection);
    }
}

// Tries teacher, student, then middle, and returns the first tile whose member has this uid, or
// null.
IMediaManager* ViewVideoWall1V1::FindMediaManager(quint64 uid) const
{
    for (IMediaManager* manager :
         {media_manager_teacher.data(), media_manager_student.data(), media_manager_middle.data()}) {
        if (manager && manager->Member().GetUID() == uid) {
            return manager;
        }
    }
    return nullptr;
}

void ViewVideoWall1V1::slotLeftButtonDown(QPoint globalPoint)
{
    // Cleared first, so a press on a tile without an available member does not leave the previous
    // member selected for the moves that follow.
    SetClickSelectedUID(0);
    // sender() names the tile only while the slot runs for a signal; called directly, the slot
    // gets null and returns with nothing selected.
    auto* manager = qobject_cast<IMediaManager*>(sender());
    if (!manager || !manager->Member().IsAvailable()) {
        return;
    }
    PrepareDragToWall(globalPoint, manager->VideoControl().GetVideoGeometry(),
                      manager->VideoControl().GetVideoWidget());
    SetClickSelectedUID(manager->Member().GetUID());
}

void ViewVideoWall1V1::slotMouseMove(QPoint globalPoint)
{
    OnMouseMove(globalPoint);
}

void ViewVideoWall1V1::slotLeftButtonUp()
{
    OnLeftButtonUp();
    // Reported on each release after the base class has finished the drag, also when the mouse was
    // pressed and released without moving.
    DataProvider::GetInstance()->UploadAiTrainActionData(kDragAction, QJsonObject());
}

// Connected like the other mouse slots, but the end of a tile's move needs no step of its own
// here.
void ViewVideoWall1V1::slotVideoMoveOver(quint64, QPoint) {}
