/*
 * Builds two frameless, always-on-top windows: one shows a picture handed to it, the other a
 * translated hint in a dashed box.
 */
#include "room_ui/VideoWallWidgets.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

// With no parent, the window isn't deleted by Qt's object tree, so its creator must handle that.
DragWindow::DragWindow() : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_label = new QLabel(this);
    // The picture is stretched to the label's size, without keeping its proportions.
    m_label->setScaledContents(true);
    layout->addWidget(m_label);
}

void DragWindow::SetPixmap(const QPixmap& picture)
{
    m_label->setPixmap(picture);
}

VideoOffWallTipWnd::VideoOffWallTipWnd(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    // Lets the frame's fill, alpha 92 of 255 (about 36% opaque), show what lies behind the window.
    setAttribute(Qt::WA_TranslucentBackground);
    auto* outer = new QHBoxLayout(this);
    outer->setObjectName(QStringLiteral("horizontalLayout"));
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("frame"));
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    // QLabel derives from QFrame, so a selector without the object name would also draw the border
    // around the label.
    frame->setStyleSheet(
        QStringLiteral("QFrame#frame{border: 2px dashed rgb(255,172,0); background-color: rgba(0,0,0,92);}"));
    outer->addWidget(frame);
    auto* inner = new QHBoxLayout(frame);
    inner->setObjectName(QStringLiteral("horizontalLayout_2"));
    inner->setSpacing(0);
    inner->setContentsMargins(20, 20, 20, 20);
    auto* label = new QLabel(frame);
    label->setObjectName(QStringLiteral("label"));
    label->setMinimumHeight(55);
    // Height stays 55 however far the text wraps; a long translation gets cut off.
    label->setMaximumHeight(55);
    QFont font(QString::fromUtf8("微软雅黑"));
    font.setPointSize(12);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: rgb(255, 255, 255);"));
    label->setText(tr("#TIP_DRAG_WALLVIDEO"));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    inner->addWidget(label);
}
