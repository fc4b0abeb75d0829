/*
 * Starts media in the student tiles, restores them after an engine switch, and on the teacher's
 * side writes the per-student microphone and camera flags. InitModel matches group members to
 * tiles by object name and collects their managers in m_tiles, the list that both the restore and
 * the mute-all loops walk. Single-student requests arrive as RoomBridge signals, the mute-all
 * click through the view, and both end in WriteFlag, which also notes the key in m_written so that
 * UnInitModel can remove it.
 */
#include "Member1V4.h"

#include "RoomKeys1V4.h"
#include "config/IniManager.h"
#include "log/LogManager.h"
#include "records/IQZCourseHost.h"
#include "room_ui/BusSubscriptions.h"
#include "room_ui/IMediaManager.h"
#include "room_ui/MediaWindow.h"
#include "room_ui/RoomBridge.h"
#include "room_ui/RoomContext.h"
#include "svc/SVCManager.h"
#include "widgets/ImageColorButton.h"

#include <QHash>

namespace {

// One table serves both connect and disconnect, so a row added here is also undone by
// UnRegisterObserver.
const BusSubscription kSwitchRows[] = {
    BUS_ROW(IServiceQZRoomCallback, OnAVSDKSwitched),
};

} // namespace

void ModelMember1V4::InitModel()
{
    RoomModelDelegate::InitModel();
    const IQZCourse* course = GetCourse();
    QSharedPointer<IQZGroup> group;
    if (course != nullptr) {
        course->GetVirtualGroup(group);
    }
    if (group.isNull()) {
        return;
    }
    QList<QSharedPointer<IQZGroupMember>> members;
    group->GetMembers(members);
    const QWidget* room = GetRoomWidget();
    if (room == nullptr) {
        return;
    }
    // The room's tiles by name, found in one walk of the room rather than
    // one per member.
    QHash<QString, MediaWindow*> tiles;
    for (MediaWindow* window : room->findChildren<MediaWindow*>()) {
        // With two windows of one name the first found stays; a plain insert would replace it with
        // the later one.
        if (!tiles.contains(window->objectName())) {
            tiles.insert(window->objectName(), window);
        }
    }
    for (const auto& member : members) {
        if (member.isNull()) {
            continue;
        }
        const quint64 uid = member->GetUid();
        // Member 42 is looked up as "student_42", so tiles must be built and named before
        // InitModel. A member without one is skipped and gets no place in m_tiles.
        MediaWindow* tile = tiles.value(QStringLiteral("student_%1").arg(uid));
        if (tile == nullptr) {
            continue;
        }
        tile->InitMedia(GetRoomContext(), uid, MEDIA_TOOLBAR_STYLE::OneToFour);
        if (IMediaManager* manager = tile->GetMediaManager()) {
            m_tiles.append(manager);
        }
    }
}

void ModelMember1V4::RegisterObserver()
{
    RoomModelDelegate::RegisterObserver();
    RegisterBusSubscriptions(this, kSwitchRows, BusConnection::Connect);
}

void ModelMember1V4::UnRegisterObserver()
{
    RoomModelDelegate::UnRegisterObserver();
    RegisterBusSubscriptions(this, kSwitchRows, BusConnection::Disconnect);
}

void ModelMember1V4::OnAVSDKSwitched(ESDKSwitchMode, EAVSDKType, unsigned long result)
{
    // Any result but 0 counts as a failed switch and leaves the tiles as they are.
    if (result != 0) {
        return;
    }
    QZ_LOG(LogLevel::Info,
           QStringLiteral("engine switched: %1 student tile(s) re-armed").arg(m_tiles.size()));
    for (const auto& tile : m_tiles) {
        // The list holds QPointers, which turn null when a manager is destroyed, so a tile that
        // has gone is passed over.
        if (tile) {
            RestoreMemberMedia(tile);
        }
    }
}

void ModelMember1V4::RestoreMemberMedia(IMediaManager* manager)
{
    // The own tile shows the local camera, so it is reopened rather than subscribed, and the
    // return keeps the teacher's controls off it.
    if (manager->Member().GetUID() == GetCurrentUserUID()) {
        manager->Devices().OpenVideo(true);
        manager->ToolBarControl().SetStarCountVisible(true);
        return;
    }
    manager->Devices().SubscribeVideo(true);
    manager->ToolBarControl().SetStarCountVisible(true);
    if (IsTeacher()) {
        manager->ToolBarControl().SetClearBeautifyVisible(true);
        manager->ToolBarControl().UpdateDecorateClearButton();
        manager->ToolBarControl().SetCameraButtonVisible(true);
        manager->ToolBarControl().SetCameraButtonEnabled(true);
        manager->ToolBarControl().SetMicButtonVisible(true);
        manager->ToolBarControl().SetAddStarVisible(true);
    }
}

// ------------------------------------------------------------- teacher

void ModelMemberTeacher1V4::InitModel()
{
    ModelMember1V4::InitModel();
    RoomBridge* bridge = RoomBridge::GetInstance();
    // Each connect here has its disconnect in UnInitModel; running InitModel twice without it
    // would deliver each signal twice.
    connect(bridge, &RoomBridge::signalOpenUserMicrophone, this,
            &ModelMemberTeacher1V4::SlotOpenUserMicrophone);
    connect(bridge, &RoomBridge::signalCloseUserMicrophone, this,
            &ModelMemberTeacher1V4::SlotCloseUserMicrophone);
    connect(bridge, &RoomBridge::signalOpenUserVideo, this, &ModelMemberTeacher1V4::SlotOpenUserVideo);
    connect(bridge, &RoomBridge::signalCloseUserVideo, this, &ModelMemberTeacher1V4::SlotCloseUserVideo);
}

