#pragma once

// A diagnostic trace of audio sample blocks scrolling from right to left,
// with a marker line and a "markers/blocks" label at each second. It draws
// into a picture of its own (BGRA); nothing in the library creates or feeds
// it, and loading the library touches no window system.
//
// Threads: one caller at a time.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace avrt {

class CAudioPulseWnd
{
public:
    CAudioPulseWnd();

    // Makes the picture (filled black); what the window's creation does.
    bool Create(int width, int height);
    void Destroy();
    bool Created() const { return !m_picture.empty(); }

    // Draws one block (values -1..1, one per column).
    void UpdateTrace(const std::vector<double>& block);

    // For tests: the tick source (milliseconds) and what was drawn.
    void SetTickSource(std::function<std::uint32_t()> ticks) { m_ticks = std::move(ticks); }
    std::uint32_t Pixel(int x, int y) const;
    const std::string& Label() const { return m_label; }
    int MarkerCount() const { return m_markers; }
    int MarkerColumn() const { return m_markerColumn; }
    int Repaints() const { return m_repaints; }

    static constexpr std::uint32_t kBlack = 0xFF000000;
    static constexpr std::uint32_t kGreen = 0xFF00FF00;
    static constexpr std::uint32_t kMagenta = 0xFFFF00FF;

private:
    void Line(int x0, int y0, int x1, int y1, std::uint32_t colour);
    void Put(int x, int y, std::uint32_t colour);

    std::vector<std::uint32_t> m_picture;
    int m_width = 0;
    int m_height = 0;
    int m_lastSampleHeight = 0;
    int m_lastAverageHeight = 0;
    std::uint32_t m_lastTick = 0;
    int m_blocks = 0;
    int m_markers = 0;
    int m_markerColumn = -1;
    int m_repaints = 0;
    std::string m_label;
    std::function<std::uint32_t()> m_ticks;
};

} // namespace avrt
