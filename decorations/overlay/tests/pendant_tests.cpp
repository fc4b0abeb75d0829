// Face pendants (placement, sampling, blending, loads) and the face engine
// (anchor tracking, batch commits, animation index, clear).

#include "FaceDecorate.h"
#include "FacePendant.h"
#include "OverlayLog.h"
#include "OverlayTestSupport.h"

#include <QFile>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <random>

using namespace faceoverlay;
using namespace overlay_test;

namespace {

// Picture pixel (u, v) has red 2u and green 4v, so a frame pixel tells
// which picture pixel it sampled.
QImage CoordinatePicture(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    for (int v = 0; v < height; ++v) {
        for (int u = 0; u < width; ++u) {
            image.setPixelColor(u, v, QColor(2 * u, 4 * v, 77, 255));
        }
    }
    return image;
}

struct BgrFrame
{
    int width = 640;
    int height = 480;
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(static_cast<std::size_t>(640 * 480 * 3), 0);
    const std::uint8_t* At(int x, int y) const { return bytes.data() + (y * width + x) * 3; }
};

class PendantGeometry : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_path = Wide(WritePng(m_dir, "coords.png", CoordinatePicture(100, 50)));
        ASSERT_EQ(m_pendant.AppendPng(1, m_path, Point(10, 25), Point(90, 25), 0), SD_OK);
    }
    QTemporaryDir m_dir;
    std::u16string m_path;
    FacePendant m_pendant{FSD_Hat, kFrameBgr24};
};

TEST_F(PendantGeometry, ScaledTwiceUnturned)
{
    BgrFrame frame;
    ASSERT_EQ(
        m_pendant.Draw(frame.bytes.data(), 640, 480, 1920, kFrameBgr24, Point(200, 100), Point(360, 100), 0),
        0);
    struct Sample
    {
        int x, y, u, v;
    };
    for (const Sample& s : {Sample{200, 100, 10, 25}, Sample{201, 100, 10, 25}, Sample{202, 100, 11, 25},
                            Sample{360, 100, 90, 25}, Sample{200, 102, 10, 26}, Sample{180, 50, 0, 0}}) {
        EXPECT_EQ(frame.At(s.x, s.y)[2], 2 * s.u) << s.x << "," << s.y;
        EXPECT_EQ(frame.At(s.x, s.y)[1], 4 * s.v) << s.x << "," << s.y;
    }
    // Outside the covered rectangle the frame stays.
    EXPECT_EQ(frame.At(179, 100)[0], 0);
    EXPECT_EQ(frame.At(380, 100)[0], 0);
    EXPECT_EQ(frame.At(200, 49)[0], 0);
}

TEST_F(PendantGeometry, QuarterTurnClockwise)
{
    BgrFrame frame;
    ASSERT_EQ(
        m_pendant.Draw(frame.bytes.data(), 640, 480, 1920, kFrameBgr24, Point(200, 100), Point(200, 260), 0),
        0);
    struct Sample
    {
        int x, y, u, v;
    };
    // Picture x runs down the frame, picture y runs to the left.
    for (const Sample& s : {Sample{200, 100, 10, 25}, Sample{200, 102, 11, 25}, Sample{198, 100, 10, 26},
                            Sample{200, 259, 89, 25}}) {
        EXPECT_EQ(frame.At(s.x, s.y)[2], 2 * s.u) << s.x << "," << s.y;
        EXPECT_EQ(frame.At(s.x, s.y)[1], 4 * s.v) << s.x << "," << s.y;
    }
}

