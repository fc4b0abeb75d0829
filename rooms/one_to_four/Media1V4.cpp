/*
 * Turns per-user class flags into microphone and camera changes on this client, and restores the
 * teacher's video after an engine switch. A stored entry reaches the student's model as key and
 * value, is sorted by key prefix, dropped unless it names the current user, and then acts on the
 * view (microphone) or the user's media manager (camera). The button goes the other way: it stores
 * the student's own flag and switches the microphone at once. Flags say disabled while the view's
 * state says enabled, so the value is inverted between the two.
 */
#include "Media1V4.h"

#include "RoomKeys1V4.h"
#include "classrules/ClassRules.h"
#include "config/IniManager.h"
#include "log/LogManager.h"
#include "room/IServiceQZRoom.h"
#include "room_ui/IMediaManager.h"
#include "room_ui/RoomContext.h"
#include "room_ui/RoomMembers.h"
#include "svc/SVCManager.h"
#include "widgets/ImageColorButton.h"
#include "widgets/Toast.h"

#include <QCoreApplication>

namespace {

using room1v4::ClassKey;
using room1v4::KeyFor;
using room1v4::KeyText;
using room1v4::UidIn;

} // namespace

void ModelMediaStudentMe1V4::RegisterConsistentStorageHandle()
{
    RoomModelDelegate::RegisterConsistentStorageHandle();
    // OnConsistentStorageNotify has a branch for each of these keys; the two lists have to stay in
    // step.
    RegisterConsistentStorageKey(KeyText(ClassKey::MicByTeacher));
    RegisterConsistentStorageKey(KeyText(ClassKey::MicByMe));
    RegisterConsistentStorageKey(KeyText(ClassKey::VideoByTeacher));
}

void ModelMediaStudentMe1V4::UnInitModel()
{
    // Withdraws the student's own mute entry before the base winds down, so that it does not
    // outlast this model in the class store.
    SVCManager::GetInstance()->RemoveConsistentStorage(GetCID(),
                                                       KeyFor(ClassKey::MicByMe, GetCurrentUserUID()));
    RoomModelDelegate::UnInitModel();
}

void ModelMediaStudentMe1V4::OnConsistentStorageNotify(quint64, quint8, quint64, QString key, QString value)
{
    // The keys end in a uid, hence prefix tests rather than equality; whose entry it is gets
    // checked in the handlers.
    if (key.startsWith(KeyText(ClassKey::MicByTeacher))) {
        OnCSDisableMicByTea(key, value);
    } else if (key.startsWith(KeyText(ClassKey::MicByMe))) {
        OnCSDisableMicByMe(key, value);
    } else if (key.startsWith(KeyText(ClassKey::VideoByTeacher))) {
        OnCSVideoDisabled(key, value);
    }
}

void ModelMediaStudentMe1V4::OnCSDisableMicByTea(const QString& key, const QString& value)
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("(%1, %2)").arg(key.left(64), value.left(16)));
    quint64 uid = 0;
    // An entry for another student ends here, as does one with an empty value, so neither touches
    // the lock or the microphone.
    if (key.isEmpty() || value.isEmpty() || !UidIn(ClassKey::MicByTeacher, key, &uid) ||
        uid != GetCurrentUserUID()) {
        return;
    }
    const bool disabled = room1v4::FlagSet(value);
    // Kept apart from the view's state because OnBtnMicrophone must know who muted: while this is
    // set, the student's click is refused. The value "1" sets the lock and leads to
    // EnableMicrophone(false); "0" clears it and enables.
    m_micDisabledByTea = disabled;
    if (auto* view = dynamic_cast<ViewMediaStudentMe1V4*>(GetRoomView().get())) {
        view->EnableMicrophone(!disabled);
    }
}

void ModelMediaStudentMe1V4::OnCSDisableMicByMe(const QString& key, const QString& value)
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("(%1, %2)").arg(key.left(64), value.left(16)));
    quint64 uid = 0;
    if (key.isEmpty() || value.isEmpty() || !UidIn(ClassKey::MicByMe, key, &uid) ||
        uid != GetCurrentUserUID()) {
        return;
    }
    // m_micDisabledByTea is left alone, so the student's own mute does not block the button.
    if (auto* view = dynamic_cast<ViewMediaStudentMe1V4*>(GetRoomView().get())) {
        view->EnableMicrophone(!room1v4::FlagSet(value));
    }
}

void ModelMediaStudentMe1V4::OnCSVideoDisabled(const QString& key, const QString& value)
{
    quint64 uid = 0;
    if (!UidIn(ClassKey::VideoByTeacher, key, &uid) || uid != GetCurrentUserUID()) {
        return;
    }
    // An empty value is not turned away here: FlagSet reads it as 0, which counts as not disabled.
    const bool disabled = room1v4::FlagSet(value);
    const RoomContext* context = GetRoomContext();
    if (context == nullptr) {
        return;
    }
    for (IMediaManager* manager : context->GetMediaManagerList()) {
        if (manager != nullptr && manager->Member().GetUID() == uid) {
            if (disabled) {
                manager->Devices().CloseVideo(true);
            } else {
                manager->Devices().OpenVideo(true);
            }
            return;
        }
    }
}

