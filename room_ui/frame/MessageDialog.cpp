#include "room_ui/MessageDialog.h"

#include "data/DataProvider.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const char* const kLeftStyle = "QPushButton {    background-color: white;    color: %1;    border: 1px solid "
                               "#CCCCCC;    border-radius: 18px;    "
                               "font-size: 14px;    font-weight: 500;}QPushButton:hover {    "
                               "background-color: #F5F5F5;}QPushButton:pressed {    "
                               "background-color: #E8E8E8;}";
const char* const kRightStyle = "QPushButton {    background-color: #FFE83C;    color: #534440;    border: "
                                "none;    border-radius: 18px;    "
                                "font-size: 14px;    font-weight: 500;}QPushButton:hover {    "
                                "background-color: #F0D930;}QPushButton:pressed {    "
                                "background-color: #E0C820;}";

QString CountdownText(const QString& text, int seconds)
{
    return QStringLiteral("%1(%2s)").arg(text).arg(seconds);
}

} // namespace

MessageDialog::MessageDialog(const QString& text, QWidget* parent, const QString& title,
                             const QString& leftText, const QString& rightText, int cardHeight,
                             bool countdown, int seconds)
    : QDialog(parent), m_cardHeight(cardHeight)
{
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        setGeometry(screen->geometry());
    }
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);

    m_card = new QWidget(this);
    m_card->setStyleSheet(QStringLiteral("QWidget { background-color: white; border-radius: 16px; }"));
    m_card->setFixedSize(480, m_cardHeight);
    auto* rows = new QVBoxLayout(m_card);
    rows->setContentsMargins(20, 16, 20, 24);
    rows->setSpacing(20);
    if (!title.isEmpty()) {
        m_titleLabel = new QLabel(title, m_card);
        m_titleLabel->setAlignment(Qt::AlignCenter);
        m_titleLabel->setStyleSheet(QStringLiteral(
            "font-size: 16px; font-weight: 600; color: #333333; background-color: transparent;"));
        rows->addWidget(m_titleLabel);
    }
    rows->addSpacing(12);
    auto* separatorRow = new QHBoxLayout;
    separatorRow->addStretch();
    auto* separator = new QWidget(m_card);
    separator->setFixedSize(400, 1);
    separator->setStyleSheet(QStringLiteral("background-color: #EAEFF5;"));
    separatorRow->addWidget(separator);
    separatorRow->addStretch();
    rows->addLayout(separatorRow);
    if (m_cardHeight == 280) {
        auto* iconRow = new QHBoxLayout;
        iconRow->addStretch();
        m_iconLabel = new QLabel(m_card);
        m_iconLabel->setFixedSize(36, 36);
        m_iconLabel->setAlignment(Qt::AlignCenter);
        m_iconLabel->setStyleSheet(QStringLiteral("background-color: transparent;"));
        iconRow->addWidget(m_iconLabel);
        iconRow->addStretch();
        rows->addLayout(iconRow);
    }
    rows->addSpacing(8);
    m_textLabel = new QLabel(text, m_card);
    m_textLabel->setTextFormat(Qt::RichText);
    m_textLabel->setWordWrap(true);
    m_textLabel->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_textLabel->setStyleSheet(
        QStringLiteral("font-size: 14px; font-weight: 400; color: #666666; background-color: transparent;"));
    m_textLabel->setContentsMargins(20, 0, 20, 0);
    rows->addWidget(m_textLabel);
    rows->addStretch();

    bool showLeft = !leftText.isEmpty();
    bool showRight = !rightText.isEmpty();
    if (!showLeft && !showRight) {
        showLeft = true;
        showRight = true;
    }
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(40);
    buttons->addStretch();
    if (showLeft) {
        m_leftButton = new QPushButton(leftText.isEmpty() ? tr("Preview submission") : leftText, m_card);
        m_leftButton->setFixedSize(156, 36);
        m_leftButton->setStyleSheet(QString::fromLatin1(kLeftStyle).arg(QStringLiteral("#333333")));
        buttons->addWidget(m_leftButton);
        connect(m_leftButton, &QPushButton::clicked, this, [this] {
            emit sigLeftClicked();
            reject();
        });
    }
    if (showRight) {
        m_rightText = rightText.isEmpty() ? tr("Give up recording") : rightText;
        m_rightButton = new QPushButton(m_rightText, m_card);
        m_rightButton->setFixedSize(156, 36);
        m_rightButton->setStyleSheet(QString::fromLatin1(kRightStyle));
        buttons->addWidget(m_rightButton);
        connect(m_rightButton, &QPushButton::clicked, this, [this] {
            accept();
            emit sigRightClicked();
        });
    }
    buttons->addStretch();
    rows->addLayout(buttons);

    m_countdownEnabled = countdown;
    if (m_rightButton && countdown && seconds > 0) {
        m_countdownSeconds = seconds;
        m_countdownTimer = new QTimer(this);
        m_countdownTimer->setInterval(1000);
        connect(m_countdownTimer, &QTimer::timeout, this, &MessageDialog::onCountdownTimeout);
        m_countdownTimer->start();
        m_rightButton->setText(CountdownText(m_rightText, m_countdownSeconds));
    }
}

MessageDialog::~MessageDialog()
{
    if (m_countdownTimer) {
        m_countdownTimer->stop();
        delete m_countdownTimer;
        m_countdownTimer = nullptr;
    }
}

void MessageDialog::onCountdownTimeout()
{
    if (!m_rightButton || !m_countdownTimer) {
        return;
    }
    --m_countdownSeconds;
    if (m_countdownSeconds < 1) {
        m_countdownTimer->stop();
        m_rightButton->setText(m_rightText);
        emit sigTimerout();
        accept();
        return;
    }
    m_rightButton->setText(CountdownText(m_rightText, m_countdownSeconds));
}

void MessageDialog::setIcon(const QString& path)
{
    if (!m_iconLabel) {
        return;
    }
    const QPixmap picture(path);
    if (!picture.isNull()) {
        m_iconLabel->setPixmap(picture.scaled(36, 36, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
}

void MessageDialog::setLeftButtonTextColor(const QString& color)
{
    if (!m_leftButton || color.isEmpty()) {
        return;
    }
    m_leftButton->setStyleSheet(QString::fromLatin1(kLeftStyle).arg(color));
}

void MessageDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor(0, 0, 0, 178));
}

void MessageDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    m_card->move((event->size().width() - 480) / 2, (event->size().height() - m_cardHeight) / 2);
}
