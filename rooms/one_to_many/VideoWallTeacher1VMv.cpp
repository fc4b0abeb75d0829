#include "VideoWallTeacher1VMv.h"

#include "Room1VMvContext.h"
#include "VideoWallKeys1VMv.h"
#include "classrules/ClassRules.h"
#include "log/LogManager.h"
#include "records/IQZCourse.h"
#include "records/IQZCourseHost.h"
#include "room_ui/IMediaManager.h"
#include "room_ui/MediaWindow.h"
#include "room_ui/RoomBridge.h"
#include "room_ui/RoomContext.h"
#include "room_ui/RoomMembers.h"
#include "svc/SVCManager.h"

#include <QPushButton>

namespace {

using namespace wall1vmv;

} // namespace

ModelVideoWallTeacher1VMv::ModelVideoWallTeacher1VMv(const RoomContext* context) : ModelVideoWall1VMv(context)
{
    RoomBridge* bridge = RoomBridge::GetInstance();
    connect(bridge, &RoomBridge::signalBackVideo, this, &ModelVideoWallTeacher1VMv::OnBtnBackVideo);
    connect(bridge, &RoomBridge::signalGroupVideoWall, this, &ModelVideoWallTeacher1VMv::OnGroupVideoWall);
}

void ModelVideoWallTeacher1VMv::InitModel()
{
    ModelVideoWall1VMv::InitModel();
    if (const QWidget* room = GetRoomWidget()) {
        m_allOffButton = room->findChild<ImageColorButton*>(QStringLiteral("button_all_user_off_wall"));
        if (m_allOffButton) {
            connect(m_allOffButton, &QPushButton::clicked, this,
                    &ModelVideoWallTeacher1VMv::OnBtnAllWallVideoOffWall);
        }
        if (auto* above = room->findChild<MediaWindow*>(QStringLiteral("above_mediawindow"))) {
            m_teacherTile = above->GetMediaManager();
        }
    }
}

void ModelVideoWallTeacher1VMv::UnInitModel()
{
    AllUserVideoOffWall();
    ModelVideoWall1VMv::UnInitModel();
}

void ModelVideoWallTeacher1VMv::RegisterConsistentStorageHandle()
{
    ModelVideoWall1VMv::RegisterConsistentStorageHandle();
    RegisterConsistentStorageKey(KeyText(ClassKey::MicByMe));
}

void ModelVideoWallTeacher1VMv::OnConsistentStorageNotify(quint64 classId, quint8 op, quint64 writer,
                                                          QString key, QString value)
{
    if (key.startsWith(KeyText(ClassKey::MicByMe))) {
        quint64 uid = 0;
        if (!classrules::UidIn(ClassKey::MicByMe, key, &uid) || value.isEmpty()) {
            QZ_LOG_FN(QStringLiteral("ModelVideoWallTeacher1VMv::OnCSDisableMicByMe"), LogLevel::Info,
                      QStringLiteral("key %1 names no member, or no value").arg(key.left(80)));
        } else if (uid != GetCurrentUserUID()) {
            QZ_LOG_FN(QStringLiteral("ModelVideoWallTeacher1VMv::OnCSDisableMicByMe"), LogLevel::Info,
                      QStringLiteral("not me."));
        }
        return;
    }
    ModelVideoWall1VMv::OnConsistentStorageNotify(classId, op, writer, key, value);
}

void ModelVideoWallTeacher1VMv::EnableUserMic(quint64 uid, bool enable)
{
    // The teacher's own tile on or off the wall is no lock of the teacher's
    // microphone: every client would obey it as one.
    if (classrules::SameMember(uid, GetCurrentUserUID())) {
        return;
    }
    SVCManager::GetInstance()->AddConsistentStorage(GetCID(), KeyFor(ClassKey::MicByTeacher, uid),
                                                    enable ? QStringLiteral("0") : QStringLiteral("1"));
    const RoomContext* context = GetRoomContext();
    if (context == nullptr) {
        QZ_LOG(LogLevel::Info, QStringLiteral("room context is null"));
    } else if (RoomMembers* members = context->GetRoomMembers()) {
        if (enable) {
            members->RemoveUserClassRight(uid, CLASS_USER_RIGHT_MIC);
        } else {
            members->AddUserClassRight(uid, CLASS_USER_RIGHT_MIC);
        }
    } else {
        QZ_LOG(LogLevel::Info, QStringLiteral("room members is null"));
    }
    InsertLog(CourseDataLogEvent(kMicEvent), CourseDataLogAction(enable ? 3 : 2), uid,
              CourseDataLogModule(kMicModule), CourseDataLogStatus(0), QString());
}

