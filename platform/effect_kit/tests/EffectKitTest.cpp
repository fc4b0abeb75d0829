// The effect kit on real frames: the drawn face as I420, the resource folder
// the build makes, the library loaded as the processor loads it.

#include "effect_kit/EffectManager.h"
#include "helpers/SyntheticFace.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QFileInfo>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

using namespace effect_kit;
using decorations_test::DrawSyntheticFace;
using decorations_test::SyntheticFace;
using decorations_test::SyntheticFaceOptions;
using decorations_test::ToI420;

namespace {

// Runs an effect handle on drawn frames and compares the bytes that come out with the bytes that
// went in. The fixture builds a manager and an initialised handle for each of its tests; a test
// then lists nodes, sets key values, pushes a frame and copies the output. Handle state lasts
// between frames, so loops list the nodes again for each row and several put a key back to 0.
// Effects are judged by window statistics, while cases without an effect must match byte for byte.
// The later fixture takes the same handle through its extras interface, which also accepts RGBA.
constexpr int kW = 640;
// Both sides are even, as I420 needs: the Y plane holds 307200 bytes and U and V hold 320 x 240 =
// 76800 each, 460800 in all.
constexpr int kH = 480;

std::string resourceDir()
{
    return (testsupport::BinDir() + "/QZEffect/resource").toStdString();
}

std::string node(const char* name)
{
    return resourceDir() + "/ComposeMakeup/" + name;
}

const std::string kLite = "beauty_IOS_lite";

// Luma mean and deviation of a window.
struct Stats
{
    double mean;
    double deviation;
};

// Reads the Y plane only, which is the first kW * kH bytes of an I420 frame. The window must lie
// inside the frame and hold at least one pixel. Deviation is the root of the mean square minus the
// squared mean: for 100 and 120 that is 12200 - 12100 = 100, so 10. The max with 0 stops a
// rounding error in a flat window from giving the root of a negative number.
Stats lumaStats(const std::vector<std::uint8_t>& frame, int x, int y, int w, int h)
{
    double sum = 0, sum2 = 0;
    for (int r = y; r < y + h; ++r)
        for (int c = x; c < x + w; ++c) {
            const double v = frame[static_cast<std::size_t>(r) * kW + c];
            sum += v;
            sum2 += v * v;
        }
    const double n = double(w) * h;
    const double mean = sum / n;
    return {mean, std::sqrt(std::max(0.0, sum2 / n - mean * mean))};
}

// The colour passes through ToI420, so compare an output with another solidFrame or with
// centreBgr, not with the r, g and b given here.
std::vector<std::uint8_t> solidFrame(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    QImage image(kW, kH, QImage::Format_RGB888);
    image.fill(QColor(r, g, b));
    return ToI420(image);
}

// The frame must be a full I420 buffer: OpenCV sees it as one 720-row, 640-column plane, Y above U
// and V. The Mat borrows the vector's memory, and the cast only satisfies its constructor, since
// cvtColor writes to bgr. Channels come back in blue, green, red order.
cv::Vec3b centreBgr(const std::vector<std::uint8_t>& frame)
{
    cv::Mat i420(kH * 3 / 2, kW, CV_8U, const_cast<std::uint8_t*>(frame.data()));
    cv::Mat bgr;
    cv::cvtColor(i420, bgr, cv::COLOR_YUV2BGR_I420);
    return bgr.at<cv::Vec3b>(kH / 2, kW / 2);
}

// GoogleTest makes a new object for each test, so nodes, keys and filters set in one test don't
// reach the next.
class EffectKit : public ::testing::Test
{
protected:
    // The order matters: the handle is asked for after prepare, and the model folder is given
    // before any frame, since an uninitialised handle refuses frames. A failed ASSERT here skips
    // the test body.
    void SetUp() override
    {
        m_manager = createEffectManager();
        ASSERT_NE(m_manager, nullptr);
        m_manager->prepare();
        m_handle = m_manager->effectHandle();
        ASSERT_NE(m_handle, nullptr);
        ASSERT_EQ(m_handle->setting(0), kEffectOk);
        ASSERT_EQ(m_handle->initialise((resourceDir() + "/model").c_str()), kEffectOk);
    }

    // GoogleTest calls this even when SetUp failed, hence the check for a manager. The handle goes
    // back first, while its manager is still up.
    void TearDown() override
    {
        if (m_manager) {
            m_manager->releaseEffectHandle(m_handle);
            m_manager->tearDown();
            destroyEffectManager(m_manager);
        }
    }

