#pragma once

// The scene half of the overlay: full-frame backgrounds (one picture, kind
// 8, or a sequence, kind 9) and awards at a point (kind 10), composed once a
// batch into a back ring of canvases; the video thread blends the front
// ring's canvas of the current time onto each frame. The ring loops every
// frameCount / fps seconds; a sequence of n pictures puts picture k on the
// canvases k, k + n, ...
//
// Threads: the control thread appends, composes, swaps and clears; the
// video thread draws. The engine's lock guards the ring references and the
// blanking of the front ring; the overlay's frame lock keeps swap and clear
// away from a frame in progress.

#include "PngImage.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace faceoverlay {

using PictureSequence = std::vector<PNGimagePtr>;
using CanvasRing = std::vector<PNGimagePtr>;

class SceneDecorate
{
public:
    SceneDecorate(std::int32_t colourType, std::int32_t width, std::int32_t height, std::int32_t frameCount,
                  float fps);
    ~SceneDecorate();

    std::int32_t AppendPng(std::uint64_t id, std::int32_t kind, const std::u16string& path, FacePoint point1,
                           FacePoint point2, std::int32_t layerIndex);
    std::int32_t AppendPngS(std::uint64_t id, std::int32_t kind, const std::vector<std::u16string>& paths,
                            float fps, std::int32_t pngCount, FacePoint point1, FacePoint point2,
                            std::int32_t layerIndex);
    void DropBackgrounds();
    void ClearAll();
    void Compose();
    void SwapRings();
    int DrawFrame(std::uint8_t* data, int width, int height, int stride, int colourType, int orientation);

    std::int32_t Status() const { return m_status.load(); }
    std::int32_t FrameIndex() const { return m_frameIndex; }
    // For tests: the canvas of the front ring at index, and the list sizes.
    PNGimagePtr FrontCanvas(std::size_t index);
    std::size_t BackgroundCount() const { return m_staticScenes.size() + m_dynamicScenes.size(); }
    std::size_t AwardCount() const { return m_awardPictures.size() + m_awardSequences.size(); }
    const std::vector<PNGimagePtr>& StaticScenes() const { return m_staticScenes; }
    const std::vector<PictureSequence>& DynamicScenes() const { return m_dynamicScenes; }

private:
    bool Working() const { return m_status.load() == SD_OK_VALUE; }
    std::int32_t AppendStaticScene(std::int32_t kind, const std::u16string& path, std::int32_t layerIndex);
    std::int32_t AppendDynamicScene(std::int32_t kind, const std::vector<std::u16string>& paths,
                                    std::int32_t pngCount, std::int32_t layerIndex);
    std::int32_t AppendAward(std::int32_t kind, const std::u16string& path, FacePoint point1,
                             FacePoint point2, std::int32_t layerIndex);
    std::int32_t AppendAwardSequence(std::int32_t kind, const std::vector<std::u16string>& paths,
                                     std::int32_t pngCount, FacePoint point1, FacePoint point2,
                                     std::int32_t layerIndex);
    FacePoint AwardPosition(FacePoint point1, FacePoint point2) const;
    void ComposePicture(PNGimage& picture, bool award);
    void ComposeSequence(PictureSequence& sequence, bool award);
    bool BuildRing(CanvasRing& ring, int format);
    // The rings, made when the first scene comes (false, the engine off,
    // when they cannot be had).
    bool EnsureRings();
    void ReleaseRings();

    static constexpr std::int32_t SD_OK_VALUE = 1;

    std::int32_t m_colourType = 0;
    int m_format = 0;
    std::int32_t m_frameCount = 0;
    float m_fps = 0.0F;
    std::int64_t m_origin = 0;
    std::int32_t m_frameIndex = 0;
    std::int32_t m_width = 0;
    std::int32_t m_height = 0;
    bool m_layerDrawn = false;
    std::atomic<std::int32_t> m_status{SD_OK_VALUE};
    std::vector<PictureSequence> m_dynamicScenes;
    std::vector<PNGimagePtr> m_staticScenes;
    std::vector<PictureSequence> m_awardSequences;
    std::vector<PNGimagePtr> m_awardPictures;
    std::mutex m_lock;
    CanvasRing m_ringA;
    CanvasRing m_ringB;
    CanvasRing* m_front = nullptr;
    CanvasRing* m_back = nullptr;
};

} // namespace faceoverlay