bool ModelVideoWallTeacher1VMv::GetMembersByGroup(quint64 gid, std::vector<quint64>& uids) const
{
    uids.clear();
    const auto* course = dynamic_cast<const IQZCourse1VMv*>(GetCourse());
    if (course == nullptr) {
        QZ_LOG(LogLevel::Info, QStringLiteral("spMv is null"));
        return false;
    }
    QList<QSharedPointer<IQZGroup>> groups;
    course->GetGroupList(groups);
    if (groups.isEmpty()) {
        return false;
    }
    for (const auto& group : groups) {
        if (group.isNull() || group->GetGroupId() != gid) {
            continue;
        }
        QList<QSharedPointer<IQZGroupMember>> members;
        group->GetMembers(members);
        for (const auto& member : members) {
            if (!member.isNull()) {
                uids.push_back(member->GetUid());
            }
        }
        break;
    }
    return true;
}

void ModelVideoWallTeacher1VMv::FilterMembersInRoom(std::vector<quint64>& uids) const
{
    const RoomContext* context = GetRoomContext();
    const RoomMembers* members = context ? context->GetRoomMembers() : nullptr;
    const QVector<quint64> present = members ? members->GetAllUserUID() : QVector<quint64>();
    std::vector<quint64> kept;
    for (quint64 uid : uids) {
        if (present.contains(uid)) {
            kept.push_back(uid);
        }
    }
    uids.swap(kept);
}

void ModelVideoWallTeacher1VMv::OnGroupVideoWall(quint64 gid, bool b_on_wall)
{
    std::vector<quint64> uids;
    if (!GetMembersByGroup(gid, uids)) {
        QZ_LOG(LogLevel::Info, QStringLiteral("get members failed"));
        return;
    }
    if (b_on_wall) {
        FilterMembersInRoom(uids);
        AllUserVideoOffWall();
        SendGroupMembersOnWall(uids);
        UpdateOriginalRect();
        return;
    }
    for (quint64 uid : uids) {
        UserVideoOffWall(uid);
    }
}

void ModelVideoWallTeacher1VMv::OnBtnBackVideo(quint64 uid)
{
    if (uid != 0) {
        UserVideoOffWall(uid);
    }
}

void ModelVideoWallTeacher1VMv::OnBtnAllWallVideoOffWall()
{
    AllUserVideoOffWall();
    NotifyWallVideoChanged();
}

void ModelVideoWallTeacher1VMv::NotifyWallVideoChanged()
{
    if (!m_allOffButton) {
        QZ_LOG(LogLevel::Info, QStringLiteral("button_all_user_off_wall is nullptr"));
        return;
    }
    m_allOffButton->setEnabled(GetCurrentWallVideoCount() >= 1);
}

void ModelVideoWallTeacher1VMv::slotOperateUserMic(quint64 uid, bool b_open)
{
    // The teacher's own microphone button locks nobody.
    if (uid == GetCurrentUserUID()) {
        return;
    }
    EnableUserAudio(uid, b_open);
    EnableUserMic(uid, b_open);
    if (IMediaManager* tile = FindWallMediaManager(uid)) {
        tile->ToolBarControl().SetMicOpenState(b_open);
    }
}

