/*
 * Turns the room's member and engine events into the tile's shared state and then refreshes the
 * widgets from it. Events for other members are dropped by comparing uids, while engine switches
 * concern every tile. Entering and leaving meet in SetInRoom, which writes the presence flag first
 * and then updates the window, the devices and the bar in that order. The bar's visibility is
 * recomputed after each change of readiness or presence, since it depends on both.
 */
#include "MediaTileMember.h"

#include "MediaDeviceControl.h"
#include "MediaTile.h"
#include "MediaToolBarControl.h"
#include "classrules/ClassRules.h"
#include "records/IQZCourse.h"
#include "records/IQZUser.h"
#include "room/IServiceQZRoom.h"
#include "room_ui/MediaToolBarBase.h"
#include "room_ui/RoomContext.h"
#include "room_ui/RoomMembers.h"
#include "room_ui/VideoWindow.h"

namespace {

constexpr int kConsultantRole = 64;

const BusSubscription kBusRows[] = {
    BUS_ROW(IServiceQZRoomCallback, OnAVSDKSwitching),
    BUS_ROW(IServiceQZRoomCallback, OnAVSDKSwitched),
    BUS_ROW(IServiceQZRoomUserCallback2, OnTeacherEnterRoom),
    BUS_ROW(IServiceQZRoomUserCallback2, OnTeacherLeaveRoom),
    BUS_ROW(IServiceQZRoomUserCallback2, OnUserEnterRoom),
    BUS_ROW(IServiceQZRoomUserCallback2, OnUserLeaveRoom),
};

} // namespace

void MediaTileMember::RegisterBroadcastSignal(BusConnection how)
{
    RegisterBusSubscriptions(this, kBusRows, how);
}

quint64 MediaTileMember::GetMediaUID()
{
    return m_tile.uid;
}

quint64 MediaTileMember::GetUID()
{
    return m_tile.uid;
}

RoomContext* MediaTileMember::GetRoomContext() const
{
    return m_tile.context;
}

bool MediaTileMember::IsUserInRoom()
{
    return m_tile.userInRoom;
}

bool MediaTileMember::IsAvReady() const
{
    return m_tile.avReady;
}

QString MediaTileMember::GetUserName(quint64 uid) const
{
    RoomContext* context = m_tile.context;
    if (!context) {
        return QString();
    }
    const IQZUser* user = context->GetUser();
    // The signed-in user's name comes from the user record, so it is available even when there is
    // no member list.
    if (user && uid == user->GetRelId()) {
        return user->GetNickName();
    }
    RoomMembers* members = context->GetRoomMembers();
    return members ? members->GetUserNickName(uid) : QString();
}

bool MediaTileMember::IsDemoClassRoom() const
{
    const IQZCourse* course = m_tile.context ? m_tile.context->GetCourse() : nullptr;
    return course && course->IsDemoClassRoom();
}

void MediaTileMember::ChangeUID(quint64 uid)
{
    m_tile.uid = uid;
    if (m_tile.videoWindow) {
        m_tile.videoWindow->SetUserUID(uid);
    }
    if (m_tile.roomService) {
        // The render target stays the same and is assigned to the new uid. Name and presence are
        // not refreshed here; InitUserInfo does that.
        m_tile.roomService->Video()->SetPreviewWnd(uid, m_tile.videoHandle);
    }
}

void MediaTileMember::InitUserInfo(quint64 uid)
{
    // Another member's tile counts as ready at once. The own tile keeps its flag, which
    // InitOnlineUserInfo or the end of an engine switch sets.
    if (!m_tile.context || uid != m_tile.context->GetCurrentUserUID()) {
        m_tile.avReady = true;
    }
    const QString name = GetUserName(uid);
    if (m_tile.videoWindow) {
        if (!m_tile.userInRoom && m_outlets.askInClass) {
            // The shared flag itself is passed by reference, so the answer must be written before
            // the call returns. The question is skipped when presence is already known, so a true
            // flag is not overwritten.
            m_outlets.askInClass(uid, m_tile.userInRoom);
        }
        m_tile.videoWindow->SetStreamStarted(m_tile.userInRoom);
        m_tile.videoWindow->SetSelfWindow(m_tile.IsTeacher());
    }
    m_toolBar.UpdateToolBarVisible();
    m_toolBar.SetNickName(name);
}

