/*
 * Shows one video stream by polling a render target with a timer and painting the last picture
 * taken from it. The constructor registers the target under a new window id and the destructor
 * removes it. TakeFrame copies a frame and asks for a repaint, while paintEvent works only from
 * that copy, so the tile can be redrawn at any time without a new frame.
 */
#include "classes/VideoTile.h"

#include "log/LogManager.h"

#include <QPainter>

namespace {

constexpr int kPollMs = 33;
// A line now and then shows the video is moving without one per frame.
constexpr quint64 kFramesPerLogLine = 100;

} // namespace

VideoTile::VideoTile(const QString& caption, QWidget* parent)
    : QWidget(parent), m_window(render::NextWindowId()), m_caption(caption)
{
    render::RegisterTarget(m_window);
    setMinimumSize(320, 180);
    connect(&m_poll, &QTimer::timeout, this, &VideoTile::TakeFrame);
    m_poll.start(kPollMs);
}

VideoTile::~VideoTile()
{
    render::UnregisterTarget(m_window);
}

void VideoTile::SetMember(quint64 uid, const QString& caption)
{
    m_uid = uid;
    m_caption = caption;
    update();
}

void VideoTile::TakeFrame()
{
    const auto target = render::FindTarget(m_window);
    render::Frame frame;
    // Without a new frame the last picture stays on screen and no repaint is asked for.
    if (!target || !target->TakeLatest(&frame)) {
        return;
    }
    // BGRA bytes in memory are Qt's 32-bit RGB on a little-endian machine.
    QImage picture(frame.bgra.data(), frame.width, frame.height, frame.width * 4, QImage::Format_RGB32);
    // The image above only borrows the bytes of the local frame, which are gone when this method
    // returns, so the tile needs a deep copy.
    m_picture = picture.copy();
    ++m_framesShown;
    if (m_framesShown == 1 || m_framesShown % kFramesPerLogLine == 0) {
        QZ_LOG(LogLevel::Info, QStringLiteral("video of %1 on window 0x%2: %3 frames shown (%4 x %5)")
                                   .arg(m_uid)
                                   .arg(m_window, 0, 16)
                                   .arg(m_framesShown)
                                   .arg(frame.width)
                                   .arg(frame.height));
    }
    update();
}

void VideoTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!m_picture.isNull()) {
        // The picture keeps its shape and is centred on black: 1280 x 720 in a 400 x 400 tile
        // becomes 400 x 225, drawn from y = 87.
        const QSize size = m_picture.size().scaled(this->size(), Qt::KeepAspectRatio);
        const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
        painter.drawImage(target, m_picture);
    }
    painter.setPen(Qt::white);
    painter.drawText(rect().adjusted(6, 4, -6, -4), Qt::AlignLeft | Qt::AlignBottom, m_caption);
}