    // Sets the handle's node list from names relative to the ComposeMakeup folder. An ASSERT needs
    // a void function and leaves only this helper, so the calling test goes on after a failure.
    void setNodes(std::vector<std::string> names)
    {
        std::vector<std::string> paths;
        for (const auto& n : names)
            paths.push_back(node(n.c_str()));
        // Pointers are taken in a second pass, once paths has stopped growing. Taken during the
        // first, they could dangle when the vector reallocates and moves its strings.
        std::vector<const char*> raw;
        for (const auto& p : paths)
            raw.push_back(p.c_str());
        ASSERT_EQ(m_handle->setComposerNodes(raw.data(), int(raw.size()), nullptr, 0), kEffectOk);
    }

    // Switches the handle on, processes one I420 frame and returns a copy, so results of several
    // runs can be held and compared. It uses EXPECT because ASSERT can't be used in a function
    // that returns a value. No output gives an empty vector, which is why tests compare sizes
    // before they measure windows.
    std::vector<std::uint8_t> run(const std::vector<std::uint8_t>& in)
    {
        m_handle->setEnabled(true);
        EXPECT_EQ(m_handle->processFrame(kW, kH, in.data(), kFormatI420), kEffectOk);
        const std::uint8_t* out = m_handle->processedOutput();
        if (!out)
            return {};
        return std::vector<std::uint8_t>(out, out + in.size());
    }

    EffectManager* m_manager = nullptr;
    EffectHandle* m_handle = nullptr;
};

std::vector<std::uint8_t> noisyFace()
{
    SyntheticFaceOptions options;
    options.noise = 20;
    return ToI420(DrawSyntheticFace(options).image);
}

} // namespace

// Needs no handle, only the files on disk, so it tells a missing resource apart from a failing
// effect.
TEST(EffectKitResources, BuildMakesNodeFoldersModelAndLookupPictures)
{
    for (const char* n : {"beauty_IOS_lite", "beauty_4Items", "reshape_lite_eye_size", "reshape_lite",
                          "palette/color", "palette/light", "palette/contrast"})
        EXPECT_TRUE(QFileInfo(QString::fromStdString(node(n))).isDir()) << n;
    EXPECT_TRUE(QFileInfo(QString::fromStdString(resourceDir() + "/model")).isDir());
    for (const char* f :
         {"Filter_38_F1", "Filter_25_Po3", "Filter_48_4001", "Filter_24_Po2", "Filter_50_4003",
          "Filter_01_38", "Filter_49_4002", "Filter_23_Po1", "Filter_05_10", "Filter_02_14"}) {
        // imread gives an empty picture when a file is missing or unreadable, so the size checks
        // catch that too. 512 is 8 tiles of 64 pixels, the layout the filter test below indexes.
        const cv::Mat lut = cv::imread(resourceDir() + "/Filter/" + f + "/lut.png");
        EXPECT_EQ(lut.cols, 512) << f;
        EXPECT_EQ(lut.rows, 512) << f;
    }
}

// (cheek 16 x 16 below the left eye, the left eye's sclera and iris)
TEST_F(EffectKit, SmoothLowersCheekNoiseAndKeepsTheEye)
{
    const auto in = noisyFace();
    setNodes({kLite});
    ASSERT_EQ(m_handle->updateComposerNode(node(kLite.c_str()).c_str(), "smooth", 1.0f), kEffectOk);
    const auto out = run(in);
    ASSERT_EQ(out.size(), in.size());

    // The window starts at x 267, y 247. The deviation must at least halve, while the mean may
    // move by 3 levels at most, so a key that merely brightened or flattened to another tone would
    // fail.
    const Stats cheekIn = lumaStats(in, 320 - 53, 240 + 7, 16, 16);
    const Stats cheekOut = lumaStats(out, 320 - 53, 240 + 7, 16, 16);
    EXPECT_LE(cheekOut.deviation, cheekIn.deviation / 2) << cheekIn.deviation << " -> " << cheekOut.deviation;
    EXPECT_NEAR(cheekOut.mean, cheekIn.mean, 3.0);

    // Eye contrast is the sclera's mean luma minus the iris's, over 3 x 3 pixels each, at x 273
    // and x 284 on row 214.
    const double contrastIn =
        lumaStats(in, 320 - 47, 240 - 26, 3, 3).mean - lumaStats(in, 320 - 36, 240 - 26, 3, 3).mean;
    const double contrastOut =
        lumaStats(out, 320 - 47, 240 - 26, 3, 3).mean - lumaStats(out, 320 - 36, 240 - 26, 3, 3).mean;
    // Makes sure that the two windows really hit light and dark parts. Without it, a misplaced
    // window with almost no contrast would make the 10 percent tolerance below meaningless.
    EXPECT_GT(contrastIn, 100.0);
    EXPECT_NEAR(contrastOut, contrastIn, 0.1 * contrastIn);

    // Background (not skin) keeps its noise.
    EXPECT_NEAR(lumaStats(out, 10, 10, 40, 40).deviation, lumaStats(in, 10, 10, 40, 40).deviation, 0.5);
}

