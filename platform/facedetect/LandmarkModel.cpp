/*
 * Turns dlib's trained shape predictor into one contiguous block of bytes and predicts landmark
 * points straight from that block. Open either maps a block prepared earlier or has
 * FlattenLandmarkModel build one in memory, and both ways end in Parse. Parse checks the counts,
 * sizes and indexes once and publishes m_layout last, so Predict can walk the trees without checks
 * of its own. Place is the one source of section offsets for writer and reader alike, so a change
 * to it or to the structs makes files already prepared unreadable. Predict changes no member.
 */
#include "LandmarkModel.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <dlib/image_processing/shape_predictor.h>
#include <dlib/opencv/cv_image.h>
#include <fcntl.h>
#include <fstream>
#include <opencv2/core.hpp>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace facedetect {

namespace {

// The file: this header, then (each from an 8-byte boundary) the initial
// shape (float x, y per part), each cascade's anchor parts (uint32 per
// feature pixel) and offsets from them (float x, y), every tree's splits
// (cascade by cascade, tree by tree) and every tree's leaves (a float scale,
// then int16 steps of it per shape value). Native byte order: the file is
// prepared on the machine that uses it.
constexpr char kMagic[8] = {'T', 'V', 'L', 'M', 'A', 'R', 'K', 1};

struct Header
{
    char magic[8];
    std::uint32_t parts;
    std::uint32_t cascades;
    std::uint32_t trees;    // per cascade
    std::uint32_t splits;   // per tree; leaves = splits + 1
    std::uint32_t features; // feature pixels per cascade
    std::uint32_t leafBytes;
    // Stays zero while Place works out the sections, then takes their end. Parse compares it with
    // both the computed end and the real size.
    std::uint64_t fileBytes;
};
static_assert(sizeof(Header) == 40, "the header has no padding");

struct Split
{
    std::uint16_t idx1;
    std::uint16_t idx2;
    float thresh;
};
static_assert(sizeof(Split) == 8, "a split is 8 bytes");

std::uint64_t Align8(std::uint64_t n)
{
    return (n + 7) & ~std::uint64_t(7);
}

// Byte offsets from the start of the block; end is also the exact size of the file, as nothing
// follows the leaves.
struct Sections
{
    std::uint64_t initial = 0;
    std::uint64_t anchors = 0;
    std::uint64_t deltas = 0;
    std::uint64_t splits = 0;
    std::uint64_t leaves = 0;
    std::uint64_t end = 0;
};

// Where each part lies for the header's counts (64-bit sums of 32-bit
// counts below the limits: no overflow).
Sections Place(const Header& h)
{
    Sections s;
    const std::uint64_t trees = std::uint64_t(h.cascades) * h.trees;
    // With 68 parts the shape starts at 40 and takes 68 * 2 * 4 = 544 bytes, so the anchors start
    // at 584, already a multiple of 8.
    s.initial = Align8(sizeof(Header));
    s.anchors = Align8(s.initial + std::uint64_t(h.parts) * 2 * sizeof(float));
    s.deltas = Align8(s.anchors + std::uint64_t(h.cascades) * h.features * sizeof(std::uint32_t));
    s.splits = Align8(s.deltas + std::uint64_t(h.cascades) * h.features * 2 * sizeof(float));
    s.leaves = Align8(s.splits + trees * h.splits * sizeof(Split));
    s.end = s.leaves + trees * (std::uint64_t(h.splits) + 1) * h.leafBytes;
    return s;
}

// The steps are rounded up to 8 bytes and the scale adds 4, so a leaf's size is a multiple of 4
// and each leaf's float stays aligned. 68 parts give 4 + 272 = 276 bytes; 5 parts give 4 + 24 =
// 28, the last 4 of them padding.
std::uint32_t LeafBytes(std::uint32_t parts)
{
    return static_cast<std::uint32_t>(sizeof(float) +
                                      Align8(std::uint64_t(parts) * 2 * sizeof(std::int16_t)));
}

// Copies the value's bytes with no bounds check: out must already reach at + sizeof value.
template <typename T> void Put(std::vector<std::uint8_t>& out, std::uint64_t at, const T& value)
{
    std::memcpy(out.data() + at, &value, sizeof value);
}

} // namespace

// The shape, anchors and offsets are copied into the types dlib's functions take. The splits and
// leaves, the bulk of the model, stay where they are: both pointers lead into m_bytes and are good
// only as long as it is.
struct LandmarkModel::Layout
{
    Header header{};
    dlib::matrix<float, 0, 1> initial;
    std::vector<std::vector<unsigned long>> anchors;
    std::vector<std::vector<dlib::vector<float, 2>>> deltas;
    const std::uint8_t* splits = nullptr;
    const std::uint8_t* leaves = nullptr;
};

