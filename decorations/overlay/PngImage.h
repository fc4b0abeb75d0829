#pragma once

// One decoration picture or one composed canvas in the pixel format of the
// video it is drawn on, premultiplied by alpha: 1 B, G, R, A; 2 B, G, R plus
// an alpha plane; 3 I420 plus an alpha plane. A picture can be described
// (path checked and kept) and decoded later, and its pixels released right
// after use, so that long sequences cost memory only while composed.
//
// Threads: none of its own; the scene engine and the face pendants keep each
// layer on one thread at a time.

#include "decorations/FaceInfo.h"

#include <cstdint>
#include <memory>
#include <string>

namespace faceoverlay {

enum PixelFormat : std::int32_t
{
    kFormatBgra = 1,
    kFormatBgrAlpha = 2,
    kFormatI420Alpha = 3,
};

enum LayerState : std::int32_t
{
    kLayerLoaded = 0,
    kLayerDescribed = 1,
    kLayerLoadFailed = 2,
    kLayerInvalid = 3,
    kLayerEmpty = 4,
};

enum class LoadTime
{
    Later,
    Now,
};

// True when the path contains ".png", whatever the case.
bool IsPngPath(const std::u16string& path);

class PNGimage
{
public:
    // A blank canvas (sizes rounded down to even).
    PNGimage(std::int32_t width, std::int32_t height, std::int32_t format, std::int32_t kind,
             std::int32_t layerIndex);
    // A picture at its file's size.
    PNGimage(const std::u16string& path, std::int32_t format, std::int32_t kind, std::int32_t layerIndex,
             LoadTime load);
    // A picture fitted to width x height (rounded down to even).
    PNGimage(const std::u16string& path, std::int32_t width, std::int32_t height, std::int32_t format,
             std::int32_t kind, std::int32_t layerIndex, LoadTime load);

    PNGimage(const PNGimage&) = delete;
    PNGimage& operator=(const PNGimage&) = delete;

    std::int32_t Load();
    void CopyTo(PNGimage& canvas) const;
    void PasteAt(PNGimage& canvas, FacePoint position) const;
    void BlendOnto(PNGimage& canvas) const;
    void BlendAt(PNGimage& canvas, FacePoint position) const;
    void ReleasePixels();
    void ClearPixels();

    const std::u16string& Path() const { return m_path; }
    std::uint8_t* Pixels() const { return m_pixels.get(); }
    std::uint8_t* Alpha() const { return m_alpha.get(); }
    std::int32_t Width() const { return m_width; }
    std::int32_t Height() const { return m_height; }
    std::int32_t TargetWidth() const { return m_targetWidth; }
    std::int32_t TargetHeight() const { return m_targetHeight; }
    std::int32_t LayerIndex() const { return m_layerIndex; }
    std::int32_t Kind() const { return m_kind; }
    std::int32_t State() const { return m_state; }
    std::int32_t Format() const { return m_format; }
    FacePoint Position() const { return m_position; }
    void SetPosition(FacePoint position) { m_position = position; }

private:
    struct Source;
    void Describe(LoadTime load);
    std::int32_t Convert(const Source& source);
    bool PlaceOn(const PNGimage& canvas, FacePoint position, int* x, int* y) const;

    std::u16string m_path;
    std::unique_ptr<std::uint8_t[]> m_pixels;
    std::unique_ptr<std::uint8_t[]> m_alpha;
    std::int32_t m_height = 0;
    std::int32_t m_width = 0;
    std::int32_t m_targetHeight = 0;
    std::int32_t m_targetWidth = 0;
    std::int32_t m_layerIndex = 0;
    std::int32_t m_kind = 0;
    std::int32_t m_state = kLayerEmpty;
    std::int32_t m_format = 0;
    FacePoint m_position{};
};

using PNGimagePtr = std::shared_ptr<PNGimage>;

inline int Clamp255(int value)
{
    return value < 0 ? 0 : (value > 255 ? 255 : value);
}

} // namespace faceoverlay