void ModelVideoWallTeacher1VMv::FinishedOnWall(IMediaManager* manager)
{
    ModelVideoWall1VMv::FinishedOnWall(manager);
    if (manager != nullptr) {
        const quint64 uid = manager->Member().GetUID();
        QSharedPointer<IQZRemoteUser> user;
        const RoomContext* context = GetRoomContext();
        RoomMembers* members = context ? context->GetRoomMembers() : nullptr;
        if (members != nullptr && members->FindUser(uid, &user) && user &&
            roles::IsStudentRole(user->GetCourseRole())) {
            if (user->HasFeature(QStringLiteral("videodress"))) {
                manager->ToolBarControl().SetBeautifyDisableVisible(false);
                manager->ToolBarControl().SetClearBeautifyVisible(true);
                manager->ToolBarControl().UpdateDecorateClearButton();
            } else {
                manager->ToolBarControl().SetBeautifyDisableVisible(true);
            }
        }
        manager->ToolBarControl().SetMicButtonVisible(true);
        manager->ToolBarControl().SetMicButtonEnabled(true);
        if (!classrules::SameMember(uid, GetCurrentUserUID())) {
            EnableUserMic(uid, true);
            manager->ToolBarControl().SetMicOpenState(true);
        }
        if (uid != GetTeacherUID()) {
            manager->ToolBarControl().SetAddStarVisible(true);
            int stars = 0;
            emit signalGetUserStarNum(uid, stars);
            manager->ToolBarControl().SetStarNum(stars);
        }
    }
    NotifyWallVideoChanged();
}

void ModelVideoWallTeacher1VMv::FinishedOffWall(IMediaManager* manager)
{
    if (manager != nullptr) {
        EnableUserMic(manager->Member().GetUID(), false);
    }
    ModelVideoWall1VMv::FinishedOffWall(manager);
    NotifyWallVideoChanged();
}

void ModelVideoWallTeacher1VMv::OnUserEnterRoom(QSharedPointer<IQZRemoteUser> user)
{
    if (user.isNull()) {
        return;
    }
    const quint64 uid = user->GetUID();
    QZ_LOG(LogLevel::Plain, QStringLiteral("OnUserEnterRoom %1").arg(uid));
    if (m_teacherTile != nullptr && m_teacherTile->WallPlacement().IsVideoOnWall()) {
        NotifyOneWallVideoPos(m_teacherTile);
    }
    if (IsTeacher() && uid != GetCurrentUserUID() && IsVideoOnWall(uid)) {
        emit signalUserVideoOnWall(uid, true);
    }
    NotifyAllWallVideoPos();
}

// ------------------------------------------------------------- the views

ViewVideoWallTeacher1VMv::ViewVideoWallTeacher1VMv(const RoomContext* context) : ViewVideoWall1VMv(context)
{
    RoomBridge* bridge = RoomBridge::GetInstance();
    connect(bridge, &RoomBridge::signalLeftButtonDownOnMemberPersonItem, this,
            &ViewVideoWallTeacher1VMv::slotLeftButtonDownOnMemberPersonItem);
    connect(bridge, &RoomBridge::signalMouseMove, this, &ViewVideoWallTeacher1VMv::slotMouseMoveMemberPerson);
    connect(bridge, &RoomBridge::signalLeftButtonUp, this,
            &ViewVideoWallTeacher1VMv::slotLeftButtonUpMemberPerson);
    connect(bridge, &RoomBridge::signalShowPersonControlPanel, this,
            &ViewVideoWallTeacher1VMv::slotShowPersonControlPanel);
}

ModelVideoWall1VMv* ViewVideoWallTeacher1VMv::WallModel() const
{
    return dynamic_cast<ModelVideoWall1VMv*>(GetRoomModel());
}

// The control bar's two beautify buttons, once the room has made them.
void ViewVideoWallTeacher1VMv::InitView()
{
    ViewVideoWall1VMv::InitView();
    const QWidget* room = GetRoomWidget();
    if (room == nullptr) {
        return;
    }
    m_beautifyOn = room->findChild<QPushButton*>(QStringLiteral("button_auto_add_video_beautiful"));
    m_beautifyOff = room->findChild<QPushButton*>(QStringLiteral("button_not_auto_add_video_beautiful"));
    if (m_beautifyOn && m_beautifyOff) {
        connect(m_beautifyOn, &QPushButton::clicked, this, &ViewVideoWallTeacher1VMv::slotAutoBeautifyOn);
        connect(m_beautifyOff, &QPushButton::clicked, this, &ViewVideoWallTeacher1VMv::slotAutoBeautifyOff);
    }
}