TEST_F(EffectKit, EachToneKeyMovesItsMeasure)
{
    const auto in = noisyFace();
    // The measures are plain function pointers, so the lambdas below can't capture anything; they
    // use only their argument and the file's constants.
    struct Row
    {
        const char* node;
        const char* key;
        // a measure that the key must raise, output against input
        double (*measure)(const std::vector<std::uint8_t>&);
    };
    const auto meanLuma = [](const std::vector<std::uint8_t>& f) { return lumaStats(f, 0, 0, kW, kH).mean; };
    // A 120 x 120 window around the frame's centre, x 260 to 379 and y 180 to 299. The edge
    // measure below covers the same square.
    const auto faceDeviation = [](const std::vector<std::uint8_t>& f) {
        return lumaStats(f, 320 - 60, 240 - 60, 120, 120).deviation;
    };
    // Sums the squared steps between horizontal neighbours. Columns start at 261 because each one
    // looks back at c - 1.
    const auto edgeEnergy = [](const std::vector<std::uint8_t>& f) {
        double e = 0;
        for (int r = 180; r < 300; ++r)
            for (int c = 261; c < 380; ++c) {
                const double d = double(f[r * kW + c]) - f[r * kW + c - 1];
                e += d * d;
            }
        return e;
    };
    // U starts at kW * kH and V a quarter of that further on. Warmer colours raise V (red) and
    // lower U (blue), so the mean difference grows with temperature.
    const auto vMinusU = [](const std::vector<std::uint8_t>& f) {
        double s = 0;
        const std::size_t q = kW * kH / 4;
        for (std::size_t i = 0; i < q; ++i)
            s += double(f[kW * kH + q + i]) - f[kW * kH + i];
        return s / double(q);
    };
    // 128 is neutral chroma, so the mean distance from it on both planes is 0 for grey and grows
    // with saturation.
    const auto chromaSpread = [](const std::vector<std::uint8_t>& f) {
        double s = 0;
        const std::size_t q = kW * kH / 4;
        for (std::size_t i = 0; i < q; ++i)
            s += std::abs(double(f[kW * kH + i]) - 128) + std::abs(double(f[kW * kH + q + i]) - 128);
        return s / double(q);
    };
    const Row rows[] = {
        {"beauty_IOS_lite", "whiten", meanLuma},
        {"beauty_IOS_lite", "sharp", edgeEnergy},
        {"beauty_IOS_lite", "clear", faceDeviation},
        {"palette/light", "Intensity_Light", meanLuma},
        {"palette/contrast", "Intensity_Contrast", faceDeviation},
        {"palette/color", "Intensity_Temperature", vMinusU},
        {"palette/color", "Intensity_Saturation", chromaSpread},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.key);
        // For rows that name the lite node the list holds the same folder twice, and the handle
        // must accept that.
        setNodes({kLite, row.node});
        ASSERT_EQ(m_handle->updateComposerNode(node(row.node).c_str(), row.key, 0.8f), kEffectOk);
        const auto out = run(in);
        ASSERT_EQ(out.size(), in.size());
        // The gain must beat both a share and a fixed step: an input measure of 100 needs more
        // than 102.5. The 0.5 keeps a measure near 0 from passing on a tiny change.
        EXPECT_GT(row.measure(out), row.measure(in) * 1.02 + 0.5);
        // Back to 0, so that each row measures its key alone.
        ASSERT_EQ(m_handle->updateComposerNode(node(row.node).c_str(), row.key, 0.0f), kEffectOk);
        // Byte equality also shows that nothing of the last frame or key value lingers.
        EXPECT_EQ(run(in), in);
    }
}

// Whitening must lift the middle tones and leave both ends alone. Element 0 is the top-left luma,
// and each result is compared with the same colour after the same conversion, so the luma range
// ToI420 uses doesn't matter. Mid grey has to rise by more than 10 levels.
TEST_F(EffectKit, WhitenKeepsBlackAndWhite)
{
    setNodes({kLite});
    m_handle->updateComposerNode(node(kLite.c_str()).c_str(), "whiten", 1.0f);
    EXPECT_EQ(run(solidFrame(0, 0, 0))[0], solidFrame(0, 0, 0)[0]);
    EXPECT_EQ(run(solidFrame(255, 255, 255))[0], solidFrame(255, 255, 255)[0]);
    EXPECT_GT(run(solidFrame(128, 128, 128))[0], solidFrame(128, 128, 128)[0] + 10);
}

