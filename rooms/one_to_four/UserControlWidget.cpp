#include "UserControlWidget.h"

#include "config/IniManager.h"
#include "log/LogManager.h"
#include "room_ui/ChatControlDialog.h"
#include "room_ui/RoomContext.h"
#include "widgets/ImageCheckBox.h"
#include "widgets/ImageColorButton.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPainter>

UserControlWidget1V4::UserControlWidget1V4(const RoomContext* context, QWidget* parent)
    : QWidget(parent), m_context(context)
{
}

UserControlWidget1V4::~UserControlWidget1V4() = default;

ImageColorButton* UserControlWidget1V4::MakeButton(const QString& name, const QString& picture,
                                                   const char* tip)
{
    auto* button = new ImageColorButton(this);
    button->setObjectName(name);
    // (A picture only: the tooltip names it.)
    button->setToolTip(QCoreApplication::translate("UserControlWidget", tip));
    button->setFixedSize(kButton, kButton);
    static_cast<QHBoxLayout*>(layout())->addWidget(button, 0, Qt::AlignTop);
    button->SetButtomImage(IniManager::GetImageResFolderPath() + picture, QRectF(0, 0, 24, 24), true,
                           QRectF(24, 0, 24, 24), true, QRectF(48, 0, 24, 24), true, QRectF(72, 0, 24, 24));
    return button;
}

void UserControlWidget1V4::InitControls()
{
    if (layout() != nullptr) {
        return;
    }
    auto* row = new QHBoxLayout(this);
    row->setSpacing(9);
    row->setContentsMargins(9, 9, 0, 0);
    const QString images = IniManager::GetImageResFolderPath();

    m_handUp = new ImageCheckBox(this);
    m_handUp->setObjectName(QStringLiteral("button_1v4_student_handup"));
    m_handUp->setFixedSize(kButton, kButton);
    row->addWidget(m_handUp, 0, Qt::AlignTop);
    const QString handUp = images + QStringLiteral("/room/1VMv/bk_user_handup.png");
    m_handUp->SetNormalImage(handUp, QRect(0, 0, 24, 24), true, QRect(24, 0, 24, 24), true,
                             QRect(48, 0, 24, 24), true, QRect(72, 0, 24, 24));
    m_handUp->SetCheckedImage(handUp, QRect(48, 0, 24, 24), false, QRect(), false, QRect(), false, QRect());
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
    m_chat = MakeButton(QStringLiteral("button_open_chat_dialog"),
                        QStringLiteral("/room/1VMv/bk_user_chat.png"), "#STRING_CHAT_BOX_VALUE");
    m_chat->show();
    connect(m_chat, &QPushButton::clicked, this, &UserControlWidget1V4::SlotClickChatControl);
    m_chatMarked = MakeButton(QStringLiteral("button_open_chat_dialog1"),
                              QStringLiteral("/room/1VMv/bk_user_chat1.png"), "#STRING_CHAT_BOX_VALUE");
    m_chatMarked->hide();
    connect(m_chatMarked, &QPushButton::clicked, this, &UserControlWidget1V4::SlotClickChatControl);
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

ChatControlDialog* UserControlWidget1V4::GetChatControlDialog()
{
    if (m_chatDialog == nullptr) {
        m_chatDialog = new ChatControlDialog(m_context, this);
        m_chatDialog->hide();
    }
    return m_chatDialog;
}

void UserControlWidget1V4::SlotClickChatControl()
{
    ChatControlDialog* chat = GetChatControlDialog();
    chat->show();
    chat->raise();
}

void UserControlWidget1V4::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(255, 255, 255, 255));
    QWidget::paintEvent(event);
}