void MediaTileMember::InitOnlineUserInfo(quint64 uid)
{
    // Both flags are set first, so that InitUserInfo does not ask the room and computes the bar's
    // visibility from the final state.
    m_tile.avReady = true;
    m_tile.userInRoom = true;
    InitUserInfo(uid);
}

void MediaTileMember::SetAvReady(bool ready)
{
    m_tile.avReady = ready;
    m_toolBar.UpdateToolBarVisible();
}

void MediaTileMember::OnAVSDKSwitching(ESDKSwitchMode, EAVSDKType, unsigned long)
{
    SetAvReady(false);
}

void MediaTileMember::OnAVSDKSwitched(ESDKSwitchMode, EAVSDKType, unsigned long)
{
    SetAvReady(true);
}

void MediaTileMember::SetInRoom(bool inRoom)
{
    // Stored before the calls below, because the jobs share this tile and the bar's refresh takes
    // no argument.
    m_tile.userInRoom = inRoom;
    if (m_tile.videoWindow) {
        m_tile.videoWindow->SetStreamStarted(inRoom);
    }
    if (inRoom) {
        m_devices.ShowOwnPreview();
        m_devices.ShowRunningVideo();
    }
    m_toolBar.UpdateToolBarVisible();
    if (inRoom) {
        m_toolBar.SetNickName(GetUserName(m_tile.uid));
    }
}

void MediaTileMember::OnTeacherEnterRoom(const QSharedPointer<IQZRemoteUser>& user)
{
    if (!user) {
        return;
    }
    if (user->GetUID() == m_tile.uid) {
        if (m_outlets.updateBackground) {
            m_outlets.updateBackground(false);
        }
        SetInRoom(true);
    }
    // A separate test from the one above: when the signed-in teacher enters, tiles showing other
    // members are marked as well.
    if (m_tile.context && user->GetUID() == m_tile.context->GetCurrentUserUID() && m_tile.videoWindow) {
        m_tile.videoWindow->SetSelfWindow(true);
    }
}

void MediaTileMember::OnTeacherLeaveRoom(const QSharedPointer<IQZRemoteUser>& user)
{
    if (!user || user->GetUID() != m_tile.uid) {
        return;
    }
    SetInRoom(false);
    if (m_tile.videoWindow) {
        m_tile.videoWindow->SetVideoMode(false);
    }
}

void MediaTileMember::OnUserEnterRoom(const QSharedPointer<IQZRemoteUser>& user)
{
    if (!user || user->GetUID() != m_tile.uid) {
        return;
    }
    // Set ahead of the outlet call, so whoever handles the background change already finds the
    // member present.
    m_tile.userInRoom = true;
    // In a demo class even a student's role yields false, and the other background is used.
    const bool student = roles::IsStudentRole(int(user->GetCourseRole())) && !IsDemoClassRoom();
    if (m_outlets.updateBackground) {
        m_outlets.updateBackground(student);
    }
    SetInRoom(true);
    MediaToolBarSlot* bar = m_tile.ToolBar();
    // Runs after SetInRoom so that its bar refresh cannot come later than these settings. The
    // result is a visible but disabled microphone button and no camera button.
    if (user->GetRole() == kConsultantRole && bar) {
        bar->SetCameraVisible(false);
        bar->SetMicVisible(true);
        bar->SetMicEnabled(false);
    }
}

void MediaTileMember::OnUserLeaveRoom(const QSharedPointer<IQZRemoteUser>& user)
{
    if (!user || user->GetUID() != m_tile.uid) {
        return;
    }
    SetInRoom(false);
    // A hand raised by one who left is no longer up.
    if (MediaToolBarSlot* bar = m_tile.ToolBar()) {
        bar->ShowHandUp(false);
    }
}
