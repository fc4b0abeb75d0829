/*
 * Keeps the tiles of members shown on the video wall and brings them in line with class storage,
 * bridge signals and moves on and off the wall. GetMediaWindowInfoBeforeOnWall supplies a tile's
 * manager, FinishedOnWall and FinishedOffWall set its devices and toolbar, and other handlers
 * reach it by uid through FindUserMediaManager. The teacher's model runs the same steps and adds
 * control: it writes the microphone entries that a student's model reads, and remembers who came
 * up by raised hand. The teacher's view turns mouse signals into the base class's drag to the
 * wall.
 */
#include "Wall1VN.h"

#include "RoomDialog1VN.h"
#include "classrules/ClassRules.h"
#include "http/NetworkManager.h"
#include "jsontext/JsonText.h"
#include "log/LogManager.h"
#include "room/IServiceQZRoom.h"
#include "room_ui/CharacterService.h"
#include "room_ui/IMediaManager.h"
#include "room_ui/RoomBridge.h"
#include "room_ui/RoomContext.h"
#include "room_ui/RoomMembers.h"
#include "svc/SVCManager.h"
#include "widgets/RoomBox.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QThread>

namespace {

// Object names for findChild. They must match the names given to the tiles in the room window, or
// the lookups return null and the matching manager stays unset.
const QString kOwnTile = QStringLiteral("blow_mediawindow");
const QString kTeacherTile = QStringLiteral("above_mediawindow");
constexpr int kCourseStyleOneToN = 1;

} // namespace

// ------------------------------------------------------------ students' wall

ModelVideoWall1VN::ModelVideoWall1VN(const RoomContext* context) : ModelVideoWallBase(context)
{
    RoomBridge* bridge = RoomBridge::GetInstance();
    // Reference arguments are answered during the emission: direct, on the
    // GUI thread only.
    connect(bridge, &RoomBridge::signalGetStarPos, this, &ModelVideoWall1VN::slotGetStarPos,
            Qt::DirectConnection);
    connect(bridge, &RoomBridge::signalIsUserVideoWall, this, &ModelVideoWall1VN::slotIsUserVideoOnWall,
            Qt::DirectConnection);
    connect(bridge, &RoomBridge::signalUserHandUp, this, &ModelVideoWall1VN::slotSetHandUpState);
    connect(bridge, &RoomBridge::signalUpdateUserMicState, this,
            &ModelVideoWall1VN::slotUpdateMicphoneEnableState);
    connect(bridge, &RoomBridge::signalOperateUserMic, this,
            [this](quint64 uid, bool open) { slotOperateUserMic(uid, open); });
    connect(bridge, &RoomBridge::signalAddPersonStar, this, &ModelVideoWall1VN::slotAddPersonStar);
    connect(this, &ModelVideoWall1VN::signalUserVideoOnWall, bridge, &RoomBridge::signalUpdateUserWallState);
    // Direct, because FinishedOnWall emits this with a local count of 0 and reads it on the next
    // line. If nobody answers, the tile shows 0 stars.
    connect(this, &ModelVideoWall1VN::signalGetUserStarNum, bridge, &RoomBridge::signalGetUserStarNum,
            Qt::DirectConnection);
}

ModelVideoWall1VN::~ModelVideoWall1VN() = default;

MediaWindow* ModelVideoWall1VN::FindRoomChild(const QString& name) const
{
    const QWidget* room = GetRoomWidget();
    return room ? room->findChild<MediaWindow*>(name) : nullptr;
}

void ModelVideoWall1VN::InitModel()
{
    ModelVideoWallBase::InitModel();
    // A student's own tile belongs to the room window and is not in wallWindows, so its manager is
    // kept apart for lookups by the user's own uid.
    if (IsStudent()) {
        if (MediaWindow* own = FindRoomChild(kOwnTile)) {
            ownMediaManager = own->GetMediaManager();
        }
    }
    QString host;
    QString appKey;
    QString token;
    // Without settings, or with an empty address below, no request is made and the rest of the
    // wall works as usual.
    if (!characterservice::ReadSettings(host, appKey, token)) {
        return;
    }
    const QString url = CharacterUrl(host, appKey, token);
    if (!url.isEmpty()) {
        RequestCharacters(url);
    }
}

