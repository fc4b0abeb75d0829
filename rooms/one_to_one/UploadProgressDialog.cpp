/*
 * Covers the primary screen with a dimmed, frameless dialog and shows upload progress on a white
 * card in its middle. The caller feeds it percentages and may replace the message; nothing here
 * starts, times or ends an upload. The bar holds the current value, and the card is centred again
 * at each resize.
 */
#include "UploadProgressDialog.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

namespace {

constexpr int kCardWidth = 440;
constexpr int kCardHeight = 220;

} // namespace

UploadProgressDialog::UploadProgressDialog(QWidget* parent) : QDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    // Without a primary screen the default geometry stays.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        setGeometry(screen->geometry());
    }

    // The card is in no layout of the dialog; resizeEvent positions it. The geometry set above
    // sends its resize event only when the dialog is shown, by which time m_card exists.
    m_card = new QWidget(this);
    m_card->setObjectName(QStringLiteral("uploadCard"));
    m_card->setAttribute(Qt::WA_StyledBackground);
    m_card->setStyleSheet(QStringLiteral("#uploadCard{background-color:#FFFFFF;border-radius:16px;}"));
    m_card->setFixedSize(kCardWidth, kCardHeight);

    auto* layout = new QVBoxLayout(m_card);
    layout->setContentsMargins(30, 30, 30, 30);
    layout->setSpacing(20);
    m_titleLabel = new QLabel(tr("Uploading..."), m_card);
    m_titleLabel->setAlignment(Qt::AlignCenter);
    m_titleLabel->setStyleSheet(QStringLiteral("font-size:18px;font-weight:600;color:#000000;"));
    m_messageLabel =
        new QLabel(tr("Please do not leave this page during the upload to avoid upload failure!"), m_card);
    m_messageLabel->setAlignment(Qt::AlignCenter);
    m_messageLabel->setWordWrap(true);
    m_messageLabel->setStyleSheet(QStringLiteral("font-size:14px;font-weight:400;color:#666666;"));
    m_progressBar = new QProgressBar(m_card);
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(0);
    m_progressBar->setTextVisible(false);
    // Twice the 4 px corner radius, which gives the bar round ends.
    m_progressBar->setFixedHeight(8);
    m_progressBar->setStyleSheet(
        QStringLiteral("QProgressBar{background-color:#E0E0E0;border:none;border-radius:4px;}"
                       "QProgressBar::chunk{background-color:#00A0E9;border-radius:4px;}"));
    m_percentLabel = new QLabel(QStringLiteral("0%"), m_card);
    m_percentLabel->setAlignment(Qt::AlignCenter);
    m_percentLabel->setStyleSheet(QStringLiteral("font-size:14px;font-weight:500;color:#000000;"));
    layout->addWidget(m_titleLabel);
    layout->addWidget(m_messageLabel);
    layout->addWidget(m_progressBar);
    layout->addWidget(m_percentLabel);
    layout->addStretch();
}

// Values out of range are clamped, so 135 shows as "100%" and -5 as "0%". Progress() then returns
// the clamped value, not the one passed in.
void UploadProgressDialog::SetProgress(int percent)
{
    const int value = qBound(0, percent, 100);
    m_progressBar->setValue(value);
    m_percentLabel->setText(QStringLiteral("%1%").arg(value));
}

int UploadProgressDialog::Progress() const
{
    return m_progressBar->value();
}

void UploadProgressDialog::SetMessage(const QString& text)
{
    m_messageLabel->setText(text);
}

// The window background is translucent, so this fill does the dimming: black at 178 of 255, about
// 70 percent. The card is a child and paints above it.
void UploadProgressDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor(0, 0, 0, 178));
}

// On a 1920x1080 dialog the card lands at (740, 430).
void UploadProgressDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    m_card->move((width() - kCardWidth) / 2, (height() - kCardHeight) / 2);
}
