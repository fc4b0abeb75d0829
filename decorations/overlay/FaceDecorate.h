#pragma once

// The face half of the overlay: the pendants of the kinds 1 to 7 (ears,
// moustache, goatee, nose, glasses, hat), kept in an append list for the
// open batch and a display list on show, the anchor tracking of each kind
// over the first face's landmarks, the animation frame index, and the skin
// smoothing pass.
//
// Threads: no lock of its own. The overlay runs the commits, the clear and
// DrawPendants under its frame lock; appends touch only the append list;
// the smoothing level is read by the video thread while the control thread
// may set it.

#include "FacePendant.h"
#include "decorations/FaceInfo.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace faceoverlay {

constexpr int kFaceKinds = 7;

using FacePendantPtr = std::shared_ptr<FacePendant>;

// Skin test of one B, G, R pixel.
bool IsSkinBgr(int b, int g, int r);

class FaceDecorate
{
public:
    FaceDecorate(std::int32_t colourType, float fps);
    ~FaceDecorate();

    static bool IsFaceDecorateStyle(std::int32_t kind) { return kind >= 1 && kind <= kFaceKinds; }

    std::int32_t AppendPng(std::uint64_t id, std::int32_t kind, const std::u16string& path, FacePoint point1,
                           FacePoint point2, std::int32_t layer);
    std::int32_t AppendPngS(std::uint64_t id, std::int32_t kind, const std::vector<std::u16string>& paths,
                            float fps, std::int32_t count, FacePoint point1, FacePoint point2,
                            std::int32_t layer);
    void AddAppendDecoratePngsToDisplay();
    void SwitchAppendDecoratePngsToDisplay();
    void ClearAllDecoratePngs();
    int DrawPendants(std::uint8_t* frame, int width, int height, int stride, int colourType,
                     const CFaceInfo& face);

    void SetSmoothLevel(std::int32_t level);
    void SmoothFace(std::uint8_t* frame, int colourType, int width, int height, int stride,
                    const CFaceInfo& face);

    // For tests: the lists and the smoothed anchors of a kind.
    const std::vector<FacePendantPtr>& DisplayList() const { return m_displayList; }
    const std::vector<FacePendantPtr>& AppendList() const { return m_appendList; }
    void Anchors(std::int32_t kind, FacePoint* a, FacePoint* b) const;
    std::int32_t FrameIndex() const { return m_frameIndex; }
    std::int32_t SmoothThreshold() const { return m_smoothThreshold.load(); }
    std::int32_t SmoothRadius() const { return m_smoothRadius.load(); }

private:
    FacePendantPtr AppendPendantOf(std::int32_t kind);
    void SortAppendList();
    void TrackAnchors(int kindIndex, FacePoint a, FacePoint b);
    void SmoothFaceBgr24(std::uint8_t* frame, int width, int height, int stride, const CFaceInfo& face,
                         int radius, int threshold);
    void SmoothFaceI420(std::uint8_t* frame, int width, int height, const CFaceInfo& face, int radius,
                        int threshold);

    std::int32_t m_colourType = 0;
    float m_fps = 0.0F;
    std::int64_t m_startClock = 0;
    std::int32_t m_frameIndex = 0;
    std::atomic<std::int32_t> m_smoothLevel{0};
    std::atomic<std::int32_t> m_smoothThreshold{0};
    std::atomic<std::int32_t> m_smoothRadius{0};
    std::int32_t m_historyLength = 2;
    std::array<std::vector<FacePoint>, kFaceKinds> m_anchorHistory;
    std::array<std::uint32_t, kFaceKinds> m_sampleCount{};
    std::array<std::array<FacePoint, 2>, kFaceKinds> m_anchors{};
    std::vector<FacePendantPtr> m_displayList;
    std::vector<FacePendantPtr> m_appendList;
};

} // namespace faceoverlay