// The address builder gives its reason for refusing as text, which is logged here. The caller
// needs only to test the returned address for being empty.
QString ModelVideoWall1VN::CharacterUrl(const QString& host, const QString& appKey, const QString& token)
{
    QString refusal;
    const QString url = characterservice::Address(host, appKey, token, refusal);
    if (!refusal.isEmpty()) {
        QZ_LOG(LogLevel::Info, QStringLiteral("[Info] ") + refusal);
    }
    return url;
}

void ModelVideoWall1VN::RequestCharacters(const QString& url)
{
    NetworkManager::GetInstance()->Get(url, kCharacterRequest, this, nullptr, 30000, QVariant());
}

// The reply is only logged; nothing on the wall depends on it. The id check comes first because
// replies to other requests of this object would arrive in the same method.
void ModelVideoWall1VN::OnNetworkResponse(unsigned long requestId, int resultCode, QByteArray body, QVariant)
{
    if (requestId != kCharacterRequest) {
        return;
    }
    if (body.isEmpty()) {
        QZ_LOG(LogLevel::Info,
               QStringLiteral("[Info] REQUEST_ID_GET_USER_VIDEO_BEAUTIFUL data empty, res_code = %1")
                   .arg(resultCode));
        return;
    }
    const QJsonDocument doc = jsontext::Parse(body);
    if (!doc.isObject()) {
        QZ_LOG(LogLevel::Info,
               QStringLiteral("[Info] REQUEST_ID_GET_USER_VIDEO_BEAUTIFUL reply is no object"));
        return;
    }
    const QString msg = doc.object().value(QStringLiteral("msg")).toString();
    QZ_LOG(LogLevel::Info, QStringLiteral("[Info] REQUEST_ID_GET_USER_VIDEO_BEAUTIFUL msg is = %1")
                               .arg(msg.isEmpty() ? QStringLiteral("nullptr") : msg.left(200)));
}

// Releases the tiles this model made and empties the list before the base class is torn down, so
// that later lookups by uid find none of them. The student's own tile and the teacher's tile are
// not in the list and are left to the room window.
void ModelVideoWall1VN::UnInitModel()
{
    for (const QPointer<MediaWindow>& window : wallWindows) {
        ReleaseRoomWidget(window);
    }
    wallWindows.clear();
    ModelVideoWallBase::UnInitModel();
}

void ModelVideoWall1VN::RegisterStoragePrefix(const QString& prefix)
{
    RegisterConsistentStorageKey(prefix);
    m_prefixes << prefix;
}

void ModelVideoWall1VN::RegisterConsistentStorageHandle()
{
    ModelVideoWallBase::RegisterConsistentStorageHandle();
    RegisterStoragePrefix(WallEntryPrefix(WallEntry::HandUp));
    RegisterStoragePrefix(WallEntryPrefix(WallEntry::VideoDisabled));
    RegisterStoragePrefix(WallEntryPrefix(WallEntry::PenColor));
    // The teacher's EnableUserMic writes these entries, and only a student has to obey them.
    if (IsStudent()) {
        RegisterStoragePrefix(WallEntryPrefix(WallEntry::MicByTeacher));
    }
    if (!IsTeacher()) {
        RegisterStoragePrefix(classrules::KeyText(classrules::ClassKey::AutoBeautify));
    }
}

// The wall takes up the middle frame of the one-to-N window. With any other room widget, or none,
// the cast fails and the area is empty.
QRect ModelVideoWall1VN::GetMediaAreaRect()
{
    auto* dialog = qobject_cast<const RoomDialog1VN*>(GetRoomWidget());
    return dialog ? dialog->GetMiddleFrameRect() : QRect(0, 0, 0, 0);
}

QRect ModelVideoWall1VN::GetOffWallAreaRect()
{
    return GetMediaAreaRect();
}

