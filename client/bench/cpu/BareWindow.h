#pragma once

// The bare programs' tile: one plain top-level window of the tile's size
// that paints the latest picture a media thread converted, as a client's
// tile does. The media thread converts into Writing() and hands the
// picture over with Publish(); the GUI thread is woken once per new
// picture (one wake in flight) and repaints in that turn. The pictures'
// bytes are kept in three buffers and painted from where they were
// converted, with no copy between.
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace bare {

class TileWindow : public QWidget
{
public:
    // A window of width x height painting BGRA pictures of
    // pictureWidth x pictureHeight (scaled to the window when they differ,
    // as the tile scales them).
    TileWindow(int width, int height, int pictureWidth, int pictureHeight);

    // The media thread's buffer for the next picture, rows of
    // pictureWidth * 4 bytes.
    uint8_t* Writing() { return m_buffers[m_writing].data(); }
    // From the media thread: the picture in Writing() is the latest.
    void Publish();
    // The pictures painted so far.
    unsigned long long Painted() const { return m_painted.load(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void Take();

    const int m_pictureWidth;
    const int m_pictureHeight;
    std::vector<uint8_t> m_buffers[3];
    int m_writing = 0;
    int m_latest = 1;
    int m_shown = 2;
    bool m_fresh = false;
    std::mutex m_lock;
    std::atomic<bool> m_takePosted{false};
    std::atomic<unsigned long long> m_painted{0};
    QImage m_picture;
};

} // namespace bare