// Reads the whole model into dlib's own types, proves that its forests are regular, then writes
// them out section by section. An empty result means failure; a successful one holds at least the
// header.
std::vector<std::uint8_t> FlattenLandmarkModel(const std::string& datPath, std::string* error)
{
    dlib::matrix<float, 0, 1> initial;
    std::vector<std::vector<dlib::impl::regression_tree>> forests;
    std::vector<std::vector<unsigned long>> anchors;
    std::vector<std::vector<dlib::vector<float, 2>>> deltas;
    try {
        // The fields of dlib's shape_predictor, in its serialisation's order.
        std::ifstream in(datPath, std::ios::binary);
        if (!in) {
            *error = "cannot open " + datPath;
            return {};
        }
        int version = 0;
        dlib::deserialize(version, in);
        if (version != 1) {
            *error = "not a version 1 shape predictor: " + datPath;
            return {};
        }
        dlib::deserialize(initial, in);
        dlib::deserialize(forests, in);
        dlib::deserialize(anchors, in);
        dlib::deserialize(deltas, in);
    } catch (const std::exception& e) {
        *error = std::string("cannot read the shape predictor ") + datPath + ": " + e.what();
        return {};
    }
    Header h{};
    std::memcpy(h.magic, kMagic, sizeof kMagic);
    // The counts come from the first forest, tree and anchor list only. The checks below make sure
    // that the rest agree, since the flat form has room for just one count of each kind.
    h.parts = static_cast<std::uint32_t>(initial.size() / 2);
    h.cascades = static_cast<std::uint32_t>(forests.size());
    h.trees = forests.empty() ? 0 : static_cast<std::uint32_t>(forests[0].size());
    h.splits = h.trees == 0 ? 0 : static_cast<std::uint32_t>(forests[0][0].splits.size());
    h.features = anchors.empty() ? 0 : static_cast<std::uint32_t>(anchors[0].size());
    h.leafBytes = LeafBytes(h.parts);
    // An odd shape length fails here: 137 values give 68 parts, and 2 * 68 is not 137. The limit
    // on features keeps the highest index at 65535, the most a split's 16-bit fields can hold.
    bool even = h.parts > 0 && initial.size() == long(2 * h.parts) && h.cascades > 0 && h.trees > 0 &&
                h.features > 0 && h.features <= 65536 && anchors.size() == h.cascades &&
                deltas.size() == h.cascades;
    // Once even is false it stays false and ends the loop.
    for (std::uint32_t c = 0; even && c < h.cascades; ++c) {
        even =
            forests[c].size() == h.trees && anchors[c].size() == h.features && deltas[c].size() == h.features;
        for (const auto& tree : forests[c]) {
            even = even && tree.splits.size() == h.splits && tree.leaf_values.size() == h.splits + 1;
            for (const auto& leaf : tree.leaf_values) {
                even = even && leaf.size() == long(2 * h.parts);
            }
        }
    }
    if (!even) {
        *error = "the shape predictor's forests are not all of one shape: " + datPath;
        return {};
    }
    const Sections s = Place(h);
    h.fileBytes = s.end;
    // Zero-filled, so the gaps between sections and the padding in a leaf have fixed contents.
    std::vector<std::uint8_t> out(s.end, 0);
    Put(out, 0, h);
    for (std::uint32_t k = 0; k < 2 * h.parts; ++k) {
        Put(out, s.initial + k * sizeof(float), initial(long(k)));
    }
    // These two run on through all cascades and are not reset, which gives the order Predict
    // counts on when it numbers trees as cascade * trees + tree.
    std::uint64_t split = s.splits;
    std::uint64_t leafAt = s.leaves;
    for (std::uint32_t c = 0; c < h.cascades; ++c) {
        for (std::uint32_t f = 0; f < h.features; ++f) {
            const std::uint64_t i = std::uint64_t(c) * h.features + f;
            Put(out, s.anchors + i * sizeof(std::uint32_t), static_cast<std::uint32_t>(anchors[c][f]));
            Put(out, s.deltas + i * 2 * sizeof(float), deltas[c][f].x());
            Put(out, s.deltas + i * 2 * sizeof(float) + sizeof(float), deltas[c][f].y());
        }
        for (const auto& tree : forests[c]) {
            for (const auto& node : tree.splits) {
                Put(out, split,
                    Split{static_cast<std::uint16_t>(node.idx1), static_cast<std::uint16_t>(node.idx2),
                          node.thresh});
                split += sizeof(Split);
            }
            for (const auto& leaf : tree.leaf_values) {
                float largest = 0;
                for (long k = 0; k < leaf.size(); ++k) {
                    largest = std::max(largest, std::abs(leaf(k)));
                }
                // The leaf's largest magnitude maps to step 32767, so rounding costs a value about
                // half a step at most. With a largest value of 3.2767 the scale is 0.0001, and
                // -1.5 is stored as -15000.
                const float scale = largest / 32767.0f;
                Put(out, leafAt, scale);
                for (long k = 0; k < leaf.size(); ++k) {
                    // A leaf of zeros has scale 0 and must not be divided by it. The clamp below
                    // keeps a quotient that rounds past the end from wrapping to the other sign.
                    const long step = scale > 0 ? std::lround(leaf(k) / scale) : 0;
                    Put(out, leafAt + sizeof(float) + std::uint64_t(k) * sizeof(std::int16_t),
                        static_cast<std::int16_t>(std::clamp<long>(step, -32767, 32767)));
                }
                leafAt += h.leafBytes;
            }
        }
    }
    return out;
}