// Applies one storage entry to the member it names. Entries that ReadWallEntry does not recognise
// are dropped. The member may have no tile at that moment, so the manager can be null and each
// case has to allow for it.
void ModelVideoWall1VN::OnConsistentStorageNotify(quint64, quint8, quint64, QString key, QString value)
{
    WallEntryValue entry;
    if (!ReadWallEntry(key, value, &entry)) {
        return;
    }
    IMediaManager* manager = FindUserMediaManager(entry.uid);
    switch (entry.kind) {
    case WallEntry::HandUp:
        SetUserHandUpMark(entry.uid);
        break;
    case WallEntry::VideoDisabled:
        ShowVideoDisabled(entry.uid, entry.flag != 0);
        break;
    case WallEntry::PenColor:
        // Stored by uid even when the member has no tile; FinishedOnWall colours the nickname from
        // this map when the tile goes up.
        penColors[entry.uid] = QRgb(entry.colour);
        break;
    case WallEntry::MicByTeacher:
        if (manager != nullptr) {
            // A flag other than 0 means disabled: the teacher writes "1" to switch the microphone
            // off and "0" to switch it on.
            manager->ToolBarControl().SetMicDisabled(entry.flag != 0);
        }
        break;
    }
}

// For the user's own uid the camera itself is closed or opened, and only while the own video is on
// the wall. For another member just the subscription changes, so their flag of 1 leads to
// SubscribeVideo(false) here.
void ModelVideoWall1VN::ShowVideoDisabled(quint64 uid, bool disabled)
{
    if (uid == GetCurrentUserUID()) {
        if (ownMediaManager && ownMediaManager->WallPlacement().IsVideoOnWall()) {
            if (disabled) {
                ownMediaManager->Devices().CloseVideo(true);
            } else {
                ownMediaManager->Devices().OpenVideo(true);
            }
        }
        return;
    }
    if (IMediaManager* manager = FindUserMediaManager(uid)) {
        manager->Devices().SubscribeVideo(!disabled);
    }
}

// Looks at the user's own manager first and then at the tiles in wallWindows. A list entry can be
// null once its window is deleted, hence the test. Tiles the wall did not make, such as the
// teacher's, are not searched, so callers must be ready for null.
IMediaManager* ModelVideoWall1VN::FindUserMediaManager(quint64 uid) const
{
    if (uid == GetCurrentUserUID()) {
        return ownMediaManager;
    }
    for (const auto& window : wallWindows) {
        IMediaManager* manager = window ? window->GetMediaManager() : nullptr;
        if (manager && manager->Member().GetUID() == uid) {
            return manager;
        }
    }
    return nullptr;
}

void ModelVideoWall1VN::SetUserHandUpMark(quint64 uid)
{
    if (IMediaManager* manager = FindUserMediaManager(uid)) {
        manager->ToolBarControl().ShowHandUp();
    }
}

// Hands out the manager for a member about to go on the wall. One already in the room context's
// list is reused, so a member with a tile does not get a second; otherwise a new tile is made.
// When no manager can be had, *out is left untouched, so the caller should set it to null
// beforehand.
void ModelVideoWall1VN::GetMediaWindowInfoBeforeOnWall(quint64 uid, IMediaManager** out)
{
    if (!out) {
        QZ_LOG(LogLevel::Info, QStringLiteral("[Info] p_meida_manager is nullptr"));
        return;
    }
    const RoomContext* context = GetRoomContext();
    if (context) {
        for (IMediaManager* manager : context->GetMediaManagerList()) {
            if (manager && manager->Member().GetUID() == uid) {
                *out = manager;
                return;
            }
        }
    }
    auto* window = new MediaWindow(RoomWindowParent());
    // Uid 42 gives "wall_mediawindow_42", which keeps the tiles apart by name.
    window->setObjectName(QStringLiteral("wall_mediawindow_%1").arg(uid));
    window->InitMedia(context, uid, MEDIA_TOOLBAR_STYLE::OneToManyVideo);
    window->hide();
    // Listed before the manager is checked, so that UnInitModel releases the window even if it has
    // no manager.
    wallWindows.push_back(window);
    IMediaManager* manager = window->GetMediaManager();
    if (!manager) {
        QZ_LOG(LogLevel::Info, QStringLiteral("[Info] media_manager is null"));
        return;
    }
    *out = manager;
    manager->Member().InitOnlineUserInfo(uid);
    manager->Devices().SubscribeVideo(true);
}

