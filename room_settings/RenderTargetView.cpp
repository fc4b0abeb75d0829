#include "room_settings/RenderTargetView.h"

#include "render/RenderTargets.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTimer>

RenderTargetView::RenderTargetView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_timer = new QTimer(this);
    m_timer->setTimerType(Qt::PreciseTimer);
    const QScreen* screen = QGuiApplication::primaryScreen();
    const qreal rate = screen != nullptr && screen->refreshRate() > 1 ? screen->refreshRate() : 60.0;
    m_timer->setInterval(qMax(1, int(1000.0 / rate)));
    connect(m_timer, &QTimer::timeout, this, &RenderTargetView::TakeFrame);
}

RenderTargetView::~RenderTargetView() = default;

void RenderTargetView::SetTarget(quint64 target)
{
    m_target = target;
    m_seen = 0;
    m_image = QImage();
    m_frames[0] = render::Frame();
    m_frames[1] = render::Frame();
    if (target != 0) {
        m_timer->start();
    } else {
        m_timer->stop();
    }
    update();
}

void RenderTargetView::SetMirrored(bool mirrored)
{
    m_mirrored = mirrored;
    update();
}

bool RenderTargetView::TakeFrame()
{
    const auto target = render::FindTarget(m_target);
    if (!target) {
        return false;
    }
    const quint64 submitted = target->FramesSubmitted();
    if (submitted == m_seen) {
        return false;
    }
    render::Frame& frame = m_frames[m_back];
    if (!target->TakeLatest(&frame) || frame.width <= 0 || frame.height <= 0) {
        return false;
    }
    // Frames that came and went between two polls were never shown.
    if (m_seen != 0 && submitted > m_seen + 1) {
        m_dropped += submitted - m_seen - 1;
    }
    if (m_fresh) {
        ++m_dropped; // the last one taken was never painted
    }
    m_seen = submitted;
    // The picture wraps the taken frame's own buffer (no second copy); the
    // other buffer takes the next frame, so LastImage() stays valid.
    m_image = QImage(frame.bgra.data(), frame.width, frame.height, frame.width * 4, QImage::Format_RGB32);
    m_back = 1 - m_back;
    m_fresh = true;
    update();
    return true;
}

void RenderTargetView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (m_image.isNull()) {
        return;
    }
    const QSize size = m_image.size().scaled(this->size(), Qt::KeepAspectRatio);
    const QRect place(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    if (m_mirrored) {
        painter.translate(width(), 0);
        painter.scale(-1, 1);
    }
    painter.drawImage(place, m_image);
    if (m_fresh) {
        m_fresh = false;
        ++m_painted;
    }
}
