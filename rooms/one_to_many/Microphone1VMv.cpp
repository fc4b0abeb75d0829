/*
 * Switches microphones in the room, both by the student's own button and by the teacher's
 * mute-all. For the student, the model turns a lock entry that names this user into a call on the
 * view. Clicks, requests from the room bridge and lock entries all switch the microphone through
 * EnableMicrophone, which brings the button, the audio input and the class right in line. Mute-all
 * writes the same kind of lock entry for each student it finds. Both views look up their button
 * and the member records in InitView and do without either one if it is missing.
 */
#include "Microphone1VMv.h"

#include "classrules/ClassRules.h"
#include "config/IniManager.h"
#include "log/LogManager.h"
#include "records/IQZCourse.h"
#include "records/IQZCourseHost.h"
#include "room/IServiceQZRoom.h"
#include "room_ui/RoomBridge.h"
#include "room_ui/RoomContext.h"
#include "room_ui/RoomMembers.h"
#include "svc/SVCManager.h"
#include "widgets/ImageColorButton.h"
#include "widgets/Toast.h"

#include <QCoreApplication>
#include <set>

namespace {

using classrules::ClassKey;
using classrules::KeyFor;
using classrules::KeyText;

} // namespace

// ------------------------------------------------------------- the model

void ModelMicStudentMe1VMv::RegisterConsistentStorageHandle()
{
    RoomModelDelegate::RegisterConsistentStorageHandle();
    RegisterConsistentStorageKey(KeyText(ClassKey::MicByTeacher));
}

void ModelMicStudentMe1VMv::OnConsistentStorageNotify(quint64, quint8, quint64, QString key, QString value)
{
    quint64 uid = 0;
    // An empty value is ignored just like a key without a uid, so the lock stays as it was until
    // an entry with a value arrives.
    if (!classrules::UidIn(ClassKey::MicByTeacher, key, &uid) || value.isEmpty()) {
        return;
    }
    // The teacher's client runs this pair too: the wall's lock entries of
    // the teacher's own tile are never the teacher's microphone.
    if (IsTeacher()) {
        return;
    }
    if (uid != GetCurrentUserUID()) {
        return;
    }
    // The flag says "disabled", so its sense is the reverse of an enable flag: "1" locks the
    // microphone and "0" releases it.
    const bool locked = value.toLongLong() != 0;
    if (auto* view = dynamic_cast<ViewMicStudentMe1VMv*>(GetRoomView().get())) {
        view->SetMicDisabledByTeacher(locked);
    }
}

// -------------------------------------------------------------- the view

ViewMicStudentMe1VMv::ViewMicStudentMe1VMv(const RoomContext* context) : RoomViewDelegate(context)
{
    // This connects a signal to a signal: each change made here is passed on by the bridge to
    // whoever listens there.
    connect(this, &ViewMicStudentMe1VMv::EnableMicrophoneIFunction, RoomBridge::GetInstance(),
            &RoomBridge::signalUpdateUserMicState);
    connect(RoomBridge::GetInstance(), &RoomBridge::signalOperateUserMic, this,
            &ViewMicStudentMe1VMv::slotOperateUserMic);
}

void ViewMicStudentMe1VMv::InitView()
{
    RoomViewDelegate::InitView();
    m_button =
        qobject_cast<ImageColorButton*>(FindRoomChildWidget(QStringLiteral("ControlButtonMicrophone")));
    if (m_button) {
        m_button->setVisible(!IsTeacher());
        connect(m_button, &QPushButton::clicked, this, &ViewMicStudentMe1VMv::OnBtnMicrophone);
    }
    if (const RoomContext* context = GetRoomContext()) {
        m_members = context->GetRoomMembers();
    }
}

// A teacher's own tile asks for the teacher's microphone through the same
// signal; that is the teacher's wall model's to switch, not this view's.
void ViewMicStudentMe1VMv::slotOperateUserMic(qulonglong uid, bool)
{
    // The bridge signal reaches this view for any uid, so requests for other members are dropped.
    // The wanted state in the second argument is not read: a request toggles the microphone
    // exactly as a click does, and is refused with a notice while the teacher's lock holds.
    if (uid != GetCurrentUserUID() || IsTeacher()) {
        return;
    }
    OnBtnMicrophone();
}

