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
    QHBoxLayout* row = StartRow(QStringLiteral("ControlOptionHandup"));
    const QString images = IniManager::GetImageResFolderPath();
    m_handUp->setToolTip(Tr("#TIP_HANDUP"));

    m_commend = new ImageColorButton(this);
    m_commend->setObjectName(QStringLiteral("button_commend_video_wall"));
    m_commend->setFixedSize(kButton, kButton);
    row->addWidget(m_commend);
    m_commend->SetButtomImage(QRectF(2, 2, 20, 20),
                              images + QStringLiteral("/room/1VMv/kb_commend_onwall.png"),
                              QRectF(0, 0, 21, 22), true, QRectF(21, 0, 21, 22), true, QRectF(42, 0, 21, 22),
                              true, QRectF(63, 0, 21, 22));
    m_commend->setToolTip(Tr("#TIP_STRING_COMMEND_VIDEO_BTN"));

    m_allOffWall = MakeButton(QStringLiteral("button_all_user_off_wall"),
                              QStringLiteral("/room/1VMv/bk_user_onwall.png"), "#TIP_ALL_OFFWALL");
    m_allOffWall->setEnabled(false);
    m_muteAll = MakeButton(QStringLiteral("ControlButtonMuteMicAll"),
                           QStringLiteral("/room/1VMv/bk_mutemic_all.png"), "#TIP_ALL_CLOSEMIC");
    m_microphone = MakeButton(QStringLiteral("ControlButtonMicrophone"),
                              QStringLiteral("/room/1VMv/bk_person_mutemic.png"), "#OPEN_MIC");
    AddChatButtons();

    if (m_context != nullptr && m_context->IsTeacher()) {
        m_autoSticker = MakeButton(QStringLiteral("button_auto_add_video_beautiful"),
                                   QStringLiteral("/room/1VMv/bk_add_vb.png"),
                                   "#TIP_CONTROL_BUTTON_NAME_AUTO_ADD_VIDEO_BEAUTIFU");
        m_stopAutoSticker = MakeButton(QStringLiteral("button_not_auto_add_video_beautiful"),
                                       QStringLiteral("/room/1VMv/bk_clear_vb.png"),
                                       "#TIP_CONTROL_BUTTON_NAME_NOT_AUTO_ADD_VIDEO_BEAUTIFU");
        const auto* context = dynamic_cast<const Room1VMvContext*>(m_context);
        const bool autoOn = context != nullptr && context->IsAutoAddVideoBeautify();
        m_autoSticker->setVisible(!autoOn);
        m_stopAutoSticker->setVisible(autoOn);
    }

    UpdateControlVisibility();
}

void UserControlWidget1VMv::UpdateControlVisibility()
{
    if (m_context == nullptr) {
        LogManager::WriteQZClientLog(QStringLiteral("QZUIRoom1VMv"),
                                     QStringLiteral("UserControlWidget::UpdateControlVisibility"),
                                     QStringLiteral("[Info] %1").arg(QStringLiteral("room conext is null")));
        QWidget* const controls[] = {m_handUp, m_commend, m_allOffWall, m_muteAll, m_microphone};
        for (QWidget* control : controls) {
            control->show();
        }
        return;
    }
    // Each control is shown or hidden once: one shown and then hidden at
    // once would be polished for nothing.
    const bool teacher = m_context->IsTeacher();
    bool commend = false;
    if (teacher) {
        const IQZCourse* course = m_context->GetCourse();
        commend = static_cast<int>(m_context->GetCourseStyle()) == kCommendStyle && course != nullptr &&
                  static_cast<int>(course->GetSubCourseType()) == kCommendSubType;
    }
    m_handUp->setVisible(!teacher);
    m_commend->setVisible(commend);
    m_allOffWall->setVisible(teacher);
    m_muteAll->setVisible(teacher);
    m_microphone->setVisible(!teacher);
}