// Runs once a tile is on the wall. The base class goes first, then the bridge hears of the new
// state, and only then is the toolbar set for a viewer who is not the teacher. The teacher leaves
// early because ModelVideoWallTeacher1VN::FinishedOnWall sets the toolbar after this call.
void ModelVideoWall1VN::FinishedOnWall(IMediaManager* manager)
{
    if (!manager) {
        return;
    }
    ModelVideoWallBase::FinishedOnWall(manager);
    const quint64 uid = manager->Member().GetUID();
    emit signalUserVideoOnWall(uid, true);
    if (IsTeacher()) {
        return;
    }
    // The user's own tile starts sending video. For others, a pen colour that came in before the
    // tile went up is applied now.
    if (uid == GetCurrentUserUID()) {
        manager->Devices().PublishVideo(true);
    } else if (penColors.contains(uid)) {
        manager->ToolBarControl().SetNickNameColor(penColors.value(uid));
    }
    manager->ToolBarControl().SetMicButtonVisible(false);
    // Stars are shown for members other than the teacher, and not in course style 1.
    if (uid != GetTeacherUID() && int(GetCourseStyle()) != kCourseStyleOneToN) {
        manager->ToolBarControl().SetStarCountVisible(true);
        int stars = 0;
        emit signalGetUserStarNum(uid, stars);
        manager->ToolBarControl().SetStarNum(stars);
    }
}

// Undoes FinishedOnWall. Another member's video is unsubscribed; the user's own is no longer
// published and the camera is closed, except for the teacher. The bridge is told while the manager
// still exists, since the loop below may release its tile. A tile that is not in wallWindows stays
// alive.
void ModelVideoWall1VN::FinishedOffWall(IMediaManager* manager)
{
    if (manager) {
        const quint64 uid = manager->Member().GetUID();
        if (uid != GetCurrentUserUID()) {
            manager->Devices().SubscribeVideo(false);
        } else if (!IsTeacher()) {
            manager->Devices().PublishVideo(false);
            manager->Devices().CloseVideo(true);
            manager->ToolBarControl().SetMicButtonVisible(false);
            manager->ToolBarControl().SetStarCountVisible(false);
        }
        emit signalUserVideoOnWall(uid, false);
    }
    // Off the wall by a drag, the tile is still in its own mouse handler.
    for (auto it = wallWindows.begin(); it != wallWindows.end(); ++it) {
        if (*it && (*it)->GetMediaManager() == manager) {
            // Release comes before erase, since the pointer is read from the list element. The
            // break is needed too: erase makes the iterator invalid.
            ReleaseRoomWidget(*it);
            wallWindows.erase(it);
            break;
        }
    }
}

void ModelVideoWall1VN::slotVideoOffWall(quint64 uid)
{
    // Through the hand-up view, which asks the wall to take it off.
    emit RoomBridge::GetInstance()->signalHanup1VN(uid, QString(), false);
}

void ModelVideoWall1VN::slotOperateUserMic(qulonglong uid, bool b_open)
{
    // A request about the user's own microphone is ignored here; the teacher's version has no such
    // test.
    if (uid == GetCurrentUserUID()) {
        return;
    }
    EnableUserAudio(uid, b_open);
    if (IMediaManager* manager = FindUserMediaManager(uid)) {
        manager->ToolBarControl().SetMicOpenState(b_open);
    }
}

void ModelVideoWall1VN::EnableUserAudio(quint64 uid, bool open)
{
    IServiceQZRoom* service = GetRoomContext() ? GetRoomContext()->GetServiceQZRoom() : nullptr;
    if (!service) {
        QZ_LOG(LogLevel::Info, QStringLiteral("[Info] room service is null"));
        return;
    }
    service->Audio()->MuteUser(uid, open);
    // Logs action 1 for opening and 0 for closing. Without a room service the method has already
    // returned, so nothing is logged.
    InsertLog(CourseDataLogEvent(0), CourseDataLogAction(open ? 1 : 0), uid, CourseDataLogModule(1),
              CourseDataLogStatus(0), QString());
}

