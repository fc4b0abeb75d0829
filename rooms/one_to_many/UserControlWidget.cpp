/*
 * Builds the room's control bar for the role of the user and decides which of its buttons show.
 * InitUI makes the controls once, in the order in which they stand in the row, and ends by calling
 * UpdateControlVisibility, which can be called again later. A control that the role does not get
 * stays a null pointer, so code here checks before using one. The commend button is the exception
 * that can still be made after InitUI, when the course turns out to call for it.
 */
#include "UserControlWidget.h"

#include "Room1VMvContext.h"
#include "config/IniManager.h"
#include "log/LogManager.h"
#include "records/IQZCourse.h"
#include "widgets/ImageCheckBox.h"
#include "widgets/ImageColorButton.h"

#include <QCoreApplication>
#include <QHBoxLayout>

namespace {

constexpr int kCommendStyle = 9;
constexpr int kCommendSubType = 8;

QString Tr(const char* key)
{
    // The translation context is this fixed text, not the name of the class. A key without a
    // translation comes back unchanged and would show as it stands.
    return QCoreApplication::translate("UserControlWidget", key);
}

} // namespace

UserControlWidget1VMv::UserControlWidget1VMv(const RoomContext* context, QWidget* parent)
    : GroupControlBar(context, parent, Qt::Alignment())
{
}

UserControlWidget1VMv::~UserControlWidget1VMv() = default;

void UserControlWidget1VMv::InitUI()
{
    // A role's bar holds the controls its views may show: the teacher's,
    // or the hand-up box and the microphone of everyone else. A watching
    // staff member runs the teacher's wall model, which finds the all-off-
    // wall button: made for them too, hidden. Without a context every
    // control is made.
    const bool known = m_context != nullptr;
    // Without a context both flags are false. That is why the tests below read "not student" and
    // "not teacher": they let every control through in that case, while the mute-all button needs
    // the extra "not known".
    const bool teacher = known && m_context->IsTeacher();
    const bool student = known && m_context->IsStudent();
    StartRow(teacher ? QString() : QStringLiteral("ControlOptionHandup"));
    // A teacher's row is started without a hand-up name, and the box may then be null.
    if (m_handUp != nullptr) {
        m_handUp->setToolTip(Tr("#TIP_HANDUP"));
    }
    if (!known || ShowsCommend()) {
        MakeCommend();
    }
    if (!student) {
        m_allOffWall = MakeButton(QStringLiteral("button_all_user_off_wall"),
                                  QStringLiteral("/room/1VMv/bk_user_onwall.png"), "#TIP_ALL_OFFWALL");
        m_allOffWall->setEnabled(false);
    }
    if (teacher || !known) {
        m_muteAll = MakeButton(QStringLiteral("ControlButtonMuteMicAll"),
                               QStringLiteral("/room/1VMv/bk_mutemic_all.png"), "#TIP_ALL_CLOSEMIC");
    }
    if (!teacher) {
        m_microphone = MakeButton(QStringLiteral("ControlButtonMicrophone"),
                                  QStringLiteral("/room/1VMv/bk_person_mutemic.png"), "#OPEN_MIC");
    }
    AddChatButtons();

    if (teacher) {
        m_autoSticker = MakeButton(QStringLiteral("button_auto_add_video_beautiful"),
                                   QStringLiteral("/room/1VMv/bk_add_vb.png"),
                                   "#TIP_CONTROL_BUTTON_NAME_AUTO_ADD_VIDEO_BEAUTIFU");
        m_stopAutoSticker = MakeButton(QStringLiteral("button_not_auto_add_video_beautiful"),
                                       QStringLiteral("/room/1VMv/bk_clear_vb.png"),
                                       "#TIP_CONTROL_BUTTON_NAME_NOT_AUTO_ADD_VIDEO_BEAUTIFU");
        // Without the one-to-many context the setting counts as off. Exactly one of the two
        // buttons is visible: the add button while it is off, the clear button while it is on.
        const auto* context = dynamic_cast<const Room1VMvContext*>(m_context);
        const bool autoOn = context != nullptr && context->IsAutoAddVideoBeautify();
        m_autoSticker->setVisible(!autoOn);
        m_stopAutoSticker->setVisible(autoOn);
    }

    // Comes last, as it can only show or hide controls that have been made.
    UpdateControlVisibility();
}

// All three must hold: the user is a teacher, the style matches and the course is there with the
// matching sub-type. While the course is still null the answer is false.
bool UserControlWidget1VMv::ShowsCommend() const
{
    if (m_context == nullptr || !m_context->IsTeacher()) {
        return false;
    }
    const IQZCourse* course = m_context->GetCourse();
    return static_cast<int>(m_context->GetCourseStyle()) == kCommendStyle && course != nullptr &&
           static_cast<int>(course->GetSubCourseType()) == kCommendSubType;
}

// Needs the row's layout in place, so it can run only after StartRow.
void UserControlWidget1VMv::MakeCommend()
{
    m_commend = new ImageColorButton(this);
    m_commend->setObjectName(QStringLiteral("button_commend_video_wall"));
    m_commend->setFixedSize(kButton, kButton);
    // Its place is after the hand-up box, also when it is made late.
    static_cast<QHBoxLayout*>(layout())->insertWidget(m_handUp != nullptr ? 1 : 0, m_commend);
    // The four states lie side by side in one picture, each 21 wide and 22 high, so their left
    // edges are at 0, 21, 42 and 63.
    m_commend->SetButtomImage(QRectF(2, 2, 20, 20),
                              IniManager::GetImageResFolderPath() +
                                  QStringLiteral("/room/1VMv/kb_commend_onwall.png"),
                              QRectF(0, 0, 21, 22), true, QRectF(21, 0, 21, 22), true, QRectF(42, 0, 21, 22),
                              true, QRectF(63, 0, 21, 22));
    m_commend->setToolTip(Tr("#TIP_STRING_COMMEND_VIDEO_BTN"));
}

void UserControlWidget1VMv::UpdateControlVisibility()
{
    // Accepts null, because a role's bar lacks the controls of the other roles.
    const auto show = [](QWidget* control, bool shown) {
        if (control != nullptr) {
            control->setVisible(shown);
        }
    };
    if (m_context == nullptr) {
        QZ_LOG_FN(QStringLiteral("UserControlWidget::UpdateControlVisibility"), LogLevel::Info,
                  QStringLiteral("room conext is null"));
        // With no role to go by, everything made is shown. The sticker buttons are not in the
        // list, since they are made only for a known teacher.
        QWidget* const controls[] = {m_handUp, m_commend, m_allOffWall, m_muteAll, m_microphone};
        for (QWidget* control : controls) {
            show(control, true);
        }
        return;
    }
    // Each control is shown or hidden once: one shown and then hidden at
    // once would be polished for nothing.
    const bool teacher = m_context->IsTeacher();
    const bool commend = ShowsCommend();
    // The course may have become known after InitUI, so the button is made here on first need;
    // later calls find it and only switch its visibility.
    if (commend && m_commend == nullptr) {
        MakeCommend();
    }
    show(m_handUp, !teacher);
    show(m_commend, commend);
    show(m_allOffWall, teacher);
    show(m_muteAll, teacher);
    show(m_microphone, !teacher);
}
