#include "device_setting/new/NewDeviceSettingWidgets.h"

#include <QPainter>
#include <QResizeEvent>

namespace {
// Nine gaps between the ten bars; plain pixels, as is the corner radius.
constexpr int kGap = 10;
constexpr int kBars = 10;
} // namespace

NewAudioLevelWidget::NewAudioLevelWidget(QWidget* parent) : QWidget(parent) {}

void NewAudioLevelWidget::SetLevel(const int& level)
{
    m_level = level;
    update();
}

void NewAudioLevelWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_width = event->size().width();
    m_height = event->size().height();
    m_barWidth = (m_width - kGap * (kBars - 1)) / kBars;
}

void NewAudioLevelWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    for (int i = 0; i < kBars; ++i) {
        const bool lit = rightToLeft ? i > kBars - 1 - m_level : i < m_level;
        painter.setBrush(lit ? QColor(Qt::green) : QColor(Qt::gray));
        painter.drawRoundedRect(QRectF(i * m_barWidth + i * kGap, 0, m_barWidth, m_height), 2.0, 2.0);
    }
}

NewBehindCameraWidget::NewBehindCameraWidget(QWidget* parent) : QWidget(parent) {}
