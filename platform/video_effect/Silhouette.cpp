/*
 * Works on packed I420 frames in three steps that pass plain data along and share no state. The
 * face search shrinks the Y plane and gives back one box in frame pixels, the mask step turns that
 * box into an 8-bit alpha plane of chroma size, and the blend uses that plane to mix the frame
 * with a background in place. The background has to be packed in the same layout and size as the
 * frame, which is how the loader returns a picture.
 */
#include "Silhouette.h"

#include "facedetect/facedetect.h"

#include <algorithm>
#include <cstring>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace video_effect {

bool FindFace(const std::uint8_t* yPlane, int width, int height, FaceBox* face,
              std::vector<std::uint8_t>* scratch)
{
    const int w = width / 2;
    const int h = height / 2;
    if (w < 24 || h < 24) {
        return false;
    }
    const std::size_t greyBytes = std::size_t(w) * std::size_t(h);
    scratch->resize(greyBytes + std::size_t(kFaceDetectResultBytes));
    // Both pointers are taken after the resize, which may move the buffer. The half-size picture
    // comes first and the detector's result bytes follow it.
    std::uint8_t* grey = scratch->data();
    std::uint8_t* result = grey + greyBytes;
    const cv::Mat full(height, width, CV_8UC1, const_cast<std::uint8_t*>(yPlane));
    cv::Mat half(h, w, CV_8UC1, grey);
    cv::resize(full, half, half.size(), 0, 0, cv::INTER_AREA);
    // For a 640 x 480 frame the search picture is 320 x 240 and the size argument is max(24, 320 /
    // 8) = 40.
    const int* out =
        facedetect_frontal_Optimize(result, grey, w, h, w, 1.2f, 3, std::max(24, w / 8), 0, 0, 1);
    if (out == nullptr || *out <= 0) {
        return false;
    }
    const int count = std::min(*out, kFaceDetectMaxRecords);
    int best = -1;
    int bestArea = 0;
    for (int i = 0; i < count; ++i) {
        std::int16_t record[4];
        // The records start after the 4-byte count. They are copied out because nothing aligns
        // them for 16-bit reads.
        std::memcpy(record, result + 4 + std::size_t(i) * kFaceDetectRecordShorts * 2, sizeof record);
        const int area = int(record[2]) * int(record[3]);
        // Of equal areas the first record wins. Without a usable record *face keeps what the
        // caller had in it. Coordinates are doubled back to frame pixels.
        if (record[2] > 0 && record[3] > 0 && area > bestArea) {
            best = i;
            bestArea = area;
            *face = FaceBox{record[0] * 2, record[1] * 2, record[2] * 2, record[3] * 2};
        }
    }
    return best >= 0;
}

cv::Mat SilhouetteMask(const FaceBox& face, int width, int height)
{
    // Drawn at chroma size: the U and V planes take it as it is, Y doubled.
    const int w = width / 2;
    const int h = height / 2;
    cv::Mat mask = cv::Mat::zeros(h, w, CV_8UC1);
    // A 120 x 120 face at (260, 140) gives fw = fh = 60 and a centre of (160, 100) in chroma
    // pixels.
    const double fw = face.width / 2.0;
    const double fh = face.height / 2.0;
    const double cx = face.x / 2.0 + fw / 2;
    const double cy = face.y / 2.0 + fh / 2;
    const cv::Scalar in(255);
    // Head with its hair: a little wider and taller than the detector's box.
    cv::ellipse(mask, cv::Point(int(cx), int(cy - 0.08 * fh)), cv::Size(int(0.62 * fw), int(0.78 * fh)), 0, 0,
                360, in, cv::FILLED);
    // Neck from the middle of the face down to the shoulders.
    cv::rectangle(mask, cv::Point(int(cx - 0.3 * fw), int(cy)),
                  cv::Point(int(cx + 0.3 * fw), int(cy + 1.1 * fh)), in, cv::FILLED);
    // Shoulders: a rounded top, then straight down to the bottom edge.
    const double shoulderY = cy + 0.5 * fh + 0.55 * fh + 0.5 * fh;
    const int halfWide = int(1.45 * fw);
    cv::ellipse(mask, cv::Point(int(cx), int(shoulderY)), cv::Size(halfWide, int(0.5 * fh)), 0, 180, 360, in,
                cv::FILLED);
    cv::rectangle(mask, cv::Point(int(cx) - halfWide, int(shoulderY)), cv::Point(int(cx) + halfWide, h), in,
                  cv::FILLED);
    // The feather: about a twelfth of the face's width.
    const double sigma = std::max(1.5, fw / 12.0);
    cv::GaussianBlur(mask, mask, cv::Size(0, 0), sigma);
    return mask;
}

namespace {

inline std::uint8_t Mix(std::uint8_t front, std::uint8_t back, unsigned alpha)
{
    // Adding 127 rounds to the nearest value: 200 over 100 at alpha 128 gives 38427 / 255 = 150.
    // Alpha 255 returns the front exactly and alpha 0 the back.
    return std::uint8_t((front * alpha + back * (255u - alpha) + 127u) / 255u);
}

} // namespace

void BlendOver(std::uint8_t* frame, const std::uint8_t* background, int width, int height,
               const cv::Mat& chromaMask)
{
    cv::Mat full;
    cv::resize(chromaMask, full, cv::Size(width, height), 0, 0, cv::INTER_LINEAR);
    const std::size_t luma = std::size_t(width) * std::size_t(height);
    for (int r = 0; r < height; ++r) {
        const std::uint8_t* a = full.ptr<std::uint8_t>(r);
        std::uint8_t* f = frame + std::size_t(r) * std::size_t(width);
        const std::uint8_t* b = background + std::size_t(r) * std::size_t(width);
        for (int c = 0; c < width; ++c) {
            f[c] = Mix(f[c], b[c], a[c]);
        }
    }
    const int cw = width / 2;
    const int ch = height / 2;
    for (int plane = 0; plane < 2; ++plane) {
        // At 640 x 480 the U plane starts at 307200 and the V plane at 384000.
        const std::size_t start = luma + std::size_t(plane) * std::size_t(cw) * std::size_t(ch);
        for (int r = 0; r < ch; ++r) {
            const std::uint8_t* a = chromaMask.ptr<std::uint8_t>(r);
            std::uint8_t* f = frame + start + std::size_t(r) * std::size_t(cw);
            const std::uint8_t* b = background + start + std::size_t(r) * std::size_t(cw);
            for (int c = 0; c < cw; ++c) {
                f[c] = Mix(f[c], b[c], a[c]);
            }
        }
    }
}

std::vector<std::uint8_t> LoadBackground(const std::string& path, int width, int height)
{
    cv::Mat picture;
    try {
        picture = cv::imread(path, cv::IMREAD_COLOR);
    } catch (const cv::Exception&) {
        return {};
    }
    if (picture.empty() || width <= 0 || height <= 0 || width % 2 != 0 || height % 2 != 0) {
        return {};
    }
    cv::Mat scaled;
    // Width and height are scaled separately, so a picture of another shape is stretched to fit.
    cv::resize(picture, scaled, cv::Size(width, height), 0, 0, cv::INTER_AREA);
    cv::Mat i420;
    cv::cvtColor(scaled, i420, cv::COLOR_BGR2YUV_I420);
    return std::vector<std::uint8_t>(i420.data, i420.data + i420.total() * i420.elemSize());
}

} // namespace video_effect