void ModelVideoWall1VN::slotSetHandUpState(qulonglong uid, bool)
{
    if (IsVideoOnWall(uid)) {
        SetUserHandUpMark(uid);
    }
}

// The answer to a reference argument is only seen by a direct caller on
// this thread: elsewhere it is refused (and the wall not read off its thread).
void ModelVideoWall1VN::slotIsUserVideoOnWall(qulonglong uid, bool& b_on_wall)
{
    if (!IsOnGuiThread("ModelVideoWall1VN::slotIsUserVideoOnWall")) {
        return;
    }
    b_on_wall = IsVideoOnWall(uid);
}

void ModelVideoWall1VN::slotUpdateMicphoneEnableState(qulonglong uid, bool b_enable)
{
    if (IMediaManager* manager = FindUserMediaManager(uid)) {
        manager->ToolBarControl().SetMicOpenState(b_enable);
    }
}

// Tells an award where to fly. Off the wall, b_on_wall becomes false and rect keeps the caller's
// value. On the wall, rect is filled only if a manager is found for the uid, so the caller should
// give it a sensible start value.
void ModelVideoWall1VN::slotGetStarPos(qulonglong uid, QRect& rect, bool& b_on_wall)
{
    if (!IsOnGuiThread("ModelVideoWall1VN::slotGetStarPos")) {
        return;
    }
    if (!IsVideoOnWall(uid)) {
        b_on_wall = false;
        return;
    }
    b_on_wall = true;
    if (IMediaManager* manager = FindUserMediaManager(uid)) {
        manager->ToolBarControl().GetStarButtonRect(rect);
    }
}

void ModelVideoWall1VN::slotAddPersonStar(qulonglong uid, int add_count)
{
    if (IMediaManager* manager = FindUserMediaManager(uid)) {
        manager->ToolBarControl().AddStarNum(add_count);
    }
}

void ModelVideoWall1VN::OnTeacherLeaveRoom(QSharedPointer<IQZRemoteUser> lpTeacher)
{
    // Only the teacher's own client removes the class-wide entry; the others just pass the event
    // on.
    if (IsTeacher()) {
        SVCManager::GetInstance()->RemoveConsistentStorage(
            GetCID(), classrules::KeyText(classrules::ClassKey::AutoBeautify));
    }
    ModelVideoWallBase::OnTeacherLeaveRoom(lpTeacher);
}

void ModelVideoWall1VN::NotifyOneWallVideoPos(IMediaManager* manager)
{
    if (!manager) {
        return;
    }
    const QWidget* room = GetRoomWidget();
    if (!room) {
        QZ_LOG(LogLevel::Info, QStringLiteral("[Info] room widget is null"));
        return;
    }
    // Positions are sent relative to the room window, not the screen: a video at (500, 300) with
    // the room's client area at (100, 50) goes out as (400, 250).
    const QPoint p = room->mapFromGlobal(manager->VideoControl().GetVideoGlobalRect().topLeft());
    SendWallVideoWndPosition(manager->Member().GetUID(), p.x(), p.y());
}

void ModelVideoWall1VN::NotifyAllWallVideoPos()
{
    for (const auto& window : wallWindows) {
        // Deleted windows and tiles without a manager are passed as null, which
        // NotifyOneWallVideoPos ignores.
        NotifyOneWallVideoPos(window ? window->GetMediaManager() : nullptr);
    }
}

// ------------------------------------------------------------ teachers' wall

ModelVideoWallTeacher1VN::ModelVideoWallTeacher1VN(const RoomContext* context) : ModelVideoWall1VN(context)
{
    RoomBridge* bridge = RoomBridge::GetInstance();
    // These come on top of the connections made by the base constructor, which hold for the
    // teacher's wall as well.
    connect(bridge, &RoomBridge::signalBackVideo, this, &ModelVideoWallTeacher1VN::OnBtnBackVideo);
    connect(bridge, &RoomBridge::signalHandupOnWall, this, &ModelVideoWallTeacher1VN::SlotHandupOnWall);
    connect(bridge, &RoomBridge::signalOffWall, this, &ModelVideoWallTeacher1VN::OnSlotOffWall);
}