void ViewMediaStudentMe1V4::InitView()
{
    RoomViewDelegate::InitView();
    // Found by object name, so the button must exist before InitView runs. Without it the
    // microphone still follows the flags, as later uses test m_button.
    m_button =
        qobject_cast<ImageColorButton*>(FindRoomChildWidget(QStringLiteral("button_1v4_student_microphone")));
    if (!m_button) {
        return;
    }
    m_button->setVisible(!IsTeacher());
    connect(m_button, &QPushButton::clicked, this, &ViewMediaStudentMe1V4::OnBtnMicrophone);
}

void ViewMediaStudentMe1V4::EnableMicrophone(bool enable)
{
    // Drops repeats: after a click the state has already changed, so the same flag coming in from
    // the store stops here. m_enabled starts as true, so a first call with true does nothing
    // either.
    if (enable == m_enabled) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("[Info] %1").arg(QStringLiteral("Mute all is opened!")));
        return;
    }
    m_enabled = enable;
    if (m_button) {
        m_button->SetButtomImage(IniManager::GetImageResFolderPath() +
                                     (enable ? QStringLiteral("/room/1VMv/bk_person_mic.png")
                                             : QStringLiteral("/room/1VMv/bk_person_mutemic.png")),
                                 QRectF(0, 0, 24, 24), true, QRectF(24, 0, 24, 24), true,
                                 QRectF(48, 0, 24, 24), true, QRectF(72, 0, 24, 24));
        m_button->setProperty("microphoneOpen", enable);
        m_button->update();
    }
    const RoomContext* context = GetRoomContext();
    if (IServiceQZRoom* service = context ? context->GetServiceQZRoom() : nullptr) {
        const RoomPart<IRoomMediaAudio> audio = service->Audio();
        audio->SetVolume(EDeviceDirect(0), enable ? kInputOn : kInputOff);
        audio->SetVolume(EDeviceDirect(0), enable ? kUnmute : kMute);
    }
    if (RoomMembers* members = context ? context->GetRoomMembers() : nullptr) {
        if (enable) {
            members->RemoveUserClassRight(GetCurrentUserUID(), CLASS_USER_RIGHT_MIC);
        } else {
            members->AddUserClassRight(GetCurrentUserUID(), CLASS_USER_RIGHT_MIC);
        }
    }
}

void ViewMediaStudentMe1V4::OnBtnMicrophone()
{
    auto* model = dynamic_cast<ModelMediaStudentMe1V4*>(GetRoomModel());
    if (model != nullptr && model->IsMicDisabledByTea()) {
        if (m_button) {
            NoticeTipWidget::ShowNoticeTip(
                QPoint(0, 0), QCoreApplication::translate("ViewMediaStudentMe1V4", "NON_SWITCH_MICROPHONE"),
                kNoticeMs, m_button);
            // The newest notice of the button, for the tests' reading.
            const auto tips = m_button->findChildren<NoticeTipWidget*>(QString(), Qt::FindDirectChildrenOnly);
            if (!tips.isEmpty()) {
                tips.last()->setObjectName(QStringLiteral("mic_notice_tip"));
            }
        }
        return;
    }
    // The entry holds the coming state, put as disabled: with m_enabled true it writes "1", then
    // EnableMicrophone(false) follows. Both statements read m_enabled, so the write must come
    // before the call that flips it.
    SVCManager::GetInstance()->AddConsistentStorage(GetCID(), KeyFor(ClassKey::MicByMe, GetCurrentUserUID()),
                                                    m_enabled ? QStringLiteral("1") : QStringLiteral("0"));
    EnableMicrophone(!m_enabled);
}

ModelMediaTeacher1V4::ModelMediaTeacher1V4(const RoomContext* context, quint64 uid, QString mediaWindowName)
    : ModelMediaBase(context, uid, std::move(mediaWindowName))
{
}

void ModelMediaTeacher1V4::InitModel()
{
    SetToolBarStyle(MEDIA_TOOLBAR_STYLE::OneToFour);
    ModelMediaBase::InitModel();
}

void ModelMediaTeacher1V4::RestoreMediaAfterSwitch(EAVSDKType)
{
    IMediaManager* manager = TileManager();
    if (manager == nullptr) {
        return;
    }
    // The own video comes from the local camera, so it is opened, and the return keeps the
    // subscription below for other users' clients.
    if (GetVideoUserUID() == GetCurrentUserUID()) {
        manager->Devices().OpenVideo(true);
        manager->ToolBarControl().SetClearBeautifyVisible(true);
        manager->ToolBarControl().SetRecordVisible(true);
        manager->ToolBarControl().SetCameraButtonVisible(true);
        manager->ToolBarControl().SetCameraButtonEnabled(true);
        return;
    }
    manager->Devices().SubscribeVideo(true);
}

ViewMediaTeacher1V4::ViewMediaTeacher1V4(const RoomContext* context, quint64 uid, QString mediaWindowName)
    : ViewMediaBase(context, uid, std::move(mediaWindowName))
{
}