TEST_F(PendantGeometry, AnchorsOutsideTheFrameOrCoincidingDrawNothing)
{
    struct Case
    {
        FacePoint a, b;
        int result;
    };
    for (const Case& c :
         {Case{Point(-1, 100), Point(360, 100), -1}, Case{Point(640, 100), Point(360, 100), -1},
          Case{Point(200, 100), Point(360, 480), -1}, Case{Point(200, -1), Point(360, 100), -1},
          Case{Point(200, 100), Point(200, 100), 0}}) {
        BgrFrame frame;
        EXPECT_EQ(m_pendant.Draw(frame.bytes.data(), 640, 480, 1920, kFrameBgr24, c.a, c.b, 0), c.result);
        EXPECT_TRUE(
            std::all_of(frame.bytes.begin(), frame.bytes.end(), [](std::uint8_t v) { return v == 0; }))
            << c.a.x << "," << c.a.y << " " << c.b.x << "," << c.b.y;
    }
    BgrFrame frame;
    EXPECT_EQ(m_pendant.Draw(nullptr, 640, 480, 1920, kFrameBgr24, Point(200, 100), Point(360, 100), 0), -1);
    EXPECT_EQ(
        m_pendant.Draw(frame.bytes.data(), 640, 480, 1920, kFrameI420, Point(200, 100), Point(360, 100), 0),
        -1);
    EXPECT_EQ(
        m_pendant.Draw(frame.bytes.data(), 0, 480, 1920, kFrameBgr24, Point(200, 100), Point(360, 100), 0),
        -1);
}

TEST_F(PendantGeometry, PremultipliedOverBlend)
{
    // 199 at alpha 128 premultiplies to 100.
    FacePendant pendant(FSD_Glasses, kFrameBgr24);
    QImage image = Filled(10, 10, QColor(199, 199, 199, 128));
    image.setPixelColor(0, 0, QColor(0, 0, 0, 0));
    image.setPixelColor(1, 0, QColor(9, 8, 7, 255));
    ASSERT_EQ(pendant.AppendPng(2, Wide(WritePng(m_dir, "half.png", image)), Point(0, 0), Point(9, 0), 0),
              SD_OK);
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(20 * 20 * 3), 200);
    ASSERT_EQ(pendant.Draw(frame.data(), 20, 20, 60, kFrameBgr24, Point(5, 5), Point(14, 5), 0), 0);
    EXPECT_EQ(frame[(5 * 20 + 5) * 3], 200); // alpha 0 leaves the frame
    EXPECT_EQ(frame[(5 * 20 + 6) * 3], 7);   // alpha 255 replaces it
    EXPECT_EQ(frame[(5 * 20 + 6) * 3 + 2], 9);
    EXPECT_EQ(frame[(7 * 20 + 7) * 3 + 1], 199); // 100 + (200 x 127 >> 8)
}

// The placement written out once more from the formulas, for both layouts.
void ReferenceDraw(std::vector<std::uint8_t>& frame, int width, int height, int colourType,
                   const PNGimage& picture, FacePoint p1, FacePoint p2, FacePoint a, FacePoint b)
{
    const double dF = std::hypot(b.x - a.x, b.y - a.y);
    const double dP = std::hypot(p2.x - p1.x, p2.y - p1.y);
    const double angleF = std::atan2(b.y - a.y, b.x - a.x);
    const double angleP = std::atan2(p2.y - p1.y, p2.x - p1.x);
    const double sinD = std::sin(angleF - angleP);
    const double cosD = std::cos(angleF - angleP);
    const auto q = static_cast<float>(dP / dF * cosD);
    const auto r = static_cast<float>(-dP / dF * sinD);
    const int W = picture.Width();
    const int H = picture.Height();
    const int area = width * height;
    const auto t = static_cast<float>(dF / dP * sinD);
    const auto w = static_cast<float>(dF / dP * cosD);
    int left = width, right = 0, top = height, bottom = 0;
    for (const auto& corner : {std::pair<int, int>{0, 0}, {W - 1, 0}, {0, H - 1}, {W - 1, H - 1}}) {
        const auto du = static_cast<float>(corner.first - p1.x);
        const auto dv = static_cast<float>(corner.second - p1.y);
        const int fx = static_cast<int>(du * w - dv * t) + a.x;
        const int fy = static_cast<int>(du * t + dv * w) + a.y;
        left = std::min(left, fx);
        right = std::max(right, fx);
        top = std::min(top, fy);
        bottom = std::max(bottom, fy);
    }
    for (int y = std::max(top, 0); y <= std::min(bottom, height - 1); ++y) {
        for (int x = std::max(left, 0); x <= std::min(right, width - 1); ++x) {
            const auto fx = static_cast<float>(x - a.x);
            const auto fy = static_cast<float>(y - a.y);
            const int u = static_cast<int>(fx * q - fy * r + static_cast<float>(p1.x));
            const int v = static_cast<int>(fx * r + fy * q + static_cast<float>(p1.y));
            if (u < 0 || u >= W || v < 0 || v >= H) {
                continue;
            }
            if (colourType == kFrameBgr24) {
                const std::uint8_t* s = picture.Pixels() + (v * W + u) * 4;
                if (s[3] == 0) {
                    continue;
                }
                for (int c = 0; c < 3; ++c) {
                    std::uint8_t& d = frame[static_cast<std::size_t>((y * width + x) * 3 + c)];
                    d = static_cast<std::uint8_t>(std::min(255, s[c] + ((d * (255 - s[3])) >> 8)));
                }
            } else {
                const int alpha = picture.Alpha()[v * W + u];
                if (alpha == 0) {
                    continue;
                }
                const int k = 255 - alpha;
                std::uint8_t& luma = frame[static_cast<std::size_t>(y * width + x)];
                luma =
                    static_cast<std::uint8_t>(std::min(255, picture.Pixels()[v * W + u] + ((luma * k) >> 8)));
                const int pc = (v / 2) * (W / 2) + u / 2;
                const int fc = (y / 2) * (width / 2) + x / 2;
                for (int plane = 0; plane < 2; ++plane) {
                    std::uint8_t& chroma = frame[static_cast<std::size_t>(area + plane * area / 4 + fc)];
                    const int value =
                        picture.Pixels()[W * H + plane * W * H / 4 + pc] + (((chroma - 128) * k) >> 8);
                    chroma = static_cast<std::uint8_t>(std::clamp(value, 0, 255));
                }
            }
        }
    }
}

