/*
 * Reshapes and retouches a face directly in the planes of an I420 frame. apply() looks for
 * landmarks in the luma, falls back on the last set for a few missed frames, and hands them to
 * shape(), which keeps no state. There the warps are summed into one Displacement and the three
 * planes are redrawn through it; then the touches blend the luma, and for teeth the chroma,
 * towards altered copies under soft masks. Each step works on what the ones before it wrote.
 */
#include "FaceShaper.h"

#include "FaceFinder.h"
#include "redact/LogLine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <opencv2/imgproc.hpp>
#include <vector>

namespace effect_kit {
namespace {

// Landmarks found once are kept this many frames while the detector misses.
constexpr int kKeepFaceFrames = 10;

float distance(const cv::Point2f& a, const cv::Point2f& b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

cv::Point2f mean(const Landmarks& p, int from, int to)
{
    cv::Point2f sum(0, 0);
    for (int i = from; i <= to; ++i)
        sum += p[i];
    return sum * (1.0f / float(to - from + 1));
}

// A zero vector stays zero instead of dividing by zero, so landmarks that coincide give no shift.
cv::Point2f unit(const cv::Point2f& v)
{
    const float n = std::hypot(v.x, v.y);
    return n > 0 ? v * (1.0f / n) : cv::Point2f(0, 0);
}

// Backward displacements over a region: an output pixel takes its value
// from itself plus the sum of the warps' displacements there.
class Displacement
{
public:
    explicit Displacement(const cv::Rect& roi)
        : m_roi(roi), m_dx(roi.size(), CV_32F, cv::Scalar(0)), m_dy(roi.size(), CV_32F, cv::Scalar(0))
    {
    }

    // Content near `centre` grows (strength 0..1) within `radius`.
    void bulge(const cv::Point2f& centre, float radius, float strength)
    {
        // The source is drawn towards the centre, which magnifies what is there. At strength 0.3
        // and radius 20, a pixel 10 right of the centre has k = 0.3 * (1 - 100/400) = 0.225 and
        // reads from 7.75 right of it; k falls to 0 at the rim, so no seam shows.
        forEach(centre, radius, [&](float px, float py, float d2, float r2, float* dx, float* dy) {
            const float k = strength * (1.0f - d2 / r2);
            *dx -= (px - centre.x) * k;
            *dy -= (py - centre.y) * k;
        });
    }

    // Content at `from` moves by `shift` (shorter than the radius), fading
    // out towards the radius.
    void move(const cv::Point2f& from, const cv::Point2f& shift, float radius)
    {
        const float s2 = shift.x * shift.x + shift.y * shift.y;
        forEach(from, radius, [&](float, float, float d2, float r2, float* dx, float* dy) {
            // f falls from nearly 1 at `from` to 0 at the rim. With radius 20 and shift 6 the
            // centre has f = 400/436, about 0.92, and moves by f * f * 6, about 5 pixels. The
            // divisor stays above 0 even for a zero shift, since forEach() passes only d2 < r2.
            const float f = (r2 - d2) / (r2 - d2 + s2);
            *dx -= f * f * shift.x;
            *dy -= f * f * shift.y;
        });
    }

    // The region of `plane` (the full-size luma, or a chroma plane at half
    // size with `half`) redrawn through the displacements.
    void remap(cv::Mat& plane, bool half) const
    {
        // These headers share the members' data until resize() gives them storage of the half
        // size, so the scaling below leaves m_dx and m_dy intact for the next plane.
        cv::Mat dx = m_dx, dy = m_dy;
        cv::Rect roi = m_roi;
        if (half) {
            roi = cv::Rect(m_roi.x / 2, m_roi.y / 2, m_roi.width / 2, m_roi.height / 2);
            cv::resize(m_dx, dx, roi.size(), 0, 0, cv::INTER_AREA);
            cv::resize(m_dy, dy, roi.size(), 0, 0, cv::INTER_AREA);
            // Displacements are counted in luma pixels: 4 of them are 2 chroma pixels.
            dx *= 0.5;
            dy *= 0.5;
        }
        cv::Mat mapX(roi.size(), CV_32F), mapY(roi.size(), CV_32F);
        for (int row = 0; row < roi.height; ++row) {
            float* mx = mapX.ptr<float>(row);
            float* my = mapY.ptr<float>(row);
            const float* ddx = dx.ptr<float>(row);
            const float* ddy = dy.ptr<float>(row);
            for (int col = 0; col < roi.width; ++col) {
                // Where nothing moves, a whole-pixel source gives the pixel back exactly.
                mx[col] = float(roi.x + col) + ddx[col];
                my[col] = float(roi.y + row) + ddy[col];
            }
        }
        cv::Mat out;
        // The maps hold whole-plane coordinates, so a source may lie outside the region. A
        // separate output keeps later pixels from reading ones already moved.
        cv::remap(plane, out, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
        out.copyTo(plane(roi));
    }

private:
    template <typename F> void forEach(const cv::Point2f& centre, float radius, F f)
    {
        // Written as a negation so that a NaN radius is turned away too.
        if (!(radius > 1.0f))
            return;
        const float r2 = radius * radius;
        const int x0 = std::max(0, int(std::floor(centre.x - radius)) - m_roi.x);
        const int x1 = std::min(m_roi.width - 1, int(std::ceil(centre.x + radius)) - m_roi.x);
        const int y0 = std::max(0, int(std::floor(centre.y - radius)) - m_roi.y);
        const int y1 = std::min(m_roi.height - 1, int(std::ceil(centre.y + radius)) - m_roi.y);
        for (int row = y0; row <= y1; ++row) {
            float* dx = m_dx.ptr<float>(row);
            float* dy = m_dy.ptr<float>(row);
            const float py = float(m_roi.y + row);
            for (int col = x0; col <= x1; ++col) {
                const float px = float(m_roi.x + col);
                const float d2 = (px - centre.x) * (px - centre.x) + (py - centre.y) * (py - centre.y);
                if (d2 < r2)
                    f(px, py, d2, r2, &dx[col], &dy[col]);
            }
        }
    }

    cv::Rect m_roi;
    cv::Mat m_dx;
    cv::Mat m_dy;
};

// A soft mask of the frame's size (0..255) over the given shapes.
cv::Mat polygonMask(cv::Size size, const std::vector<std::vector<cv::Point>>& polygons, int feather)
{
    cv::Mat mask(size, CV_8U, cv::Scalar(0));
    cv::fillPoly(mask, polygons, cv::Scalar(255), cv::LINE_AA);
    if (feather > 1)
        cv::GaussianBlur(mask, mask, cv::Size(feather | 1, feather | 1), 0);
    return mask;
}

std::vector<cv::Point> ring(const Landmarks& p, int from, int to)
{
    std::vector<cv::Point> out;
    for (int i = from; i <= to; ++i)
        out.emplace_back(cvRound(p[i].x), cvRound(p[i].y));
    return out;
}

// y' = y + weight * (target - y), weight from the mask times `amount`.
void blendTowards(cv::Mat& y, const cv::Mat& target, const cv::Mat& mask, float amount)
{
    // In 256ths. Amount 0.5 gives 128; a mask value of 100 then makes w = 50, and a pixel of 100
    // with target 180 becomes (100 * 206 + 180 * 50 + 128) >> 8 = 116. The added 128 rounds to
    // nearest.
    const int scale = int(std::lround(std::clamp(amount, 0.0f, 1.0f) * 256.0f));
    for (int row = 0; row < y.rows; ++row) {
        std::uint8_t* out = y.ptr<std::uint8_t>(row);
        const std::uint8_t* t = target.ptr<std::uint8_t>(row);
        const std::uint8_t* m = mask.ptr<std::uint8_t>(row);
        for (int col = 0; col < y.cols; ++col) {
            if (m[col] == 0)
                continue;
            const int w = (scale * m[col]) / 255; // 0..256
            out[col] = std::uint8_t((out[col] * (256 - w) + t[col] * w + 128) >> 8);
        }
    }
}

cv::Mat lifted(const cv::Mat& y, double share)
{
    cv::Mat out;
    y.convertTo(out, CV_8U, 1.0 - share, 255.0 * share);
    return out;
}

} // namespace

FaceShaper::FaceShaper() = default;
FaceShaper::~FaceShaper() = default;

bool FaceShaper::findLandmarks(const std::uint8_t* luma, int width, int height, Landmarks* points)
{
    double wide = 1.0;
    const std::int16_t* face = largestFace(m_result, luma, width, height, true, &wide);
    if (!face)
        return false;
    const float factor = float(wide);
    const std::int16_t* r = face + kFaceRecordPointsAt;
    // Without the landmark model the points stay 0.
    if ((r[2 * 36] == 0 && r[2 * 36 + 1] == 0) || (r[2 * 45] == 0 && r[2 * 45 + 1] == 0))
        return false;
    for (int k = 0; k < 68; ++k)
        (*points)[k] = cv::Point2f(r[2 * k] * factor, r[2 * k + 1] * factor);
    return true;
}

// True means that landmarks, fresh or kept, went to shape(), which may still leave a very small
// face alone. The search must come before the shaping, as it reads the same luma that shape()
// rewrites.
bool FaceShaper::apply(std::uint8_t* i420, int width, int height, const ShapeAmounts& amounts)
{
    if (!i420 || width <= 0 || height <= 0 || width % 2 || height % 2 || !amounts.any())
        return false;
    Landmarks points;
    if (findLandmarks(i420, width, height, &points)) {
        m_last = points;
        m_framesSinceFace = 0;
        m_reportedNoFace = false;
    } else if (++m_framesSinceFace > kKeepFaceFrames) {
        // The counter starts far above the limit, so nothing is shaped with the zeroed m_last
        // before a first face. After a face, misses 1 to 10 in a row reuse its points and the 11th
        // lands here; the message is not repeated until a face has been found again.
        if (!m_reportedNoFace) {
            logline::Print(logline::Stream::Err,
                           "EffectManager: no face landmarks in the frame: not shaped\n");
            std::fflush(stderr);
            m_reportedNoFace = true;
        }
        return false;
    }
    shape(i420, width, height, m_last, amounts);
    return true;
}

void FaceShaper::shape(std::uint8_t* i420, int width, int height, const Landmarks& p, const ShapeAmounts& a)
{
    const std::size_t lumaSize = std::size_t(width) * height;
    cv::Mat y(height, width, CV_8U, i420);
    cv::Mat u(height / 2, width / 2, CV_8U, i420 + lumaSize);
    cv::Mat v(height / 2, width / 2, CV_8U, i420 + lumaSize + lumaSize / 4);

    const float faceWidth = distance(p[0], p[16]);
    const float faceHeight = distance(p[27], p[8]);
    // Radii, blurs and masks below scale with the face, so one that is too small, or has NaN
    // points, is left before a pixel is written.
    if (!(faceWidth > 8.0f) || !(faceHeight > 8.0f))
        return;

    // Every touch stays within this box around the points (even edges, so
    // the chroma planes cover it exactly).
    cv::Rect box = cv::boundingRect(std::vector<cv::Point2f>(p.begin(), p.end()));
    const int margin = int(faceWidth * 0.5f);
    box.x -= margin;
    box.y -= margin;
    box.width += 2 * margin;
    box.height += 2 * margin;
    box &= cv::Rect(0, 0, width, height);
    // The corner is rounded down and the size up: x 101 and width 199 become 100 and 200. min()
    // stops at the frame's edge, which is even as well.
    box.x &= ~1;
    box.y &= ~1;
    box.width = std::min(width - box.x, (box.width + 1) & ~1);
    box.height = std::min(height - box.y, (box.height + 1) & ~1);
    if (box.width < 4 || box.height < 4)
        return;

    const float eyeWidthLeft = distance(p[36], p[39]);
    const float eyeWidthRight = distance(p[42], p[45]);
    const cv::Point2f eyeLeft = mean(p, 36, 41);
    const cv::Point2f eyeRight = mean(p, 42, 47);

    // Warps first, on the face as it came; the touches then follow the
    // shapes where the warps left them only roughly, as they are soft.
    if (a.eyes > 0 || a.face > 0 || a.jaw > 0 || a.chin > 0 || a.forehead > 0) {
        // The warps add to one field and the planes are resampled once, so several warps blur no
        // more than one. They read landmarks, not pixels, so their order doesn't matter.
        Displacement warp(box);
        if (a.eyes > 0) {
            warp.bulge(eyeLeft, eyeWidthLeft * 1.4f, 0.3f * a.eyes);
            warp.bulge(eyeRight, eyeWidthRight * 1.4f, 0.3f * a.eyes);
        }
        if (a.face > 0) {
            const float left = distance(p[3], p[5]);
            const float right = distance(p[13], p[11]);
            // Pulls both cheeks towards point 30. With left = 40 at full amount the shift is 14
            // and the radius 48; move() needs the shift to be the shorter of the two.
            warp.move(p[3], unit(p[30] - p[3]) * (0.35f * left * a.face), left * 1.2f);
            warp.move(p[13], unit(p[30] - p[13]) * (0.35f * right * a.face), right * 1.2f);
        }
        if (a.jaw > 0) {
            const float left = distance(p[5], p[7]);
            const float right = distance(p[11], p[9]);
            warp.move(p[5], unit(p[33] - p[5]) * (0.3f * left * a.jaw), left);
            warp.move(p[11], unit(p[33] - p[11]) * (0.3f * right * a.jaw), right);
        }
        if (a.chin > 0) {
            const float reach = distance(p[6], p[10]) * 0.6f;
            // Away from point 57, so the chin grows along the face's own axis even when the head
            // is tilted.
            warp.move(p[8], unit(p[8] - p[57]) * (0.3f * reach * a.chin), reach);
        }
        if (a.forehead > 0) {
            // No landmark lies above the brows, so the spot is estimated: a quarter of the face
            // height above their middle, in the direction from point 30 to point 27, which follows
            // a tilted head.
            const cv::Point2f brows = (mean(p, 17, 21) + mean(p, 22, 26)) * 0.5f;
            const cv::Point2f up = unit(p[27] - p[30]);
            const cv::Point2f top = brows + up * (0.25f * faceHeight);
            const float reach = distance(p[19], p[24]) * 0.7f;
            warp.move(top, up * (0.25f * reach * a.forehead), reach);
        }
        warp.remap(y, false);
        warp.remap(u, true);
        warp.remap(v, true);
    }

    // Views, not copies: blending into them changes the frame. The masks cover just the box, hence
    // the offset that takes frame coordinates to box coordinates.
    cv::Mat yBox = y(box);
    const cv::Rect half(box.x / 2, box.y / 2, box.width / 2, box.height / 2);
    cv::Mat uBox = u(half);
    cv::Mat vBox = v(half);
    const cv::Point offset(-box.x, -box.y);
    const auto local = [&](std::vector<cv::Point> poly) {
        for (cv::Point& q : poly)
            q += offset;
        return poly;
    };
    const auto chromaMask = [&](const cv::Mat& mask) {
        cv::Mat out;
        cv::resize(mask, out, half.size(), 0, 0, cv::INTER_AREA);
        return out;
    };
    const cv::Mat grey(half.size(), CV_8U, cv::Scalar(128));

    if (a.teeth > 0) {
        const cv::Mat mask = polygonMask(box.size(), {local(ring(p, 60, 67))}, int(faceWidth * 0.03f));
        blendTowards(yBox, lifted(yBox, 0.35), mask, a.teeth);
        const cv::Mat cm = chromaMask(mask);
        // 128 is the colourless chroma value. The factor 0.6 lets some natural colour remain: at
        // full amount a value of 100 goes to 117, not 128.
        blendTowards(uBox, grey, cm, 0.6f * a.teeth);
        blendTowards(vBox, grey, cm, 0.6f * a.teeth);
    }
    if (a.eyeLight > 0) {
        const cv::Mat mask =
            polygonMask(box.size(), {local(ring(p, 36, 41)), local(ring(p, 42, 47))}, int(faceWidth * 0.03f));
        blendTowards(yBox, lifted(yBox, 0.25), mask, a.eyeLight);
    }
    if (a.pouch > 0) {
        cv::Mat mask(box.size(), CV_8U, cv::Scalar(0));
        const cv::Point2f eyes[] = {eyeLeft, eyeRight};
        const float widths[] = {eyeWidthLeft, eyeWidthRight};
        for (int i = 0; i < 2; ++i) {
            // For an eye 40 wide the patch is centred 24 below the eye's middle with half axes 24
            // and 12, so it spans 12 to 36 below it, before the feathering.
            const cv::Point centre(cvRound(eyes[i].x + offset.x),
                                   cvRound(eyes[i].y + widths[i] * 0.6f + offset.y));
            cv::ellipse(mask, centre, cv::Size(cvRound(widths[i] * 0.6f), cvRound(widths[i] * 0.3f)), 0, 0,
                        360, cv::Scalar(255), cv::FILLED, cv::LINE_AA);
        }
        const int feather = int(faceWidth * 0.06f) | 1;
        cv::GaussianBlur(mask, mask, cv::Size(feather, feather), 0);
        cv::Mat soft;
        cv::GaussianBlur(yBox, soft, cv::Size(0, 0), std::max(1.0, faceWidth * 0.02));
        // The target is blurred as well as lifted, so a shadow's edge fades along with its
        // darkness.
        blendTowards(yBox, lifted(soft, 0.12), mask, a.pouch);
    }
    if (a.folds > 0) {
        cv::Mat mask(box.size(), CV_8U, cv::Scalar(0));
        const int thickness = std::max(2, int(faceWidth * 0.08f));
        for (const auto& [from, to] : {std::pair<int, int>{31, 48}, std::pair<int, int>{35, 54}}) {
            const cv::Point a0(cvRound(p[from].x) + offset.x, cvRound(p[from].y) + offset.y);
            const cv::Point a1(cvRound(p[to].x) + offset.x, cvRound(p[to].y) + offset.y);
            cv::line(mask, a0, a1, cv::Scalar(255), thickness, cv::LINE_AA);
        }
        const int feather = int(faceWidth * 0.06f) | 1;
        cv::GaussianBlur(mask, mask, cv::Size(feather, feather), 0);
        cv::Mat soft;
        cv::GaussianBlur(yBox, soft, cv::Size(0, 0), std::max(1.0, faceWidth * 0.03));
        // Lifted half as much as under the eyes and held to 0.9, which leaves a trace of the fold
        // at full amount.
        blendTowards(yBox, lifted(soft, 0.06), mask, 0.9f * a.folds);
    }
}

} // namespace effect_kit
