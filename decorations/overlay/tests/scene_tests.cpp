// The scene compositor: append rules, layer replacement, the ring of
// composed canvases and its clock, award placement, and drawing onto
// frames of both layouts and orientations.

#include "OverlayTestSupport.h"
#include "SceneDecorate.h"

#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sys/resource.h>
#include <unistd.h>

using namespace faceoverlay;
using namespace overlay_test;

namespace {

// These tests drive SceneDecorate along its whole path: layers are appended, Compose draws them
// into a ring of canvases, SwapRings brings that ring to the front, and DrawFrame blends the
// canvas chosen by the clock onto a frame. Changes to the layers are therefore followed by Commit
// before the canvases are read. Time comes from ManualClock, and the animation counts from the
// creation of the engine. Pictures carry their number or role in the red channel, so one byte
// tells which layer is on top. An engine that meets a wrong size or colour type turns itself off
// and refuses later work.
class SceneEngine : public ::testing::Test
{
protected:
    std::u16string Picture(const QString& name, int width, int height, QColor colour)
    {
        return Wide(WritePng(m_dir, name, Filled(width, height, colour)));
    }
    // Picture i has red 5 x i and green 255 - 5 x i, so its red value gives its number. The
    // colours stay in range up to 52 pictures; the largest sequence here has 50.
    std::vector<std::u16string> Sequence(int count, int width = 16, int height = 16)
    {
        std::vector<std::u16string> paths;
        for (int i = 0; i < count; ++i) {
            paths.push_back(
                Picture(QStringLiteral("frame%1.png").arg(i), width, height, QColor(i * 5, 255 - i * 5, 9)));
        }
        return paths;
    }
    // Compose builds the canvases and SwapRings puts them in front. In the other order the front
    // ring would miss the layers appended last.
    static void Commit(SceneDecorate& engine)
    {
        engine.Compose();
        engine.SwapRings();
    }
    // Red of frame pixel (x, y) of a BGR frame.
    static int RedAt(const std::vector<std::uint8_t>& frame, int width, int x, int y)
    {
        // Red is the third byte of a BGR pixel. For (7, 7) in a frame 16 wide that is byte 119 x 3
        // + 2 = 359.
        return frame[static_cast<std::size_t>((y * width + x) * 3 + 2)];
    }