void ModelVideoWallTeacher1VN::InitModel()
{
    ModelVideoWall1VN::InitModel();
    if (MediaWindow* teacher = FindRoomChild(kTeacherTile)) {
        // Kept apart because the teacher's tile is not in wallWindows; OnUserEnterRoom needs it to
        // send that tile's position.
        teacherMediaManager = teacher->GetMediaManager();
    }
}

void ModelVideoWallTeacher1VN::RegisterConsistentStorageHandle()
{
    ModelVideoWall1VN::RegisterConsistentStorageHandle();
    RegisterStoragePrefix(classrules::KeyText(classrules::ClassKey::MicByMe));
}

void ModelVideoWallTeacher1VN::OnBeginCloseRoom()
{
    if (!IsTeacher()) {
        return;
    }
    // Works on a copy, so that a change to handupWallUsers while someone is taken off cannot upset
    // the loop. Only members put up through SlotHandupOnWall are in the set.
    const QSet<quint64> users = handupWallUsers;
    for (const quint64 uid : users) {
        UserVideoOffWall(uid);
    }
    handupWallUsers.clear();
}

void ModelVideoWallTeacher1VN::OnConsistentStorageNotify(quint64 classId, quint8 op, quint64 writer,
                                                         QString key, QString value)
{
    // This key is handled by the teacher's model alone, so it is picked out before the rest goes
    // to the base class.
    if (key.contains(classrules::KeyText(classrules::ClassKey::MicByMe))) {
        OnCSDisableMicByMe(key, value);
        return;
    }
    ModelVideoWall1VN::OnConsistentStorageNotify(classId, op, writer, key, value);
}

void ModelVideoWallTeacher1VN::OnCSDisableMicByMe(const QString& key, const QString& value)
{
    if (key.isEmpty() || value.isEmpty()) {
        QZ_LOG(LogLevel::Info, QStringLiteral("[Info] key or value is empty"));
        return;
    }
    quint64 uid = 0;
    qlonglong flag = 0;
    if (!UidOfKey(key, classrules::ClassKey::MicByMe, &uid) || !FlagOf(key, value, &flag)) {
        return;
    }
    if (IMediaManager* manager = FindUserMediaManager(uid)) {
        // Flag 0 enables the microphone button, any other flag disables it. This touches the
        // button only, not the member's audio.
        manager->ToolBarControl().SetMicButtonEnabled(flag == 0);
    }
}

// The newcomer is only the cue: the positions of the teacher's tile, if on the wall, and of the
// other tiles are sent again.
void ModelVideoWallTeacher1VN::OnUserEnterRoom(QSharedPointer<IQZRemoteUser> lpUsers)
{
    if (!lpUsers) {
        return;
    }
    if (teacherMediaManager && teacherMediaManager->WallPlacement().IsVideoOnWall()) {
        NotifyOneWallVideoPos(teacherMediaManager);
    }
    NotifyAllWallVideoPos();
}

// Adds the teacher's controls to a tile. The base call must come first, because for a viewer who
// is not the teacher it hides the microphone button that is shown again below.
void ModelVideoWallTeacher1VN::FinishedOnWall(IMediaManager* manager)
{
    ModelVideoWall1VN::FinishedOnWall(manager);
    if (!manager) {
        return;
    }
    const quint64 uid = manager->Member().GetUID();
    const RoomMembers* members = GetRoomMembers();
    QSharedPointer<IQZRemoteUser> member;
    // The dress-up buttons are set only for a member who is found in the room and has a student
    // role. Whether the member reports the "videodress" feature decides which button is shown.
    if (members && members->FindUser(uid, &member) && member && roles::IsStudentRole(member->GetRole())) {
        if (member->HasFeature(QStringLiteral("videodress"))) {
            manager->ToolBarControl().SetBeautifyDisableVisible(false);
            manager->ToolBarControl().SetClearBeautifyVisible(true);
        } else {
            manager->ToolBarControl().SetBeautifyDisableVisible(true);
        }
    }
    manager->ToolBarControl().SetMicButtonVisible(true);
    manager->ToolBarControl().SetMicButtonEnabled(true);
    // Going on the wall switches the member's microphone on for the whole class, through storage
    // and class rights; the next line only brings the button in line.
    EnableUserMic(uid, true);
    manager->ToolBarControl().SetMicOpenState(true);
    if (uid != GetTeacherUID() && int(GetCourseStyle()) != kCourseStyleOneToN) {
        manager->ToolBarControl().SetAddStarVisible(true);
        int stars = 0;
        emit signalGetUserStarNum(uid, stars);
        manager->ToolBarControl().SetStarNum(stars);
    }
}

