#pragma once

// A drawn frontal face for the decoration tests: skin ellipse, hair cap,
// brows, eyes (white sclera, dark iris), a darker nose, lips, softened by a
// small blur and optionally some noise, at a given centre and scale. It
// returns the 68 landmark points (the usual 68-point order) where it drew
// them, so that decorations can be checked against the real features.
//
// Threads: any (QImage and QPainter on an image only).

#include "decorations/FaceInfo.h"

#include <QImage>
#include <QPointF>
#include <QRect>
#include <array>
#include <cstdint>
#include <vector>

namespace decorations_test {

struct SyntheticFace
{
    QImage image; // Format_RGB888
    std::array<QPointF, kFaceLandmarkCount> points;
    QRect faceRect;
};

struct SyntheticFaceOptions
{
    QSize frameSize{640, 480};
    QPointF centre{320, 240};
    // 1.0 draws a face about 160 x 200 pixels.
    double scale = 1.0;
    int noise = 0;
    std::uint32_t seed = 1;
};

SyntheticFace DrawSyntheticFace(const SyntheticFaceOptions& options);

// The record a detector would give for the drawn face.
CFaceInfo FaceInfoOf(const SyntheticFace& face);

// Frames in the overlay's layouts: packed B, G, R with the given stride
// (0: 3 x width), and I420 without padding.
std::vector<std::uint8_t> ToBgr24(const QImage& image, int stride = 0);
std::vector<std::uint8_t> ToI420(const QImage& image);
QImage FromBgr24(const std::uint8_t* data, int width, int height, int stride);
QImage FromI420(const std::uint8_t* data, int width, int height);

// A face object over one record, as the detector hands faces out.
class StaticFace final : public IFace
{
public:
    explicit StaticFace(const CFaceInfo& info) : m_info(info) {}
    std::int32_t GetIndex() override { return 0; }
    bool GetRect(FaceRect* out) override;
    bool GetLandmark(std::int32_t index, std::int32_t* out) override;
    const FacePoint* GetLandmarks() override;
    CFaceInfo* GetFaceInfo(CFaceInfo* out) override;

    void Set(const CFaceInfo& info) { m_info = info; }

private:
    CFaceInfo m_info{};
    FacePoint m_points[kFaceLandmarkCount] = {};
};

} // namespace decorations_test
