// The detector over the real libfacedetect (OpenCV's cascades, dlib's
// 68-point model from the Debian packages) on the drawn test face, as the
// room hands frames over: the Y plane of a 640 x 480 I420 frame.

#include "FaceDetectObject.h"
#include "FaceTracker.h"
#include "facedetect/facedetect.h"
#include "helpers/SyntheticFace.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <malloc.h>

namespace {

using decorations_test::DrawSyntheticFace;
using decorations_test::SyntheticFaceOptions;

std::int64_t g_now = 1000000;

class RealDetectorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        facedetect::SetClock([] { return g_now; });
    }
    void TearDown() override { facedetect::SetClock({}); }

    // The faces of one frame seen by a fresh detector a second after it was made.
    int Faces(const std::vector<std::uint8_t>& i420, CFaceInfo* first)
    {
        facedetect::CFaceDetectObject detector;
        EXPECT_TRUE(detector.Init(3, 1));
        g_now += 1000;
        IFace** faces = nullptr;
        std::int32_t count = 0;
        if (!detector.DetectWithLandmarks(i420.data(), 640, 480, 640, &faces, &count)) {
            return 0;
        }
        if (first != nullptr) {
            faces[0]->GetFaceInfo(first);
        }
        return count;
    }
};

TEST_F(RealDetectorTest, TheDrawnFaceIsFoundWithItsBrowsAndEyeCorners)
{
    struct Case
    {
        double scale;
        double cx, cy;
        int noise;
    };
    const Case cases[] = {
        {0.55, 300, 250, 4}, {0.7, 260, 240, 4}, {0.85, 340, 250, 0}, {1.0, 320, 240, 4}, {1.2, 330, 250, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale);
        SyntheticFaceOptions options;
        options.scale = c.scale;
        options.centre = QPointF(c.cx, c.cy);
        options.noise = c.noise;
        const auto drawn = DrawSyntheticFace(options);
        CFaceInfo face{};
        ASSERT_EQ(1, Faces(decorations_test::ToI420(drawn.image), &face));
        const QRect box = drawn.faceRect;
        const double slack = 0.15 * box.width();
        EXPECT_NEAR(box.x(), face.x, slack);
        EXPECT_NEAR(box.y(), face.y, 0.15 * box.height());
        EXPECT_NEAR(box.width(), face.width, slack);
        EXPECT_NEAR(box.height(), face.height, 0.15 * box.height());
        for (int k : {19, 24, 36, 45}) {
            const QPointF want = drawn.points[std::size_t(k)];
            EXPECT_LE(std::hypot(face.landmarks[k].x - want.x(), face.landmarks[k].y - want.y()), 10.0)
                << "point " << k << " at " << face.landmarks[k].x << "," << face.landmarks[k].y << " drawn "
                << want.x() << "," << want.y();
        }
    }
}

TEST_F(RealDetectorTest, AStillFaceIsFollowedByTrackingWithoutMisses)
{
    SyntheticFaceOptions options;
    options.centre = QPointF(320, 300);
    options.scale = 0.9;
    const auto drawn = DrawSyntheticFace(options);
    const auto i420 = decorations_test::ToI420(drawn.image);
    facedetect::CFaceDetectObject detector;
    ASSERT_TRUE(detector.Init(3, 1));
    int misses = 0;
    int found = 0;
    for (int step = 0; step < 20; ++step) { // 2 s of tracking steps
        g_now += 100;
        IFace** faces = nullptr;
        std::int32_t count = 0;
        if (detector.DetectWithLandmarks(i420.data(), 640, 480, 640, &faces, &count)) {
            CFaceInfo face{};
            faces[0]->GetFaceInfo(&face);
            misses += face.missCount > 0 ? 1 : 0;
            ++found;
        }
    }
    EXPECT_EQ(20, found);
    EXPECT_EQ(0, misses);
}

TEST_F(RealDetectorTest, BlankAndPatternFramesHaveNoFace)
{
    std::vector<std::uint8_t> blank(640 * 480 * 3 / 2, 128);
    EXPECT_EQ(0, Faces(blank, nullptr));
    // Blocks and bars like the stand-in camera's counter picture.
    std::vector<std::uint8_t> pattern = blank;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            const bool block = ((x / 40) + (y / 40)) % 2 == 0;
            const bool bar = x / 80 == (y / 60) % 8;
            pattern[std::size_t(y) * 640 + x] = std::uint8_t(block ? 200 : bar ? 30 : 90);
        }
    }
    EXPECT_EQ(0, Faces(pattern, nullptr));
}

} // namespace

// The 68-point model (some 70 MB) is held while frames want landmarks and
// given back when they stop; the next frame that wants them reads it again.
TEST_F(RealDetectorTest, TheLandmarkModelIsHeldOnlyWhileLandmarksAreWanted)
{
    facedetect_release_landmarks();
    const auto inUseMiB = [] { return double(mallinfo2().uordblks) / (1 << 20); };
    const auto i420 = decorations_test::ToI420(DrawSyntheticFace(SyntheticFaceOptions()).image);
    facedetect::CFaceDetectObject detector;
    ASSERT_TRUE(detector.Init(3, 1));
    IFace** faces = nullptr;
    std::int32_t count = 0;
    const double before = inUseMiB();
    g_now += 1000;
    ASSERT_TRUE(detector.DetectWithLandmarks(i420.data(), 640, 480, 640, &faces, &count));
    ASSERT_EQ(1, count);
    EXPECT_GT(inUseMiB() - before, 50.0);
    g_now += 1000;
    ASSERT_TRUE(detector.Detect(i420.data(), 640, 480, 640, &faces, &count));
    EXPECT_LT(inUseMiB() - before, 10.0);
    EXPECT_EQ(0, facedetect_release_landmarks());

    g_now += 1000;
    ASSERT_TRUE(detector.DetectWithLandmarks(i420.data(), 640, 480, 640, &faces, &count));
    ASSERT_EQ(1, count);
    CFaceInfo face{};
    faces[0]->GetFaceInfo(&face);
    EXPECT_GE(face.landmarks[36].x, 0);
    EXPECT_EQ(1, facedetect_release_landmarks());
}
