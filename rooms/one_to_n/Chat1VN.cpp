/*
 * Gives the one-to-N room its chat for students and for the teacher, as models that react to room
 * events and views that wire the check boxes of the tool row. On the student's side a forbid event
 * makes the model read the service's present state and enable or disable the input through the
 * view. On the teacher's side the box and the class state follow each other: a click goes to the
 * service, and a change in the class sets the box. Both views start in the same order: make the
 * frame, run the base set-up, wire the box, then show the frame.
 */
#include "Chat1VN.h"

#include "RoomDialog1VN.h"
#include "log/LogManager.h"
#include "room/IServiceQZRoom.h"
#include "room_ui/ChatFrame.h"
#include "room_ui/ChatRecords.h"
#include "room_ui/RoomContext.h"
#include "room_ui/RoomDialogBase.h"
#include "urls/QZUrlManager.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QUrl>

namespace {

// stateChanged delivers an int, so the enum value is kept as one. Anything but a full check, a
// partial one included, counts as unchecked in both slots.
constexpr int kChecked = Qt::Checked;

// The page and its controls live in the dialog's chat frame, made when the
// chat first asks for it. It is shown once the view has wired it and shown
// its box: the room's layout then runs once for the frame with its row,
// not again for the box shown in a frame already on screen.
void MakeChatFrame(QWidget* room)
{
    if (auto* dialog = qobject_cast<RoomDialog1VN*>(room)) {
        dialog->MakeChatFrame();
    }
}

// The returned frame is dropped: the call is made for its effect, and InitView makes it last. A
// room window of another kind is left alone.
void ShowChatFrame(QWidget* room)
{
    if (auto* dialog = qobject_cast<RoomDialog1VN*>(room)) {
        dialog->GetChatFrame();
    }
}

// The room's chat lives in its chat frame once made: the chat's parts are
// looked for there, not in the whole room.
const QWidget* ChatScope(QWidget* room)
{
    if (auto* dialog = qobject_cast<RoomDialog1VN*>(room)) {
        // Asks only for a frame that is already there. While it is null, or in another kind of
        // dialog, the search covers the whole room.
        if (const ChatFrame* frame = dialog->MadeChatFrame()) {
            return frame;
        }
    }
    return room;
}

// The tool row's box of that name, shown (null where the room has none).
QCheckBox* ShowRowBox(const QWidget* room, const QString& name)
{
    // The cast also gives null when a control has that name but is no check box, so callers need
    // just one test.
    auto* box = qobject_cast<QCheckBox*>(ChatToolFrame::FindControl(room, name));
    if (box != nullptr) {
        box->show();
    }
    return box;
}

// Casts to the base dialog, unlike the helpers above, so the preview reaches any kind of room
// dialog.
void PassToDialog(QWidget* room, bool fromOther, const QString& preview)
{
    if (auto* dialog = qobject_cast<RoomDialogBase*>(room)) {
        dialog->OnRecOtherChatMsg(fromOther, preview);
    }
}

} // namespace

// ------------------------------------------------------------ student

ModelChatStudent1VN::ModelChatStudent1VN(const RoomContext* context, QString pageFile, QString roomKind,
                                         bool member)
    : ModelChatBase(context, std::move(pageFile), std::move(roomKind), member)
{
}

void ModelChatStudent1VN::OnAVSDKSwitched(ESDKSwitchMode mode, EAVSDKType type, unsigned long error)
{
    ModelChatBase::OnAVSDKSwitched(mode, type, error);
    // Later successful switches come through here too; the done flag in InsertUserConduct keeps
    // the tip from appearing twice.
    if (error == 0 && GetCourseStyle() == COURSE_STYLE_1VMLC) {
        InsertUserConduct();
    }
}

void ModelChatStudent1VN::OnUserForbidTextChanged(USERID uid, bool)
{
    // An id of 0 is refused first, so it cannot match a current user whose id is itself still 0.
    // The flag goes unused because the state is read again from the service.
    if (uid != 0 && uid == GetCurrentUserUID()) {
        UpdateChatInputEnable();
    }
}

void ModelChatStudent1VN::OnAllForbidTextChanged(bool)
{
    UpdateChatInputEnable();
}

// Null when there is no view or it is of another type; callers test for it.
ViewChatStudent1VN* ModelChatStudent1VN::StudentView() const
{
    return dynamic_cast<ViewChatStudent1VN*>(GetRoomView().get());
}

// Works from both bans at once instead of the event's own flag. If a student's own ban is lifted
// while the whole class is silenced, IsForbidAllUser still holds and the input stays off. Without
// a room service the input is left enabled.
void ModelChatStudent1VN::UpdateChatInputEnable()
{
    IServiceQZRoom* service = GetRoomContext() ? GetRoomContext()->GetServiceQZRoom() : nullptr;
    bool enabled = true;
    if (service) {
        enabled = !(service->Text()->IsForbidAllUser() || service->SubClassText()->IsForbidCurUser());
    }
    if (ViewChatStudent1VN* view = StudentView()) {
        view->SetChatEnable(enabled);
    }
}

QString ModelChatStudent1VN::UserConductUrl() const
{
    QString url;
    QZUrlManager::GetInstance()->GetLCUserConductUrl(url);
    return url;
}