// Each colour comes out as the filter's lookup picture says (within the I420
// round trip), and half intensity lands half way.
TEST_F(EffectKit, FilterMapsColoursByItsLookupPicture)
{
    struct Row
    {
        const char* filter;
        cv::Vec3b bgr;
    };
    const Row rows[] = {{"Filter_48_4001", {60, 120, 200}},
                        {"Filter_05_10", {40, 200, 90}},
                        {"Filter_38_F1", {180, 180, 180}},
                        {"Filter_02_14", {200, 80, 40}}};
    setNodes({kLite});
    for (const auto& row : rows) {
        SCOPED_TRACE(row.filter);
        const std::string folder = resourceDir() + "/Filter/" + row.filter;
        const cv::Mat lut = cv::imread(folder + "/lut.png");
        ASSERT_FALSE(lut.empty());
        const auto in = solidFrame(row.bgr[2], row.bgr[1], row.bgr[0]);
        // I420 conversion can shift a colour slightly, and the kit sees the shifted one, so the
        // lookup starts from the colour read back rather than from the row's.
        const cv::Vec3b before = centreBgr(in);
        // Rounds each channel from 0..255 to the nearest of 64 levels. A colour of exactly B 60, G
        // 120, R 200 gives b 15, g 30, r 49.
        const int b = (before[0] * 63 + 127) / 255, g = (before[1] * 63 + 127) / 255,
                  r = (before[2] * 63 + 127) / 255;
        // Blue picks one of 8 x 8 tiles, green the row in it and red the column. Levels 15, 30, 49
        // lie in tile row 1, tile column 7, so at row 94, column 497. The resource tool writes its
        // pictures with the same formula, and the two must change together.
        const cv::Vec3b expected = lut.at<cv::Vec3b>((b / 8) * 64 + g, (b % 8) * 64 + r);

        ASSERT_EQ(m_handle->setColourFilter(folder.c_str()), kEffectOk);
        m_handle->setFilterIntensity(1.0f);
        const cv::Vec3b full = centreBgr(run(in));
        // Intensity can change without setting the filter again; 0.5 must give the mean of the
        // input colour and the looked-up one.
        m_handle->setFilterIntensity(0.5f);
        const cv::Vec3b half = centreBgr(run(in));
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(full[k], expected[k], 4) << "channel " << k;
            // The tolerance of 4 covers the conversion back from I420 and the step between levels,
            // which is about 4 (255 / 63).
            EXPECT_NEAR(half[k], (expected[k] + before[k]) / 2.0, 4) << "channel " << k;
        }
    }
    ASSERT_EQ(m_handle->setColourFilter(""), kEffectOk);
    const auto in = solidFrame(10, 200, 30);
    EXPECT_EQ(run(in), in);
}

// Keys that change no pixel here, a key whose node is not in the list, and the
// switch off: the frame comes out byte for byte as it went in.
TEST_F(EffectKit, FramesPassUnchangedWithoutAPixelEffect)
{
    const auto in = noisyFace();
    struct Row
    {
        const char* node;
        const char* key;
    };
    // An unknown key on a listed node is accepted and ignored, unlike a node outside the list,
    // which is refused further down.
    const Row rows[] = {{"beauty_IOS_lite", "no_such_key"}, {"beauty_4Items", "no_such_key"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.key);
        setNodes({kLite, row.node});
        ASSERT_EQ(m_handle->updateComposerNode(node(row.node).c_str(), row.key, 1.0f), kEffectOk);
        EXPECT_EQ(run(in), in);
    }

    setNodes({kLite});
    // The folder exists, but it is not in the current list, so the call is refused and must leave
    // the next frame untouched.
    EXPECT_EQ(m_handle->updateComposerNode(node("palette/light").c_str(), "Intensity_Light", 1.0f),
              kEffectInvalidArgument);
    EXPECT_EQ(run(in), in);

    // Smoothing at full strength gives the switch something to suppress; otherwise an unchanged
    // frame would prove nothing.
    m_handle->updateComposerNode(node(kLite.c_str()).c_str(), "smooth", 1.0f);
    m_handle->setEnabled(false);
    // Calls processFrame directly because run would switch the handle on again. A disabled handle
    // still reports success and still offers an output.
    ASSERT_EQ(m_handle->processFrame(kW, kH, in.data(), kFormatI420), kEffectOk);
    ASSERT_NE(m_handle->processedOutput(), nullptr);
    EXPECT_EQ(std::vector<std::uint8_t>(m_handle->processedOutput(), m_handle->processedOutput() + in.size()),
              in);
}

