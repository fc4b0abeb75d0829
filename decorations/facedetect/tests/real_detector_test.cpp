// The detector over the real libfacedetect (OpenCV's cascades, dlib's
// 68-point model from the Debian packages) on the drawn test face, as the
// room hands frames over: the Y plane of a 640 x 480 I420 frame.

#include "FaceDetectObject.h"
#include "FaceTracker.h"
#include "LandmarkModel.h"
#include "facedetect/facedetect.h"
#include "helpers/SyntheticFace.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <dlib/image_processing/shape_predictor.h>
#include <dlib/opencv/cv_image.h>
#include <fstream>
#include <gtest/gtest.h>
#include <malloc.h>
#include <opencv2/core.hpp>
#include <string>

namespace {

using decorations_test::DrawSyntheticFace;
using decorations_test::SyntheticFace;
using decorations_test::SyntheticFaceOptions;

std::int64_t g_now = 1000000;

constexpr const char* kDlibModel = "/usr/share/dlib/shape_predictor_68_face_landmarks.dat";

std::string PreparedModel()
{
    return std::string(TAVLO_BUILD_TOP "/") + FACEDETECT_PREPARED_LANDMARKS;
}

// Whether this process maps the prepared model file now.
bool ModelMapped()
{
    std::ifstream maps("/proc/self/maps");
    const std::string name = FACEDETECT_PREPARED_LANDMARKS;
    for (std::string line; std::getline(maps, line);) {
        if (line.size() >= name.size() && line.compare(line.size() - name.size(), name.size(), name) == 0) {
            return true;
        }
    }
    return false;
}

// The drawn face of one case of a table: its size, its centre and its noise.
SyntheticFace DrawnFace(double scale, double cx, double cy, int noise)
{
    SyntheticFaceOptions options;
    options.scale = scale;
    options.centre = QPointF(cx, cy);
    options.noise = noise;
    return DrawSyntheticFace(options);
}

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
        const auto drawn = DrawnFace(c.scale, c.cx, c.cy, c.noise);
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

// What the decorations are fitted to, step by step while the face moves: its
// box and the eye corners, found anew at every tracking step (no step keeps
// the last place), whether the face slides, comes closer, moves away or is
// suddenly much smaller (a search near the face's last size misses it).
TEST_F(RealDetectorTest, AMovingFaceIsFoundAtEveryTrackingStep)
{
    struct Path
    {
        const char* name;
        double scale, cx, cy; // at the first step
        double grow, dx, dy;  // each step
        int jumpAt = -1;      // from this step the scale is jumpScale
        double jumpScale = 1.0;
    };
    const Path paths[] = {
        {"slides", 0.8, 200, 280, 1.0, 14, -4},
        {"comes closer", 0.6, 300, 300, 1.06, 2, -3},
        {"moves away", 1.1, 340, 250, 0.95, -3, 2},
        {"is suddenly smaller", 1.05, 320, 260, 1.0, 0, 0, 4, 0.6},
    };
    for (const Path& path : paths) {
        SCOPED_TRACE(path.name);
        facedetect::CFaceDetectObject detector;
        ASSERT_TRUE(detector.Init(3, 1));
        g_now += 1000;
        double scale = path.scale;
        for (int step = 0; step < 10; ++step) {
            SCOPED_TRACE(testing::Message() << "step " << step);
            const double cx = path.cx + path.dx * step;
            const double cy = path.cy + path.dy * step;
            const auto drawn =
                DrawnFace(step >= path.jumpAt && path.jumpAt >= 0 ? path.jumpScale : scale, cx, cy, 3);
            scale *= path.grow;
            const auto i420 = decorations_test::ToI420(drawn.image);
            IFace** faces = nullptr;
            std::int32_t count = 0;
            ASSERT_TRUE(detector.DetectWithLandmarks(i420.data(), 640, 480, 640, &faces, &count));
            CFaceInfo face{};
            faces[0]->GetFaceInfo(&face);
            EXPECT_EQ(0, face.missCount);
            const QRect box = drawn.faceRect;
            EXPECT_NEAR(box.center().x(), face.x + face.width / 2, 0.15 * box.width());
            EXPECT_NEAR(box.center().y(), face.y + face.height / 2, 0.15 * box.height());
            EXPECT_NEAR(box.width(), face.width, 0.2 * box.width());
            for (int k : {36, 45}) {
                const QPointF want = drawn.points[std::size_t(k)];
                EXPECT_LE(std::hypot(face.landmarks[k].x - want.x(), face.landmarks[k].y - want.y()),
                          0.15 * box.width())
                    << "point " << k;
            }
            g_now += 100;
        }
    }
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

// The 68-point model is held while frames want landmarks and given back when
// they stop; the next frame that wants them maps it again. It lies in a
// shared read-only mapping of the prepared file, not in the heap, so every
// process of the machine holds its pages once.
TEST_F(RealDetectorTest, TheLandmarkModelIsMappedOnlyWhileLandmarksAreWanted)
{
    facedetect_release_landmarks();
    const auto inUseMiB = [] { return double(mallinfo2().uordblks) / (1 << 20); };
    const auto i420 = decorations_test::ToI420(DrawSyntheticFace(SyntheticFaceOptions()).image);
    facedetect::CFaceDetectObject detector;
    ASSERT_TRUE(detector.Init(3, 1));
    IFace** faces = nullptr;
    std::int32_t count = 0;
    const double before = inUseMiB();
    EXPECT_FALSE(ModelMapped());
    g_now += 1000;
    ASSERT_TRUE(detector.DetectWithLandmarks(i420.data(), 640, 480, 640, &faces, &count));
    ASSERT_EQ(1, count);
    EXPECT_TRUE(ModelMapped());
    EXPECT_LT(inUseMiB() - before, 5.0);
    g_now += 1000;
    ASSERT_TRUE(detector.Detect(i420.data(), 640, 480, 640, &faces, &count));
    EXPECT_FALSE(ModelMapped());
    EXPECT_EQ(0, facedetect_release_landmarks());

    g_now += 1000;
    ASSERT_TRUE(detector.DetectWithLandmarks(i420.data(), 640, 480, 640, &faces, &count));
    ASSERT_EQ(1, count);
    CFaceInfo face{};
    faces[0]->GetFaceInfo(&face);
    EXPECT_GE(face.landmarks[36].x, 0);
    EXPECT_TRUE(ModelMapped());
    EXPECT_EQ(1, facedetect_release_landmarks());
    EXPECT_FALSE(ModelMapped());
}

// The prepared file finds dlib's own points: drawn faces at several sizes
// and places, boxes a little off the face as the cascades give them.
TEST(LandmarkModelTest, ThePreparedModelFindsDlibsPoints)
{
    std::string error;
    const auto flat = facedetect::LandmarkModel::Open(PreparedModel(), &error);
    ASSERT_TRUE(flat) << error;
    EXPECT_TRUE(flat->Mapped());
    ASSERT_EQ(68u, flat->Parts());
    dlib::shape_predictor reference;
    dlib::deserialize(kDlibModel) >> reference;
    struct Case
    {
        double scale;
        double cx, cy;
        int noise;
        int shift; // the box moved right and down by this many pixels
    };
    const Case cases[] = {
        {0.55, 300, 250, 4, 0}, {0.85, 340, 250, 0, 6}, {1.0, 320, 240, 4, -5}, {1.2, 330, 250, 0, 3}};
    double sum = 0;
    int points = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale);
        const auto drawn = DrawnFace(c.scale, c.cx, c.cy, c.noise);
        const QImage grey = drawn.image.convertToFormat(QImage::Format_Grayscale8);
        const QRect box = drawn.faceRect.translated(c.shift, c.shift);
        const cv::Mat image(grey.height(), grey.width(), CV_8UC1, const_cast<uchar*>(grey.constBits()),
                            std::size_t(grey.bytesPerLine()));
        const dlib::full_object_detection want =
            reference(dlib::cv_image<unsigned char>(image),
                      dlib::rectangle(box.left(), box.top(), box.right(), box.bottom()));
        const auto got =
            flat->Predict(grey.constBits(), grey.width(), grey.height(), std::size_t(grey.bytesPerLine()),
                          box.left(), box.top(), box.right(), box.bottom());
        ASSERT_EQ(68u, got.size());
        for (unsigned long p = 0; p < 68; ++p) {
            const double off =
                std::hypot(double(got[p].x - want.part(p).x()), double(got[p].y - want.part(p).y()));
            EXPECT_LE(off, 1.5) << "point " << p;
            sum += off;
            ++points;
        }
    }
    EXPECT_LT(sum / points, 0.2);
}