void ModelMemberTeacher1V4::UnInitModel()
{
    const quint64 classId = GetCID();
    // The flags go before the base winds down; a "1" left behind would keep a student marked as
    // closed after the teacher's model has ended.
    for (const QString& key : m_written) {
        SVCManager::GetInstance()->RemoveConsistentStorage(classId, key);
    }
    m_written.clear();
    RoomBridge* bridge = RoomBridge::GetInstance();
    disconnect(bridge, &RoomBridge::signalOpenUserMicrophone, this,
               &ModelMemberTeacher1V4::SlotOpenUserMicrophone);
    disconnect(bridge, &RoomBridge::signalCloseUserMicrophone, this,
               &ModelMemberTeacher1V4::SlotCloseUserMicrophone);
    disconnect(bridge, &RoomBridge::signalOpenUserVideo, this, &ModelMemberTeacher1V4::SlotOpenUserVideo);
    disconnect(bridge, &RoomBridge::signalCloseUserVideo, this, &ModelMemberTeacher1V4::SlotCloseUserVideo);
    ModelMember1V4::UnInitModel();
}

// The teacher's flags all pass through here, so m_written misses none; being a set, it holds a key
// once however often the flag changes. SlotCloseUserMicrophone(42) stores "1" under the microphone
// key of 42, which that student's model reads as disabled and answers with
// EnableMicrophone(false).
void ModelMemberTeacher1V4::WriteFlag(room1v4::ClassKey flag, quint64 uid, bool closed)
{
    const QString key = room1v4::KeyFor(flag, uid);
    m_written.insert(key);
    SVCManager::GetInstance()->AddConsistentStorage(GetCID(), key,
                                                    closed ? QStringLiteral("1") : QStringLiteral("0"));
}

void ModelMemberTeacher1V4::SlotOpenUserMicrophone(quint64 uid)
{
    WriteFlag(room1v4::ClassKey::MicByTeacher, uid, false);
}

void ModelMemberTeacher1V4::SlotCloseUserMicrophone(quint64 uid)
{
    WriteFlag(room1v4::ClassKey::MicByTeacher, uid, true);
}

void ModelMemberTeacher1V4::SlotOpenUserVideo(quint64 uid)
{
    WriteFlag(room1v4::ClassKey::VideoByTeacher, uid, false);
}

void ModelMemberTeacher1V4::SlotCloseUserVideo(quint64 uid)
{
    WriteFlag(room1v4::ClassKey::VideoByTeacher, uid, true);
}

void ModelMemberTeacher1V4::OpenAllMicrophone()
{
    for (const auto& tile : m_tiles) {
        if (tile) {
            WriteFlag(room1v4::ClassKey::MicByTeacher, tile->Member().GetUID(), false);
        }
    }
}

void ModelMemberTeacher1V4::CloseAllMicrophone()
{
    // Writes one entry per tile, in the same form as a single student's request, so a student
    // without a tile is not reached.
    for (const auto& tile : m_tiles) {
        if (tile) {
            WriteFlag(room1v4::ClassKey::MicByTeacher, tile->Member().GetUID(), true);
        }
    }
}

void ViewMemberTeacher1V4::InitView()
{
    ViewMember1V4::InitView();
    m_muteAll = qobject_cast<ImageColorButton*>(
        FindRoomChildWidget(QStringLiteral("button_1v4_mute_all_student_microphone")));
    if (m_muteAll) {
        m_muteAll->setVisible(IsTeacher());
        connect(m_muteAll, &QPushButton::clicked, this, &ViewMemberTeacher1V4::OnBtnAllMicrophone);
    }
    UpdateMuteAllButtonUI();
}

void ViewMemberTeacher1V4::OnBtnAllMicrophone()
{
    auto* model = dynamic_cast<ModelMemberTeacher1V4*>(GetRoomModel());
    if (model != nullptr) {
        if (m_allMuted) {
            model->OpenAllMicrophone();
        } else {
            model->CloseAllMicrophone();
        }
    }
    // Flipped after the branch that reads it: from false, CloseAllMicrophone runs and the state
    // becomes true. It follows this button alone; closing or opening a single student's microphone
    // does not change it.
    m_allMuted = !m_allMuted;
    UpdateMuteAllButtonUI();
}

void ViewMemberTeacher1V4::UpdateMuteAllButtonUI()
{
    if (!m_muteAll) {
        return;
    }
    // The picture shows the present state, not what a click will do: the muted image appears while
    // m_allMuted is true.
    m_muteAll->SetButtomImage(IniManager::GetImageResFolderPath() +
                                  (m_allMuted ? QStringLiteral("/room/1VMv/bk_mutemic_all.png")
                                              : QStringLiteral("/room/1VMv/bk_mic_all.png")),
                              QRectF(0, 0, 24, 24), true, QRectF(24, 0, 24, 24), true, QRectF(48, 0, 24, 24),
                              true, QRectF(72, 0, 24, 24));
    m_muteAll->update();
}