// Pixels a frame's luma changed by at least 3 within a box.
int changedIn(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, const QRect& box)
{
    // Clips to the frame, so boxes grown past an edge stay readable. QRect's bottom and right are
    // the last row and column inside, hence the <= below; a box wholly outside gives an empty
    // rectangle and a count of 0.
    const QRect r = box.intersected(QRect(0, 0, kW, kH));
    int count = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            count += std::abs(int(a[std::size_t(y) * kW + x]) - int(b[std::size_t(y) * kW + x])) >= 3 ? 1 : 0;
    return count;
}

// Smallest whole-pixel box around the given landmarks, widened by grow on each side. Points (10,
// 20) and (30, 25) with grow 4 give x 6, y 16, width 29, height 14. Indices must exist in
// face.points, and the result may reach outside the frame.
QRect boxOf(const SyntheticFace& face, std::initializer_list<int> points, int grow)
{
    QRectF box;
    for (int k : points) {
        const QRectF dot(face.points[k], QSizeF(1, 1));
        // A default QRectF is null, so the first dot replaces it; uniting with a plain point at
        // the origin would stretch the box to the corner.
        box = box.isNull() ? dot : box.united(dot);
    }
    return box.toAlignedRect().adjusted(-grow, -grow, grow, grow);
}

// Each shaping key changes the frame around its own landmarks (as the face
// was drawn; the kit finds them itself) and leaves another feature and the
// frame away from the face exactly as they were.
TEST_F(EffectKit, FaceShapingChangesThePixelsAroundItsLandmarksOnly)
{
    // Drawn with default options; the boxes below come from the very face in the frame, so they
    // follow it if the drawing moves.
    const SyntheticFace face = DrawSyntheticFace(SyntheticFaceOptions());
    const auto in = ToI420(face.image);
    const std::initializer_list<int> eyes = {36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47};
    const std::initializer_list<int> mouth = {48, 51, 54, 57, 60, 62, 64, 66};
    const std::initializer_list<int> chin = {7, 8, 9};
    const std::initializer_list<int> brows = {17, 19, 21, 22, 24, 26};
    // near must change when the key is on; far belongs to a feature the key must not reach.
    struct Row
    {
        const char* node;
        const char* key;
        QRect near;
        QRect far;
    };
    const Row rows[] = {
        {"reshape_lite_eye_size", "Internal_Deform_Eye", boxOf(face, eyes, 4), boxOf(face, mouth, 4)},
        {"reshape_lite", "Internal_Deform_Face", boxOf(face, {2, 3, 4, 12, 13, 14}, 4),
         boxOf(face, brows, 4)},
        {"reshape_lite", "Internal_Deform_Overall", boxOf(face, {3, 13}, 6), boxOf(face, brows, 4)},
        {"reshape_lite", "Internal_Deform_Zoom_Jawbone", boxOf(face, {5, 6, 10, 11}, 4),
         boxOf(face, eyes, 4)},
        {"reshape_lite", "Internal_Deform_Chin", boxOf(face, chin, 6), boxOf(face, eyes, 4)},
        {"reshape_lite", "Internal_Deform_Forehead", boxOf(face, brows, 30), boxOf(face, chin, 4)},
        {"beauty_4Items", "BEF_BEAUTY_WHITEN_TEETH", boxOf(face, {60, 62, 64, 66}, 2), boxOf(face, eyes, 4)},
        {"beauty_4Items", "BEF_BEAUTY_BRIGHTEN_EYE", boxOf(face, eyes, 0), boxOf(face, mouth, 4)},
        {"beauty_4Items", "BEF_BEAUTY_REMOVE_POUCH", boxOf(face, {40, 41, 46, 47}, 14),
         boxOf(face, mouth, 4)},
        {"beauty_4Items", "BEF_BEAUTY_SMILES_FOLDS", boxOf(face, {31, 35, 48, 54}, 4), boxOf(face, eyes, 4)},
    };
    // The limit scales with the face: the box around its outline points grows by 0.6 of the
    // distance between points 0 and 16, so 120 pixels for a width of 200.
    const double faceWidth =
        std::hypot(face.points[0].x() - face.points[16].x(), face.points[0].y() - face.points[16].y());
    const QRect faceArea = boxOf(face, {0, 8, 16, 19, 24}, int(faceWidth * 0.6));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        setNodes({kLite, row.node});
        ASSERT_EQ(m_handle->updateComposerNode(node(row.node).c_str(), row.key, 1.0f), kEffectOk);
        const auto out = run(in);
        ASSERT_EQ(out.size(), in.size());
        // At least 100 pixels have to move by 3 or more luma levels, so a few changed edge pixels
        // don't count as an effect.
        EXPECT_GE(changedIn(in, out, row.near), 100);
        EXPECT_EQ(changedIn(in, out, row.far), 0);
        // Away from the face, every byte of every plane stays.
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                if (!faceArea.contains(x, y)) {
                    // ASSERT ends the test at the first difference instead of printing thousands.
                    const std::size_t at = std::size_t(y) * kW + x;
                    ASSERT_EQ(out[at], in[at]) << x << "," << y;
                    // One chroma byte serves 2 x 2 pixels. For x 5, y 3 the luma is at 1925, U at
                    // 307200 + 320 + 2 = 307522 and V 76800 bytes later.
                    const std::size_t c = std::size_t(kW) * kH + std::size_t(y / 2) * (kW / 2) + x / 2;
                    ASSERT_EQ(out[c], in[c]) << x << "," << y;
                    ASSERT_EQ(out[c + std::size_t(kW) * kH / 4], in[c + std::size_t(kW) * kH / 4])
                        << x << "," << y;
                }
        // Off again: the frame comes back as it went in.
        ASSERT_EQ(m_handle->updateComposerNode(node(row.node).c_str(), row.key, 0.0f), kEffectOk);
        EXPECT_EQ(run(in), in);
    }

    // No face in the frame: nothing to shape.
    setNodes({kLite, "reshape_lite_eye_size"});
    ASSERT_EQ(
        m_handle->updateComposerNode(node("reshape_lite_eye_size").c_str(), "Internal_Deform_Eye", 1.0f),
        kEffectOk);
    // The key is at full strength and the call succeeded, so only the absence of a face keeps this
    // flat frame unchanged.
    const auto plain = solidFrame(120, 120, 120);
    EXPECT_EQ(run(plain), plain);
}

