/*
 * Builds a small frameless message box in code and reports the user's choice through a signal. The
 * constructor lays out a title, a message and two buttons; SetTip then fills in the text and
 * settles which buttons stay; a press on a button emits emitSelectItem, true for sure and false
 * for cancel, and closes the dialog. Since a frameless window has no title bar to drag, the two
 * mouse handlers move it themselves and share the offset in m_dragOffset.
 */
#include "widgets/MsgBoxDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

MsgBoxDialog::MsgBoxDialog(QWidget* parent) : QDialog(parent)
{
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    // The panel's corners are rounded; without this attribute the window would show as an opaque
    // rectangle behind them.
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(366, 215);
    setObjectName("MsgBoxDialog");

    auto* outer = new QHBoxLayout(this);
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* panel = new QWidget(this);
    panel->setObjectName("msgBoxPanel");
    panel->setStyleSheet("QWidget{border-radius:10px; background-color:white}");
    outer->addWidget(panel);

    auto* rows = new QVBoxLayout(panel);

    auto* titleRow = new QHBoxLayout();
    titleRow->addItem(new QSpacerItem(10, 10, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto* title = new QLabel(QStringLiteral("提示"), panel);
    title->setObjectName("msgBoxTitle");
    title->setAlignment(Qt::AlignCenter);
    QFont titleFont("Microsoft YaHei");
    titleFont.setPointSize(16);
    titleFont.setWeight(QFont::Normal);
    title->setFont(titleFont);
    titleRow->addWidget(title);
    titleRow->addItem(new QSpacerItem(10, 10, QSizePolicy::Expanding, QSizePolicy::Minimum));
    // The stretch factors 1, 3 and 1 of the three rows give the message the largest share of the
    // height.
    rows->addLayout(titleRow, 1);

    auto* messageRow = new QHBoxLayout();
    messageRow->setContentsMargins(5, 0, 5, 0);
    m_messageLabel = new QLabel(panel);
    m_messageLabel->setObjectName("msgBoxMessage");
    m_messageLabel->setAlignment(Qt::AlignCenter);
    // The dialog's width is fixed, so a long message has to wrap instead of widening the label.
    m_messageLabel->setWordWrap(true);
    m_messageLabel->setStyleSheet(
        "QLabel{color:rgb(81, 95, 111); font-family: 'Microsoft YaHei'; font-size: 14px;}");
    messageRow->addWidget(m_messageLabel);
    rows->addLayout(messageRow, 3);

    auto* buttonRow = new QHBoxLayout();
    buttonRow->addItem(new QSpacerItem(10, 10, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_cancelButton = new QPushButton(tr("#MSGBOX_CANCLE"), panel);
    m_cancelButton->setObjectName("msgBoxCancel");
    m_cancelButton->setFixedSize(80, 32);
    m_cancelButton->setStyleSheet(
        "QPushButton{border-radius:4px;background-color:rgb(242,243,245);border:none;"
        "color:rgb(78, 89, 105);  font-family: 'Microsoft YaHei'; font-size: 14px;}");
    buttonRow->addWidget(m_cancelButton);
    buttonRow->addSpacing(8);
    m_sureButton = new QPushButton(tr("#MSGBOX_SURE"), panel);
    m_sureButton->setObjectName("msgBoxSure");
    m_sureButton->setFixedSize(80, 32);
    m_sureButton->setStyleSheet(
        "QPushButton{border-radius:4px;background-color:rgb(53,146,250);border:none;"
        "color:rgb(255, 255, 255); font-family: 'Microsoft YaHei'; font-size: 14px;}");
    buttonRow->addWidget(m_sureButton);
    buttonRow->addItem(new QSpacerItem(10, 10, QSizePolicy::Expanding, QSizePolicy::Minimum));
    rows->addLayout(buttonRow, 1);

    // On the press, not the click: a release outside still counts.
    connect(m_sureButton, &QPushButton::pressed, this, [this] {
        // The answer goes out before close(), so a directly connected slot runs while the dialog
        // is still up. close() is the same for both buttons: the bool alone tells them apart.
        emit emitSelectItem(true);
        close();
    });
    connect(m_cancelButton, &QPushButton::pressed, this, [this] {
        emit emitSelectItem(false);
        close();
    });
}

void MsgBoxDialog::SetTip(const QString& message, int buttonType)
{
    if (m_messageLabel == nullptr) {
        return;
    }
    m_messageLabel->setText(message);
    switch (buttonType) {
    case MSG_BUTTON_NONE:
        m_sureButton->hide();
        m_cancelButton->hide();
        break;
    case MSG_BUTTON_CANCEL_ONLY:
        m_sureButton->hide();
        break;
    case MSG_BUTTON_SURE_ONLY:
        m_cancelButton->hide();
        break;
    // Another value leaves both buttons as they are, which on a new dialog means both are shown.
    default:
        break;
    }
}

void MsgBoxDialog::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // The cursor's distance from the window's corner: a press at (130, 120) on a window at
        // (100, 100) stores (30, 20), and a move to (230, 170) then puts the window at (200, 150).
        m_dragOffset = event->globalPos() - frameGeometry().topLeft();
        event->accept();
    }
}

void MsgBoxDialog::mouseMoveEvent(QMouseEvent* event)
{
    // In a move event button() is always NoButton; the held buttons are in buttons().
    if (event->buttons() & Qt::LeftButton) {
        move(event->globalPos() - m_dragOffset);
        event->accept();
    }
}
