/*
 * Fits a picture, or one picture of a sequence, onto a face with a single turn and scale, then
 * blends it into the frame. AppendPng and AppendPngS fill the picture list, the reference points
 * and the layer, which Draw reads on each frame. The layer is a priority: content already held
 * gives way only to an equal or higher one. Draw works out the transform from the reference points
 * and the anchors, bounds the turned picture by a box in the frame, and maps each pixel of that
 * box back to a picture pixel.
 */
#include "FacePendant.h"

#include "decorations/IFaceSceneOverlay.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace faceoverlay {

FacePendant::FacePendant(std::int32_t kind, std::int32_t colourType) : m_kind(kind), m_colourType(colourType)
{
    m_pictures.reserve(4);
}

// The reference points and the id stay as they are, because both append methods overwrite them
// right after. kNoLayer is the lowest int32 value, so the next append is accepted whatever its
// layer.
void FacePendant::Reset()
{
    m_pictures.clear();
    m_frameIndex = 0;
    m_pictureCount = 0;
    m_fps = 0.0F;
    m_layer = kNoLayer;
}

std::int32_t FacePendant::AppendPng(std::uint64_t id, const std::u16string& path, FacePoint point1,
                                    FacePoint point2, std::int32_t layer)
{
    // With layer 5 held, layer 4 is rejected while 5 or 6 replaces the content. Testing before
    // Reset keeps the old picture when the call is rejected.
    if (layer < m_layer) {
        return SD_InputPngReject;
    }
    Reset();
    m_point1 = point1;
    m_point2 = point2;
    // Must be set before LoadPicture, which passes m_layer on to the new PNGimage.
    m_layer = layer;
    m_id = id;
    const std::int32_t result = LoadPicture(path);
    if (result != SD_OK) {
        // Reset has already dropped the previous picture, so the pendant is now empty; giving up
        // the layer lets a later append of a lower layer in.
        m_layer = kNoLayer;
    }
    return result;
}

std::int32_t FacePendant::AppendPngS(std::uint64_t id, const std::vector<std::u16string>& paths, float fps,
                                     std::int32_t count, FacePoint point1, FacePoint point2,
                                     std::int32_t layer)
{
    if (layer < m_layer) {
        return SD_InputPngReject;
    }
    Reset();
    m_fps = fps;
    // Must follow Reset, which zeroes it: LoadSequence loops to this count, not to the length of
    // paths.
    m_pictureCount = count;
    m_point1 = point1;
    m_point2 = point2;
    m_layer = layer;
    m_id = id;
    return LoadSequence(paths);
}

std::int32_t FacePendant::LoadPicture(const std::u16string& path)
{
    PNGimagePtr picture(new (std::nothrow) PNGimage(path, m_colourType, m_kind, m_layer, LoadTime::Now));
    if (!picture || picture->State() != kLayerLoaded) {
        return SD_PngLoadError;
    }
    m_pictures.push_back(std::move(picture));
    return SD_OK;
}

std::int32_t FacePendant::LoadSequence(const std::vector<std::u16string>& paths)
{
    for (std::int32_t i = 0; i < m_pictureCount; ++i) {
        // A missing entry is a load failure like a missing file.
        if (static_cast<std::size_t>(i) >= paths.size() ||
            LoadPicture(paths[static_cast<std::size_t>(i)]) != SD_OK) {
            // One bad picture cancels the whole sequence: those already loaded are dropped and the
            // layer is given up.
            Reset();
            return SD_PngLoadError;
        }
    }
    return SD_OK;
}

// The pointer is borrowed from m_pictures, so it must not be kept past a Reset.
const PNGimage* FacePendant::CurrentPicture() const
{
    if (m_pictures.empty()) {
        return nullptr;
    }
    if (m_pictures.size() == 1) {
        return m_pictures.front().get();
    }
    // The frame index may run past the end and wraps here: index 7 in a sequence of 3 shows
    // picture 1.
    return m_pictures[static_cast<std::uint32_t>(m_frameIndex) % m_pictures.size()].get();
}

