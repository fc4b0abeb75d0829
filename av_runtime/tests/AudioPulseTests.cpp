// The audio pulse trace: the second markers and their label, the axis, the
// samples' heights and the scroll, on a hand-driven tick count.

#include "adapter/AudioPulseWnd.h"

#include <gtest/gtest.h>

namespace avrt {
namespace {

class AudioPulseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_window.Create(400, 100));
        m_window.SetTickSource([this] { return m_tick; });
    }
    void Block(std::uint32_t tick, double value, int columns = 100)
    {
        m_tick = tick;
        m_window.UpdateTrace(std::vector<double>(static_cast<std::size_t>(columns), value));
    }

    CAudioPulseWnd m_window;
    std::uint32_t m_tick = 0;
};

TEST_F(AudioPulseTest, OneMarkerASecondCountingTheBlocks)
{
    std::vector<std::string> labels;
    int lastMarkers = 0;
    for (std::uint32_t tick = 1100; tick <= 4000; tick += 100) {
        Block(tick, 0.0);
        if (m_window.MarkerCount() != lastMarkers) {
            lastMarkers = m_window.MarkerCount();
            labels.push_back(m_window.Label());
            // The second starts at the block's first column: 100 ms at 1 ms a column.
            EXPECT_EQ(400 - 100 + 100, m_window.MarkerColumn());
        }
    }
    // Markers at 2000, 3000 and 4000 ms.
    EXPECT_EQ((std::vector<std::string>{"1/10", "2/10", "3/10"}), labels);
}

TEST_F(AudioPulseTest, ALaterMillisecondPartDrawsNoMarker)
{
    Block(1500, 0.0);
    // More than a second later, but 700 > 500: no marker, no label.
    Block(2700, 0.0);
    EXPECT_EQ(0, m_window.MarkerCount());
    EXPECT_TRUE(m_window.Label().empty());
    // Earlier millisecond part: a marker at (1000 - 700) / 10 ms a column.
    Block(3600, 0.0, 90);
    EXPECT_EQ(1, m_window.MarkerCount());
    EXPECT_EQ(400 - 90 + 30, m_window.MarkerColumn());
    EXPECT_EQ("1/3", m_window.Label());
}

TEST_F(AudioPulseTest, SamplesAreDrawnAboveTheAxisAndScrollLeft)
{
    Block(1100, 0.5);
    // Half of the half height above the axis (row 50): row 25, in the block's columns.
    EXPECT_EQ(CAudioPulseWnd::kGreen, m_window.Pixel(350, 25));
    EXPECT_EQ(CAudioPulseWnd::kGreen, m_window.Pixel(10, 50)); // the axis
    EXPECT_EQ(CAudioPulseWnd::kBlack, m_window.Pixel(350, 10));
    // The next block moves the trace left by its width; its average line
    // starts where the last one ended, a quarter below the axis.
    Block(1200, 0.0);
    EXPECT_EQ(CAudioPulseWnd::kGreen, m_window.Pixel(300, 75));
    EXPECT_EQ(CAudioPulseWnd::kGreen, m_window.Pixel(250, 25));
    EXPECT_EQ(CAudioPulseWnd::kBlack, m_window.Pixel(350, 25));
    // An empty block draws nothing; nothing happens without the picture.
    const int repaints = m_window.Repaints();
    m_window.UpdateTrace({});
    EXPECT_EQ(repaints, m_window.Repaints());
    m_window.Destroy();
    m_window.UpdateTrace({0.5});
    EXPECT_EQ(repaints, m_window.Repaints());
}

} // namespace
} // namespace avrt
