#include "FaceTracker.h"

#include "facedetect/facedetect.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <libcpuid.h>
#include <mutex>
#include <new>
#include <sys/mman.h>

namespace facedetect {

namespace {

// A tracking search's smallest face in its first pass, as a share of the
// followed face's width.
constexpr double kFirstPassMin = 0.7;

// A followed face is kept as found for at most this long.
constexpr std::int64_t kMostKeptMs = 1000;
// Its box has changed when more than a fiftieth of the grid's
// points differ by more than kChangedBy (an edge of the face moved), or the
// points differ by more than kMeanBy on average (the light changed);
// a camera's noise stays well below both.
constexpr int kChangedBy = 24;
constexpr int kMeanBy = 6;

std::mutex g_clockLock;
std::function<std::int64_t()> g_clock;

std::int32_t CeilTimes(double factor, std::int32_t v)
{
    return static_cast<std::int32_t>(std::ceil(factor * v));
}

bool FillCpuFeatures(CpuFeatureSet* set)
{
    *set = CpuFeatureSet{};
    if (!cpuid_present()) {
        return false;
    }
    cpu_raw_data_t raw{};
    cpu_id_t id{};
    if (cpuid_get_raw_data(&raw) != 0 || cpu_identify(&raw, &id) != 0) {
        return false;
    }
    set->status = 0;
    set->cores = static_cast<std::uint8_t>(id.num_cores);
    set->logical = static_cast<std::uint8_t>(id.num_logical_cpus);
    const cpu_feature_t order[9] = {CPU_FEATURE_MMX,   CPU_FEATURE_SSE,    CPU_FEATURE_SSE2,
                                    CPU_FEATURE_SSSE3, CPU_FEATURE_SSE4_1, CPU_FEATURE_SSE4_2,
                                    CPU_FEATURE_SSE4A, CPU_FEATURE_AVX,    CPU_FEATURE_AVX2};
    for (int k = 0; k < 9; ++k) {
        set->features[k] = id.flags[order[k]] ? 1 : 0;
    }
    return true;
}

} // namespace

void SetClock(std::function<std::int64_t()> clock)
{
    std::lock_guard<std::mutex> guard(g_clockLock);
    g_clock = std::move(clock);
}

std::int64_t NowMs()
{
    {
        std::lock_guard<std::mutex> guard(g_clockLock);
        if (g_clock) {
            return g_clock();
        }
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::int32_t QueryCpuFeature(std::int32_t number)
{
    CpuFeatureSet set;
    if (!FillCpuFeatures(&set) || set.status == -1) {
        return -2;
    }
    if (number < 1 || number > 9) {
        return -1;
    }
    return set.features[number - 1] ? 1 : -2;
}

namespace {

// The library's contract is an area of kResultBytes, but a call writes its
// count and a record per face found. Pages of its own cost nothing until
// written; a block reused from the heap would be resident whole.
std::uint8_t* MapResultArea()
{
    void* area = ::mmap(nullptr, CFaceTracker::kResultBytes, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return area == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(area);
}

} // namespace

void CFaceTracker::ResultUnmap::operator()(std::uint8_t* area) const
{
    if (area != nullptr) {
        ::munmap(area, kResultBytes);
    }
}

CFaceTracker::CFaceTracker() : m_lastFrame(NowMs()) {}

CFaceTracker::~CFaceTracker() = default;

bool CFaceTracker::Init(std::int32_t format, std::int32_t orientation, std::int32_t windowSeconds,
                        std::int32_t faceLimit)
{
    if (!m_result) {
        m_result.reset(MapResultArea());
    }
    if (!m_result) {
        m_status = -2;
        return false;
    }
    if (QueryCpuFeature(3) != 1) {
        m_status = -3;
        return false;
    }
    m_status = 0;
    m_orientation = orientation;
    m_format = format;
    m_faceLimit = faceLimit;
    m_windowMs = std::int64_t(windowSeconds) * 1000;
    return true;
}

bool CFaceTracker::Uninit()
{
    Close_detectface();
    m_result.reset();
    m_downscale.reset();
    m_status = -1;
    m_format = 0;
    m_orientation = 1;
    m_kind = 3;
    m_lastFull = 0;
    m_tracked.clear();
    m_sightings.clear();
    return true;
}

FaceDetectResult CFaceTracker::Process(const ImageView& given, bool landmarks)
{
    if (m_status != 0 || given.data == nullptr || given.width <= 0 || given.height <= 0) {
        return nullptr;
    }
    // The landmark model is held only while the caller wants landmarks.
    if (landmarks) {
        m_landmarksWanted = true;
    } else if (m_landmarksWanted) {
        m_landmarksWanted = false;
        facedetect_release_landmarks();
    }
    const std::int64_t now = NowMs();
    if ((now - m_lastFrame) * m_maxFps < 1000) {
        return Snapshot();
    }
    m_lastFrame = now;
    ImageView view = given;
    m_shift = 0;
    if (given.width == 640 && given.height == 480 && (given.format == 3 || given.format == 4)) {
        if (!m_downscale) {
            m_downscale.reset(new (std::nothrow) std::uint8_t[320 * 240]);
            if (!m_downscale) {
                return nullptr;
            }
        }
        // Every second pixel of every second row, rows found by the
        // frame's own stride.
        for (int i = 0; i < 240; ++i) {
            const std::uint8_t* row = given.data + std::size_t(2 * i) * std::size_t(given.stride);
            std::uint8_t* out = m_downscale.get() + i * 320;
            for (int j = 0; j < 320; ++j) {
                out[j] = row[2 * j];
            }
        }
        m_downscaleView = ImageView{m_downscale.get(), 320, 240, 320, 4};
        view = m_downscaleView;
        m_shift = 1;
    }
    const std::size_t n = m_tracked.size();
    if (n >= std::size_t(std::max(0, m_faceLimit)) || (n > 0 && now - m_lastFull < m_windowMs)) {
        return Tracking(view, landmarks);
    }
    if (now - m_lastFull >= 1000) {
        m_lastFull = now;
        return FullDetection(view, landmarks);
    }
    m_tracked.clear();
    m_sightings.clear();
    return std::make_shared<FaceList>();
}

FaceDetectResult CFaceTracker::FullDetection(const ImageView& view, bool landmarks)
{
    const std::int32_t w0 = m_tracked.empty() ? 0 : m_tracked.front()->width;
    m_tracked.clear();
    if (!PrepareGray(view, nullptr)) {
        return nullptr;
    }
    std::int32_t minSize = view.width / 8;
    std::int32_t maxSize = view.width / 2;
    if (w0 != 0) {
        minSize = static_cast<std::int32_t>(std::floor(0.25 * w0));
        maxSize = CeilTimes(1.5, w0);
    }
    FaceList found = Parse(CallDetector(minSize, maxSize, landmarks, false));
    const Region whole{0, 0, view.width, view.height};
    std::map<const CFaceInfo*, Sighting> next;
    for (FaceRecord& face : found) {
        Map(*face, whole, landmarks);
        m_tracked.push_back(face);
    }
    for (const FaceRecord& face : m_tracked) {
        Remember(face, view, landmarks, &next);
    }
    m_sightings = std::move(next);
    return Snapshot();
}

CFaceTracker::Region CFaceTracker::RegionOf(const CFaceInfo& face, const ImageView& view) const
{
    const std::int32_t x = face.x >> m_shift;
    const std::int32_t y = face.y >> m_shift;
    const std::int32_t w = face.width >> m_shift;
    const std::int32_t h = face.height >> m_shift;
    const std::int32_t x0 = std::max(0, x - CeilTimes(0.25, w));
    const std::int32_t y0 = std::max(0, y - CeilTimes(0.25, h));
    const std::int32_t x1 = std::min(view.width, x + CeilTimes(1.25, w));
    const std::int32_t y1 = std::min(view.height, y + CeilTimes(1.25, h));
    return Region{x0, y0, x1 - x0, y1 - y0};
}

CFaceTracker::Region CFaceTracker::BoxOf(const CFaceInfo& face, const ImageView& view) const
{
    const std::int32_t x0 = std::clamp<std::int32_t>(face.x >> m_shift, 0, view.width);
    const std::int32_t y0 = std::clamp<std::int32_t>(face.y >> m_shift, 0, view.height);
    const std::int32_t x1 = std::clamp<std::int32_t>((face.x + face.width) >> m_shift, 0, view.width);
    const std::int32_t y1 = std::clamp<std::int32_t>((face.y + face.height) >> m_shift, 0, view.height);
    return Region{x0, y0, x1 - x0, y1 - y0};
}

bool CFaceTracker::SampleFace(const CFaceInfo& face, const ImageView& view,
                              std::array<std::uint8_t, kGrid * kGrid>* out)
{
    const Region box = BoxOf(face, view);
    if (box.width <= 0 || box.height <= 0 || !PrepareGray(view, &box)) {
        return false;
    }
    Sample(out);
    return true;
}

void CFaceTracker::Sample(std::array<std::uint8_t, kGrid * kGrid>* out) const
{
    const ImageView& v = m_gray.view;
    for (int gy = 0; gy < kGrid; ++gy) {
        const std::int32_t y = std::int32_t((2 * gy + 1) * std::int64_t(v.height) / (2 * kGrid));
        const std::uint8_t* row = v.data + std::size_t(y) * std::size_t(v.stride);
        for (int gx = 0; gx < kGrid; ++gx) {
            (*out)[std::size_t(gy * kGrid + gx)] = row[(2 * gx + 1) * std::int64_t(v.width) / (2 * kGrid)];
        }
    }
}

void CFaceTracker::Remember(const FaceRecord& face, const ImageView& view, bool landmarks,
                            std::map<const CFaceInfo*, Sighting>* next)
{
    if (face->width <= 0 || face->height <= 0) {
        return;
    }
    Sighting known;
    known.landmarks = landmarks;
    known.foundMs = m_lastFrame;
    if (SampleFace(*face, view, &known.samples)) {
        (*next)[face.get()] = known;
    }
}

FaceDetectResult CFaceTracker::Tracking(const ImageView& view, bool landmarks)
{
    FaceList kept;
    std::map<const CFaceInfo*, Sighting> next;
    for (std::size_t i = 0; i < m_tracked.size(); ++i) {
        const FaceRecord& face = m_tracked[i];
        if (face->width == 0 || face->height == 0) {
            continue;
        }
        const std::int32_t w = face->width >> m_shift;
        const bool wanted = landmarks && i == 0;
        // Nothing moved in the face's box since it was found (with the
        // landmarks now wanted): it is where it was.
        const auto known = m_sightings.find(face.get());
        std::array<std::uint8_t, kGrid * kGrid> now{};
        if (known != m_sightings.end() && m_lastFrame - known->second.foundMs < kMostKeptMs &&
            (known->second.landmarks || !wanted) && SampleFace(*face, view, &now)) {
            int changed = 0;
            int total = 0;
            for (std::size_t k = 0; k < now.size(); ++k) {
                const int by = std::abs(int(now[k]) - int(known->second.samples[k]));
                changed += by > kChangedBy ? 1 : 0;
                total += by;
            }
            if (changed * 50 <= kGrid * kGrid && total <= kMeanBy * kGrid * kGrid) {
                next[face.get()] = known->second;
                kept.push_back(face);
                continue;
            }
        }
        const Region region = RegionOf(*face, view);
        if (!PrepareGray(view, &region)) {
            continue;
        }
        // A tenth of a second after it was found the face has nearly its
        // size: faces from 0.7 of its width are looked for first, smaller
        // ones only when there is none. The cascades' smallest windows,
        // which only the second pass has, are most of a search's time.
        FaceList found = Parse(CallDetector(CeilTimes(kFirstPassMin, w), CeilTimes(1.3, w), wanted, true));
        if (found.empty()) {
            found = Parse(CallDetector(CeilTimes(0.35, w), CeilTimes(1.3, w), wanted, true));
        }
        if (!found.empty()) {
            Map(*found.front(), region, wanted);
            kept.push_back(found.front());
            Remember(found.front(), view, wanted, &next);
            continue;
        }
        ++face->missCount;
        if (face->missCount < 6) {
            kept.push_back(face);
        }
    }
    std::stable_sort(kept.begin(), kept.end(), [](const FaceRecord& a, const FaceRecord& b) {
        return int(a->width) * a->height > int(b->width) * b->height;
    });
    const auto empty = std::find_if(kept.begin(), kept.end(),
                                    [](const FaceRecord& f) { return f->width == 0 || f->height == 0; });
    kept.erase(empty, kept.end());
    m_tracked = std::move(kept);
    m_sightings = std::move(next);
    return Snapshot();
}

bool CFaceTracker::Reserve(std::int32_t w, std::int32_t h)
{
    if (w < 1 || h < 1) {
        return false;
    }
    const std::size_t bytes = std::size_t(w) * std::size_t(h);
    if (bytes > m_gray.buffer.size()) {
        try {
            m_gray.buffer.assign(bytes, 0);
        } catch (const std::bad_alloc&) {
            m_gray.buffer.clear();
            return false;
        }
    }
    m_gray.view = ImageView{m_gray.buffer.data(), w, h, w, 4};
    return true;
}

bool CFaceTracker::PrepareGray(const ImageView& view, const Region* region)
{
    if (view.data == nullptr || view.width <= 0 || view.height <= 0) {
        return false;
    }
    Region r{0, 0, view.width, view.height};
    if (region != nullptr) {
        r = *region;
        if (r.x < 0 || r.y < 0 || r.width <= 0 || r.height <= 0 || r.x + r.width > view.width ||
            r.y + r.height > view.height) {
            return false;
        }
    }
    const bool packed = view.format == 1 || view.format == 2;
    const bool grey = view.format == 3 || view.format == 4;
    if ((!packed && !grey) || (m_orientation != 1 && m_orientation != 2)) {
        return false;
    }
    if (m_orientation == 1 && grey) {
        if (region == nullptr) {
            m_gray.view = view;
            return true;
        }
        if (!Reserve(r.width, r.height)) {
            return false;
        }
        m_gray.view = ImageView{view.data + std::size_t(r.y) * std::size_t(view.stride) + std::size_t(r.x),
                                r.width, r.height, view.stride, 4};
        return true;
    }
    if (!Reserve(r.width, r.height)) {
        return false;
    }
    const bool turned = m_orientation == 2;
    const int rIndex = view.format == 1 ? 2 : 0;
    const int bIndex = view.format == 1 ? 0 : 2;
    for (std::int32_t k = 0; k < r.height; ++k) {
        const std::int32_t row = turned ? r.y + r.height - 1 - k : r.y + k;
        const std::uint8_t* in = view.data + std::size_t(row) * std::size_t(view.stride);
        std::uint8_t* out = m_gray.buffer.data() + std::size_t(k) * std::size_t(r.width);
        for (std::int32_t j = 0; j < r.width; ++j) {
            const std::int32_t col = turned ? r.x + r.width - 1 - j : r.x + j;
            if (grey) {
                out[j] = in[col];
            } else {
                const std::uint8_t* px = in + 3 * col;
                out[j] = static_cast<std::uint8_t>((306 * px[rIndex] + 601 * px[1] + 117 * px[bIndex]) >> 10);
            }
        }
    }
    return true;
}

const std::uint8_t* CFaceTracker::CallDetector(std::int32_t minSize, std::int32_t maxSize, bool landmarks,
                                               bool last)
{
    if (!m_result || m_gray.view.data == nullptr) {
        return nullptr;
    }
    auto* gray = const_cast<unsigned char*>(m_gray.view.data);
    const ImageView& v = m_gray.view;
    int* out = nullptr;
    if (m_kind == 1) {
        out =
            facedetect_frontal_surveillance_Optimize(m_result.get(), gray, v.width, v.height, v.stride, 1.2f,
                                                     2, minSize, maxSize, landmarks ? 1 : 0, last ? 1 : 0);
    } else if (m_kind == 2 || m_kind == 3) {
        out = facedetect_multiview_reinforce_Optimize(m_result.get(), gray, v.width, v.height, v.stride, 1.2f,
                                                      2, minSize, maxSize, landmarks ? 1 : 0, last ? 1 : 0);
    } else {
        out = facedetect_frontal_Optimize(m_result.get(), gray, v.width, v.height, v.stride, 1.2f, 2, minSize,
                                          maxSize, landmarks ? 1 : 0, last ? 1 : 0);
    }
    return reinterpret_cast<const std::uint8_t*>(out);
}

FaceList CFaceTracker::Parse(const std::uint8_t* result) const
{
    FaceList list;
    if (result == nullptr) {
        return list;
    }
    std::int32_t count = 0;
    std::memcpy(&count, result, sizeof count);
    // A pointer outside our buffer, or more records than it holds, is not
    // read past its end.
    const std::uint8_t* begin = m_result.get();
    if (count <= 0 || begin == nullptr || result < begin || result >= begin + kResultBytes) {
        return list;
    }
    const std::size_t room = (std::size_t(begin + kResultBytes - result) - 4) / 284;
    const std::size_t n = std::min<std::size_t>(std::size_t(count), room);
    list.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        auto face = std::make_shared<CFaceInfo>();
        std::memcpy(face.get(), result + 4 + 284 * i, 284);
        face->missCount = 0;
        list.push_back(std::move(face));
    }
    return list;
}

void CFaceTracker::Map(CFaceInfo& face, const Region& region, bool landmarks) const
{
    const int s = m_shift;
    // Scaled back by multiplying: a point left of the frame stays negative.
    const auto cut = [s](std::int32_t v) { return static_cast<std::int16_t>(v * (1 << s)); };
    if (m_orientation == 1) {
        face.x = cut(face.x + region.x);
        face.y = cut(face.y + region.y);
        if (landmarks) {
            for (FacePoint& p : face.landmarks) {
                p.x = cut(p.x + region.x);
                p.y = cut(p.y + region.y);
            }
        }
    } else if (m_orientation == 2) {
        face.x = cut(region.x + region.width - face.x - face.width);
        face.y = cut(region.y + region.height - face.y - face.height);
        if (landmarks) {
            for (FacePoint& p : face.landmarks) {
                p.x = cut(region.x + region.width - p.x - 1);
                p.y = cut(region.y + region.height - p.y - 1);
            }
        }
    } else {
        return;
    }
    face.width = cut(face.width);
    face.height = cut(face.height);
    if (!landmarks) {
        face.landmarks[0] = FacePoint{-100, -100};
    }
}

} // namespace facedetect
