/*
 * Restores a tile's camera or video subscription after an engine switch, and publishes whether the
 * teacher's video is enlarged as one entry in the class's consistent storage. The role decides who
 * acts: the teacher's client alone writes or removes that entry here, while other clients put
 * their own display back when the teacher leaves.
 */
#include "Media1VMv.h"

#include "classrules/ClassRules.h"
#include "room_ui/IMediaManager.h"
#include "svc/SVCManager.h"

namespace {

const QString kBigVideoKey = classrules::KeyText(classrules::ClassKey::TeacherBigVideo);

} // namespace

ModelMedia1VMv::ModelMedia1VMv(const RoomContext* context, quint64 uid, QString mediaWindowName)
    : ModelMediaBase(context, uid, std::move(mediaWindowName))
{
}

void ModelMedia1VMv::InitModel()
{
    SetToolBarStyle(MEDIA_TOOLBAR_STYLE::OneToManyVideo);
    ModelMediaBase::InitModel();
}

void ModelMedia1VMv::RestoreMediaAfterSwitch(EAVSDKType)
{
    IMediaManager* manager = TileManager();
    if (manager == nullptr) {
        return;
    }
    const bool own = manager->Member().GetUID() == GetCurrentUserUID();
    if (IsTeacher()) {
        if (!own) {
            // On the teacher's client the tiles of other members are left as they are; only the
            // teacher's own tile takes its camera and tool bar buttons back.
            return;
        }
        manager->Devices().OpenVideo(true);
        manager->ToolBarControl().SetClearBeautifyVisible(true);
        manager->ToolBarControl().SetRecordVisible(true);
        manager->ToolBarControl().SetMicButtonVisible(true);
        manager->ToolBarControl().SetZoomButtonVisible(true);
        return;
    }
    if (own) {
        manager->Devices().OpenVideo(true);
    } else {
        manager->Devices().SubscribeVideo(true);
    }
}

ViewMedia1VMv::ViewMedia1VMv(const RoomContext* context, quint64 uid, QString mediaWindowName)
    : ViewMediaBase(context, uid, std::move(mediaWindowName))
{
}

ModelBigVideo1VMv::ModelBigVideo1VMv(const RoomContext* context, QString teacherWindowName)
    : ModelBigVideoBase(context, std::move(teacherWindowName))
{
}

void ModelBigVideo1VMv::OnTeacherLeaveRoom(QSharedPointer<IQZRemoteUser>)
{
    if (IsTeacher()) {
        SVCManager::GetInstance()->RemoveConsistentStorage(GetCID(), kBigVideoKey);
    } else {
        // A member does not touch the shared entry and only undoes the zoom on this client.
        OnUserDefineRestoreVideo();
    }
}

void ModelBigVideo1VMv::SendStudentZoomInBigVideo(quint64)
{
    if (IsTeacher()) {
        // The uid parameter is not used: the key carries no number, so a single entry holds the
        // state for the whole class.
        SVCManager::GetInstance()->AddConsistentStorage(GetCID(), kBigVideoKey, QStringLiteral("1"));
    }
}

void ModelBigVideo1VMv::SendStudentRestoreBigVideo(quint64)
{
    if (IsTeacher()) {
        // Restoring overwrites the entry with "0" instead of removing it; removal happens only in
        // OnTeacherLeaveRoom.
        SVCManager::GetInstance()->AddConsistentStorage(GetCID(), kBigVideoKey, QStringLiteral("0"));
    }
}

ViewBigVideo1VMv::ViewBigVideo1VMv(const RoomContext* context, QString teacherWindowName)
    : ViewBigVideoBase(context, std::move(teacherWindowName))
{
}
