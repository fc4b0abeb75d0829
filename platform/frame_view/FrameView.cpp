#include "frame_view/FrameView.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTimer>

namespace frameview {

FrameView::FrameView(QWidget* parent, Reading reading) : QWidget(parent), m_reading(reading)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_timer = new QTimer(this);
    m_timer->setTimerType(Qt::PreciseTimer);
    const QScreen* screen = QGuiApplication::primaryScreen();
    const qreal rate = screen != nullptr && screen->refreshRate() > 1 ? screen->refreshRate() : 60.0;
    m_timer->setInterval(qMax(1, int(1000.0 / rate)));
    connect(m_timer, &QTimer::timeout, this, [this] { Poll(); });
}

FrameView::~FrameView() = default;

void FrameView::SelectTarget(quint64 target)
{
    m_target = target;
    m_seen = 0;
    m_image = QImage();
    m_frames[0] = render::Frame();
    m_frames[1] = render::Frame();
    update();
}

void FrameView::SetMirror(bool mirrored)
{
    m_mirrored = mirrored;
    update();
}

void FrameView::SetPlaceholder(const QString& text)
{
    m_placeholder = text;
    update();
}

void FrameView::StartPolling()
{
    m_timer->start();
}

void FrameView::StopPolling()
{
    m_timer->stop();
}

bool FrameView::TakeTargetFrame()
{
    const auto target = render::FindTarget(m_target);
    if (!target) {
        return false;
    }
    const quint64 submitted = target->FramesSubmitted();
    if (submitted == m_seen) {
        return false;
    }
    render::Frame& frame = BackFrame();
    const bool got = m_reading == Reading::Take ? target->TakeLatest(&frame) : target->CopyLatest(&frame);
    if (!got || frame.width <= 0 || frame.height <= 0) {
        return false;
    }
    // Frames that came and went between two polls were never shown.
    if (m_seen != 0 && submitted > m_seen + 1) {
        m_dropped += submitted - m_seen - 1;
    }
    m_seen = submitted;
    ShowBackFrame();
    // The frame shown before shares the target's bytes; held, it would make
    // the target take fresh ones for every frame.
    BackFrame() = render::Frame();
    return true;
}

void FrameView::ShowBackFrame()
{
    if (m_fresh) {
        ++m_dropped; // the last one shown was never painted
    }
    const render::Frame& frame = BackFrame();
    // The picture wraps the frame's own buffer (no second copy); the other
    // buffer takes the next frame, so LastImage() stays valid.
    m_image = QImage(frame.bgra.data(), frame.width, frame.height, frame.width * 4, QImage::Format_RGB32);
    m_back = 1 - m_back;
    m_fresh = true;
    update();
}

void FrameView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (m_image.isNull()) {
        if (!m_placeholder.isEmpty()) {
            painter.setPen(Qt::gray);
            painter.drawText(rect(), Qt::AlignCenter, m_placeholder);
        }
        return;
    }
    const QSize size = m_image.size().scaled(this->size(), Qt::KeepAspectRatio);
    const QRect place(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    if (m_mirrored) {
        // About the picture's own middle, so it keeps its place.
        painter.translate(place.left() * 2 + place.width(), 0);
        painter.scale(-1, 1);
    }
    painter.drawImage(place, m_image);
    if (m_fresh) {
        m_fresh = false;
        ++m_painted;
    }
}

} // namespace frameview
