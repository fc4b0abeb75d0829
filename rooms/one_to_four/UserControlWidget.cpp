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
    QHBoxLayout* row = StartRow(QStringLiteral("button_1v4_student_handup"));
    m_handUp->hide();

    m_offWall = MakeButton(QStringLiteral("button_all_user_off_wall"),
                           QStringLiteral("/room/1VMv/bk_user_onwall.png"), "#TIP_ALL_OFFWALL");
    m_offWall->hide();
    m_microphone = MakeButton(QStringLiteral("button_1v4_student_microphone"),
                              QStringLiteral("/room/1VMv/bk_person_mic.png"), "#TIP_MICROPHONE");
    m_microphone->hide();
    m_muteAll = MakeButton(QStringLiteral("button_1v4_mute_all_student_microphone"),
                           QStringLiteral("/room/1VMv/bk_mutemic_all.png"), "#TIP_ALL_CLOSEMIC");
    m_muteAll->hide();
    m_starAll = MakeButton(QStringLiteral("button_1v4_send_all_star"),
                           QStringLiteral("/room/1VMv/sendstar.png"), "#TIP_ALL_SENDSTAR");
    m_starAll->hide();
    AddChatButtons();
    row->addStretch(1);

    UpdateControlVisibility();
}

void UserControlWidget1V4::UpdateControlVisibility()
{
    if (m_context == nullptr) {
        LogManager::WriteQZClientLog(QStringLiteral("QZUIRoom1V4"),
                                     QStringLiteral("UserControlWidget::UpdateControlVisibility"),
                                     QStringLiteral("[Info] %1").arg(QStringLiteral("room conext is null")));
        return;
    }
    const bool teacher = m_context->IsTeacher();
    m_handUp->setVisible(!teacher);
    m_offWall->setVisible(teacher);
    m_muteAll->setVisible(teacher);
}