bool PrepareLandmarkModel(const std::string& datPath, const std::string& outPath, std::string* error)
{
    const std::vector<std::uint8_t> bytes = FlattenLandmarkModel(datPath, error);
    if (bytes.empty()) {
        return false;
    }
    // Beside outPath, so the rename stays within one directory. It swaps the whole file in at
    // once: a process opening outPath finds the old model or the new one, and existing mappings
    // keep the old.
    const std::string temporary = outPath + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        // Closed before the test, because buffered bytes may fail to reach the disk only now.
        out.close();
        if (!out) {
            *error = "cannot write " + temporary;
            std::remove(temporary.c_str());
            return false;
        }
    }
    if (std::rename(temporary.c_str(), outPath.c_str()) != 0) {
        *error = "cannot rename " + temporary + " to " + outPath + ": " + std::strerror(errno);
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

std::unique_ptr<LandmarkModel> LandmarkModel::Open(const std::string& path, std::string* error)
{
    // The constructor is private, which rules out std::make_unique.
    std::unique_ptr<LandmarkModel> model(new LandmarkModel);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = "cannot open " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    char magic[sizeof kMagic] = {};
    struct stat st
    {
    };
    // Anything but a regular file with the magic goes to dlib's reader, which then gives the
    // reason if it cannot be read. An empty file fails the pread count, so mmap is not asked for
    // zero bytes.
    const bool prepared = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                          ::pread(fd, magic, sizeof magic, 0) == ssize_t(sizeof magic) &&
                          std::memcmp(magic, kMagic, sizeof kMagic) == 0;
    if (prepared) {
        // Shared and read-only: every process that maps the file shares its
        // pages.
        void* at = ::mmap(nullptr, std::size_t(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
        ::close(fd);
        if (at == MAP_FAILED) {
            *error = "cannot map " + path + ": " + std::strerror(errno);
            return nullptr;
        }
        // Recorded before Parse, so that the destructor unmaps the file when Parse refuses it.
        model->m_bytes = static_cast<const std::uint8_t*>(at);
        model->m_size = std::size_t(st.st_size);
        model->m_mapped = true;
    } else {
        ::close(fd);
        model->m_own = FlattenLandmarkModel(path, error);
        if (model->m_own.empty()) {
            return nullptr;
        }
        // Points into m_own, which must not be resized from here on.
        model->m_bytes = model->m_own.data();
        model->m_size = model->m_own.size();
    }
    // A freshly flattened model has to pass too: Parse sets limits that flattening does not, such
    // as 1024 parts.
    if (!model->Parse(error)) {
        *error = path + ": " + *error;
        return nullptr;
    }
    return model;
}

LandmarkModel::~LandmarkModel()
{
    if (m_mapped && m_bytes != nullptr) {
        ::munmap(const_cast<std::uint8_t*>(m_bytes), m_size);
    }
}

unsigned long LandmarkModel::Parts() const
{
    return m_layout ? m_layout->header.parts : 0;
}

// The order matters: the size is checked before the header is copied, the counts before Place
// multiplies them, and the total before any section is read. On failure m_layout stays null.
bool LandmarkModel::Parse(std::string* error)
{
    auto layout = std::make_unique<Layout>();
    Header& h = layout->header;
    if (m_size < sizeof(Header)) {
        *error = "shorter than its header";
        return false;
    }
    std::memcpy(&h, m_bytes, sizeof h);
    if (std::memcmp(h.magic, kMagic, sizeof kMagic) != 0) {
        *error = "not a prepared landmark model";
        return false;
    }
    // The splits must number 2^n - 1, a full binary tree, as Predict finds children by arithmetic:
    // 15 & 16 is 0 and passes, 14 & 15 is 14 and fails. Zero splits pass as well, a tree of a
    // single leaf.
    if (h.parts == 0 || h.parts > 1024 || h.cascades == 0 || h.cascades > 64 || h.trees == 0 ||
        h.trees > 10000 || h.splits > 1023 || ((h.splits + 1) & h.splits) != 0 || h.features == 0 ||
        h.features > 65536 || h.leafBytes != LeafBytes(h.parts)) {
        *error = "counts out of range";
        return false;
    }
    const Sections s = Place(h);
    // Refuses a cut-off file as well as one with bytes to spare; after this every section lies
    // within m_bytes.
    if (h.fileBytes != s.end || m_size != s.end) {
        *error = "its size does not match its counts";
        return false;
    }
    layout->initial.set_size(long(2 * h.parts));
    std::memcpy(&layout->initial(0), m_bytes + s.initial, std::size_t(2 * h.parts) * sizeof(float));
    layout->anchors.assign(h.cascades, std::vector<unsigned long>(h.features));
    layout->deltas.assign(h.cascades, std::vector<dlib::vector<float, 2>>(h.features));
    for (std::uint32_t c = 0; c < h.cascades; ++c) {
        for (std::uint32_t f = 0; f < h.features; ++f) {
            const std::uint64_t i = std::uint64_t(c) * h.features + f;
            std::uint32_t anchor = 0;
            float xy[2] = {};
            std::memcpy(&anchor, m_bytes + s.anchors + i * sizeof anchor, sizeof anchor);
            std::memcpy(xy, m_bytes + s.deltas + i * sizeof xy, sizeof xy);
            // dlib uses the anchor as a part number to look up a point of the current shape, so it
            // has to name an existing part.
            if (anchor >= h.parts) {
                *error = "a feature pixel is anchored to no part";
                return false;
            }
            layout->anchors[c][f] = anchor;
            layout->deltas[c][f] = dlib::vector<float, 2>(xy[0], xy[1]);
        }
    }
    layout->splits = m_bytes + s.splits;
    layout->leaves = m_bytes + s.leaves;
    // The section starts on an 8-byte boundary of the block, so its splits can be read in place.
    const auto* split = reinterpret_cast<const Split*>(layout->splits);
    const std::uint64_t splitCount = std::uint64_t(h.cascades) * h.trees * h.splits;
    // Checked once here because Predict indexes the feature values with idx1 and idx2 unchecked.
    for (std::uint64_t i = 0; i < splitCount; ++i) {
        if (split[i].idx1 >= h.features || split[i].idx2 >= h.features) {
            *error = "a split reads a feature pixel the cascade has not";
            return false;
        }
    }
    m_layout = std::move(layout);
    return true;
}

namespace {

// out[k] += scale * steps[k]: every tree of every cascade adds its leaf to
// all the coordinates, most of a prediction's time, so eight at a time
// (the same products and sums as one at a time, so the same points).
void AddScaled(float* out, const std::int16_t* steps, std::uint32_t count, float scale)
{
    // Shared by both loops: the second takes up what the first leaves. 136 coordinates are 17
    // rounds of eight with no rest; 10 are one round and two single steps.
    std::uint32_t k = 0;
#if defined(__SSE2__)
    const __m128 factor = _mm_set1_ps(scale);
    for (; k + 8 <= count; k += 8) {
        const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(steps + k));
        // Widens 16-bit steps to 32 bits with SSE2 alone: each is paired with itself and shifted
        // down arithmetically, which keeps the sign. For -2, FFFE becomes FFFEFFFE, then FFFFFFFE.
        const __m128 low = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(raw, raw), 16));
        const __m128 high = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpackhi_epi16(raw, raw), 16));
        _mm_storeu_ps(out + k, _mm_add_ps(_mm_loadu_ps(out + k), _mm_mul_ps(factor, low)));
        _mm_storeu_ps(out + k + 4, _mm_add_ps(_mm_loadu_ps(out + k + 4), _mm_mul_ps(factor, high)));
    }