TEST_F(EffectKit, RefusesBadFramesAndMissingResources)
{
    const auto in = solidFrame(100, 100, 100);
    setNodes({kLite});
    struct Row
    {
        int width, height, format, result;
    };
    // Each row breaks one argument: an unsupported format, a zero or negative side, or an odd
    // width, which I420's half-size chroma can't represent.
    const Row rows[] = {{kW, kH, 0, kEffectUnsupportedFormat},
                        {kW, kH, 3, kEffectUnsupportedFormat},
                        {0, kH, kFormatI420, kEffectInvalidArgument},
                        {kW - 1, kH, kFormatI420, kEffectInvalidArgument},
                        {kW, -2, kFormatI420, kEffectInvalidArgument}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.width << "x" << row.height << " format " << row.format);
        EXPECT_EQ(m_handle->processFrame(row.width, row.height, in.data(), row.format), row.result);
        // A refused frame leaves no output, so callers must check for null after an error.
        EXPECT_EQ(m_handle->processedOutput(), nullptr);
    }
    EXPECT_EQ(m_handle->processFrame(kW, kH, nullptr, kFormatI420), kEffectInvalidArgument);

    const std::string missing = QDir::tempPath().toStdString() + "/no-such-folder";
    EXPECT_EQ(m_handle->setColourFilter(missing.c_str()), kEffectMissingResource);
    // The list also holds a null entry after the missing folder; the result expected is that of
    // the missing folder.
    const char* nodes[] = {missing.c_str(), nullptr};
    EXPECT_EQ(m_handle->setComposerNodes(nodes, 2, nullptr, 0), kEffectMissingResource);
    // A path outside the node list is a bad argument here, not a missing resource, even though the
    // folder doesn't exist either.
    EXPECT_EQ(m_handle->updateComposerNode(missing.c_str(), "smooth", 1.0f), kEffectInvalidArgument);
    // A null list with a count of 1 is refused rather than read.
    EXPECT_EQ(m_handle->setComposerNodes(nullptr, 1, nullptr, 0), kEffectInvalidArgument);

    // Another handle, never initialised with a model: nothing runs.
    EffectManager* other = createEffectManager();
    EXPECT_EQ(other->effectHandle(), nullptr); // before prepare
    other->prepare();
    EffectHandle* handle = other->effectHandle();
    // A failed initialise leaves the handle uninitialised, and the valid frame below is refused
    // for that reason alone.
    EXPECT_EQ(handle->initialise(missing.c_str()), kEffectMissingResource);
    EXPECT_EQ(handle->processFrame(kW, kH, in.data(), kFormatI420), kEffectNotInitialised);
    EXPECT_EQ(handle->processedOutput(), nullptr);
    other->releaseEffectHandle(handle);
    other->tearDown();
    destroyEffectManager(other);
}

