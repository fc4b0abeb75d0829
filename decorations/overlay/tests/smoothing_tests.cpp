// The skin smoothing pass: the skin tests, the window and size rules of each
// layout, and small frames checked against the weighted mean computed here.

#include "FaceDecorate.h"
#include "decorations/IFaceSceneOverlay.h"

#include <gtest/gtest.h>
#include <random>
#include <utility>

using namespace faceoverlay;

namespace {

CFaceInfo Rect(int x, int y, int width, int height)
{
    // Value-initialising clears the fields this helper doesn't set. The casts narrow to 16 bits,
    // so arguments must fit that range. Negative positions are allowed, and one case below uses x
    // = -4.
    CFaceInfo face{};
    face.x = static_cast<std::int16_t>(x);
    face.y = static_cast<std::int16_t>(y);
    face.width = static_cast<std::int16_t>(width);
    face.height = static_cast<std::int16_t>(height);
    return face;
}

// Skin-coloured B, G, R with some noise.
std::vector<std::uint8_t> NoisySkinBgr(int width, int height, std::uint32_t seed, int spread = 8)
{
    // A fixed seed gives the same noise on each run, so a failing frame can be reproduced.
    std::mt19937 random(seed);
    // A spread of 0 is valid and gives one constant colour, 120/140/200. The default of 8 keeps B
    // in 112..128, G in 132..148 and R in 192..208, so no byte wraps.
    std::uniform_int_distribution<int> noise(-spread, spread);
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(width * height * 3));
    for (std::size_t i = 0; i < frame.size(); i += 3) {
        frame[i] = static_cast<std::uint8_t>(120 + noise(random));
        frame[i + 1] = static_cast<std::uint8_t>(140 + noise(random));
        frame[i + 2] = static_cast<std::uint8_t>(200 + noise(random));
    }
    return frame;
}

std::vector<std::uint8_t> NoisyI420(int width, int height, int u, int v, std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> noise(-8, 8);
    const int area = width * height;
    // One luma byte per pixel, then the quarter-size U and V planes back to back. Width and height
    // must be even for the planes to line up.
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(area * 3 / 2));
    for (int i = 0; i < area; ++i) {
        frame[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(150 + noise(random));
    }
    for (int i = 0; i < area / 4; ++i) {
        // Integer division shrinks the noise of -8..8 to -2..2. With u = 100 and v = 150 the
        // chroma stays in 98..102 and 148..152, well inside the range that ReferenceI420 accepts
        // as skin.
        frame[static_cast<std::size_t>(area + i)] = static_cast<std::uint8_t>(u + noise(random) / 4);
        frame[static_cast<std::size_t>(area + area / 4 + i)] =
            static_cast<std::uint8_t>(v + noise(random) / 4);
    }
    return frame;
}

TEST(SkinSmoothing, SkinTestOfOnePixel)
{
    EXPECT_TRUE(IsSkinBgr(120, 140, 200));
    // The accepted colour with B and R swapped, which pins the channel order. The grey below has
    // equal channels and must fail too.
    EXPECT_FALSE(IsSkinBgr(200, 140, 120));
    EXPECT_FALSE(IsSkinBgr(128, 128, 128));
}

TEST(SkinSmoothing, LevelsSetRadiusAndThreshold)
{
    FaceDecorate engine(kFrameBgr24, 10.0F);
    struct Case
    {
        int level, radius, threshold;
    };
    // One engine runs through the levels in this order, so 0 must clear the radius that 4 left
    // behind and -1 must bring it back to 2. Level 4 reports the same radius and threshold as
    // level 3, although the next test expects it to leave the frame alone.
    for (const Case& c :
         {Case{1, 2, 10}, Case{2, 2, 20}, Case{3, 2, 30}, Case{4, 2, 30}, Case{0, 0, 0}, Case{-1, 2, 0}}) {
        engine.SetSmoothLevel(c.level);
        EXPECT_EQ(engine.SmoothRadius(), c.radius) << c.level;
        EXPECT_EQ(engine.SmoothThreshold(), c.threshold) << c.level;
    }
}