void ModelChatStudent1VN::InsertUserConduct()
{
    if (b_user_conduct_done) {
        return;
    }
    const QString url = UserConductUrl();
    if (url.isEmpty()) {
        // Tried again at the next successful switch.
        QZ_LOG(LogLevel::Info, QStringLiteral("[open class]user conduct url is empty"));
        return;
    }
    const QString title = QCoreApplication::translate("ModelChatStudent1VN", "#TIP_OPENCLASS_USER_CONDUCT");
    // Set before the address is checked, so a bad address is logged once and not tried at every
    // switch. An empty one returned earlier with the flag still false, which is what allows the
    // retry.
    b_user_conduct_done = true;
    // Strict parsing rejects a malformed address instead of mending it. An address with another
    // scheme, plain http for example, or without a host is refused as well.
    const QUrl address(url, QUrl::StrictMode);
    if (!address.isValid() || address.scheme() != QLatin1String("https") || address.host().isEmpty()) {
        QZ_LOG(LogLevel::Warning, QStringLiteral("[open class]user conduct url is not https, not shown"));
        return;
    }
    // Encoded, so the address cannot end the page marker it travels in.
    InsertLinkToChatWeb(HTML_TIP_INFO, title, QString::fromLatin1(address.toEncoded(QUrl::FullyEncoded)));
}

ViewChatStudent1VN::ViewChatStudent1VN(const RoomContext* context, QString pageFile, QString roomKind,
                                       bool member)
    : ViewChatBase(context, std::move(pageFile), std::move(roomKind), member)
{
}

void ViewChatStudent1VN::InitView()
{
    // Must come first: the box looked up below lives in this frame, and ChatPartsScope narrows the
    // search to it once it is made.
    MakeChatFrame(RoomWindowParent());
    ViewChatBase::InitView();
    if (QCheckBox* box = ShowRowBox(ChatPartsScope(), QStringLiteral("checkbox_only_look_teacher"))) {
        // The unique connection keeps a second InitView from making the slot run twice for one
        // click.
        connect(box, &QCheckBox::stateChanged, this, &ViewChatStudent1VN::OnOnlyLookTeacherSlot,
                Qt::UniqueConnection);
    }
    ShowChatFrame(RoomWindowParent());
}

// Worked out on every call, so a frame made later is picked up without anything being stored.
const QWidget* ViewChatStudent1VN::ChatPartsScope() const
{
    return ChatScope(RoomWindowParent());
}

// The filtering is done by the chat page; this only sends it one of two values under the same key.
void ViewChatStudent1VN::OnOnlyLookTeacherSlot(int state)
{
    CallCommChatSet(QStringLiteral("handle"), state == kChecked ? QStringLiteral("onlySeeTeacher")
                                                                : QStringLiteral("cancelSeeTeacher"));
}

void ViewChatStudent1VN::OnRecOtherChatMsg(const bool& fromOther, const QString& preview)
{
    PassToDialog(RoomWindowParent(), fromOther, preview);
}

// ------------------------------------------------------------ teacher

ModelChatTeacher1VN::ModelChatTeacher1VN(const RoomContext* context, QString pageFile, QString roomKind,
                                         bool member)
    : ModelChatBase(context, std::move(pageFile), std::move(roomKind), member)
{
}

ViewChatTeacher1VN* ModelChatTeacher1VN::TeacherView() const
{
    return dynamic_cast<ViewChatTeacher1VN*>(GetRoomView().get());
}

void ModelChatTeacher1VN::OnAllForbidTextChanged(bool forbid)
{
    ModelChatBase::OnAllForbidTextChanged(forbid);
    if (ViewChatTeacher1VN* view = TeacherView()) {
        view->SetForbidAllChecked(forbid);
    }
}

// The box is set from the new rights alone. 0x10000001 has the bit and checks it, 0x00000001 does
// not and clears it; the old rights only go to the base.
void ModelChatTeacher1VN::OnRoomRightChanged(unsigned long rightsNew, unsigned long rightsOld)
{
    ModelChatBase::OnRoomRightChanged(rightsNew, rightsOld);
    // Only the class's text bit: another right must not silence the class.
    if (ViewChatTeacher1VN* view = TeacherView()) {
        view->SetForbidAllChecked((rightsNew & kForbidAllTextRight) != 0);
    }
}

ViewChatTeacher1VN::ViewChatTeacher1VN(const RoomContext* context, QString pageFile, QString roomKind,
                                       bool member)
    : ViewChatBase(context, std::move(pageFile), std::move(roomKind), member)
{
}

void ViewChatTeacher1VN::InitView()
{
    MakeChatFrame(RoomWindowParent());
    ViewChatBase::InitView();
    if (QCheckBox* box = ShowRowBox(ChatPartsScope(), QStringLiteral("checkbox_forbid_all"))) {
        connect(box, &QCheckBox::stateChanged, this, &ViewChatTeacher1VN::OnForbidAllSlot,
                Qt::UniqueConnection);
    }
    ShowChatFrame(RoomWindowParent());
}

const QWidget* ViewChatTeacher1VN::ChatPartsScope() const
{
    return ChatScope(RoomWindowParent());
}

void ViewChatTeacher1VN::SetForbidAllChecked(bool checked)
{
    if (auto* box = qobject_cast<QCheckBox*>(
            ChatToolFrame::FindControl(ChatPartsScope(), QStringLiteral("checkbox_forbid_all")))) {
        // setChecked emits stateChanged only when the state differs. A change from the class
        // therefore runs OnForbidAllSlot once, and a repeat of the same state ends here instead of
        // circling between box and service.
        box->setChecked(checked);
    }
}

void ViewChatTeacher1VN::OnForbidAllSlot(int state)
{
    IServiceQZRoom* service = GetRoomContext() ? GetRoomContext()->GetServiceQZRoom() : nullptr;
    if (!service) {
        return;
    }
    // The box forbids while the call enables, so the state is turned round: checked sends false.
    service->Text()->EnableSendText(0, state != kChecked);
}

void ViewChatTeacher1VN::OnRecOtherChatMsg(const bool& fromOther, const QString& preview)
{
    PassToDialog(RoomWindowParent(), fromOther, preview);
}