TEST_F(PendantGeometry, SmallFramesMatchTheFormulasPixelByPixel)
{
    std::mt19937 random(7);
    QImage image(8, 6, QImage::Format_ARGB32);
    for (int v = 0; v < 6; ++v) {
        for (int u = 0; u < 8; ++u) {
            image.setPixelColor(u, v, QColor(random() % 256, random() % 256, random() % 256, random() % 256));
        }
    }
    const std::u16string path = Wide(WritePng(m_dir, "random.png", image));
    struct Case
    {
        int colourType;
        int size;
        FacePoint a, b;
    };
    for (const Case& c :
         {Case{kFrameBgr24, 32, Point(5, 7), Point(25, 20)}, Case{kFrameI420, 32, Point(5, 7), Point(25, 20)},
          Case{kFrameBgr24, 16, Point(12, 3), Point(4, 12)}, Case{kFrameI420, 16, Point(12, 3), Point(4, 12)},
          Case{kFrameI420, 8, Point(1, 1), Point(6, 6)}}) {
        FacePendant pendant(FSD_Nose, c.colourType);
        ASSERT_EQ(pendant.AppendPng(3, path, Point(1, 1), Point(6, 4), 0), SD_OK);
        const std::size_t bytes = c.colourType == kFrameBgr24
                                      ? static_cast<std::size_t>(c.size * c.size * 3)
                                      : static_cast<std::size_t>(c.size * c.size * 3 / 2);
        std::vector<std::uint8_t> frame(bytes);
        for (auto& v : frame) {
            v = static_cast<std::uint8_t>(random() % 256);
        }
        std::vector<std::uint8_t> expected = frame;
        const int stride = c.colourType == kFrameBgr24 ? c.size * 3 : c.size;
        ASSERT_EQ(pendant.Draw(frame.data(), c.size, c.size, stride, c.colourType, c.a, c.b, 0), 0);
        ReferenceDraw(expected, c.size, c.size, c.colourType, *pendant.CurrentPicture(), Point(1, 1),
                      Point(6, 4), c.a, c.b);
        for (std::size_t i = 0; i < bytes; ++i) {
            ASSERT_EQ(frame[i], expected[i])
                << "colour type " << c.colourType << " size " << c.size << " byte " << i;
        }
    }
}