void ViewMicStudentMe1VMv::OnBtnMicrophone()
{
    if (m_locked) {
        if (m_button) {
            NoticeTipWidget::ShowNoticeTip(
                QPoint(0, 0), QCoreApplication::translate("ViewMicStudentMe1VMv", "NON_SWITCH_MICROPHONE"),
                kNoticeMs, m_button);
            // The newest notice of the button, for the tests' reading.
            const auto tips = m_button->findChildren<NoticeTipWidget*>(QString(), Qt::FindDirectChildrenOnly);
            if (!tips.isEmpty()) {
                tips.last()->setObjectName(QStringLiteral("mic_notice_tip"));
            }
        }
        return;
    }
    // The entry and the signal both describe the new state but are worked out from the old m_open,
    // so they must come before EnableMicrophone flips it. With the microphone open, a click stores
    // "1" (disabled by me), signals false and then closes it.
    SVCManager::GetInstance()->AddConsistentStorage(GetCID(), KeyFor(ClassKey::MicByMe, GetCurrentUserUID()),
                                                    m_open ? QStringLiteral("1") : QStringLiteral("0"));
    emit EnableMicrophoneIFunction(GetCurrentUserUID(), !m_open);
    EnableMicrophone(!m_open);
}

void ViewMicStudentMe1VMv::SetMicDisabledByTeacher(bool locked)
{
    // The lock also closes the microphone and the release also opens it, even if the student had
    // closed it before the lock. EnableMicrophone does not look at m_locked, so it works here
    // whatever the lock was.
    EnableMicrophone(!locked);
    m_locked = locked;
}

void ViewMicStudentMe1VMv::EnableMicrophone(bool enable)
{
    // A repeated state ends here, before the picture, the audio input and the class right are
    // touched. A lock that arrives while the microphone is still in its initial closed state
    // therefore only sets m_locked in the caller.
    if (enable == m_open) {
        QZ_LOG(LogLevel::Info, QStringLiteral("Mute all is opened!"));
        return;
    }
    m_open = enable;
    if (m_button) {
        m_button->SetButtomImage(IniManager::GetImageResFolderPath() +
                                     (enable ? QStringLiteral("/room/1VMv/bk_person_mic.png")
                                             : QStringLiteral("/room/1VMv/bk_person_mutemic.png")),
                                 QRectF(0, 0, 24, 24), true, QRectF(24, 0, 24, 24), true,
                                 QRectF(48, 0, 24, 24), true, QRectF(72, 0, 24, 24));
        m_button->update();
        m_button->setToolTip(
            QCoreApplication::translate("ViewMicStudentMe1VMv", enable ? "#CLOSE_MIC" : "#OPEN_MIC"));
    }
    const RoomContext* context = GetRoomContext();
    if (IServiceQZRoom* service = context ? context->GetServiceQZRoom() : nullptr) {
        const RoomPart<IRoomMediaAudio> audio = service->Audio();
        // Both calls go to the same device direction: the first switches the input on or off, the
        // second unmutes or mutes it. The values are special levels, not a volume to scale.
        audio->SetVolume(EDeviceDirect(0), enable ? kInputOn : kInputOff);
        audio->SetVolume(EDeviceDirect(0), enable ? kUnmute : kMute);
    }
    if (m_members != nullptr) {
        if (enable) {
            // The right works in reverse: holding CLASS_USER_RIGHT_MIC marks the microphone as
            // closed, so opening removes it and closing adds it.
            m_members->RemoveUserClassRight(GetCurrentUserUID(), CLASS_USER_RIGHT_MIC);
        } else {
            m_members->AddUserClassRight(GetCurrentUserUID(), CLASS_USER_RIGHT_MIC);
        }
    }
}

