#include "AutoSwitchSDKNotice.h"

#include "config/IniManager.h"
#include "widgets/ImageColorButton.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace {

constexpr int kTickMs = 1000;
constexpr int kButtonWidth = 90;
constexpr int kButtonHeight = 28;
constexpr int kButtonTop = 100;
const QColor kBackground(255, 246, 223);
const QColor kAccent(255, 172, 0);

void Picture(ImageColorButton* button, const QString& file)
{
    const QString path = IniManager::GetImageResFolderPath() + file;
    button->SetButtomImage(QRectF(0, 0, kButtonWidth, kButtonHeight), path, QRectF(0, 0, 90, 28), true,
                           QRectF(90, 0, 90, 28), true, QRectF(180, 0, 90, 28), true, QRectF(270, 0, 90, 28));
}

} // namespace

AutoSwitchSDKNotice::AutoSwitchSDKNotice(int totalSeconds, QString text, bool b_student_need, QWidget* parent)
    : QWidget(parent), m_totalSeconds(totalSeconds), m_text(std::move(text)), m_studentNeed(b_student_need)
{
    setObjectName(QStringLiteral("AutoSwitchSDKNotice"));
    setWindowFlags(windowFlags() | Qt::Window | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);

    m_ignore = new ImageColorButton(this);
    m_ignore->setObjectName(QStringLiteral("button_switchsdk_ignore"));
    Picture(m_ignore, QStringLiteral("/room/switchsdk/button_ignore.png"));
    m_ignore->setText(QStringLiteral("Ignore"));
    m_ignore->SetTextColor(QRectF(0, 0, kButtonWidth, kButtonHeight), Qt::AlignCenter, kAccent, false,
                           QColor(), false, QColor(), false, QColor());
    connect(m_ignore, &QPushButton::clicked, this, &AutoSwitchSDKNotice::SlotFinishedNoticeIgnore);

    m_reconnect = new ImageColorButton(this);
    m_reconnect->setObjectName(QStringLiteral("button_switchsdk_reconnect"));
    Picture(m_reconnect, QStringLiteral("/room/switchsdk/button_reconnect.png"));
    m_reconnect->setText(QStringLiteral("Reconnect"));
    m_reconnect->SetTextColor(QRectF(0, 0, kButtonWidth, kButtonHeight), Qt::AlignCenter, Qt::white, false,
                              QColor(), false, QColor(), false, QColor());
    connect(m_reconnect, &QPushButton::clicked, this, &AutoSwitchSDKNotice::SlotFinishedNoticeReconnect);

    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &AutoSwitchSDKNotice::SlotTimeOut);
    m_timer->start(kTickMs);
}

void AutoSwitchSDKNotice::SlotTimeOut()
{
    ++m_elapsedSeconds;
    if (m_elapsedSeconds < m_totalSeconds) {
        m_countdown = QStringLiteral("Auto Ignore %1s").arg(m_totalSeconds - m_elapsedSeconds);
        update();
        return;
    }
    m_timer->stop();
    emit SignalFinishedNotice(TimedOut, m_studentNeed);
}

void AutoSwitchSDKNotice::SlotFinishedNoticeReconnect()
{
    emit SignalFinishedNotice(Reconnect, m_studentNeed);
}

void AutoSwitchSDKNotice::SlotFinishedNoticeIgnore()
{
    emit SignalFinishedNotice(Ignore, m_studentNeed);
}

void AutoSwitchSDKNotice::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(rect(), 6, 6);
    painter.fillPath(path, kBackground);
    QFont font(QStringLiteral("Microsoft YaHei"));
    font.setPixelSize(12);
    painter.setFont(font);
    painter.setPen(kAccent);
    painter.drawText(QRect(16, 16, width() - 32, 54), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
                     m_text);
    if (!m_countdown.isEmpty()) {
        painter.drawText(QRect(16, 76, width() - 32, 14), Qt::AlignCenter | Qt::TextWordWrap, m_countdown);
    }
}

void AutoSwitchSDKNotice::resizeEvent(QResizeEvent* event)
{
    const int a = (width() - 2 * kButtonWidth) / 3;
    m_ignore->setGeometry(a, kButtonTop, kButtonWidth, kButtonHeight);
    m_reconnect->setGeometry(2 * a + kButtonWidth, kButtonTop, kButtonWidth, kButtonHeight);
    QWidget::resizeEvent(event);
}