int FacePendant::Draw(std::uint8_t* frame, int width, int height, int stride, int colourType, FacePoint a,
                      FacePoint b, int frameIndex)
{
    if (frame == nullptr || width < 1 || height < 1 || stride < 1 || colourType != m_colourType ||
        (colourType != kFrameBgr24 && colourType != kFrameI420)) {
        return -1;
    }
    // Both anchors must lie inside the frame, although the picture itself may hang over its edges.
    if (a.x < 0 || a.y < 0 || a.x >= width || a.y >= height) {
        return -1;
    }
    if (b.x < 0 || b.y < 0 || b.x >= width || b.y >= height) {
        return -1;
    }
    if (colourType == kFrameI420) {
        // I420 frames have no row padding: a larger stride would walk past
        // the planes.
        stride = width;
    }
    m_frameIndex = frameIndex;
    const PNGimage* picture = CurrentPicture();
    if (picture == nullptr || picture->State() != kLayerLoaded || picture->Pixels() == nullptr) {
        return -1;
    }
    const int W = picture->Width();
    const int H = picture->Height();
    const double x1 = m_point1.x;
    const double y1 = m_point1.y;
    const double dxF = static_cast<double>(b.x) - a.x;
    const double dyF = static_cast<double>(b.y) - a.y;
    const double dF = std::sqrt(dxF * dxF + dyF * dyF);
    const double dxP = static_cast<double>(m_point2.x) - m_point1.x;
    const double dyP = static_cast<double>(m_point2.y) - m_point1.y;
    const double dP = std::sqrt(dxP * dxP + dyP * dyP);
    // Coincident points give no direction and would divide by zero below. This returns 0, unlike
    // the -1 of the checks above.
    if (dF == 0.0 || dP == 0.0) {
        return 0;
    }
    const double cosF = dxF / dF;
    const double sinF = dyF / dF;
    const double cosP = dxP / dP;
    const double sinP = dyP / dP;
    // D is the face angle less the picture angle; t and w map picture to frame, q and r map back.
    // Take reference points (10,20), (30,20) and anchors (100,100), (100,140): dP = 20, dF = 40,
    // so t = 2, w = 0, q = 0, r = -0.5. Picture point (30,20) then lands on (100,140), and that
    // pixel maps back to (30,20).
    const double sinD = sinF * cosP - cosF * sinP;
    const double cosD = cosF * cosP + sinF * sinP;
    const float t = static_cast<float>((dF / dP) * sinD);
    const float w = static_cast<float>((dF / dP) * cosD);
    const float q = static_cast<float>((dP / dF) * cosD);
    const float r = static_cast<float>(-(dP / dF) * sinD);

    // The box starts inside out so that the first corner sets all four sides. If the picture falls
    // wholly outside the frame, clamping leaves it inverted and the loops below do not run.
    int left = width;
    int right = -1;
    int top = height;
    int bottom = -1;
    const int corners[4][2] = {{0, 0}, {W - 1, 0}, {0, H - 1}, {W - 1, H - 1}};
    for (const auto& corner : corners) {
        const float du = static_cast<float>(corner[0] - m_point1.x);
        const float dv = static_cast<float>(corner[1] - m_point1.y);
        const auto fy = static_cast<std::int16_t>(static_cast<int>(du * t + dv * w) + a.y);
        const auto fx = static_cast<std::int16_t>(static_cast<int>(du * w - dv * t) + a.x);
        left = std::min<int>(left, fx);
        right = std::max<int>(right, fx);
        top = std::min<int>(top, fy);
        bottom = std::max<int>(bottom, fy);
    }
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, width - 1);
    bottom = std::min(bottom, height - 1);
    if (colourType == kFrameI420) {
        // The chroma planes hold (width / 2) x (height / 2) samples: an odd
        // last row or column has none of its own.
        right = std::min(right, (width & ~1) - 1);
        bottom = std::min(bottom, (height & ~1) - 1);
    }

    const std::uint8_t* const pixels = picture->Pixels();
    const std::uint8_t* const alphaPlane = picture->Alpha();
    if (colourType == kFrameI420 && alphaPlane == nullptr) {
        return -1;
    }
    const std::size_t pictureArea = static_cast<std::size_t>(W) * static_cast<std::size_t>(H);
    const std::size_t frameArea = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // (width / 2) x (height / 2) chroma samples a plane: the same as a
    // quarter of the area for even sizes, and inside the frame for odd ones.
    const std::size_t chromaArea = static_cast<std::size_t>(width / 2) * static_cast<std::size_t>(height / 2);
    const float fx1 = static_cast<float>(x1);
    const float fy1 = static_cast<float>(y1);
    for (int y = top; y <= bottom; ++y) {
        const float fy = static_cast<float>(y - a.y);
        for (int x = left; x <= right; ++x) {
            const float fx = static_cast<float>(x - a.x);
            // Going from frame to picture gives every covered frame pixel a source, so enlarging
            // leaves no holes. The box is larger than a turned picture, hence the range test that
            // follows.
            const int u = static_cast<int>(fx * q - fy * r + fx1);
            const int v = static_cast<int>(fx * r + fy * q + fy1);
            if (u < 0 || u > W - 1 || v < 0 || v > H - 1) {
                continue;
            }
            const std::size_t at =
                static_cast<std::size_t>(v) * static_cast<std::size_t>(W) + static_cast<std::size_t>(u);
            if (colourType == kFrameBgr24) {
                const std::uint8_t* s = pixels + at * 4;
                const int alpha = s[3];
                if (alpha == 0) {
                    continue;
                }
                // The picture colour already contains its alpha, so only the frame is scaled: with
                // alpha 127, k is 128 and a frame value of 200 contributes 100.
                const int k = 255 - alpha;
                std::uint8_t* d = frame + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride) +
                                  static_cast<std::size_t>(x) * 3;
                for (int c = 0; c < 3; ++c) {
                    d[c] = static_cast<std::uint8_t>(Clamp255(s[c] + ((d[c] * k) >> 8)));
                }
            } else {
                const int alpha = alphaPlane[at];
                if (alpha == 0) {
                    continue;
                }
                const int k = 255 - alpha;
                std::uint8_t* luma = frame + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride) +
                                     static_cast<std::size_t>(x);
                *luma = static_cast<std::uint8_t>(Clamp255(pixels[at] + ((*luma * k) >> 8)));
                const std::size_t pc = static_cast<std::size_t>(v >> 1) * static_cast<std::size_t>(W >> 1) +
                                       static_cast<std::size_t>(u >> 1);
                const std::size_t fc =
                    static_cast<std::size_t>(y >> 1) * static_cast<std::size_t>(stride >> 1) +
                    static_cast<std::size_t>(x >> 1);
                // Chroma is centred on 128, so only the frame's distance from 128 is scaled and
                // the picture sample has to bring the 128 itself. With k = 128, a frame value of
                // 228 adds 50 to the picture's sample.
                std::uint8_t* fu = frame + frameArea + fc;
                std::uint8_t* fv = frame + frameArea + chromaArea + fc;
                *fu =
                    static_cast<std::uint8_t>(Clamp255(pixels[pictureArea + pc] + (((*fu - 128) * k) >> 8)));
                *fv = static_cast<std::uint8_t>(
                    Clamp255(pixels[pictureArea + pictureArea / 4 + pc] + (((*fv - 128) * k) >> 8)));
            }
        }
    }
    return 0;
}

} // namespace faceoverlay