void ModelVideoWallTeacher1VN::FinishedOffWall(IMediaManager* manager)
{
    if (manager) {
        // Done before the base call, which may release the tile and with it the manager the uid is
        // read from.
        EnableUserMic(manager->Member().GetUID(), false);
    }
    ModelVideoWall1VN::FinishedOffWall(manager);
}

// Switches a member's microphone for the class. The stored value tells whether it is disabled, so
// enabling writes "0" and disabling writes "1". The class right follows the same sense: it is
// removed on enabling and added on disabling. The entry is written and the action logged (3 for
// enable, 2 for disable) even when there is no member list to update.
void ModelVideoWallTeacher1VN::EnableUserMic(quint64 uid, bool enable)
{
    SVCManager::GetInstance()->AddConsistentStorage(
        GetCID(), classrules::KeyFor(classrules::ClassKey::MicByTeacher, uid),
        enable ? QStringLiteral("0") : QStringLiteral("1"));
    const RoomContext* context = GetRoomContext();
    RoomMembers* members = context ? context->GetRoomMembers() : nullptr;
    if (!context) {
        QZ_LOG(LogLevel::Info, QStringLiteral("[Info] room context is null"));
    } else if (!members) {
        QZ_LOG(LogLevel::Info, QStringLiteral("[Info] room members is null"));
    } else if (enable) {
        members->RemoveUserClassRight(uid, CLASS_USER_RIGHT_MIC);
    } else {
        members->AddUserClassRight(uid, CLASS_USER_RIGHT_MIC);
    }
    InsertLog(CourseDataLogEvent(1), CourseDataLogAction(enable ? 3 : 2), uid, CourseDataLogModule(1),
              CourseDataLogStatus(0), QString());
}

void ModelVideoWallTeacher1VN::slotOperateUserMic(qulonglong uid, bool b_open)
{
    EnableUserAudio(uid, b_open);
    if (IMediaManager* manager = FindUserMediaManager(uid)) {
        manager->ToolBarControl().SetMicOpenState(b_open);
    }
}

void ModelVideoWallTeacher1VN::OnBtnBackVideo(qulonglong uid)
{
    // A uid of 0 stands for no member and is ignored.
    if (uid != 0) {
        UserVideoOffWall(uid);
    }
}

void ModelVideoWallTeacher1VN::SlotHandupOnWall(qulonglong uid, QString, bool onwall)
{
    if (onwall) {
        UserVideoOnWall(uid, QString());
        // Remembered so that OnBeginCloseRoom can take the member down again. Being a set, it
        // holds a uid once even if the request is repeated.
        handupWallUsers.insert(uid);
    } else {
        UserVideoOffWall(uid);
        handupWallUsers.remove(uid);
    }
}

void ModelVideoWallTeacher1VN::OnSlotOffWall(qulonglong uid)
{
    UserVideoOffWall(uid);
    // Does nothing for a member who came up another way, such as by a drag.
    handupWallUsers.remove(uid);
}

// ------------------------------------------------------------ views

ViewVideoWall1VN::ViewVideoWall1VN(const RoomContext* context) : ViewVideoWallBase(context) {}

