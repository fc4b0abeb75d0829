/*
 * Puts a picture behind a person, in place in an I420 frame. The outline is not traced from the
 * pixels: apply() finds a face, or keeps the last one through a run of misses, and draws head,
 * neck and shoulders as plain shapes sized from it. setBackground() must come first; its picture
 * is fitted to the frame size once and reused until the picture or the size changes.
 */
#include "Silhouette.h"

#include "FaceFinder.h"
#include "redact/LogLine.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <opencv2/imgproc.hpp>
#include <string>

namespace effect_kit {
namespace {

// A face found once is kept this many frames while the detector misses it.
constexpr int kKeepFaceFrames = 30;

void kitLog(const char* text)
{
    logline::Print(logline::Stream::Err, "EffectManager: %s\n", text);
    std::fflush(stderr);
}

} // namespace

Silhouette::Silhouette() = default;
Silhouette::~Silhouette() = default;

void Silhouette::setBackground(const cv::Mat& bgra)
{
    // Clearing the size makes the next apply() rebuild the fitted picture and its alpha. An empty
    // picture switches the effect off, as apply() then returns false. Four channels are needed,
    // since the alpha is taken from the last.
    m_background = bgra.clone();
    m_backgroundI420.release();
    m_cachedSize = cv::Size();
}

bool Silhouette::findFace(const std::uint8_t* luma, int width, int height, cv::Rect* face)
{
    double factor = 1.0;
    const std::int16_t* r = largestFace(m_result, luma, width, height, false, &factor);
    if (!r)
        return false;
    *face = cv::Rect(int(r[0] * factor), int(r[1] * factor), int(r[2] * factor), int(r[3] * factor));
    return face->width > 0 && face->height > 0;
}

bool Silhouette::apply(std::uint8_t* i420, int width, int height)
{
    if (m_background.empty() || !i420 || width <= 0 || height <= 0 || width % 2 || height % 2)
        return false;
    cv::Rect face;
    if (findFace(i420, width, height, &face)) {
        m_lastFace = face;
        m_framesSinceFace = 0;
        m_reportedNoFace = false;
    } else if (++m_framesSinceFace > kKeepFaceFrames) {
        if (!m_reportedNoFace) {
            kitLog("no face in the frame: its background is kept");
            m_reportedNoFace = true;
        }
        return false;
    }
    // findFace() can write an empty rectangle before it fails, so the kept face is used in both
    // cases.
    face = m_lastFace;

    if (m_cachedSize != cv::Size(width, height)) {
        // Scaled to cover the frame, centred, the rest cut off.
        const double scale = std::max(double(width) / m_background.cols, double(height) / m_background.rows);
        cv::Mat scaled;
        // A 1000x500 picture for a 640x480 frame is scaled by 0.96 to 960x480 and cut from x 160.
        // max() makes sure rounding can't leave it smaller than the cut.
        cv::resize(m_background, scaled,
                   cv::Size(std::max(width, int(m_background.cols * scale + 0.5)),
                            std::max(height, int(m_background.rows * scale + 0.5))),
                   0, 0, cv::INTER_AREA);
        const cv::Mat cut =
            scaled(cv::Rect((scaled.cols - width) / 2, (scaled.rows - height) / 2, width, height));
        // The result is one block with its planes laid out like the frame's, so the same offsets
        // serve both below.
        cv::cvtColor(cut, m_backgroundI420, cv::COLOR_BGRA2YUV_I420);
        cv::extractChannel(cut, m_alpha, 3);
        cv::resize(m_alpha, m_alphaHalf, cv::Size(width / 2, height / 2), 0, 0, cv::INTER_AREA);
        m_cachedSize = cv::Size(width, height);
    }

    // Head with hair, neck, shoulders down to the bottom of the frame.
    cv::Mat mask(height, width, CV_8U, cv::Scalar(0));
    const cv::Point centre(face.x + face.width / 2, face.y + face.height / 2);
    // For a face of 100x100 at (200, 100) the head spans y 56 to 228, the neck x 212 to 288 down
    // to y 255, and the body starts at y 245, so the parts overlap without a gap.
    cv::ellipse(mask, cv::Point(centre.x, face.y + int(face.height * 0.42)),
                cv::Size(int(face.width * 0.72), int(face.height * 0.86)), 0, 0, 360, cv::Scalar(255),
                cv::FILLED);
    cv::rectangle(mask, cv::Point(centre.x - int(face.width * 0.38), centre.y),
                  cv::Point(centre.x + int(face.width * 0.38), face.y + int(face.height * 1.55)),
                  cv::Scalar(255), cv::FILLED);
    cv::ellipse(mask, cv::Point(centre.x, face.y + int(face.height * 1.45) + face.height * 2),
                cv::Size(int(face.width * 1.6), face.height * 2), 0, 0, 360, cv::Scalar(255), cv::FILLED);
    // GaussianBlur() takes odd sizes: a face 100 wide gives 12, made 13.
    const int blur = (std::max(3, face.width / 8)) | 1;
    cv::GaussianBlur(mask, mask, cv::Size(blur, blur), 0);
    cv::Mat chromaMask;
    cv::resize(mask, chromaMask, cv::Size(width / 2, height / 2), 0, 0, cv::INTER_AREA);

    // The picture's share of a pixel: outside the person, as opaque as it is.
    const auto blend = [](std::uint8_t frame, std::uint8_t picture, int person, int alpha) {
        // Person 255 gives share 0 and keeps the frame's value; person 0 with alpha 255 gives the
        // picture's. Person 128 over an opaque picture has share 32385, so 200 and 100 mix to 150.
        // Adding 32512 rounds to nearest.
        const int share = (255 - person) * alpha; // 0..65025
        return std::uint8_t((frame * (65025 - share) + picture * share + 32512) / 65025);
    };
    const std::uint8_t* bg = m_backgroundI420.data;
    const std::size_t lumaSize = std::size_t(width) * height;
    for (int row = 0; row < height; ++row) {
        const std::uint8_t* m = mask.ptr<std::uint8_t>(row);
        const std::uint8_t* a = m_alpha.ptr<std::uint8_t>(row);
        std::uint8_t* y = i420 + std::size_t(row) * width;
        const std::uint8_t* b = bg + std::size_t(row) * width;
        for (int col = 0; col < width; ++col)
            y[col] = blend(y[col], b[col], m[col], a[col]);
    }
    for (int plane = 0; plane < 2; ++plane) {
        // Plane 0 is u; plane 1 is v, a quarter of the luma size further on.
        std::uint8_t* c = i420 + lumaSize + plane * lumaSize / 4;
        const std::uint8_t* b = bg + lumaSize + plane * lumaSize / 4;
        for (int row = 0; row < height / 2; ++row) {
            const std::uint8_t* m = chromaMask.ptr<std::uint8_t>(row);
            const std::uint8_t* a = m_alphaHalf.ptr<std::uint8_t>(row);
            for (int col = 0; col < width / 2; ++col) {
                const std::size_t k = std::size_t(row) * (width / 2) + col;
                c[k] = blend(c[k], b[k], m[col], a[col]);
            }
        }
    }
    return true;
}

} // namespace effect_kit
