#include "UserControlWidget.h"

#include "Room1VMvContext.h"
#include "config/IniManager.h"
#include "log/LogManager.h"
#include "records/IQZCourse.h"
#include "room_ui/ChatControlDialog.h"
#include "widgets/ImageCheckBox.h"
#include "widgets/ImageColorButton.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPainter>

namespace {

constexpr int kButton = 24;
constexpr int kCommendStyle = 9;
constexpr int kCommendSubType = 8;

QString Tr(const char* key)
{
    return QCoreApplication::translate("UserControlWidget", key);
}

} // namespace

UserControlWidget1VMv::UserControlWidget1VMv(const RoomContext* context, QWidget* parent)
    : QWidget(parent), m_context(context)
{
}

UserControlWidget1VMv::~UserControlWidget1VMv() = default;

ImageColorButton* UserControlWidget1VMv::MakeButton(const QString& name, const QString& picture,
                                                    const char* tip)
{
    auto* button = new ImageColorButton(this);
    button->setObjectName(name);
    button->setFixedSize(kButton, kButton);
    layout()->addWidget(button);
    button->SetButtomImage(IniManager::GetImageResFolderPath() + picture, QRectF(0, 0, 24, 24), true,
                           QRectF(24, 0, 24, 24), true, QRectF(48, 0, 24, 24), true, QRectF(72, 0, 24, 24));
    button->setToolTip(Tr(tip));
    return button;
}

void UserControlWidget1VMv::InitUI()
{
    auto* row = new QHBoxLayout(this);
    row->setSpacing(9);
    row->setContentsMargins(9, 9, 0, 0);
    const QString images = IniManager::GetImageResFolderPath();

    m_handUp = new ImageCheckBox(this);
    m_handUp->setObjectName(QStringLiteral("ControlOptionHandup"));
    m_handUp->setFixedSize(kButton, kButton);
    row->addWidget(m_handUp);
    const QString handUp = images + QStringLiteral("/room/1VMv/bk_user_handup.png");
    m_handUp->SetNormalImage(handUp, QRect(0, 0, 24, 24), true, QRect(24, 0, 24, 24), true,
                             QRect(48, 0, 24, 24), true, QRect(72, 0, 24, 24));
    m_handUp->SetCheckedImage(handUp, QRect(48, 0, 24, 24), false, QRect(), false, QRect(), false, QRect());
    m_handUp->setToolTip(Tr("#TIP_HANDUP"));
    m_handUp->show();

    m_commend = new ImageColorButton(this);
    m_commend->setObjectName(QStringLiteral("button_commend_video_wall"));
    m_commend->setFixedSize(kButton, kButton);
    row->addWidget(m_commend);
    m_commend->SetButtomImage(QRectF(2, 2, 20, 20),
                              images + QStringLiteral("/room/1VMv/kb_commend_onwall.png"),
                              QRectF(0, 0, 21, 22), true, QRectF(21, 0, 21, 22), true, QRectF(42, 0, 21, 22),
                              true, QRectF(63, 0, 21, 22));
    m_commend->setToolTip(Tr("#TIP_STRING_COMMEND_VIDEO_BTN"));
    m_commend->show();

    m_allOffWall = MakeButton(QStringLiteral("button_all_user_off_wall"),
                              QStringLiteral("/room/1VMv/bk_user_onwall.png"), "#TIP_ALL_OFFWALL");
    m_allOffWall->show();
    m_allOffWall->setEnabled(false);
    m_muteAll = MakeButton(QStringLiteral("ControlButtonMuteMicAll"),
                           QStringLiteral("/room/1VMv/bk_mutemic_all.png"), "#TIP_ALL_CLOSEMIC");
    m_muteAll->show();
    m_microphone = MakeButton(QStringLiteral("ControlButtonMicrophone"),
                              QStringLiteral("/room/1VMv/bk_person_mutemic.png"), "#OPEN_MIC");
    m_microphone->show();
    m_chat = MakeButton(QStringLiteral("button_open_chat_dialog"),
                        QStringLiteral("/room/1VMv/bk_user_chat.png"), "#STRING_CHAT_BOX_VALUE");
    m_chat->show();
    m_chatMarked = MakeButton(QStringLiteral("button_open_chat_dialog1"),
                              QStringLiteral("/room/1VMv/bk_user_chat1.png"), "#STRING_CHAT_BOX_VALUE");
    m_chatMarked->hide();
    connect(m_chat, &QPushButton::clicked, this, &UserControlWidget1VMv::SlotClickChatControl);
    connect(m_chatMarked, &QPushButton::clicked, this, &UserControlWidget1VMv::SlotClickChatControl);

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
        return;
    }
    if (m_context->IsTeacher()) {
        m_handUp->hide();
        m_commend->hide();
        const IQZCourse* course = m_context->GetCourse();
        if (static_cast<int>(m_context->GetCourseStyle()) == kCommendStyle && course != nullptr &&
            static_cast<int>(course->GetSubCourseType()) == kCommendSubType) {
            m_commend->show();
        }
        m_allOffWall->show();
        m_muteAll->show();
        m_microphone->hide();
        return;
    }
    m_handUp->show();
    m_commend->hide();
    m_allOffWall->hide();
    m_muteAll->hide();
    m_microphone->show();
}

ChatControlDialog* UserControlWidget1VMv::GetChatControlDialog()
{
    if (m_chatDialog == nullptr) {
        m_chatDialog = new ChatControlDialog(m_context, this);
        m_chatDialog->hide();
    }
    return m_chatDialog;
}

void UserControlWidget1VMv::SlotClickChatControl()
{
    ChatControlDialog* chat = GetChatControlDialog();
    chat->show();
    chat->raise();
}

void UserControlWidget1VMv::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(255, 255, 255, 255));
    QWidget::paintEvent(event);
}
