#pragma once

// The tracking engine inside the face detector: per frame it does nothing
// (at most 10 frames a second are looked at), searches again around the
// faces it follows, or searches the whole frame, through libfacedetect. A
// followed face whose box has not changed since it was found is kept as
// found, box and landmarks, without a search (at most a second long): a
// still face costs a comparison of a few hundred pixels.
//
// Threads: none of its own; one caller at a time.

#include "decorations/FaceInfo.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace facedetect {

using FaceRecord = std::shared_ptr<CFaceInfo>;
using FaceList = std::vector<FaceRecord>;
using FaceDetectResult = std::shared_ptr<FaceList>;

// The engine's millisecond clock (steady by default); tests and the
// benchmark step their own. Any thread; set it before the first engine.
void SetClock(std::function<std::int64_t()> clock);
std::int64_t NowMs();

struct ImageView
{
    const std::uint8_t* data = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t stride = 0;
    std::int32_t format = 0;
};

// 16 bytes: status (0, or -1 when the processor was not identified), cores,
// logical processors, then MMX, SSE, SSE2, SSSE3, SSE4.1, SSE4.2, SSE4a,
// AVX, AVX2 (1 present) and a zero byte.
struct CpuFeatureSet
{
    std::int32_t status = -1;
    std::uint8_t cores = 0;
    std::uint8_t logical = 0;
    std::uint8_t features[9] = {};
    std::uint8_t reserved = 0;
};
static_assert(sizeof(CpuFeatureSet) == 16, "CpuFeatureSet is 16 bytes");

// 1 to 9 (MMX ... AVX2): 1 present, -2 absent or not identified; others -1.
std::int32_t QueryCpuFeature(std::int32_t number);

class CFaceTracker
{
public:
    static constexpr std::int32_t kResultBytes = 1382400;
    static constexpr std::int32_t kMaxRecords = (kResultBytes - 4) / 284;

    CFaceTracker();
    ~CFaceTracker();
    CFaceTracker(const CFaceTracker&) = delete;
    CFaceTracker& operator=(const CFaceTracker&) = delete;

    bool Init(std::int32_t format, std::int32_t orientation, std::int32_t windowSeconds,
              std::int32_t faceLimit);
    bool Uninit();
    FaceDetectResult Process(const ImageView& view, bool landmarks);
    void SetDetectorKind(std::int32_t kind) { m_kind = kind; }

    std::int32_t Status() const { return m_status; }
    std::int32_t DetectorKind() const { return m_kind; }

private:
    struct Region
    {
        std::int32_t x, y, width, height;
    };
    struct GrayImage
    {
        std::vector<std::uint8_t> buffer;
        ImageView view;
    };
    // A followed face when it was found: a grid of its box's grey values,
    // whether its landmarks were found too, and when.
    static constexpr int kGrid = 16;
    struct Sighting
    {
        std::array<std::uint8_t, kGrid * kGrid> samples{};
        bool landmarks = false;
        std::int64_t foundMs = 0;
    };

    FaceDetectResult FullDetection(const ImageView& view, bool landmarks);
    FaceDetectResult Tracking(const ImageView& view, bool landmarks);
    bool PrepareGray(const ImageView& view, const Region* region);
    bool Reserve(std::int32_t w, std::int32_t h);
    const std::uint8_t* CallDetector(std::int32_t minSize, std::int32_t maxSize, bool landmarks, bool last);
    FaceList Parse(const std::uint8_t* result) const;
    // The searched region around a face (frame coordinates) in the view.
    Region RegionOf(const CFaceInfo& face, const ImageView& view) const;
    // The face's box (frame coordinates) in the view.
    Region BoxOf(const CFaceInfo& face, const ImageView& view) const;
    // The grid of the prepared grey picture.
    void Sample(std::array<std::uint8_t, kGrid * kGrid>* out) const;
    // The grid of the face's box in the view; false when it has none.
    bool SampleFace(const CFaceInfo& face, const ImageView& view,
                    std::array<std::uint8_t, kGrid * kGrid>* out);
    // Notes the surroundings of a face just found, into next.
    void Remember(const FaceRecord& face, const ImageView& view, bool landmarks,
                  std::map<const CFaceInfo*, Sighting>* next);
    void Map(CFaceInfo& face, const Region& region, bool landmarks) const;
    FaceDetectResult Snapshot() const { return std::make_shared<FaceList>(m_tracked); }

    // The detector's result area, in pages of its own (FaceTracker.cpp).
    struct ResultUnmap
    {
        void operator()(std::uint8_t* area) const;
    };
    std::unique_ptr<std::uint8_t[], ResultUnmap> m_result;
    std::int32_t m_format = 0;
    std::int32_t m_orientation = 1;
    std::int64_t m_windowMs = 3000;
    std::int64_t m_lastFrame = 0;
    std::int32_t m_maxFps = 10;
    std::int32_t m_faceLimit = 3;
    std::unique_ptr<std::uint8_t[]> m_downscale;
    ImageView m_downscaleView{nullptr, 320, 240, 320, 4};
    std::uint8_t m_shift = 0;
    std::int32_t m_kind = 1;
    std::int64_t m_lastFull = 0;
    FaceList m_tracked;
    std::map<const CFaceInfo*, Sighting> m_sightings; // of m_tracked's faces
    GrayImage m_gray;
    std::int32_t m_status = -1;
    bool m_landmarksWanted = false; // the last frames asked for landmarks
};

} // namespace facedetect