void ViewVideoWallTeacher1VMv::slotAutoBeautifyOn()
{
    m_beautifyOn->hide();
    m_beautifyOff->show();
    if (const auto* context = dynamic_cast<const Room1VMvContext*>(GetRoomContext())) {
        context->SetAutoAddVideoBeautify(true);
    }
    if (ModelVideoWall1VMv* model = WallModel()) {
        model->ApplyCharacterBeautify();
    }
    SVCManager::GetInstance()->AddConsistentStorage(GetCID(), KeyText(ClassKey::AutoBeautify),
                                                    QStringLiteral("1"));
}

void ViewVideoWallTeacher1VMv::slotAutoBeautifyOff()
{
    m_beautifyOn->show();
    m_beautifyOff->hide();
    if (const auto* context = dynamic_cast<const Room1VMvContext*>(GetRoomContext())) {
        context->SetAutoAddVideoBeautify(false);
    }
    if (ModelVideoWall1VMv* model = WallModel()) {
        model->RemoveCharacterBeautify();
    }
    SVCManager::GetInstance()->AddConsistentStorage(GetCID(), KeyText(ClassKey::AutoBeautify),
                                                    QStringLiteral("0"));
}

// The teacher's tile, once the room has made it.
void ViewVideoWallTeacher1VMv::RegisterNotify()
{
    const QWidget* room = GetRoomWidget();
    auto* above = room ? room->findChild<MediaWindow*>(QStringLiteral("above_mediawindow")) : nullptr;
    IMediaManager* manager = above ? above->GetMediaManager() : nullptr;
    if (manager == nullptr) {
        return;
    }
    connect(manager, &IMediaManager::signalLeftButtonDown, this,
            &ViewVideoWallTeacher1VMv::slotLeftButtonDown);
    connect(manager, &IMediaManager::signalMouseMove, this, &ViewVideoWallTeacher1VMv::slotMouseMove);
    connect(manager, &IMediaManager::signalLeftButtonUp, this, &ViewVideoWallTeacher1VMv::slotLeftButtonUp);
    connect(manager, &IMediaManager::signalVideoMoveOver, this, &ViewVideoWallTeacher1VMv::slotVideoMoveOver);
}

void ViewVideoWallTeacher1VMv::slotLeftButtonDownOnMemberPersonItem(quint64 uid, quintptr, QRect rc,
                                                                    QPoint globalPoint)
{
    SetClickSelectedUID(0);
    PrepareDragToWall(globalPoint, rc, nullptr);
    SetClickSelectedUID(uid);
}

void ViewVideoWallTeacher1VMv::slotMouseMoveMemberPerson(QPoint globalPoint)
{
    OnMouseMove(globalPoint);
}

void ViewVideoWallTeacher1VMv::slotLeftButtonUpMemberPerson()
{
    OnLeftButtonUp();
}

void ViewVideoWallTeacher1VMv::slotShowPersonControlPanel(int, QPoint, quint64, bool)
{
    ReleaseDragWindow();
}

void ViewVideoWallTeacher1VMv::slotLeftButtonDown(QPoint globalPoint)
{
    SetClickSelectedUID(0);
    auto* manager = qobject_cast<IMediaManager*>(sender());
    if (manager == nullptr || !manager->Member().IsUserInRoom()) {
        return;
    }
    PrepareDragToWall(globalPoint, manager->VideoControl().GetVideoGlobalRect(),
                      manager->VideoControl().GetVideoWidget());
    SetClickSelectedUID(manager->Member().GetUID());
}

void ViewVideoWallTeacher1VMv::slotMouseMove(QPoint globalPoint)
{
    OnMouseMove(globalPoint);
}

void ViewVideoWallTeacher1VMv::slotLeftButtonUp()
{
    OnLeftButtonUp();
}
