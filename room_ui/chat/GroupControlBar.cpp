#include "room_ui/GroupControlBar.h"

#include "config/IniManager.h"
#include "room_ui/ChatControlDialog.h"
#include "widgets/ImageCheckBox.h"
#include "widgets/ImageColorButton.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPainter>

GroupControlBar::GroupControlBar(const RoomContext* context, QWidget* parent, Qt::Alignment buttonAlignment)
    : QWidget(parent), m_context(context), m_alignment(buttonAlignment)
{
}

GroupControlBar::~GroupControlBar() = default;

QHBoxLayout* GroupControlBar::StartRow(const QString& handUpName)
{
    auto* row = new QHBoxLayout(this);
    row->setSpacing(9);
    row->setContentsMargins(9, 9, 0, 0);
    if (handUpName.isEmpty()) {
        return row;
    }
    m_handUp = new ImageCheckBox(this);
    m_handUp->setObjectName(handUpName);
    m_handUp->setFixedSize(kButton, kButton);
    row->addWidget(m_handUp, 0, m_alignment);
    const QString handUp =
        IniManager::GetImageResFolderPath() + QStringLiteral("/room/1VMv/bk_user_handup.png");
    m_handUp->SetNormalImage(handUp, QRect(0, 0, 24, 24), true, QRect(24, 0, 24, 24), true,
                             QRect(48, 0, 24, 24), true, QRect(72, 0, 24, 24));
    m_handUp->SetCheckedImage(handUp, QRect(48, 0, 24, 24), false, QRect(), false, QRect(), false, QRect());
    return row;
}

ImageColorButton* GroupControlBar::MakeButton(const QString& name, const QString& picture, const char* tip)
{
    auto* button = new ImageColorButton(this);
    button->setObjectName(name);
    // (A picture only: the tooltip names it.)
    button->setToolTip(QCoreApplication::translate("UserControlWidget", tip));
    button->setFixedSize(kButton, kButton);
    static_cast<QHBoxLayout*>(layout())->addWidget(button, 0, m_alignment);
    button->SetButtomImage(IniManager::GetImageResFolderPath() + picture, QRectF(0, 0, 24, 24), true,
                           QRectF(24, 0, 24, 24), true, QRectF(48, 0, 24, 24), true, QRectF(72, 0, 24, 24));
    return button;
}

void GroupControlBar::AddChatButtons()
{
    m_chat = MakeButton(QStringLiteral("button_open_chat_dialog"),
                        QStringLiteral("/room/1VMv/bk_user_chat.png"), "#STRING_CHAT_BOX_VALUE");
    m_chat->show();
    m_chatMarked = MakeButton(QStringLiteral("button_open_chat_dialog1"),
                              QStringLiteral("/room/1VMv/bk_user_chat1.png"), "#STRING_CHAT_BOX_VALUE");
    m_chatMarked->hide();
    connect(m_chat, &QPushButton::clicked, this, &GroupControlBar::SlotClickChatControl);
    connect(m_chatMarked, &QPushButton::clicked, this, &GroupControlBar::SlotClickChatControl);
}

ChatControlDialog* GroupControlBar::GetChatControlDialog()
{
    if (m_chatDialog == nullptr) {
        m_chatDialog = new ChatControlDialog(m_context, this);
        m_chatDialog->hide();
        emit ChatControlDialogMade();
    }
    return m_chatDialog;
}

void GroupControlBar::SlotClickChatControl()
{
    ChatControlDialog* chat = GetChatControlDialog();
    chat->show();
    chat->raise();
}

void GroupControlBar::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(255, 255, 255, 255));
    QWidget::paintEvent(event);
}
