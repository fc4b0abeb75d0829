#include "BareWindow.h"

#include <QByteArray>
#include <QMetaObject>
#include <QPainter>

namespace bare {

TileWindow::TileWindow(int width, int height, int pictureWidth, int pictureHeight)
    : m_pictureWidth(pictureWidth), m_pictureHeight(pictureHeight)
{
    for (auto& buffer : m_buffers) {
        buffer.resize(static_cast<size_t>(pictureWidth) * static_cast<size_t>(pictureHeight) * 4);
    }
    // The tile's own: every pixel is painted, nothing erased under it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFixedSize(width, height);
}

void TileWindow::Publish()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        std::swap(m_writing, m_latest);
        m_fresh = true;
    }
    if (m_takePosted.exchange(true)) {
        return;
    }
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the take: a picture published after it posts
            // the next wake, so none is left behind.
            m_takePosted = false;
            Take();
        },
        Qt::QueuedConnection);
}

void TileWindow::Take()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_fresh) {
            return;
        }
        std::swap(m_latest, m_shown);
        m_fresh = false;
    }
    // BGRA bytes in memory are Qt's 32-bit RGB on a little-endian machine.
    m_picture = QImage(m_buffers[m_shown].data(), m_pictureWidth, m_pictureHeight, m_pictureWidth * 4,
                       QImage::Format_RGB32);
    // In this turn, as the tile paints: a posted repaint would cost a turn more.
    repaint();
}

void TileWindow::paintEvent(QPaintEvent*)
{
    if (m_picture.isNull()) {
        return;
    }
    QPainter painter(this);
    painter.drawImage(rect(), m_picture);
    ++m_painted;
}

} // namespace bare
