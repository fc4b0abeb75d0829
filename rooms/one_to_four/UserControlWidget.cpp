#include "UserControlWidget.h"

#include "log/LogManager.h"
#include "room_ui/RoomContext.h"
#include "widgets/ImageCheckBox.h"
#include "widgets/ImageColorButton.h"

#include <QHBoxLayout>

UserControlWidget1V4::UserControlWidget1V4(const RoomContext* context, QWidget* parent)
    : GroupControlBar(context, parent, Qt::AlignTop)
{
}

UserControlWidget1V4::~UserControlWidget1V4() = default;

void UserControlWidget1V4::InitControls()
{
    if (layout() != nullptr) {
        return;
    }
    // A role's bar holds the buttons its views may show: the teacher's
    // three, or a hand-up box and a student's microphone. A button another
    // role's view shows would stay hidden in this room. Without a context
    // every button is made, hidden but the chat.
    const bool known = m_context != nullptr;
    const bool teacher = known && m_context->IsTeacher();
    const bool student = known && m_context->IsStudent();
    QHBoxLayout* row = StartRow(teacher ? QString() : QStringLiteral("button_1v4_student_handup"));
    if (m_handUp) {
        m_handUp->hide();
    }
    const auto make = [this](bool wanted, const char* name, const char* picture, const char* tip) {
        ImageColorButton* button = nullptr;
        if (wanted) {
            button = MakeButton(QLatin1String(name), QLatin1String(picture), tip);
            button->hide();
        }
        return button;
    };
    m_offWall = make(teacher || !known, "button_all_user_off_wall", "/room/1VMv/bk_user_onwall.png",
                     "#TIP_ALL_OFFWALL");
    m_microphone = make(student || !known, "button_1v4_student_microphone", "/room/1VMv/bk_person_mic.png",
                        "#TIP_MICROPHONE");
    m_muteAll = make(teacher || !known, "button_1v4_mute_all_student_microphone",
                     "/room/1VMv/bk_mutemic_all.png", "#TIP_ALL_CLOSEMIC");
    m_starAll =
        make(teacher || !known, "button_1v4_send_all_star", "/room/1VMv/sendstar.png", "#TIP_ALL_SENDSTAR");
    AddChatButtons();
    row->addStretch(1);

    UpdateControlVisibility();
}

void UserControlWidget1V4::UpdateControlVisibility()
{
    if (m_context == nullptr) {
        QZ_LOG_FN(QStringLiteral("UserControlWidget::UpdateControlVisibility"), LogLevel::Info,
                  QStringLiteral("room conext is null"));
        return;
    }
    const bool teacher = m_context->IsTeacher();
    if (m_handUp != nullptr) {
        m_handUp->setVisible(!teacher);
    }
    // The star to all is the teacher's too: shown with the others before
    // the bar shows, not alone by its view, which lays the shown bar out
    // again.
    for (ImageColorButton* button : {m_offWall, m_muteAll, m_starAll}) {
        if (button != nullptr) {
            button->setVisible(teacher);
        }
    }
}