    ManualClock m_clock;
    QTemporaryDir m_dir;
};

TEST_F(SceneEngine, FivePicturesLoopTenTimesInTheRing)
{
    // The time is set before the engine is made, because its animation starts at that moment.
    ManualClock::Set(0);
    // Fifty canvases at 10 per second make a ring of 5 seconds.
    SceneDecorate engine(kFrameBgr24, 16, 16, 50, 10.0F);
    ASSERT_EQ(engine.Status(), SD_OK);
    ASSERT_EQ(engine.AppendPngS(1, FSD_Scene_Dynamic, Sequence(5), 10.0F, 5, Point(0, 0), Point(0, 0), 0),
              SD_OK);
    Commit(engine);
    for (int canvas = 0; canvas < 50; ++canvas) {
        const PNGimagePtr c = engine.FrontCanvas(static_cast<std::size_t>(canvas));
        ASSERT_TRUE(c);
        // Canvas 7, for example, shows picture 2 and has red 10.
        ASSERT_EQ(c->Pixels()[2], (canvas % 5) * 5) << canvas;
        ASSERT_EQ(c->Alpha()[0], 255);
    }
    // Each picture lasts 100 ms; the ring loops after 5 s.
    for (const int ms : {0, 49, 100, 260, 449, 5000, 5100, 7320}) {
        ManualClock::Set(ms);
        std::vector<std::uint8_t> frame(16 * 16 * 3, 0);
        ASSERT_EQ(engine.DrawFrame(frame.data(), 16, 16, 48, kFrameBgr24, kFrameUpright), 0);
        // Time is rounded to the nearest canvas. 49 ms gives 0.49 + 0.5 and stays at 0, 260 ms
        // gives 3.1 and so 3, and 7320 ms gives 73, which is canvas 23 after one full loop.
        const int index = static_cast<int>(static_cast<float>(ms) / 1000.0F * 10.0F + 0.5F) % 50;
        EXPECT_EQ(engine.FrameIndex(), index) << ms;
        EXPECT_EQ(RedAt(frame, 16, 7, 7), (index % 5) * 5) << ms;
    }
}

TEST_F(SceneEngine, FiftyPicturesPlayOncePerLoopAndTheClockStartsAtCreation)
{
    ManualClock::Set(1000);
    SceneDecorate engine(kFrameI420, 16, 16, 50, 10.0F);
    // The index must be 12, from 12.34 + 0.5 cut to a whole number. A clock that started with the
    // commit would give 0.
    ManualClock::Set(2234); // committed 1.234 s after the engine was made
    ASSERT_EQ(
        engine.AppendPngS(1, FSD_Scene_Dynamic, Sequence(50, 6, 6), 10.0F, 50, Point(0, 0), Point(0, 0), 0),
        SD_OK);
    Commit(engine);
    for (int canvas = 0; canvas < 50; ++canvas) {
        const PNGimagePtr c = engine.FrontCanvas(static_cast<std::size_t>(canvas));
        const int R = canvas * 5;
        const int G = 255 - canvas * 5;
        // The luma of the picture, cut to a whole number. Canvas 0 has red 0, green 255 and blue
        // 9, which gives 150711 / 1000 = 150.
        ASSERT_EQ(c->Pixels()[0], (299 * R + 587 * G + 114 * 9) / 1000) << canvas;
    }
    std::vector<std::uint8_t> frame(16 * 16 * 3 / 2, 0);
    ASSERT_EQ(engine.DrawFrame(frame.data(), 16, 16, 16, kFrameI420, kFrameUpright), 0);
    EXPECT_EQ(engine.FrameIndex(), 12);
}

TEST_F(SceneEngine, AppendRules)
{
    SceneDecorate engine(kFrameBgr24, 16, 16, 50, 10.0F);
    const auto five = Sequence(5);
    // One hundred valid paths, so the refusal of count 100 is due to the number and not to missing
    // pictures.
    std::vector<std::u16string> hundred(100, five[0]);
    struct Case
    {
        int kind;
        float fps;
        int count;
        int expected;
    };
    // The counts accepted in these tests, 1, 5 and 50, fill the ring of 50 a whole number of
    // times, while 7 would break off in the middle. Kinds 9 and 10 take sequences, 7 and 8 do not.
    for (const Case& c :
         {Case{9, 10.0F, 7, SD_DynamicPngNumError}, Case{9, 10.0F, 0, SD_DynamicPngNumError},
          Case{9, 10.0F, 100, SD_DynamicPngNumError}, Case{9, 12.0F, 5, SD_DynamicPngFpsError},
          Case{8, 10.0F, 5, SD_InputStyleError}, Case{7, 10.0F, 5, SD_InputStyleError},
          Case{9, 10.0F, 5, SD_OK}, Case{10, 10.0F, 5, SD_OK}}) {
        // Count 7 comes with only five paths and still gives the number error, so the count is
        // judged before the list of paths.
        const auto& paths = c.count == 100 ? hundred : five;
        EXPECT_EQ(engine.AppendPngS(1, c.kind, paths, c.fps, c.count, Point(0, 0), Point(16, 16), 1),
                  c.expected)
            << c.kind << " " << c.fps << " " << c.count;
    }
    // A single picture cannot be added as a dynamic scene, even when its path is good.
    EXPECT_EQ(engine.AppendPng(1, FSD_Scene_Dynamic, five[0], Point(0, 0), Point(0, 0), 0),
              SD_InputStyleError);
    EXPECT_EQ(engine.AppendPng(1, FSD_Scene_Static, u"", Point(0, 0), Point(0, 0), 0),
              SD_InputImagePathError);
    EXPECT_EQ(engine.AppendPng(1, FSD_Scene_Static, u"/tmp/scene.jpg", Point(0, 0), Point(0, 0), 0),
              SD_InputImagePathError);
    // The same kind of bad path has another result for an award: a load error, where a static
    // scene reports a path error.
    EXPECT_EQ(engine.AppendPng(1, FSD_Award, u"/tmp/award.bmp", Point(0, 0), Point(16, 16), 0),
              SD_PngLoadError);
    // A sequence with a path that is no PNG path: nothing of it is kept.
    std::vector<std::u16string> broken = five;
    // The first three paths are good, so an append that kept layers as it went would leave some
    // behind. The count of backgrounds below shows that none stay.
    broken[3] = u"/tmp/x.gif";
    EXPECT_EQ(engine.AppendPngS(1, FSD_Scene_Dynamic, broken, 10.0F, 5, Point(0, 0), Point(0, 0), 2),
              SD_PngLoadError);
    // Fewer paths than the count.
    EXPECT_EQ(engine.AppendPngS(1, FSD_Scene_Dynamic, {five[0]}, 10.0F, 5, Point(0, 0), Point(0, 0), 2),
              SD_PngLoadError);
    // One background and one award remain, from the two accepted cases of the table. None of the
    // refused appends added a layer.
    EXPECT_EQ(engine.BackgroundCount(), 1U);
    EXPECT_EQ(engine.AwardCount(), 1U);

    // A wrong colour type does not stop the engine from being made. It is kept in Status, and
    // later appends answer with SD_SceneInitError.
    SceneDecorate badColour(2, 16, 16, 50, 10.0F);
    EXPECT_EQ(badColour.Status(), SD_InputColorError);
    EXPECT_EQ(badColour.AppendPng(1, FSD_Scene_Static, five[0], Point(0, 0), Point(0, 0), 0),
              SD_SceneInitError);
    SceneDecorate noSize(kFrameBgr24, 0, 16, 50, 10.0F);
    EXPECT_EQ(noSize.Status(), SD_SceneInitError);
}

// The canvases (two rings of a frame each per animation step) exist only
// while scenes are shown: a face decoration alone, or none, costs none.
TEST_F(SceneEngine, CanvasesAreMadeWithTheFirstSceneAndGivenBackWhenCleared)
{
    SceneDecorate engine(kFrameI420, 640, 480, 50, 10.0F);
    // A commit without layers must not make the ring.
    Commit(engine);
    EXPECT_EQ(engine.FrontCanvas(0), nullptr);
    std::vector<std::uint8_t> frame(640 * 480 * 3 / 2, 7);
    // Drawing with no scene counts as success, so a caller need not ask first whether there is
    // one.
    EXPECT_EQ(engine.DrawFrame(frame.data(), 640, 480, 640, kFrameI420, kFrameUpright), 0);

    ASSERT_EQ(
        engine.AppendPng(1, FSD_Scene_Static, Picture("s.png", 64, 48, Qt::red), Point(0, 0), Point(0, 0), 0),
        SD_OK);
    Commit(engine);
    // Canvas 49 is the last of the ring, so the whole ring has been made and not only its first
    // canvas.
    ASSERT_NE(engine.FrontCanvas(49), nullptr);
    // The canvas has the size of the frame, not that of the 64 x 48 picture.
    EXPECT_EQ(engine.FrontCanvas(49)->Width(), 640);

    // No commit is needed here: the canvases are gone at once, while the engine stays usable.
    engine.ClearAll();
    EXPECT_EQ(engine.FrontCanvas(0), nullptr);
    EXPECT_EQ(engine.Status(), SD_OK);
    // A later scene makes them again.
    ASSERT_EQ(
        engine.AppendPng(2, FSD_Award, Picture("a.png", 4, 4, Qt::red), Point(0, 0), Point(640, 480), 0),
        SD_OK);
    Commit(engine);
    EXPECT_NE(engine.FrontCanvas(0), nullptr);
}

TEST_F(SceneEngine, LayersReplaceByIndexAndAwardsLieAboveBackgrounds)
{
    SceneDecorate engine(kFrameBgr24, 32, 32, 50, 10.0F);
    ASSERT_EQ(engine.AppendPng(1, FSD_Scene_Static, Picture("static.png", 32, 32, QColor(10, 0, 0)),
                               Point(0, 0), Point(0, 0), 3),
              SD_OK);
    // The same layer number, 3, as the static picture before it. Static and dynamic backgrounds
    // share one numbering, so the new one removes the old.
    ASSERT_EQ(engine.AppendPngS(2, FSD_Scene_Dynamic, {Picture("dyn.png", 32, 32, QColor(20, 0, 0))}, 10.0F,
                                1, Point(0, 0), Point(0, 0), 3),
              SD_OK);
    EXPECT_EQ(engine.StaticScenes().size(), 0U);
    EXPECT_EQ(engine.DynamicScenes().size(), 1U);
    // A background missing on disk is accepted and left out when composed.
    ASSERT_EQ(
        engine.AppendPng(3, FSD_Scene_Static, Wide(m_dir.filePath("gone.png")), Point(0, 0), Point(0, 0), 9),
        SD_OK);
    // Awards at a low layer still lie above the backgrounds.
    ASSERT_EQ(engine.AppendPng(4, FSD_Award, Picture("award1.png", 4, 4, QColor(30, 0, 0)), Point(0, 0),
                               Point(32, 32), -5),
              SD_OK);
    // This award begins two columns to the right of the first, and both cover columns 2 and 3. Its
    // layer, -4, is above -5. The reference area equals the frame, so positions are not scaled.
    ASSERT_EQ(engine.AppendPng(5, FSD_Award, Picture("award2.png", 4, 4, QColor(40, 0, 0)), Point(2, 0),
                               Point(32, 32), -4),
              SD_OK);
    EXPECT_EQ(engine.AwardCount(), 2U);
    Commit(engine);
    const PNGimagePtr canvas = engine.FrontCanvas(0);
    const auto red = [&](int x, int y) { return canvas->Pixels()[(y * 32 + x) * 3 + 2]; };
    // Only the background lies here. The missing picture on layer 9 would be above it, so the
    // value also shows that it was left out.
    EXPECT_EQ(red(20, 20), 20);
    EXPECT_EQ(red(0, 0), 30);
    // The overlap of the two awards: the higher layer wins.
    EXPECT_EQ(red(2, 0), 40);
    // The second award covers columns 2 to 5, so column 6 shows the background again.
    EXPECT_EQ(red(5, 0), 40);
    EXPECT_EQ(red(6, 0), 20);

    // A switch drops the backgrounds; awards stay.
    engine.DropBackgrounds();
    // Dropping changes the list of layers. The front canvases show it only after they have been
    // composed anew.
    Commit(engine);
    const PNGimagePtr after = engine.FrontCanvas(0);
    // Alpha 0 where only the background had been: composing starts from a cleared canvas, or the
    // old pixels would still be there.
    EXPECT_EQ(after->Alpha()[20 * 32 + 20], 0);
    EXPECT_EQ(after->Pixels()[2], 30);
}

TEST_F(SceneEngine, AwardPositionIsScaledFromItsReferenceAndKeptInside)
{
    SceneDecorate engine(kFrameBgr24, 320, 240, 50, 10.0F);
    // Scaled from 640 x 480 to 320 x 240, x 700 becomes 350 and is held at 319, the last column,
    // while y 20 becomes 10.
    ASSERT_EQ(engine.AppendPng(1, FSD_Award, Picture("award.png", 20, 10, QColor(200, 0, 0)), Point(700, 20),
                               Point(640, 480), 0),
              SD_OK);
    Commit(engine);
    const PNGimagePtr canvas = engine.FrontCanvas(0);
    const auto alpha = [&](int x, int y) { return canvas->Alpha()[y * 320 + x]; };
    // Position (319, 10), moved left to 300 so that the 20 pixels fit.
    EXPECT_EQ(alpha(299, 10), 0);
    // The award fills columns 300 to 319 and rows 10 to 19. The checks around it test the pixel
    // next to each edge that lies inside the canvas.
    EXPECT_EQ(alpha(300, 10), 255);
    EXPECT_EQ(alpha(319, 19), 255);
    EXPECT_EQ(alpha(319, 9), 0);
    EXPECT_EQ(alpha(319, 20), 0);
    // A reference area without a size counts in frame pixels.
    ASSERT_EQ(engine.AppendPng(2, FSD_Award, Picture("award.png", 20, 10, QColor(200, 0, 0)), Point(30, 40),
                               Point(0, 0), 1),
              SD_OK);
    Commit(engine);
    // Row 40, column 30: the position is used as given, since there is no reference size to divide
    // by.
    EXPECT_EQ(engine.FrontCanvas(0)->Alpha()[40 * 320 + 30], 255);
}

TEST_F(SceneEngine, TurnedFramesAndFramesOfAnotherSize)
{
    for (const int colourType : {kFrameBgr24, kFrameI420}) {
        SceneDecorate engine(colourType, 16, 16, 50, 10.0F);
        // A small mark in the upper left corner is enough to tell an upright frame from a turned
        // one.
        ASSERT_EQ(engine.AppendPng(1, FSD_Award, Picture("corner.png", 2, 2, QColor(255, 255, 255)),
                                   Point(0, 0), Point(16, 16), 0),
                  SD_OK);
        Commit(engine);
        // 768 bytes in BGR. In I420 it is 384: 256 of luma and two chroma planes of 64.
        const std::size_t bytes = colourType == kFrameBgr24 ? 16 * 16 * 3 : 16 * 16 * 3 / 2;
        const int stride = colourType == kFrameBgr24 ? 48 : 16;
        const int pixel = colourType == kFrameBgr24 ? 3 : 1;
        std::vector<std::uint8_t> upright(bytes, 0);
        ASSERT_EQ(engine.DrawFrame(upright.data(), 16, 16, stride, colourType, kFrameUpright), 0);
        EXPECT_EQ(upright[0], 255);
        EXPECT_EQ(upright[static_cast<std::size_t>((15 * 16 + 15) * pixel)], 0);
        std::vector<std::uint8_t> turned(bytes, 0);
        ASSERT_EQ(engine.DrawFrame(turned.data(), 16, 16, stride, colourType, kFrameTurned180), 0);
        EXPECT_EQ(turned[0], 0);
        // Turning by 180 degrees takes canvas pixel (0, 0) to (15, 15) and (1, 1) to (14, 14).
        // Pixel (13, 13) is the first one on the diagonal outside the mark.
        EXPECT_EQ(turned[static_cast<std::size_t>((15 * 16 + 15) * pixel)], 255);
        EXPECT_EQ(turned[static_cast<std::size_t>((14 * 16 + 14) * pixel)], 255);
        EXPECT_EQ(turned[static_cast<std::size_t>((13 * 16 + 13) * pixel)], 0);
        if (colourType == kFrameI420) {
            // White over chroma 0 gives 128 + (0 - 128) x 0: the canvas chroma.
            EXPECT_EQ(turned[256 + 63], 128);
            // The first U sample belongs to the corner that the turned mark has left, so it keeps
            // the frame's 0.
            EXPECT_EQ(turned[256], 0);
        }

        // Another size turns the engine off until it is made again.
        std::vector<std::uint8_t> other(bytes, 0);
        EXPECT_EQ(engine.DrawFrame(other.data(), 16, 14, stride, colourType, kFrameUpright), -1);
        EXPECT_EQ(engine.Status(), SD_InputImageSizeError);
        // This frame has the right size and was accepted before. It fails now because the engine
        // stays off after the mismatch.
        EXPECT_EQ(engine.DrawFrame(upright.data(), 16, 16, stride, colourType, kFrameUpright), -1);
        EXPECT_EQ(engine.AppendPng(1, FSD_Scene_Static, Picture("x.png", 4, 4, Qt::red), Point(0, 0),
                                   Point(0, 0), 0),
                  SD_SceneInitError);
    }
    // A new engine, since the ones above are off. It was made for BGR, and an I420 frame of the
    // right size is refused with the colour error.
    SceneDecorate engine(kFrameBgr24, 16, 16, 50, 10.0F);
    std::vector<std::uint8_t> frame(16 * 16 * 3 / 2, 0);
    EXPECT_EQ(engine.DrawFrame(frame.data(), 16, 16, 16, kFrameI420, kFrameUpright), -1);
    EXPECT_EQ(engine.Status(), SD_InputColorError);
}

// The frame blend written out once more from the formulas.
void ReferenceDrawFrame(std::vector<std::uint8_t>& f, int size, int colourType, int orientation,
                        const PNGimage& canvas)
{
    // The canvas itself is never turned. It is read in order, and only the place in the frame is
    // mirrored.
    const bool turned = orientation == kFrameTurned180;
    const std::uint8_t* cp = canvas.Pixels();
    const std::uint8_t* ca = canvas.Alpha();
    if (colourType == kFrameBgr24) {
        for (int i = 0; i < size; ++i) {
            for (int j = 0; j < size; ++j) {
                const int a = ca[i * size + j];
                // Transparent pixels must be skipped, not blended with weight 0: (200 x 255) >> 8
                // is 199, so the blend would darken the frame by one.
                if (a == 0) {
                    continue;
                }
                // With size 8, canvas pixel (0, 1) goes to row 7, column 6 of the frame.
                const int row = turned ? size - 1 - i : i;
                const int column = turned ? size - 1 - j : j;
                for (int c = 0; c < 3; ++c) {
                    std::uint8_t& v = f[static_cast<std::size_t>((row * size + column) * 3 + c)];
                    // The canvas colour is premultiplied and is added as it is; only the frame is
                    // weighted. With alpha 128, a canvas value of 100 over 200 gives 100 + 99 =
                    // 199.
                    v = static_cast<std::uint8_t>(
                        std::min(255, cp[(i * size + j) * 3 + c] + ((v * (255 - a)) >> 8)));
                }
            }
        }
        return;
    }
    const int area = size * size;
    for (int r = 0; r < size; ++r) {
        for (int c = 0; c < size; ++c) {
            const int a = ca[r * size + c];
            if (a == 0) {
                continue;
            }
            const int row = turned ? size - 1 - r : r;
            const int column = turned ? size - 1 - c : c;
            std::uint8_t& y = f[static_cast<std::size_t>(row * size + column)];
            y = static_cast<std::uint8_t>(std::min(255, cp[r * size + c] + ((y * (255 - a)) >> 8)));
            // Chroma is blended once per 2 x 2 block, with the alpha of the block's upper left
            // canvas pixel. If that pixel is transparent, the skip above leaves the chroma of the
            // whole block alone, even where its other pixels are visible.
            if (r % 2 == 0 && c % 2 == 0) {
                const int block = (r / 2) * (size / 2) + c / 2;
                // Halving the mirrored row and column gives the mirrored block: with size 8, row 0
                // becomes 7 and its block row 3.
                const int frameBlock = (row / 2) * (size / 2) + column / 2;
                for (int plane = 0; plane < 2; ++plane) {
                    // For size 8 the U plane starts at byte 64 and the V plane at 80.
                    std::uint8_t& v = f[static_cast<std::size_t>(area + plane * area / 4 + frameBlock)];
                    // Only the distance of the frame's chroma from 128 is weighted, because the
                    // canvas value already contains the neutral 128. The distance can be negative,
                    // and the shift then rounds down: -10000 >> 8 is -40, not -39.
                    const int value = cp[area + plane * area / 4 + block] + (((v - 128) * (255 - a)) >> 8);
                    // Unlike luma, this sum can also fall below 0, so it is limited at both ends.
                    v = static_cast<std::uint8_t>(std::clamp(value, 0, 255));
                }
            }
        }
    }
}

TEST_F(SceneEngine, SmallFramesMatchTheBlendPixelByPixel)
{
    // A fixed seed repeats the same numbers in every run, so a failure can be produced again.
    std::mt19937 random(11);
    for (const int size : {8, 16, 32}) {
        QImage picture(size, size, QImage::Format_ARGB32);
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                // Every third diagonal is fully transparent, so the branch that skips such pixels
                // is certain to be used.
                const int alpha = (x + y) % 3 == 0 ? 0 : static_cast<int>(random() % 256);
                picture.setPixelColor(x, y, QColor(random() % 256, random() % 256, random() % 256, alpha));
            }
        }
        const std::u16string path = Wide(WritePng(m_dir, QStringLiteral("random%1.png").arg(size), picture));
        for (const int colourType : {kFrameBgr24, kFrameI420}) {
            for (const int orientation : {kFrameUpright, kFrameTurned180}) {
                SceneDecorate engine(colourType, size, size, 50, 10.0F);
                ASSERT_EQ(engine.AppendPng(1, FSD_Scene_Static, path, Point(0, 0), Point(0, 0), 0), SD_OK);
                Commit(engine);
                const std::size_t bytes = colourType == kFrameBgr24
                                              ? static_cast<std::size_t>(size * size * 3)
                                              : static_cast<std::size_t>(size * size * 3 / 2);
                std::vector<std::uint8_t> frame(bytes);
                for (auto& v : frame) {
                    v = static_cast<std::uint8_t>(random() % 256);
                }
                // DrawFrame works in place, so the copy for the reference has to be taken before
                // it.
                std::vector<std::uint8_t> expected = frame;
                // The reference starts from the engine's own canvas, so it checks the blend onto
                // the frame and not how the canvas was composed. Canvas 0 serves for any time, as
                // a static scene looks the same in the whole ring.
                ReferenceDrawFrame(expected, size, colourType, orientation, *engine.FrontCanvas(0));
                ManualClock::Set(100000);
                ASSERT_EQ(engine.DrawFrame(frame.data(), size, size,
                                           colourType == kFrameBgr24 ? size * 3 : size, colourType,
                                           orientation),
                          0);
                ASSERT_EQ(frame, expected)
                    << size << " colour " << colourType << " orientation " << orientation;
            }
        }
    }
}