// The further calls: RGBA frames, stickers and textures, the background
// replacement around the face libfacedetect finds.
namespace {

// Copies row by row, because QImage addresses its rows by scan line while the frame buffer is
// packed. Alpha is overwritten after the conversion and the format isn't premultiplied, so the
// colours don't depend on it. The image must be at least kW x kH.
std::vector<std::uint8_t> toRgba(const QImage& image, std::uint8_t alpha)
{
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    std::vector<std::uint8_t> out(std::size_t(kW) * kH * 4);
    for (int y = 0; y < kH; ++y)
        std::memcpy(out.data() + std::size_t(y) * kW * 4, rgba.constScanLine(y), std::size_t(kW) * 4);
    for (std::size_t i = 3; i < out.size(); i += 4)
        out[i] = alpha;
    return out;
}

// The RGBA counterpart of lumaStats. The weights add up to 1, so a grey pixel counts with its own
// value.
double rgbaLumaDeviation(const std::vector<std::uint8_t>& frame, int x0, int y0, int w, int h)
{
    double sum = 0, sum2 = 0;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) {
            const std::uint8_t* p = frame.data() + (std::size_t(y) * kW + x) * 4;
            const double v = 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
            sum += v;
            sum2 += v * v;
        }
    const double n = double(w) * h;
    return std::sqrt(std::max(0.0, sum2 / n - (sum / n) * (sum / n)));
}

// Plane 0 is U and plane 1 is V. Coordinates and sizes are in chroma samples, half those of the
// picture: luma x 267, y 247 becomes 133, 123.
double chromaMean(const std::vector<std::uint8_t>& i420, int plane, int x0, int y0, int w, int h)
{
    const std::uint8_t* base = i420.data() + std::size_t(kW) * kH + std::size_t(plane) * (kW / 2) * (kH / 2);
    double sum = 0;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x)
            sum += base[std::size_t(y) * (kW / 2) + x];
    return sum / (double(w) * h);
}

} // namespace

class EffectKitExtras : public EffectKit
{
protected:
    // Like run, but through the extras interface and for either format. The output has the input's
    // format and therefore its size, which the copy relies on.
    std::vector<std::uint8_t> runExtras(const std::vector<std::uint8_t>& in, int format)
    {
        EffectHandleExtras* extras = effectHandleExtras(m_handle);
        m_handle->setEnabled(true);
        EXPECT_EQ(extras->process(kW, kH, in.data(), format), kEffectOk);
        const std::uint8_t* out = extras->processOutput();
        return out ? std::vector<std::uint8_t>(out, out + in.size()) : std::vector<std::uint8_t>();
    }
};

TEST_F(EffectKitExtras, RgbaFramesComeBackExactWhereNoEffectActs)
{
    SyntheticFaceOptions options;
    options.noise = 20;
    // An alpha of 180, neither 0 nor 255, would show up a kit that reset it to opaque or
    // multiplied the colours by it.
    const auto in = toRgba(DrawSyntheticFace(options).image, 180);
    EffectHandleExtras* extras = effectHandleExtras(m_handle);
    ASSERT_NE(extras, nullptr);
    EXPECT_TRUE(extras->ready());
    setNodes({kLite});
    // Exact equality rules out a lossy trip through YUV for pixels that no effect touches.
    EXPECT_EQ(runExtras(in, kFormatRgba), in);

    ASSERT_EQ(m_handle->updateComposerNode(node(kLite.c_str()).c_str(), "smooth", 1.0f), kEffectOk);
    const auto out = runExtras(in, kFormatRgba);
    ASSERT_EQ(out.size(), in.size());
    // The same cheek window as the I420 smoothing test, at x 267, y 247.
    const double before = rgbaLumaDeviation(in, 320 - 53, 240 + 7, 16, 16);
    const double after = rgbaLumaDeviation(out, 320 - 53, 240 + 7, 16, 16);
    EXPECT_LT(after, before * 0.6) << before << " -> " << after;
    // Smoothing may change colours only; alpha must stay at 180 in every pixel.
    for (std::size_t i = 3; i < out.size(); i += 4)
        ASSERT_EQ(out[i], 180) << i;
    EXPECT_GE(extras->lastRenderCostMs(), 0);
}