TEST(SkinSmoothing, OffLevelsAndUniformSkinLeaveTheFrame)
{
    FaceDecorate engine(kFrameBgr24, 10.0F);
    // 20 * 20 = 400 is below a quarter of the frame, 64 * 64 / 4 = 1024, so the BGR size rule
    // doesn't cause the unchanged result.
    const CFaceInfo face = Rect(4, 4, 20, 20);
    const std::vector<std::uint8_t> noisy = NoisySkinBgr(64, 64, 3);
    for (const int level : {0, 4}) {
        engine.SetSmoothLevel(level);
        std::vector<std::uint8_t> frame = noisy;
        engine.SmoothFace(frame.data(), kFrameBgr24, 64, 64, 192, face);
        EXPECT_EQ(frame, noisy) << level;
    }
    // The control case: the same noise and face do change at level 2, so the equality above comes
    // from the level and not from the rectangle or the colours.
    engine.SetSmoothLevel(2);
    std::vector<std::uint8_t> smoothed = noisy;
    engine.SmoothFace(smoothed.data(), kFrameBgr24, 64, 64, 192, face);
    EXPECT_NE(smoothed, noisy);

    // With equal pixels the mean is exact: 25 neighbours of weight 20 give 120 * 500 / 500 = 120,
    // with nothing lost to truncation.
    std::vector<std::uint8_t> uniform = NoisySkinBgr(64, 64, 3, 0);
    const std::vector<std::uint8_t> before = uniform;
    engine.SmoothFace(uniform.data(), kFrameBgr24, 64, 64, 192, face);
    EXPECT_EQ(uniform, before);

    FaceDecorate i420(kFrameI420, 10.0F);
    i420.SetSmoothLevel(3);
    std::vector<std::uint8_t> flat(static_cast<std::size_t>(64 * 64 * 3 / 2), 150);
    std::fill(flat.begin() + 64 * 64, flat.end(), 100);
    const std::vector<std::uint8_t> flatBefore = flat;
    i420.SmoothFace(flat.data(), kFrameI420, 64, 64, 64, face);
    EXPECT_EQ(flat, flatBefore);
}

TEST(SkinSmoothing, LargeFacesAreSkippedOnlyInBgr)
{
    // Exactly at the limit: 320 * 240 = 76800 = 640 * 480 / 4. The BGR rule skips on equality as
    // well, so a face of this size must stay untouched.
    const CFaceInfo face = Rect(160, 120, 320, 240);
    FaceDecorate bgr(kFrameBgr24, 10.0F);
    bgr.SetSmoothLevel(2);
    std::vector<std::uint8_t> frame = NoisySkinBgr(640, 480, 5);
    const std::vector<std::uint8_t> before = frame;
    bgr.SmoothFace(frame.data(), kFrameBgr24, 640, 480, 1920, face);
    EXPECT_EQ(frame, before);

    FaceDecorate i420(kFrameI420, 10.0F);
    i420.SetSmoothLevel(2);
    std::vector<std::uint8_t> yuv = NoisyI420(640, 480, 100, 150, 5);
    const std::vector<std::uint8_t> yuvBefore = yuv;
    i420.SmoothFace(yuv.data(), kFrameI420, 640, 480, 640, face);
    // The same rectangle is smoothed here, because the I420 layout has no area limit.
    EXPECT_NE(yuv, yuvBefore);
}

TEST(SkinSmoothing, I420ChromaOutsideTheSkinRangeIsLeftAlone)
{
    FaceDecorate engine(kFrameI420, 10.0F);
    engine.SetSmoothLevel(3);
    const CFaceInfo face = Rect(0, 0, 32, 32);
    // Each pair breaks one bound by one step and keeps the other channel valid: U 72 lies just
    // under 73, and V 128 just under 129.
    for (const auto& uv : {std::pair<int, int>{72, 150}, std::pair<int, int>{100, 128}}) {
        // The generator shifts chroma by up to 2, which could lift 72 to 74 and into the skin
        // range, so both planes are overwritten below. The luma stays noisy, so smoothing it would
        // show.
        std::vector<std::uint8_t> frame = NoisyI420(32, 32, uv.first, uv.second, 9);
        // Keep the chroma exactly at the edge value.
        std::fill(frame.begin() + 32 * 32, frame.begin() + 32 * 32 + 256,
                  static_cast<std::uint8_t>(uv.first));
        std::fill(frame.begin() + 32 * 32 + 256, frame.end(), static_cast<std::uint8_t>(uv.second));
        const std::vector<std::uint8_t> before = frame;
        engine.SmoothFace(frame.data(), kFrameI420, 32, 32, 32, face);
        EXPECT_EQ(frame, before) << uv.first << "/" << uv.second;
    }
}