TEST_F(PendantGeometry, OddI420FramesStayInsideTheirPlanes)
{
    FacePendant pendant(FSD_Glasses, kFrameI420);
    ASSERT_EQ(pendant.AppendPng(5, Wide(WritePng(m_dir, "white.png", Filled(16, 16, Qt::white))), Point(0, 0),
                                Point(15, 0), 0),
              SD_OK);
    // Exactly the bytes of a 9 x 7 I420 frame: the sanitizer builds see any
    // write past them.
    std::vector<std::uint8_t> frame(9 * 7 + 2 * (4 * 3), 0);
    ASSERT_EQ(pendant.Draw(frame.data(), 9, 7, 9, kFrameI420, Point(0, 0), Point(8, 0), 0), 0);
    EXPECT_EQ(frame[0], 255);
    EXPECT_EQ(frame[6 * 9 + 8], 0) << "the odd last row and column are left";
}

class PendantLoads : public ::testing::Test
{
protected:
    std::vector<std::u16string> Sequence(int count)
    {
        std::vector<std::u16string> paths;
        for (int i = 0; i < count; ++i) {
            paths.push_back(Wide(
                WritePng(m_dir, QStringLiteral("seq%1.png").arg(i), Filled(4, 4, QColor(i * 20, 0, 0)))));
        }
        return paths;
    }
    QTemporaryDir m_dir;
};

TEST_F(PendantLoads, SequencePlaysByFrameIndexAndLayersGuardReplacement)
{
    FacePendant pendant(FSD_Hat, kFrameBgr24);
    const auto paths = Sequence(3);
    ASSERT_EQ(pendant.AppendPngS(4, paths, 10.0F, 3, Point(0, 0), Point(3, 0), 5), SD_OK);
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(16 * 16 * 3));
    for (int index = 0; index < 7; ++index) {
        ASSERT_EQ(pendant.Draw(frame.data(), 16, 16, 48, kFrameBgr24, Point(2, 2), Point(5, 2), index), 0);
        EXPECT_EQ(frame[(2 * 16 + 2) * 3 + 2], (index % 3) * 20) << index;
    }
    // A lower layer is refused and the pictures stay.
    EXPECT_EQ(pendant.AppendPng(5, paths[0], Point(0, 0), Point(3, 0), 3), SD_InputPngReject);
    EXPECT_EQ(pendant.PictureCount(), 3U);
    EXPECT_EQ(pendant.Layer(), 5);
    // A sequence whose second picture does not load leaves nothing.
    std::vector<std::u16string> broken = paths;
    broken[1] = Wide(m_dir.filePath("missing.png"));
    EXPECT_EQ(pendant.AppendPngS(6, broken, 10.0F, 3, Point(0, 0), Point(3, 0), 6), SD_PngLoadError);
    EXPECT_EQ(pendant.PictureCount(), 0U);
    EXPECT_EQ(pendant.Layer(), kNoLayer);
    // Fewer paths than the count: a load failure, not a read past the list.
    EXPECT_EQ(pendant.AppendPngS(7, {paths[0]}, 10.0F, 3, Point(0, 0), Point(3, 0), 6), SD_PngLoadError);
    EXPECT_EQ(pendant.AppendPng(8, u"", Point(0, 0), Point(3, 0), 6), SD_PngLoadError);
    EXPECT_EQ(pendant.AppendPng(9, Wide(m_dir.filePath("missing.png")), Point(0, 0), Point(3, 0), 6),
              SD_PngLoadError);
    EXPECT_EQ(pendant.Layer(), kNoLayer);
    EXPECT_EQ(pendant.Draw(frame.data(), 16, 16, 48, kFrameBgr24, Point(2, 2), Point(5, 2), 0), -1);
}

// ---------------------------------------------------------------- the engine

CFaceInfo FaceWith(int kind, FacePoint a, FacePoint b)
{
    static const int landmarks[7][2] = {{16, 14}, {0, 2}, {32, 34}, {59, 55}, {27, 30}, {36, 45}, {19, 24}};
    CFaceInfo face{};
    const auto put = [&face](int index, FacePoint p) {
        std::memcpy(reinterpret_cast<unsigned char*>(&face) + offsetof(CFaceInfo, landmarks) + index * 4, &p,
                    4);
    };
    put(landmarks[kind - 1][0], a);
    put(landmarks[kind - 1][1], b);
    return face;
}

