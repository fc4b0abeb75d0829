/*
 * Draws blocks of sample values as a green trace into a picture held in memory. For a non-empty
 * block, UpdateTrace shifts the earlier picture left by the block's length, redraws the axis, adds
 * a marker column when the tick count has passed a whole second, and joins the new samples to the
 * height kept from the block before. Create must have succeeded first, otherwise UpdateTrace
 * returns without counting the block or reading the ticks. Line and Put do the drawing and clip
 * pixel by pixel, so coordinates outside the picture are allowed.
 */
#include "adapter/AudioPulseWnd.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace avrt {

namespace {

// The library's one instance, as a diagnostic build would use it.
CAudioPulseWnd g_audioPulseWnd;

} // namespace

CAudioPulseWnd::CAudioPulseWnd()
    : m_ticks([] {
          // The cast keeps the low 32 bits, so the count wraps after about 49.7 days; the unsigned
          // subtraction in UpdateTrace still gives the right distance across a wrap.
          return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                std::chrono::steady_clock::now().time_since_epoch())
                                                .count());
      })
{
}

bool CAudioPulseWnd::Create(int width, int height)
{
    if (width <= 0 || height <= 0 || width > 8192 || height > 8192) {
        return false;
    }
    m_width = width;
    m_height = height;
    m_picture.assign(static_cast<std::size_t>(width) * height, kBlack);
    return true;
}

// Counters, last heights and last tick are left as they are, so a picture created later continues
// the same counts.
void CAudioPulseWnd::Destroy()
{
    m_picture.clear();
    m_width = 0;
    m_height = 0;
}

std::uint32_t CAudioPulseWnd::Pixel(int x, int y) const
{
    // Outside the picture the result is 0, which differs from kBlack because kBlack has its alpha
    // byte set.
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) {
        return 0;
    }
    return m_picture[static_cast<std::size_t>(y) * m_width + x];
}

void CAudioPulseWnd::Put(int x, int y, std::uint32_t colour)
{
    // The pen is two pixels wide.
    for (int dy = 0; dy < 2; ++dy) {
        // Both pixels lie in the same column and are clipped separately: with y = -1 the pen still
        // paints row 0.
        const int row = y + dy;
        if (x >= 0 && x < m_width && row >= 0 && row < m_height) {
            m_picture[static_cast<std::size_t>(row) * m_width + x] = colour;
        }
    }
}

void CAudioPulseWnd::Line(int x0, int y0, int x1, int y1, std::uint32_t colour)
{
    const int dx = std::abs(x1 - x0);
    const int dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1;
    const int sy = y0 < y1 ? 1 : -1;
    // Integer line stepping with dy held negative. From (0,0) to (2,1), error starts at 2 - 1 = 1
    // and the pen visits (0,0), (1,1) and (2,1). Both tests use the same doubled error, so one
    // pass can step in x and y together.
    int error = dx + dy;
    for (;;) {
        Put(x0, y0, colour);
        if (x0 == x1 && y0 == y1) {
            return;
        }
        const int twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            x0 += sx;
        }
        if (twice <= dx) {
            error += dx;
            y0 += sy;
        }
    }
}

void CAudioPulseWnd::UpdateTrace(const std::vector<double>& block)
{
    if (m_picture.empty()) {
        return;
    }
    const int n = static_cast<int>(block.size());
    ++m_blocks;
    const std::uint32_t now = m_ticks();
    const std::uint32_t previous = m_lastTick;
    m_lastTick = now;
    // An empty block has no columns to time: it draws nothing.
    if (n == 0) {
        return;
    }
    // Rounds down to 0 when the block has more samples than milliseconds passed; the test below
    // then skips the marker and so avoids dividing by zero.
    const std::uint32_t msPerColumn = (now - previous) / static_cast<std::uint32_t>(n);
    int marker = -1;
    if (msPerColumn != 0 && previous % 1000 > now % 1000) {
        // With previous = 1900, now = 2100 and 20 samples, a column lasts 10 ms and the second
        // falls (1000 - 900) / 10 = 10 columns into the block. The cap at n is needed because the
        // rounded-down column time can give too large a quotient.
        marker = std::min(n, static_cast<int>((1000 - previous % 1000) / msPerColumn));
    }
    const int axis = m_height / 2;
    // The picture shown so far, moved left by the block's width.
    std::vector<std::uint32_t> shown = m_picture;
    std::fill(m_picture.begin(), m_picture.end(), kBlack);
    for (int y = 0; y < m_height; ++y) {
        // A block as wide as the picture or wider keeps nothing of the old one.
        for (int x = 0; x + n < m_width; ++x) {
            m_picture[static_cast<std::size_t>(y) * m_width + x] =
                shown[static_cast<std::size_t>(y) * m_width + x + n];
        }
    }
    Line(0, axis, m_width, axis, kGreen);
    m_markerColumn = -1;
    if (marker >= 0) {
        ++m_markers;
        char label[32] = {};
        std::snprintf(label, sizeof label, "%d/%d", m_markers, m_blocks);
        m_label = label;
        m_markerColumn = m_width - n + marker;
        Line(m_markerColumn, 0, m_markerColumn, m_height, kGreen);
        // Restarting here makes the label's second number the count of blocks since the previous
        // marker.
        m_blocks = 0;
    }
    double sum = 0.0;
    const int half = m_height / 2;
    int x = m_width - n;
    // Starting from the previous block's last height joins the trace across the block border; the
    // first segment is vertical, as its two ends share column m_width - n.
    int y = axis - m_lastSampleHeight;
    for (int i = 0; i < n; ++i) {
        sum += block[static_cast<std::size_t>(i)];
        const int height = static_cast<int>(half * block[static_cast<std::size_t>(i)]);
        Line(x, y, m_width - n + i, axis - height, kGreen);
        x = m_width - n + i;
        y = axis - height;
        m_lastSampleHeight = height;
    }
    const int average = static_cast<int>(half * (sum / n));
    Line(m_width - n, axis + m_lastAverageHeight, m_width, axis + average, kGreen);
    m_lastAverageHeight = average;
    ++m_repaints;
}

} // namespace avrt
