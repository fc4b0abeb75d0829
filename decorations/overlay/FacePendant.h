#pragma once

// One face decoration: a picture or a picture sequence with two reference
// points in picture pixels, scaled and turned on every frame so that the
// points fall on two anchor points of the face, then blended in place with
// the premultiplied over operation.
//
// Threads: no lock. Loads run on the control thread while the pendant is
// only in the engine's append list; Draw runs on the video thread under the
// overlay's frame lock while it is on show.

#include "PngImage.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace faceoverlay {

constexpr std::int32_t kNoLayer = std::numeric_limits<std::int32_t>::min();

class FacePendant
{
public:
    FacePendant(std::int32_t kind, std::int32_t colourType);

    void Reset();
    std::int32_t AppendPng(std::uint64_t id, const std::u16string& path, FacePoint point1, FacePoint point2,
                           std::int32_t layer);
    std::int32_t AppendPngS(std::uint64_t id, const std::vector<std::u16string>& paths, float fps,
                            std::int32_t count, FacePoint point1, FacePoint point2, std::int32_t layer);
    // -1 when nothing can be drawn (bad frame, anchor outside, no picture).
    int Draw(std::uint8_t* frame, int width, int height, int stride, int colourType, FacePoint a, FacePoint b,
             int frameIndex);

    const PNGimage* CurrentPicture() const;
    std::int32_t Kind() const { return m_kind; }
    std::int32_t Layer() const { return m_layer; }
    std::uint64_t Id() const { return m_id; }
    std::size_t PictureCount() const { return m_pictures.size(); }

private:
    std::int32_t LoadPicture(const std::u16string& path);
    std::int32_t LoadSequence(const std::vector<std::u16string>& paths);

    std::int32_t m_kind = 0;
    std::int32_t m_colourType = 0;
    std::int32_t m_layer = kNoLayer;
    std::int32_t m_frameIndex = 0;
    std::vector<PNGimagePtr> m_pictures;
    FacePoint m_point1{-32768, -32768};
    FacePoint m_point2{-32768, -32768};
    float m_fps = 0.0F;
    std::int32_t m_pictureCount = 0;
    std::uint64_t m_id = 0;
};

} // namespace faceoverlay