// Files that are not a sound model are refused with a reason, not read past
// their end.
TEST(LandmarkModelTest, UnsoundFilesAreRefused)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile prepared(QString::fromStdString(PreparedModel()));
    ASSERT_TRUE(prepared.open(QIODevice::ReadOnly));
    const QByteArray good = prepared.readAll();
    ASSERT_GT(good.size(), 1 << 20);
    // The header's fields (40 bytes), then the initial shape (68 x, y floats),
    // then the first cascade's anchor parts.
    const auto withWord = [&good](int at, std::uint32_t value) {
        QByteArray bytes = good;
        std::memcpy(bytes.data() + at, &value, sizeof value);
        return bytes;
    };
    const struct
    {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"not a model", QByteArray(4096, 'x')},
        {"header only", good.left(40)},
        {"cut short", good.left(good.size() - 1)},
        {"one byte more", good + QByteArray(1, '\0')},
        {"no parts", withWord(8, 0)},
        {"uneven trees", withWord(20, 14)},
        {"anchored to no part", withWord(40 + 68 * 2 * 4, 68)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.filePath(QString::fromLatin1(c.name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        file.close();
        std::string error;
        EXPECT_FALSE(facedetect::LandmarkModel::Open(path.toStdString(), &error));
        EXPECT_FALSE(error.empty());
    }
    std::string error;
    EXPECT_FALSE(facedetect::LandmarkModel::Open(folder.filePath("missing").toStdString(), &error));
    EXPECT_FALSE(error.empty());
}