class FaceEngine : public ::testing::Test
{
protected:
    std::u16string Picture(const QString& name, QColor colour = Qt::red)
    {
        return Wide(WritePng(m_dir, name, Filled(8, 8, colour)));
    }
    std::vector<std::pair<int, int>> Shown(const FaceDecorate& engine)
    {
        std::vector<std::pair<int, int>> shown;
        for (const auto& pendant : engine.DisplayList()) {
            shown.emplace_back(pendant->Kind(), static_cast<int>(pendant->Id()));
        }
        return shown;
    }
    QTemporaryDir m_dir;
    ManualClock m_clock;
};

TEST_F(FaceEngine, AnchorsAverageTwoSamplesWithADeadBandOfFive)
{
    FaceDecorate engine(kFrameBgr24, 10.0F);
    ASSERT_EQ(engine.AppendPng(1, FSD_Hat, Picture("hat.png"), Point(0, 0), Point(7, 0), 0), SD_OK);
    engine.AddAppendDecoratePngsToDisplay();
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(64 * 64 * 3));
    struct Step
    {
        int ax;
        int expectedAx;
        int expectedBx;
    };
    // B moves with A, 20 to the right.
    for (const Step& step :
         {Step{10, 10, 30}, Step{20, 15, 35}, Step{20, 15, 35}, Step{21, 15, 35}, Step{22, 21, 41}}) {
        const CFaceInfo face = FaceWith(FSD_Hat, Point(step.ax, 10), Point(step.ax + 20, 10));
        engine.DrawPendants(frame.data(), 64, 64, 192, kFrameBgr24, face);
        FacePoint a;
        FacePoint b;
        engine.Anchors(FSD_Hat, &a, &b);
        EXPECT_EQ(a.x, step.expectedAx) << step.ax;
        EXPECT_EQ(b.x, step.expectedBx) << step.ax;
        EXPECT_EQ(a.y, 10);
    }
    // Kinds without a shown pendant keep their anchors.
    FacePoint a{7, 7};
    FacePoint b{7, 7};
    engine.Anchors(FSD_Glasses, &a, &b);
    EXPECT_EQ(a.x, 0);
    EXPECT_EQ(b.x, 0);
}

TEST_F(FaceEngine, AddCommitsReplaceAbortAndPushBack)
{
    const std::set<std::string> before = OverlayLogFiles();
    OpenOverlayLog();
    FaceDecorate engine(kFrameBgr24, 10.0F);
    ASSERT_EQ(engine.AppendPng(11, FSD_Hat, Picture("hat2.png"), Point(0, 0), Point(7, 0), 2), SD_OK);
    ASSERT_EQ(engine.AppendPng(12, FSD_Glasses, Picture("glasses1.png"), Point(0, 0), Point(7, 0), 1), SD_OK);
    engine.AddAppendDecoratePngsToDisplay();
    EXPECT_TRUE(engine.AppendList().empty());
    EXPECT_EQ(Shown(engine), (std::vector<std::pair<int, int>>{{FSD_Glasses, 12}, {FSD_Hat, 11}}));

    // A lower hat is dropped; a higher hat replaces; a nose joins.
    ASSERT_EQ(engine.AppendPng(13, FSD_Hat, Picture("hat1.png"), Point(0, 0), Point(7, 0), 1), SD_OK);
    engine.AddAppendDecoratePngsToDisplay();
    EXPECT_EQ(Shown(engine), (std::vector<std::pair<int, int>>{{FSD_Glasses, 12}, {FSD_Hat, 11}}));
    ASSERT_EQ(engine.AppendPng(14, FSD_Hat, Picture("hat3.png"), Point(0, 0), Point(7, 0), 3), SD_OK);
    ASSERT_EQ(engine.AppendPng(15, FSD_Nose, Picture("nose.png"), Point(0, 0), Point(7, 0), 0), SD_OK);
    // Within a batch a second append of a kind goes to the same pendant.
    EXPECT_EQ(engine.AppendPng(16, FSD_Nose, Picture("nose.png"), Point(0, 0), Point(7, 0), -1),
              SD_InputPngReject);
    EXPECT_EQ(engine.AppendList().size(), 2U);
    engine.AddAppendDecoratePngsToDisplay();
    EXPECT_EQ(Shown(engine),
              (std::vector<std::pair<int, int>>{{FSD_Nose, 15}, {FSD_Glasses, 12}, {FSD_Hat, 14}}));

    // A switch batch replaces everything on show.
    ASSERT_EQ(engine.AppendPng(17, FSD_Glasses, Picture("glasses2.png"), Point(0, 0), Point(7, 0), 0), SD_OK);
    engine.SwitchAppendDecoratePngsToDisplay();
    EXPECT_EQ(Shown(engine), (std::vector<std::pair<int, int>>{{FSD_Glasses, 17}}));

    CloseOverlayLog();
    const std::string log = LogFileText(NewLogFile(before, OverlayLogFiles()));
    EXPECT_NE(log.find("FaceDecorate::AddAppendDecoratePngsToDisplay() Abort 13"), std::string::npos) << log;
    EXPECT_NE(log.find("FaceDecorate::AddAppendDecoratePngsToDisplay() 11 Replaced by 14"),
              std::string::npos);
    EXPECT_NE(log.find("FaceDecorate::AddAppendDecoratePngsToDisplay() Pushback 15"), std::string::npos);
    EXPECT_EQ(log.find("Pushback 11"), std::string::npos) << "the first commit logs nothing";
    EXPECT_EQ(log.find("Pushback 12"), std::string::npos);
}