TEST_F(EffectKitExtras, TheMattingStickerShowsItsBackgroundAroundTheFace)
{
    EffectHandleExtras* extras = effectHandleExtras(m_handle);
    const std::string sticker = resourceDir() + "/stickers_resource/stickers/matting_bg";
    ASSERT_EQ(extras->setTextureFile("BCCustomBackground",
                                     (sticker + "/AmazingFeature/image/background.png").c_str()),
              kEffectOk);
    const auto face = ToI420(DrawSyntheticFace(SyntheticFaceOptions()).image);
    EXPECT_EQ(runExtras(face, kFormatI420), face); // a texture alone does nothing

    ASSERT_EQ(extras->setStickerEffect(sticker.c_str()), kEffectOk);
    const auto plain = solidFrame(120, 120, 120);
    EXPECT_EQ(runExtras(plain, kFormatI420), plain); // no face: the frame's own background stays

    // The light sky at the top-left corner, far brighter than the drawn
    // face's slate background; the cheek keeps its skin.
    const auto out = runExtras(face, kFormatI420);
    ASSERT_EQ(out.size(), face.size());
    // The window spans x 8 to 87 and y 8 to 47, well away from the face, and must gain more than
    // 50 luma levels.
    EXPECT_GT(lumaStats(out, 8, 8, 80, 40).mean, lumaStats(face, 8, 8, 80, 40).mean + 50);
    // 8 x 8 chroma samples cover the 16 x 16 pixel cheek window. V may move by 3 at most, so the
    // face is kept and not painted over.
    EXPECT_NEAR(chromaMean(out, 1, (320 - 53) / 2, (240 + 7) / 2, 8, 8),
                chromaMean(face, 1, (320 - 53) / 2, (240 + 7) / 2, 8, 8), 3.0);

    // A texture of the host's own pixels replaces the sticker's picture.
    std::vector<std::uint8_t> red(64 * 48 * 4, 0);
    for (std::size_t i = 0; i < red.size(); i += 4) {
        red[i] = 230;
        red[i + 3] = 255;
    }
    // Set while the sticker is active: the new texture must show in the next frame without setting
    // the sticker again.
    ASSERT_EQ(extras->setTexture("BCCustomBackground", red.data(), 64, 48), kEffectOk);
    const auto reddened = runExtras(face, kFormatI420);
    EXPECT_GT(chromaMean(reddened, 1, 4, 4, 40, 20), 200.0); // Cr of red

    ASSERT_EQ(extras->setStickerEffect(""), kEffectOk);
    EXPECT_EQ(runExtras(face, kFormatI420), face);
}

TEST_F(EffectKitExtras, RefusesBadArguments)
{
    EffectHandleExtras* extras = effectHandleExtras(m_handle);
    const auto rgba = std::vector<std::uint8_t>(std::size_t(kW) * kH * 4, 100);
    struct Row
    {
        int width, height, format, result;
    };
    // The last row asks for 8192 x 2 x 4 = 65536 bytes, far less than the buffer holds, so it is
    // the width itself that is refused.
    const Row rows[] = {{kW, kH, 3, kEffectUnsupportedFormat},
                        {kW - 1, kH, kFormatRgba, kEffectInvalidArgument},
                        {kW, 0, kFormatRgba, kEffectInvalidArgument},
                        {8192, 2, kFormatRgba, kEffectInvalidArgument}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.width << "x" << row.height << " format " << row.format);
        EXPECT_EQ(extras->process(row.width, row.height, rgba.data(), row.format), row.result);
        EXPECT_EQ(extras->processOutput(), nullptr);
    }
    EXPECT_EQ(extras->process(kW, kH, nullptr, kFormatRgba), kEffectInvalidArgument);
    // Textures need a name and usable dimensions: a null name, a width of 0 and a width of 9000
    // are each refused.
    EXPECT_EQ(extras->setTexture(nullptr, rgba.data(), 4, 4), kEffectInvalidArgument);
    EXPECT_EQ(extras->setTexture("BCCustomBackground", rgba.data(), 0, 4), kEffectInvalidArgument);
    EXPECT_EQ(extras->setTexture("BCCustomBackground", rgba.data(), 9000, 4), kEffectInvalidArgument);
    const std::string missing = QDir::tempPath().toStdString() + "/no-such-folder";
    EXPECT_EQ(extras->setTextureFile("BCCustomBackground", (missing + "/x.png").c_str()),
              kEffectMissingResource);
    EXPECT_EQ(extras->setStickerEffect(missing.c_str()), kEffectMissingResource);
    // A null handle gives null extras, so the result can be tested instead of the argument.
    EXPECT_EQ(effectHandleExtras(nullptr), nullptr);

    EffectManager* other = createEffectManager();
    other->prepare();
    // Extras exist before the model is loaded, and ready tells the two states apart.
    EffectHandleExtras* fresh = effectHandleExtras(other->effectHandle());
    EXPECT_FALSE(fresh->ready());
    // The folder is missing as well, so this fixes the precedence: an uninitialised handle is
    // reported before a missing resource.
    EXPECT_EQ(fresh->setStickerEffect(missing.c_str()), kEffectNotInitialised);
    EXPECT_EQ(fresh->process(kW, kH, rgba.data(), kFormatRgba), kEffectNotInitialised);
    other->tearDown();
    destroyEffectManager(other);
}