ViewVideoWallTeacher1VN::ViewVideoWallTeacher1VN(const RoomContext* context) : ViewVideoWall1VN(context)
{
    RoomBridge* bridge = RoomBridge::GetInstance();
    // Drags start from two places: entries in the member list, which report through the bridge
    // connected here, and the teacher's own tile, connected in InitView. Both end in the same base
    // class calls for press, move and release.
    connect(bridge, &RoomBridge::signalLeftButtonDownOnMemberPersonItem, this,
            &ViewVideoWallTeacher1VN::slotLeftButtonDownOnMemberPersonItem);
    connect(bridge, &RoomBridge::signalMouseMove, this, &ViewVideoWallTeacher1VN::slotMouseMoveMemberPerson);
    connect(bridge, &RoomBridge::signalLeftButtonUp, this,
            &ViewVideoWallTeacher1VN::slotLeftButtonUpMemberPerson);
    connect(bridge, &RoomBridge::signalShowPersonControlPanel, this,
            &ViewVideoWallTeacher1VN::slotShowPersonControlPanel);
}

void ViewVideoWallTeacher1VN::InitView()
{
    ViewVideoWall1VN::InitView();
    // Once: a teacher tile made later is not connected.
    if (m_teacherTileConnected) {
        return;
    }
    const QWidget* room = GetRoomWidget();
    auto* tile = room ? room->findChild<MediaWindow*>(kTeacherTile) : nullptr;
    IMediaManager* manager = tile ? tile->GetMediaManager() : nullptr;
    if (!manager) {
        return;
    }
    // Set only after a manager was found, so an InitView that comes before the teacher's tile
    // exists leaves the next one free to try again.
    m_teacherTileConnected = true;
    connect(manager, &IMediaManager::signalLeftButtonDown, this,
            &ViewVideoWallTeacher1VN::slotLeftButtonDown);
    connect(manager, &IMediaManager::signalMouseMove, this, &ViewVideoWallTeacher1VN::slotMouseMove);
    connect(manager, &IMediaManager::signalLeftButtonUp, this, &ViewVideoWallTeacher1VN::slotLeftButtonUp);
    connect(manager, &IMediaManager::signalVideoMoveOver, this, &ViewVideoWallTeacher1VN::slotVideoMoveOver);
}

void ViewVideoWallTeacher1VN::slotLeftButtonDownOnMemberPersonItem(quint64 uid, quintptr, QRect rc,
                                                                   QPoint globalPoint)
{
    // The old selection is cleared before the drag is prepared and the new uid set after it, so
    // the previous member is not taken for the one being dragged. A list entry has no video
    // widget, hence the null.
    SetClickSelectedUID(0);
    PrepareDragToWall(globalPoint, rc, nullptr);
    SetClickSelectedUID(uid);
}

void ViewVideoWallTeacher1VN::slotMouseMoveMemberPerson(QPoint globalPoint)
{
    OnMouseMove(globalPoint);
}

void ViewVideoWallTeacher1VN::slotLeftButtonUpMemberPerson()
{
    OnLeftButtonUp();
}

void ViewVideoWallTeacher1VN::slotShowPersonControlPanel(int, QPoint, quint64, bool)
{
    // Opening a member's control panel ends a drag begun by the same press; the arguments do not
    // matter for that.
    ReleaseDragWindow();
}

void ViewVideoWallTeacher1VN::slotLeftButtonDown(QPoint globalPoint)
{
    // Cleared before the checks, so a press on a tile whose member has left the room selects
    // nobody.
    SetClickSelectedUID(0);
    // sender() is set only while a signal is being delivered; called directly, the slot gets null
    // and returns.
    auto* manager = qobject_cast<IMediaManager*>(sender());
    if (!manager || !manager->Member().IsUserInRoom()) {
        return;
    }
    PrepareDragToWall(globalPoint, manager->VideoControl().GetVideoGlobalRect(),
                      manager->VideoControl().GetVideoWidget());
    SetClickSelectedUID(manager->Member().GetUID());
}

void ViewVideoWallTeacher1VN::slotMouseMove(QPoint globalPoint)
{
    OnMouseMove(globalPoint);
}

void ViewVideoWallTeacher1VN::slotLeftButtonUp()
{
    OnLeftButtonUp();
}

void ViewVideoWallTeacher1VN::slotVideoMoveOver(quint64, QPoint) {}