TEST_F(SceneEngine, ClearAllBlanksBothRings)
{
    SceneDecorate engine(kFrameBgr24, 16, 16, 50, 10.0F);
    ASSERT_EQ(
        engine.AppendPng(1, FSD_Scene_Static, Picture("s.png", 16, 16, Qt::red), Point(0, 0), Point(0, 0), 0),
        SD_OK);
    Commit(engine);
    // No commit follows: the front ring must be empty already when the next frame is drawn.
    engine.ClearAll();
    EXPECT_EQ(engine.BackgroundCount(), 0U);
    std::vector<std::uint8_t> frame(16 * 16 * 3, 7);
    ASSERT_EQ(engine.DrawFrame(frame.data(), 16, 16, 48, kFrameBgr24, kFrameUpright), 0);
    // Every byte must still be 7. Even a blend with a transparent canvas would show, because (7 x
    // 255) >> 8 is 6.
    EXPECT_TRUE(std::all_of(frame.begin(), frame.end(), [](std::uint8_t v) { return v == 7; }));
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// Under an address-space limit a little above what the process uses: two
// rings of 50 canvases of 3 MB each cannot be had. Exits 0 when the engine
// turned itself off and refuses its work.
[[noreturn]] void MakeRingsBeyondTheLimit()
{
    // The first number in statm is the size of the process's address space in pages.
    std::ifstream statm("/proc/self/statm");
    unsigned long pages = 0;
    statm >> pages;
    // The present size plus 64 MiB, far below the roughly 300 MB that the two rings would need.
    const rlim_t limit =
        static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (64u << 20);
    const rlimit address{limit, limit};
    ::setrlimit(RLIMIT_AS, &address);
    SceneDecorate engine(kFrameBgr24, 1024, 1024, 50, 10.0F);
    // Sixteen bytes are enough, because a disabled engine is expected to refuse before it touches
    // the frame.
    std::vector<std::uint8_t> frame(16, 0);
    const bool refused = engine.AppendPng(1, FSD_Scene_Static, u"/tmp/a.png", Point(0, 0), Point(0, 0), 0) ==
                             SD_SceneInitError &&
                         engine.DrawFrame(frame.data(), 1024, 1024, 3072, kFrameBgr24, kFrameUpright) == -1;
    // _Exit leaves at once, without destructors or exit handlers, which might need memory that the
    // limit no longer grants.
    std::_Exit(engine.Status() == SD_PngBufferInitError && refused ? 0 : 1);
}

TEST_F(SceneEngine, RingsThatCannotBeAllocatedDisableTheEngine)
{
    // In this style the child runs the test program afresh instead of going on from a fork of this
    // one, so it measures its own size before setting the limit.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The limit cannot be left in place for other tests, because it applies only to the child
    // process, which ends here.
    EXPECT_EXIT(MakeRingsBeyondTheLimit(), ::testing::ExitedWithCode(0), "");
}
#endif

} // namespace
