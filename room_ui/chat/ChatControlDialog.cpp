#include "room_ui/ChatControlDialog.h"

#include "config/IniManager.h"
#include "room_ui/ChatFrame.h"
#include "widgets/ImageColorButton.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

// Frameless from the start: changing a window's flags later makes it again
// and polishes every child a second time.
ChatControlDialog::ChatControlDialog(const RoomContext* context, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_context(context)
{
    setObjectName(QStringLiteral("chat_control_dialog"));
    resize(380, 540);
    InitContent();
}

void ChatControlDialog::InitContent()
{
    auto* column = new QVBoxLayout(this);
    column->setSpacing(0);
    column->setContentsMargins(1, 1, 1, 1);

    auto* titleBar = new QWidget(this);
    titleBar->setFixedHeight(kTitleHeight);
    column->addWidget(titleBar);
    auto* row = new QHBoxLayout(titleBar);
    row->setSpacing(0);
    row->setContentsMargins(16, 0, 16, 0);

    m_title =
        new QLabel(QCoreApplication::translate("ChatControlDialog", "#STRING_CHAT_BOX_VALUE"), titleBar);
    m_title->setObjectName(QStringLiteral("chat_control_title"));
    row->addWidget(m_title);

    m_close = new ImageColorButton(titleBar);
    m_close->setObjectName(QStringLiteral("chat_control_close"));
    m_close->SetButtomImage(IniManager::GetImageResFolderPath() +
                                QStringLiteral("/room/caption/class_close.png"),
                            QRectF(0, 0, 24, 24), true, QRectF(24, 0, 24, 24), true, QRectF(48, 0, 24, 24),
                            true, QRectF(72, 0, 24, 24));
    m_close->setFixedSize(24, 24);
    row->addWidget(m_close);
    connect(m_close, &QPushButton::clicked, this, &QWidget::hide);

    m_chatFrame = new ChatFrame(m_context, this);
    column->addWidget(m_chatFrame);
}

void ChatControlDialog::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(248, 213, 92, 255));
    QDialog::paintEvent(event);
}

void ChatControlDialog::mousePressEvent(QMouseEvent* event)
{
    if (event->pos().y() <= kTitleHeight && !isMaximized()) {
        m_dragging = true;
        m_lastPos = event->globalPos();
    } else {
        m_dragging = false;
    }
    QDialog::mousePressEvent(event);
}

void ChatControlDialog::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging) {
        move(pos() + event->globalPos() - m_lastPos);
        m_lastPos = event->globalPos();
    }
    QDialog::mouseMoveEvent(event);
}

void ChatControlDialog::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_dragging) {
        m_dragging = false;
        move(pos() + event->globalPos() - m_lastPos);
    }
    QDialog::mouseReleaseEvent(event);
}

// A close from the window manager hides like the close button: releasing
// the chat frame here would leave an empty window for the rest of the
// class.
void ChatControlDialog::closeEvent(QCloseEvent* event)
{
    event->ignore();
    hide();
}