// ----------------------------------------------------------- mute-all

ViewMuteAll1VMv::ViewMuteAll1VMv(const RoomContext* context) : RoomViewDelegate(context)
{
    connect(this, &ViewMuteAll1VMv::EnableMicrophoneIFunction, RoomBridge::GetInstance(),
            &RoomBridge::signalUpdateUserMicState);
}

void ViewMuteAll1VMv::InitView()
{
    RoomViewDelegate::InitView();
    m_button =
        qobject_cast<ImageColorButton*>(FindRoomChildWidget(QStringLiteral("ControlButtonMuteMicAll")));
    if (m_button) {
        m_button->setVisible(IsTeacher());
        connect(m_button, &QPushButton::clicked, this, &ViewMuteAll1VMv::OnBtnAllMicMute);
    }
    if (const RoomContext* context = GetRoomContext()) {
        m_members = context->GetRoomMembers();
    }
}

bool ViewMuteAll1VMv::GetRoomGroupMembers(QList<QSharedPointer<IQZGroup>>& groups) const
{
    const IQZCourse* course = GetCourse();
    const auto* videoCourse = dynamic_cast<const IQZCourse1VMv*>(course);
    // The cast gives null both for a missing course and for a course of another type, so the one
    // test covers both.
    if (videoCourse == nullptr) {
        return false;
    }
    videoCourse->GetGroupList(groups);
    if (groups.isEmpty()) {
        QSharedPointer<IQZGroup> group;
        videoCourse->GetVirtualGroup(group);
        // A virtual group that the course does not deliver is not appended, so the method can
        // return true with an empty list.
        if (!group.isNull()) {
            groups.append(group);
        }
    }
    return true;
}

void ViewMuteAll1VMv::OnBtnAllMicMute()
{
    QList<QSharedPointer<IQZGroup>> groups;
    if (!GetRoomGroupMembers(groups)) {
        // A failure is only logged. The group list is then empty, but the students known from the
        // room's history are still locked below.
        QZ_LOG(LogLevel::Info, QStringLiteral("GetRoomGroupMembers return false"));
    }
    const quint64 classId = GetCID();
    SVCManager* svc = SVCManager::GetInstance();
    // The set removes duplicates between groups and history and fixes the order of the writes:
    // group members 7 and 3 with history 3 and 9 give 3, 7, 9, each locked once.
    std::set<quint64> uids;
    for (const QSharedPointer<IQZGroup>& group : groups) {
        if (group.isNull()) {
            continue;
        }
        svc->AddConsistentStorage(classId, KeyFor(ClassKey::GroupMute, group->GetGroupId()),
                                  QStringLiteral("1"));
        emit EnableGroupMicrophoneIFunction(group->GetGroupId(), false);
        QList<QSharedPointer<IQZGroupMember>> members;
        group->GetMembers(members);
        for (const QSharedPointer<IQZGroupMember>& member : members) {
            if (!member.isNull()) {
                uids.insert(member->GetUid());
            }
        }
    }
    if (m_members != nullptr) {
        for (quint64 uid : m_members->GetAllHistoryStuId()) {
            uids.insert(uid);
        }
    }
    for (quint64 uid : uids) {
        // Each student's client reads this entry in ModelMicStudentMe1VMv and closes its own
        // microphone. The class right and the signal below update the teacher's side straight
        // away.
        svc->AddConsistentStorage(classId, KeyFor(ClassKey::MicByTeacher, uid), QStringLiteral("1"));
        if (m_members != nullptr) {
            m_members->AddUserClassRight(uid, CLASS_USER_RIGHT_MIC);
        }
        emit EnableMicrophoneIFunction(uid, false);
    }
    Toast::showTip(QCoreApplication::translate("ViewMuteAll1VMv", "#TEXT_TEACHER_MUTE_ALL_STUDENT"), kToastMs,
                   RoomWindowParent());
    svc->AddConsistentStorage(classId, KeyText(ClassKey::ClassMute), QStringLiteral("0"));
}