#endif
    for (; k < count; ++k) {
        out[k] += scale * float(steps[k]);
    }
}

// Leaves a cascade's trees fetch ahead of the one being added.
constexpr std::uint32_t kLeavesAhead = 16;

void Prefetch(const std::uint8_t* at, std::uint32_t bytes)
{
    for (std::uint32_t offset = 0; offset < bytes; offset += 64) {
        __builtin_prefetch(at + offset);
    }
    // A leaf need not start on a cache line. One of 276 bytes that starts 60 bytes into a line is
    // last asked for at byte 316 by the loop, but ends at 335, in the next line.
    __builtin_prefetch(at + bytes - 1);
}

} // namespace

std::vector<LandmarkPoint> LandmarkModel::Predict(const std::uint8_t* pixels, int width, int height,
                                                  std::size_t stride, long left, long top, long right,
                                                  long bottom) const
{
    std::vector<LandmarkPoint> points;
    // Unusable input gives an empty list, not an error.
    if (!m_layout || pixels == nullptr || width < 1 || height < 1 || stride < std::size_t(width)) {
        return points;
    }
    const Layout& l = *m_layout;
    const Header& h = l.header;
    // Wraps the caller's pixels without a copy; the const_cast is only for the constructor, as the
    // picture is just read.
    const cv::Mat image(height, width, CV_8UC1, const_cast<std::uint8_t*>(pixels), stride);
    const dlib::cv_image<unsigned char> view(image);
    const dlib::rectangle rect(left, top, right, bottom);
    // dlib's shape_predictor::operator(), over the flat forests.
    dlib::matrix<float, 0, 1> current = l.initial;
    std::vector<float> values;
    const auto* splits = reinterpret_cast<const Split*>(l.splits);
    const std::uint32_t leaves = h.splits + 1;
    const std::uint32_t coordinates = 2 * h.parts;
    for (std::uint32_t c = 0; c < h.cascades; ++c) {
        // Samples the picture around the shape as refined so far, so cascades must run in order.
        // Within one cascade the values stay fixed while current moves.
        dlib::impl::extract_feature_pixel_values(view, rect, current, l.initial, l.anchors[c], l.deltas[c],
                                                 values);
        const auto leafOf = [&](std::uint32_t t) {
            const std::uint64_t tree = std::uint64_t(c) * h.trees + t;
            const Split* node = splits + tree * h.splits;
            std::uint32_t i = 0;
            while (i < h.splits) {
                // Node i has its children at 2i + 1 and 2i + 2; an index past the splits is a
                // leaf. With 15 splits, the path 0, 2, 5, 12, 25 ends at leaf 25 - 15 = 10. A
                // difference equal to the threshold takes the second child.
                i = values[node[i].idx1] - values[node[i].idx2] > node[i].thresh ? 2 * i + 1 : 2 * i + 2;
            }
            return l.leaves + (tree * leaves + (i - h.splits)) * h.leafBytes;
        };
        // The trees of a cascade read the same feature values, so the leaves
        // of the next ones are known before the current one is added: asked
        // for early, many of the model's (mostly uncached) leaves are on
        // their way at once instead of one after another. The same sums in
        // the same order, so the same points.
        const std::uint8_t* ahead[kLeavesAhead];
        const std::uint32_t primed = std::min(kLeavesAhead, h.trees);
        for (std::uint32_t t = 0; t < primed; ++t) {
            ahead[t] = leafOf(t);
            Prefetch(ahead[t], h.leafBytes);
        }
        for (std::uint32_t t = 0; t < h.trees; ++t) {
            // A ring: tree t and tree t + 16 share a slot, so the pointer is taken out before the
            // slot is refilled. With 500 trees, t = 0 uses slot 0 and refills it for tree 16; from
            // t = 484 on nothing is left to fetch.
            const std::uint8_t* leaf = ahead[t % kLeavesAhead];
            if (t + kLeavesAhead < h.trees) {
                ahead[t % kLeavesAhead] = leafOf(t + kLeavesAhead);
                Prefetch(ahead[t % kLeavesAhead], h.leafBytes);
            }
            float scale = 0;
            std::memcpy(&scale, leaf, sizeof scale);
            const auto* steps = reinterpret_cast<const std::int16_t*>(leaf + sizeof scale);
            AddScaled(&current(0), steps, coordinates, scale);
        }
    }
    // The shape is kept relative to the face box, and this maps it to picture coordinates. The
    // points are not clipped, so some may lie outside the picture.
    const dlib::point_transform_affine toImage = dlib::impl::unnormalizing_tform(rect);
    points.resize(h.parts);
    for (std::uint32_t p = 0; p < h.parts; ++p) {
        const dlib::point at = toImage(dlib::impl::location(current, p));
        points[p] = LandmarkPoint{at.x(), at.y()};
    }
    return points;
}

} // namespace facedetect
