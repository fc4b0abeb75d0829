// The polling view over real render targets, painted through grab() on the
// offscreen platform.

#include "frame_view/FrameView.h"

#include <QImage>
#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Opens the view's protected road, as its subclasses use it.
class View : public frameview::FrameView
{
public:
    explicit View(Reading reading) : frameview::FrameView(nullptr, reading) {}
    using FrameView::SelectTarget;
    using FrameView::SetMirror;
    using FrameView::TakeTargetFrame;
};

class Target
{
public:
    Target() : id(render::NextWindowId()) { render::RegisterTarget(id); }
    ~Target() { render::UnregisterTarget(id); }
    // Left half one colour, right half the other (BGRA).
    void Submit(int width, int height, QRgb left, QRgb right)
    {
        std::vector<std::uint8_t> bgra(std::size_t(width) * height * 4);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const QRgb c = x < width / 2 ? left : right;
                std::uint8_t* p = &bgra[(std::size_t(y) * width + x) * 4];
                p[0] = std::uint8_t(qBlue(c));
                p[1] = std::uint8_t(qGreen(c));
                p[2] = std::uint8_t(qRed(c));
                p[3] = 255;
            }
        }
        render::FindTarget(id)->Submit(bgra.data(), width, height, width * 4);
    }
    const render::WindowId id;
};

constexpr QRgb kRed = qRgb(255, 0, 0);
constexpr QRgb kBlue = qRgb(0, 0, 255);

TEST(FrameViewReadingTest, CopyLeavesTheFrameForTheTargetsOtherReadersTakeDoesNot)
{
    struct Case
    {
        const char* name;
        frameview::FrameView::Reading reading;
        bool leftForOthers;
    };
    for (const Case& c : {Case{"take", frameview::FrameView::Reading::Take, false},
                          Case{"copy", frameview::FrameView::Reading::Copy, true}}) {
        Target target;
        View view(c.reading);
        view.SelectTarget(target.id);
        target.Submit(8, 4, kRed, kBlue);
        ASSERT_TRUE(view.TakeTargetFrame()) << c.name;
        EXPECT_FALSE(view.TakeTargetFrame()) << c.name << ": the same frame again";
        EXPECT_EQ(view.LastImage().size(), QSize(8, 4)) << c.name;
        render::Frame other;
        EXPECT_EQ(render::FindTarget(target.id)->TakeLatest(&other), c.leftForOthers) << c.name;
    }
}

// A view on its own target, as the device pages have it.
class FrameViewTest : public ::testing::Test
{
protected:
    void SetUp() override { view.SelectTarget(target.id); }

    Target target;
    View view{frameview::FrameView::Reading::Take};
};

TEST_F(FrameViewTest, MirrorTurnsThePictureInItsOwnPlace)
{
    // 101 x 25 around a 2:1 picture: 50 wide at x 25..74, black bars either
    // side (an odd bar sum, where a turn about the widget slips a column).
    view.resize(101, 25);
    target.Submit(20, 10, kRed, kBlue);
    ASSERT_TRUE(view.TakeTargetFrame());

    const struct
    {
        bool mirrored;
        QRgb first;
        QRgb last;
    } cases[] = {{false, kRed, kBlue}, {true, kBlue, kRed}};
    for (const auto& c : cases) {
        view.SetMirror(c.mirrored);
        const QImage shot = view.grab().toImage();
        const int y = shot.height() / 2;
        EXPECT_EQ(shot.pixel(24, y), qRgb(0, 0, 0)) << c.mirrored;
        EXPECT_EQ(shot.pixel(25, y), c.first) << c.mirrored;
        EXPECT_EQ(shot.pixel(74, y), c.last) << c.mirrored;
        EXPECT_EQ(shot.pixel(75, y), qRgb(0, 0, 0)) << c.mirrored;
    }
}

TEST_F(FrameViewTest, CountsNewPicturesPaintedAndFramesNeverShown)
{
    view.resize(40, 20);

    target.Submit(8, 4, kRed, kBlue);
    ASSERT_TRUE(view.TakeTargetFrame());
    view.grab();
    view.grab(); // the same picture again is no new frame
    EXPECT_EQ(view.FramesPainted(), 1u);
    EXPECT_EQ(view.FramesDropped(), 0u);

    // Two frames between polls, then one taken but replaced before a paint.
    target.Submit(8, 4, kRed, kBlue);
    target.Submit(8, 4, kBlue, kRed);
    ASSERT_TRUE(view.TakeTargetFrame());
    target.Submit(8, 4, kRed, kRed);
    ASSERT_TRUE(view.TakeTargetFrame());
    view.grab();
    EXPECT_EQ(view.FramesPainted(), 2u);
    EXPECT_EQ(view.FramesDropped(), 2u);
    EXPECT_EQ(view.LastImage().pixel(0, 0), kRed);
    EXPECT_EQ(view.LastImage().pixel(7, 0), kRed);
}

} // namespace