// The weighted means written out once more, for both layouts.
void ReferenceBgr(std::vector<std::uint8_t>& f, int width, int height, const CFaceInfo& face, int r, int T)
{
    // The face area is taken unclipped, even where the rectangle leaves the frame.
    if (face.width * face.height >= width * height / 4) {
        return;
    }
    // Both ends are half-open, and the face's last row and column are left out. For a 16-pixel
    // frame, r = 2 and a face at 2,3 of 7 by 6, y runs 3..7 and x runs 2..7. The margin keeps the
    // neighbour window inside the frame.
    for (int y = std::max<int>(face.y, r); y < std::min(face.y + face.height - 1, height - 1 - r); ++y) {
        for (int x = std::max<int>(face.x, r); x < std::min(face.x + face.width - 1, width - 1 - r); ++x) {
            // Works in place: later pixels read neighbours that are already smoothed, so the
            // row-by-row scan order is part of the expected result.
            std::uint8_t* p = &f[static_cast<std::size_t>((y * width + x) * 3)];
            if (!IsSkinBgr(p[0], p[1], p[2])) {
                continue;
            }
            long sum[3] = {};
            long total[3] = {};
            for (int dy = -r; dy <= r; ++dy) {
                for (int dx = -r; dx <= r; ++dx) {
                    const std::uint8_t* q = &f[static_cast<std::size_t>(((y + dy) * width + x + dx) * 3)];
                    int w[3];
                    for (int c = 0; c < 3; ++c) {
                        // The weight falls linearly with the difference: at T = 20 a difference of
                        // 5 weighs 15. The centre pixel weighs the full T.
                        w[c] = T - std::abs(p[c] - q[c]);
                    }
                    // One channel beyond the threshold drops the neighbour for all three. A
                    // difference of exactly T passes with weight 0 in that channel while the
                    // others still count.
                    if (w[0] < 0 || w[1] < 0 || w[2] < 0) {
                        continue;
                    }
                    for (int c = 0; c < 3; ++c) {
                        sum[c] += q[c] * w[c];
                        total[c] += w[c];
                    }
                }
            }
            for (int c = 0; c < 3; ++c) {
                // The total is zero only when T is 0, because the centre otherwise adds T. The
                // division truncates.
                if (total[c] != 0) {
                    p[c] = static_cast<std::uint8_t>(sum[c] / total[c]);
                }
            }
        }
    }
}

