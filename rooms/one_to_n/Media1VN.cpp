/*
 * Runs the room's fixed video tiles and carries a tile's zoom state between clients through the
 * class storage. On a teacher's client the two SendStudent methods write "1" or "0" through Store;
 * elsewhere the entry arrives in OnConsistentStorageNotify, and ApplyBigVideoEntry turns it into
 * the zoom or the restore slot. The flag teacherPresent, kept by the enter and leave events, gates
 * this for students, so an entry takes effect there after the teacher's enter event. ModelMedia1VN
 * stands apart from this and sets up the camera or the subscription after an engine switch.
 */
#include "Media1VN.h"

#include "classrules/ClassRules.h"
#include "log/LogManager.h"
#include "svc/SVCManager.h"

namespace {

} // namespace

ModelMedia1VN::ModelMedia1VN(const RoomContext* context, quint64 uid, QString mediaWindowName)
    : ModelMediaBase(context, uid, std::move(mediaWindowName))
{
}

// Three cases end in a device call: the teacher's own tile, a member's own tile and somebody
// else's tile. The teacher role is tested first and returns either way, so a teacher's client
// never reaches the subscribe call at the end.
void ModelMedia1VN::RestoreMediaAfterSwitch(EAVSDKType)
{
    IMediaManager* manager = GetMediaManager();
    if (!manager) {
        QZ_LOG(LogLevel::Info, QStringLiteral("warning : media manager is nullptr."));
        return;
    }
    if (IsTeacher()) {
        // A teacher's other tiles (the shared window) are left alone.
        if (GetVideoUserUID() != GetCurrentUserUID()) {
            return;
        }
        manager->Devices().OpenVideo(true);
        manager->ToolBarControl().SetClearBeautifyVisible(false);
        manager->ToolBarControl().SetRecordVisible(true);
        manager->ToolBarControl().SetCameraButtonVisible(true);
        manager->ToolBarControl().SetCameraButtonEnabled(true);
        manager->ToolBarControl().SetZoomButtonVisible(true);
        return;
    }
    if (manager->Member().GetUID() == GetCurrentUserUID()) {
        manager->Devices().OpenVideo(false);
    } else {
        manager->Devices().SubscribeVideo(true);
    }
}

ViewMedia1VN::ViewMedia1VN(const RoomContext* context, quint64 uid, QString mediaWindowName)
    : ViewMediaBase(context, uid, std::move(mediaWindowName))
{
}

ModelBigVideo1VN::ModelBigVideo1VN(const RoomContext* context, QString mediaWindowName)
    : ModelBigVideoBase(context, std::move(mediaWindowName))
{
}

void ModelBigVideo1VN::RegisterConsistentStorageHandle()
{
    ModelBigVideoBase::RegisterConsistentStorageHandle();
    RegisterConsistentStorageKey(classrules::KeyText(classrules::ClassKey::BigVideo));
}

void ModelBigVideo1VN::OnConsistentStorageNotify(quint64 classId, quint8 op, quint64 writer, QString key,
                                                 QString value)
{
    ModelBigVideoBase::OnConsistentStorageNotify(classId, op, writer, key, value);
    if (!key.contains(classrules::KeyText(classrules::ClassKey::BigVideo))) {
        return;
    }
    // The class storage hands the writer its own entry back: the teacher's
    // screen shows it already, and applying it would store it again.
    if (classrules::SameMember(writer, GetCurrentUserUID())) {
        return;
    }
    ApplyBigVideoEntry(value);
}

// A non-zero number means big: " 1 " is trimmed to 1 and zooms in a tile that is not big, while
// "0" on that tile matches the screen and does nothing. Text such as "on" fails to parse and is
// logged, cut to 32 characters.
void ModelBigVideo1VN::ApplyBigVideoEntry(const QString& value)
{
    if (IsStudent() && !teacherPresent) {
        return;
    }
    if (value.isEmpty()) {
        return;
    }
    bool ok = false;
    const qlonglong big = value.trimmed().toLongLong(&ok);
    if (!ok) {
        QZ_LOG(LogLevel::Info,
               QStringLiteral("[Info] big video value %1 is no number, ignored").arg(value.left(32)));
        return;
    }
    // An entry that matches the screen changes nothing (a teacher's client
    // would store it once more).
    if ((big != 0) == IsBigVideo()) {
        return;
    }
    if (big != 0) {
        slotZoomInVideo();
    } else {
        slotRestoreVideo();
    }
}

void ModelBigVideo1VN::OnAVSDKSwitched(ESDKSwitchMode, EAVSDKType, unsigned long) {}

void ModelBigVideo1VN::OnTeacherEnterRoom(QSharedPointer<IQZRemoteUser>)
{
    teacherPresent = true;
    // A tile already marked big goes through the zoom slot again; one that is not big waits for
    // the next entry, which a student's client now accepts.
    if (IsBigVideo()) {
        slotZoomInVideo();
    }
}

void ModelBigVideo1VN::OnTeacherLeaveRoom(QSharedPointer<IQZRemoteUser>)
{
    teacherPresent = false;
    if (IsBigVideo()) {
        slotRestoreVideo();
    }
}

void ModelBigVideo1VN::OnLeaveQZRoom(unsigned long)
{
    if (IsTeacher() && IsBigVideo()) {
        Store(GetTeacherUID(), QStringLiteral("0"));
    }
}

void ModelBigVideo1VN::Store(quint64 uid, const QString& value)
{
    SVCManager::GetInstance()->AddConsistentStorage(
        GetCID(), classrules::KeyFor(classrules::ClassKey::BigVideo, uid), value);
}

void ModelBigVideo1VN::SendStudentZoomInBigVideo(quint64 uid)
{
    QZ_LOG(LogLevel::Info,
           QStringLiteral("ModelBigVideo1VN::SendStudentZoomInBigVideo BigVideo_%1  1").arg(uid));
    // The role test keeps the storage written by teachers alone: for any other role the call ends
    // with the log line.
    if (IsTeacher()) {
        Store(uid, QStringLiteral("1"));
    }
}

void ModelBigVideo1VN::SendStudentRestoreBigVideo(quint64 uid)
{
    QZ_LOG(LogLevel::Info,
           QStringLiteral("ModelBigVideo1VN::SendStudentRestoreBigVideo BigVideo_%1  0").arg(uid));
    if (IsTeacher()) {
        Store(uid, QStringLiteral("0"));
    }
}

ViewBigVideo1VN::ViewBigVideo1VN(const RoomContext* context, QString mediaWindowName)
    : ViewBigVideoBase(context, std::move(mediaWindowName))
{
}