TEST_F(FaceEngine, ClearedPendantsDrawNothingAndAreReplacedLater)
{
    FaceDecorate engine(kFrameBgr24, 10.0F);
    ASSERT_EQ(engine.AppendPng(1, FSD_Hat, Picture("hat.png", Qt::white), Point(0, 0), Point(7, 0), 4),
              SD_OK);
    engine.AddAppendDecoratePngsToDisplay();
    const CFaceInfo face = FaceWith(FSD_Hat, Point(10, 10), Point(17, 10));
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(32 * 32 * 3));
    engine.DrawPendants(frame.data(), 32, 32, 96, kFrameBgr24, face);
    EXPECT_EQ(frame[(10 * 32 + 10) * 3], 255);

    engine.ClearAllDecoratePngs();
    std::fill(frame.begin(), frame.end(), 0);
    engine.DrawPendants(frame.data(), 32, 32, 96, kFrameBgr24, face);
    EXPECT_TRUE(std::all_of(frame.begin(), frame.end(), [](std::uint8_t v) { return v == 0; }));
    ASSERT_EQ(engine.DisplayList().size(), 1U);
    EXPECT_EQ(engine.DisplayList()[0]->Layer(), kNoLayer);

    ASSERT_EQ(engine.AppendPng(2, FSD_Hat, Picture("hat.png", Qt::white), Point(0, 0), Point(7, 0), -5),
              SD_OK);
    engine.AddAppendDecoratePngsToDisplay();
    ASSERT_EQ(engine.DisplayList().size(), 1U);
    EXPECT_EQ(engine.DisplayList()[0]->Id(), 2U);
}

TEST_F(FaceEngine, FrameIndexFollowsTheClockAndSequencesNeedItsRate)
{
    ManualClock::Set(5000);
    FaceDecorate engine(kFrameI420, 10.0F);
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(16 * 16 * 3 / 2));
    const CFaceInfo face{};
    ManualClock::Set(5149);
    engine.DrawPendants(frame.data(), 16, 16, 16, kFrameI420, face);
    EXPECT_EQ(engine.FrameIndex(), 1);
    ManualClock::Set(5150);
    engine.DrawPendants(frame.data(), 16, 16, 16, kFrameI420, face);
    EXPECT_EQ(engine.FrameIndex(), 2);

    EXPECT_EQ(engine.AppendPngS(1, FSD_Hat, {Picture("a.png")}, 15.0F, 1, Point(0, 0), Point(7, 0), 0),
              SD_DynamicPngFpsError);
    EXPECT_TRUE(engine.AppendList().empty());
    EXPECT_EQ(engine.AppendPngS(1, FSD_Hat, {Picture("a.png")}, 10.0F, 1, Point(0, 0), Point(7, 0), 0),
              SD_OK);
    EXPECT_EQ(engine.AppendList().size(), 1U);

    FaceDecorate badColour(2, 10.0F);
    EXPECT_EQ(badColour.AppendPng(1, FSD_Hat, Picture("a.png"), Point(0, 0), Point(7, 0), 0),
              SD_InterColorError);
}

} // namespace