void ReferenceI420(std::vector<std::uint8_t>& f, int width, int height, const CFaceInfo& face, int r, int T)
{
    const int area = width * height;
    std::uint8_t* Y = f.data();
    std::uint8_t* U = Y + area;
    std::uint8_t* V = U + area / 4;
    const int cw = width / 2;
    // Steps over 2x2 luma blocks. The bound leaves room for the block's second row plus r: the
    // last y is height - 2 - r, so y + 1 + r reaches the last row. Unlike BGR, the face's end
    // isn't shortened by one.
    for (int y = std::max<int>(face.y, r); y < std::min(face.y + face.height, height - 1 - r); y += 2) {
        for (int x = std::max<int>(face.x, r); x < std::min(face.x + face.width, width - 1 - r); x += 2) {
            // A start at an odd position stays odd: y = 3 uses chroma row 1 and luma rows 3 and 4.
            const int c = x / 2 + (y / 2) * cw;
            if (!(U[c] >= 73 && U[c] <= 130 && V[c] >= 129 && V[c] <= 176)) {
                continue;
            }
            long su = 0, tu = 0, sv = 0, tv = 0;
            // Chroma has half the resolution, so r = 2 becomes a 3x3 window here against 5x5 in
            // luma.
            for (int dy = -(r / 2); dy <= r / 2; ++dy) {
                for (int dx = -(r / 2); dx <= r / 2; ++dx) {
                    const int n = c + dy * cw + dx;
                    const int wu = T - std::abs(U[n] - U[c]);
                    const int wv = T - std::abs(V[n] - V[c]);
                    // Stricter than BGR: a difference of exactly T in either plane rejects the
                    // neighbour.
                    if (wu > 0 && wv > 0) {
                        su += U[n] * wu;
                        tu += wu;
                        sv += V[n] * wv;
                        tv += wv;
                    }
                }
            }
            if (tu != 0) {
                U[c] = static_cast<std::uint8_t>(su / tu);
            }
            if (tv != 0) {
                V[c] = static_cast<std::uint8_t>(sv / tv);
            }
            // The four luma pixels that are handled together with this chroma sample.
            const int idx[4] = {y * width + x, y * width + x + 1, y * width + x + width,
                                y * width + x + width + 1};
            long s[4] = {}, t[4] = {};
            for (int dy = -r; dy <= r; ++dy) {
                for (int dx = -r; dx <= r; ++dx) {
                    const int o = dy * width + dx;
                    int w[4];
                    bool all = true;
                    for (int k = 0; k < 4; ++k) {
                        w[k] = T - std::abs(Y[idx[k]] - Y[idx[k] + o]);
                        // An offset counts only if it passes for all four pixels, so an edge next
                        // to one of them removes that offset for the whole block.
                        all = all && w[k] > 0;
                    }
                    if (!all) {
                        continue;
                    }
                    for (int k = 0; k < 4; ++k) {
                        s[k] += Y[idx[k] + o] * w[k];
                        t[k] += w[k];
                    }
                }
            }
            // Written only after all sums are complete. The four windows overlap, so an earlier
            // store would change the means of the other pixels.
            for (int k = 0; k < 4; ++k) {
                if (t[k] != 0) {
                    Y[idx[k]] = static_cast<std::uint8_t>(s[k] / t[k]);
                }
            }
        }
    }
}

TEST(SkinSmoothing, SmallFramesMatchTheWeightedMeanPixelByPixel)
{
    struct Case
    {
        int size;
        CFaceInfo face;
        int level;
    };
    // In BGR the second and fourth cases reach the size limit (280 and 1600 against 256) and must
    // stay unchanged; the first and third are smoothed. In I420 these two test clipping at the
    // left and at the lower right.
    for (const Case& c : {Case{16, Rect(2, 3, 7, 6), 1}, Case{32, Rect(-4, 5, 14, 20), 2},
                          Case{24, Rect(3, 3, 9, 8), 3}, Case{32, Rect(20, 20, 40, 40), 3}}) {
        // Matches the thresholds checked above for levels 1 to 3; the radius passed to the
        // references is 2.
        const int T = 10 * c.level;
        FaceDecorate bgr(kFrameBgr24, 10.0F);
        bgr.SetSmoothLevel(c.level);
        std::vector<std::uint8_t> frame =
            NoisySkinBgr(c.size, c.size, static_cast<std::uint32_t>(c.size + c.level), 12);
        // Copied before smoothing, since both the engine and the reference change their frame in
        // place.
        std::vector<std::uint8_t> expected = frame;
        bgr.SmoothFace(frame.data(), kFrameBgr24, c.size, c.size, c.size * 3, c.face);
        ReferenceBgr(expected, c.size, c.size, c.face, 2, T);
        EXPECT_EQ(frame, expected) << "BGR " << c.size << " level " << c.level;

        FaceDecorate i420(kFrameI420, 10.0F);
        i420.SetSmoothLevel(c.level);
        std::vector<std::uint8_t> yuv =
            NoisyI420(c.size, c.size, 100, 150, static_cast<std::uint32_t>(c.level));
        std::vector<std::uint8_t> yuvExpected = yuv;
        i420.SmoothFace(yuv.data(), kFrameI420, c.size, c.size, c.size, c.face);
        ReferenceI420(yuvExpected, c.size, c.size, c.face, 2, T);
        EXPECT_EQ(yuv, yuvExpected) << "I420 " << c.size << " level " << c.level;
    }
}

} // namespace
