/*
 * Keeps the face pendants of the overlay in two lists: one being filled by the append calls, one
 * being drawn. An append finds or makes the pendant of its kind in the first list, and a batch end
 * then merges that list into the display list or puts it in the display list's place. For each
 * frame the landmarks of one face update smoothed anchors per kind, and the displayed pendants are
 * drawn at those anchors with one common frame index. No function here takes a lock, so callers
 * must keep list changes and drawing apart.
 */
#include "FaceDecorate.h"

#include "OverlayClock.h"
#include "OverlayLog.h"
#include "decorations/IFaceSceneOverlay.h"

#include <algorithm>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <new>

namespace faceoverlay {

namespace {

// Landmarks of anchors A and B of each kind, kinds 1 to 7.
constexpr int kAnchorLandmarks[kFaceKinds][2] = {{16, 14}, {0, 2},   {32, 34}, {59, 55},
                                                 {27, 30}, {36, 45}, {19, 24}};
// The order in which the kinds' anchors are updated.
constexpr int kTrackOrder[kFaceKinds] = {1, 2, 3, 4, 6, 5, 7};

// Orders lower layers first, so that higher ones are drawn later and end up on top. std::sort is
// not stable: pendants of equal layer have no fixed order.
bool ByLayer(const FacePendantPtr& left, const FacePendantPtr& right)
{
    return left->Layer() < right->Layer();
}

// Copies the bytes out because the record is packed and its points need not be aligned. The index
// is not checked and must be 0 to 67.
FacePoint Landmark(const CFaceInfo& face, int index)
{
    FacePoint point;
    std::memcpy(&point,
                reinterpret_cast<const unsigned char*>(&face) + offsetof(CFaceInfo, landmarks) +
                    static_cast<std::size_t>(index) * sizeof(FacePoint),
                sizeof(point));
    return point;
}

} // namespace

FaceDecorate::FaceDecorate(std::int32_t colourType, float fps) : m_colourType(colourType), m_fps(fps)
{
    SetSmoothLevel(0);
    // Each history holds anchor A's samples in its first half and anchor B's in the second;
    // TrackAnchors relies on this size.
    for (auto& history : m_anchorHistory) {
        history.assign(static_cast<std::size_t>(2 * m_historyLength), FacePoint{});
    }
    m_startClock = ClockNowMs();
}

FaceDecorate::~FaceDecorate()
{
    m_displayList.clear();
    m_appendList.clear();
}

// Keeps at most one pendant per kind in the append list, so repeated appends of a kind reach the
// same object. DrawPendants indexes by kind - 1, so callers must pass kinds 1 to 7.
FacePendantPtr FaceDecorate::AppendPendantOf(std::int32_t kind)
{
    for (const auto& pendant : m_appendList) {
        if (pendant->Kind() == kind) {
            return pendant;
        }
    }
    FacePendantPtr pendant(new (std::nothrow) FacePendant(kind, m_colourType));
    if (pendant) {
        m_appendList.push_back(pendant);
    }
    return pendant;
}

void FaceDecorate::SortAppendList()
{
    std::sort(m_appendList.begin(), m_appendList.end(), ByLayer);
}

std::int32_t FaceDecorate::AppendPng(std::uint64_t id, std::int32_t kind, const std::u16string& path,
                                     FacePoint point1, FacePoint point2, std::int32_t layer)
{
    if (m_colourType != kFrameBgr24 && m_colourType != kFrameI420) {
        return SD_InterColorError;
    }
    const FacePendantPtr pendant = AppendPendantOf(kind);
    if (!pendant) {
        return SD_InterError;
    }
    const std::int32_t result = pendant->AppendPng(id, path, point1, point2, layer);
    // Sorted after every append because SwitchAppendDecoratePngsToDisplay takes the list over
    // without sorting.
    SortAppendList();
    return result;
}

std::int32_t FaceDecorate::AppendPngS(std::uint64_t id, std::int32_t kind,
                                      const std::vector<std::u16string>& paths, float fps, std::int32_t count,
                                      FacePoint point1, FacePoint point2, std::int32_t layer)
{
    if (m_colourType != kFrameBgr24 && m_colourType != kFrameI420) {
        return SD_InterColorError;
    }
    // DrawPendants derives a single frame index from m_fps for all pendants, so a sequence with
    // another rate is refused.
    if (fps != m_fps) {
        return SD_DynamicPngFpsError;
    }
    const FacePendantPtr pendant = AppendPendantOf(kind);
    if (!pendant) {
        return SD_InterError;
    }
    const std::int32_t result = pendant->AppendPngS(id, paths, fps, count, point1, point2, layer);
    SortAppendList();
    return result;
}

// Merges by kind: an appended pendant replaces the shown one when its layer is equal or higher,
// otherwise it is dropped. With layer 3 on display, an appended 3 replaces it and a 2 does not.
void FaceDecorate::AddAppendDecoratePngsToDisplay()
{
    if (m_displayList.empty()) {
        m_displayList = m_appendList;
    } else {
        std::vector<FacePendantPtr> pushed;
        for (const auto& pendant : m_appendList) {
            auto shown = std::find_if(m_displayList.begin(), m_displayList.end(),
                                      [&](const FacePendantPtr& d) { return d->Kind() == pendant->Kind(); });
            if (shown == m_displayList.end()) {
                pushed.push_back(pendant);
                OverlayLog("FaceDecorate::AddAppendDecoratePngsToDisplay() Pushback %" PRIu64, pendant->Id());
            } else if ((*shown)->Layer() <= pendant->Layer()) {
                OverlayLog("FaceDecorate::AddAppendDecoratePngsToDisplay() %" PRIu64 " Replaced by %" PRIu64,
                           (*shown)->Id(), pendant->Id());
                *shown = pendant;
            } else {
                OverlayLog("FaceDecorate::AddAppendDecoratePngsToDisplay() Abort %" PRIu64, pendant->Id());
            }
        }
        m_displayList.insert(m_displayList.end(), pushed.begin(), pushed.end());
    }
    // A replacement may bring a different layer, so the whole list is ordered again.
    std::sort(m_displayList.begin(), m_displayList.end(), ByLayer);
    m_appendList.clear();
}

// An empty append list leaves nothing on display.
void FaceDecorate::SwitchAppendDecoratePngsToDisplay()
{
    m_displayList = m_appendList;
    m_appendList.clear();
}

// Resets the pendants but leaves them in their lists.
void FaceDecorate::ClearAllDecoratePngs()
{
    for (const auto& pendant : m_displayList) {
        pendant->Reset();
    }
    for (const auto& pendant : m_appendList) {
        pendant->Reset();
    }
}

void FaceDecorate::Anchors(std::int32_t kind, FacePoint* a, FacePoint* b) const
{
    if (!IsFaceDecorateStyle(kind)) {
        return;
    }
    *a = m_anchors[static_cast<std::size_t>(kind - 1)][0];
    *b = m_anchors[static_cast<std::size_t>(kind - 1)][1];
}

// Averages the last m_historyLength samples, which must be at least 1. The count keeps growing
// once the history is full.
void FaceDecorate::TrackAnchors(int kindIndex, FacePoint a, FacePoint b)
{
    const auto n = static_cast<std::uint32_t>(m_historyLength);
    auto& history = m_anchorHistory[static_cast<std::size_t>(kindIndex)];
    std::uint32_t& count = m_sampleCount[static_cast<std::size_t>(kindIndex)];
    auto& anchors = m_anchors[static_cast<std::size_t>(kindIndex)];
    const auto mean = [&](std::uint32_t first, std::uint32_t samples) {
        std::int32_t sumX = 0;
        std::int32_t sumY = 0;
        for (std::uint32_t i = 0; i < samples; ++i) {
            sumX += history[first + i].x;
            sumY += history[first + i].y;
        }
        const auto divisor = static_cast<std::int32_t>(samples);
        // Integer division drops the fraction towards zero.
        return FacePoint{static_cast<std::int16_t>(sumX / divisor),
                         static_cast<std::int16_t>(sumY / divisor)};
    };
    if (count == 0) {
        history[0] = a;
        history[n] = b;
        count = 1;
        anchors[0] = a;
        anchors[1] = b;
        return;
    }
    if (count < n) {
        history[count] = a;
        history[n + count] = b;
        count += 1;
        anchors[0] = mean(0, count);
        anchors[1] = mean(n, count);
        return;
    }
    // The oldest sample is overwritten: with a length of 5, counts 5 and 6 give slots 0 and 1.
    const std::uint32_t slot = count % n;
    history[slot] = a;
    history[n + slot] = b;
    count += 1;
    const FacePoint meanA = mean(0, n);
    const FacePoint meanB = mean(n, n);
    // Suppresses jitter: an anchor at x 100 stays for a mean of 105, while 106 moves both anchors
    // to their means.
    const bool still = std::abs(anchors[0].x - meanA.x) <= 5 && std::abs(anchors[0].y - meanA.y) <= 5 &&
                       std::abs(anchors[1].x - meanB.x) <= 5 && std::abs(anchors[1].y - meanB.y) <= 5;
    if (!still) {
        anchors[0] = meanA;
        anchors[1] = meanB;
    }
}

int FaceDecorate::DrawPendants(std::uint8_t* frame, int width, int height, int stride, int colourType,
                               const CFaceInfo& face)
{
    // Only kinds on display are tracked; the others keep their old samples. This happens before
    // the colour check, so anchors advance even when nothing is drawn.
    for (const int kind : kTrackOrder) {
        const bool shown = std::any_of(m_displayList.begin(), m_displayList.end(),
                                       [kind](const FacePendantPtr& p) { return p->Kind() == kind; });
        if (shown) {
            TrackAnchors(kind - 1, Landmark(face, kAnchorLandmarks[kind - 1][0]),
                         Landmark(face, kAnchorLandmarks[kind - 1][1]));
        }
    }
    if (colourType != kFrameBgr24 && colourType != kFrameI420) {
        return 0;
    }
    const float elapsed = static_cast<float>(ClockNowMs() - m_startClock);
    // Rounds to the nearest frame: at 10 fps, 240 ms gives 2 and 250 ms gives 3.
    m_frameIndex = static_cast<std::int32_t>(elapsed / 1000.0F * m_fps + 0.5F);
    for (const auto& pendant : m_displayList) {
        const auto& anchors = m_anchors[static_cast<std::size_t>(pendant->Kind() - 1)];
        pendant->Draw(frame, width, height, stride, colourType, anchors[0], anchors[1], m_frameIndex);
    }
    return 0;
}

} // namespace faceoverlay
