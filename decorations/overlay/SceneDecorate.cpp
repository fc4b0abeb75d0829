/*
 * Pictures and picture sequences are kept as described layers, decoded and flattened into a ring
 * of premultiplied canvases, one per animation frame, and the canvas due at the current time is
 * blended onto each video frame. The append calls check their input and only store layers; nothing
 * reaches the video until Compose has drawn them into the back ring and SwapRings has made that
 * ring the front one. DrawFrame and FrontCanvas read the front ring. m_lock guards the exchange,
 * release and lookup of the rings, not the drawing of pixels. The first append that passes its
 * checks creates the rings, and ClearAll gives them back.
 */
#include "SceneDecorate.h"

#include "OverlayClock.h"
#include "decorations/IFaceSceneOverlay.h"

#include <algorithm>
#include <malloc.h>
#include <new>

namespace faceoverlay {

namespace {

constexpr std::int32_t kCanvasKind = FSD_Scene_Dynamic;
// The lowest 32-bit value, so a canvas sorts below every other layer index. It is written as a
// subtraction because 2147483648 does not fit an int, even with a minus sign in front.
constexpr std::int32_t kCanvasLayer = -2147483647 - 1;

bool PictureByLayer(const PNGimagePtr& left, const PNGimagePtr& right)
{
    return left->LayerIndex() < right->LayerIndex();
}

// front() needs a sequence with at least one picture. AppendPngS ensures this by refusing a
// pngCount of zero or less, and a sequence is stored only once all its pictures have been
// accepted. All pictures of a sequence share one layer index, so the first speaks for all.
bool SequenceByLayer(const PictureSequence& left, const PictureSequence& right)
{
    return left.front()->LayerIndex() < right.front()->LayerIndex();
}

// Keeps a layer index unique across the two lists it is given: a new picture can replace a
// sequence and the other way round. Backgrounds and awards are passed as separate pairs, so an
// award on layer 3 leaves a background on layer 3 alone.
void RemoveLayer(std::vector<PNGimagePtr>& pictures, std::vector<PictureSequence>& sequences,
                 std::int32_t layer)
{
    pictures.erase(std::remove_if(pictures.begin(), pictures.end(),
                                  [layer](const PNGimagePtr& p) { return p->LayerIndex() == layer; }),
                   pictures.end());
    sequences.erase(
        std::remove_if(sequences.begin(), sequences.end(),
                       [layer](const PictureSequence& s) { return s.front()->LayerIndex() == layer; }),
        sequences.end());
}

// The upper value is already multiplied by its alpha, so only the lower one is scaled, with k =
// 255 - alpha. For alpha 128, upper 50 and lower 200: k is 127, 200 * 127 >> 8 is 99, and the
// result is 149.
inline std::uint8_t Over(int upper, int lower, int k)
{
    return static_cast<std::uint8_t>(Clamp255(upper + ((lower * k) >> 8)));
}

// Chroma is centred on 128, so only the distance from 128 is scaled and the upper value brings the
// 128 along. With k = 127, lower 168 and a neutral upper 128: 40 * 127 >> 8 is 19, giving 147.
// Scaling the raw value would tint the picture.
inline std::uint8_t OverChroma(int upper, int lower, int k)
{
    return static_cast<std::uint8_t>(Clamp255(upper + (((lower - 128) * k) >> 8)));
}

} // namespace

// Reports failure through m_status instead of throwing, and sets SD_OK last, once every field is
// filled. No canvas is allocated here. The animation clock starts now, not when the first scene is
// added.
SceneDecorate::SceneDecorate(std::int32_t colourType, std::int32_t width, std::int32_t height,
                             std::int32_t frameCount, float fps)
{
    int format = 0;
    if (colourType == kFrameBgr24) {
        format = kFormatBgrAlpha;
    } else if (colourType == kFrameI420) {
        format = kFormatI420Alpha;
    } else {
        m_status.store(SD_InputColorError);
        return;
    }
    // The negated comparison also refuses a NaN frame rate, which fps <= 0 would let through.
    if (width <= 0 || height <= 0 || frameCount <= 0 || !(fps > 0.0F)) {
        m_status.store(SD_SceneInitError);
        return;
    }
    m_colourType = colourType;
    m_width = width;
    m_height = height;
    m_frameCount = frameCount;
    m_fps = fps;
    m_origin = ClockNowMs();
    m_frameIndex = 0;
    m_layerDrawn = false;
    m_format = format;
    m_status.store(SD_OK);
}

// Does nothing when the rings exist. Otherwise both are built in locals before the lock is taken,
// so a reader of the front ring does not wait for the allocations, and a failure on the second
// ring leaves the members untouched.
bool SceneDecorate::EnsureRings()
{
    if (m_back != nullptr) {
        return true;
    }
    CanvasRing a;
    CanvasRing b;
    if (!BuildRing(a, m_format) || !BuildRing(b, m_format)) {
        m_status.store(SD_PngBufferInitError);
        return false;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    m_ringA = std::move(a);
    m_ringB = std::move(b);
    m_front = &m_ringA;
    m_back = &m_ringB;
    return true;
}

// The pointers are cleared and the rings moved out under the lock, while the memory is freed after
// it. A canvas that DrawFrame or a caller of FrontCanvas still holds lives on until that shared
// pointer is dropped.
void SceneDecorate::ReleaseRings()
{
    CanvasRing a;
    CanvasRing b;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_back == nullptr) {
            return;
        }
        m_front = nullptr;
        m_back = nullptr;
        a.swap(m_ringA);
        b.swap(m_ringB);
    }
    a.clear();
    b.clear();
#if defined(__GLIBC__)
    // The canvases lie in the middle of a thread's heap, which keeps freed
    // pages of its own.
    malloc_trim(0);
#endif
}

bool SceneDecorate::BuildRing(CanvasRing& ring, int format)
{
    // Two rings of frame-sized canvases are the engine's largest memory (75
    // MB for 50 frames of 640 x 480): made with the first scene and given
    // back when the scenes are cleared. A failed allocation disables the
    // engine, it never throws.
    try {
        ring.reserve(static_cast<std::size_t>(m_frameCount));
        for (std::int32_t i = 0; i < m_frameCount; ++i) {
            // The nothrow form only covers the memory of the object itself. The shared pointer's
            // own bookkeeping can still throw bad_alloc, which the handler below turns into false.
            PNGimagePtr canvas(new (std::nothrow)
                                   PNGimage(m_width, m_height, format, kCanvasKind, kCanvasLayer));
            if (!canvas || canvas->State() != kLayerLoaded) {
                return false;
            }
            ring.push_back(std::move(canvas));
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

SceneDecorate::~SceneDecorate()
{
    if (Working()) {
        m_dynamicScenes.clear();
        m_staticScenes.clear();
        m_awardSequences.clear();
        m_awardPictures.clear();
    }
    std::lock_guard<std::mutex> guard(m_lock);
    m_ringA.clear();
    m_ringB.clear();
    m_front = nullptr;
    m_back = nullptr;
}

// Takes a still background or a still award; the two points matter only for the award. The rings
// are made before the kind is examined, so they stay allocated even if the picture is then
// refused.
std::int32_t SceneDecorate::AppendPng(std::uint64_t /*id*/, std::int32_t kind, const std::u16string& path,
                                      FacePoint point1, FacePoint point2, std::int32_t layerIndex)
{
    if (!Working() || !EnsureRings()) {
        return SD_SceneInitError;
    }
    if (kind == FSD_Scene_Static) {
        return AppendStaticScene(kind, path, layerIndex);
    }
    if (kind == FSD_Award) {
        return AppendAward(kind, path, point1, point2, layerIndex);
    }
    return SD_InputStyleError;
}

std::int32_t SceneDecorate::AppendPngS(std::uint64_t /*id*/, std::int32_t kind,
                                       const std::vector<std::u16string>& paths, float fps,
                                       std::int32_t pngCount, FacePoint point1, FacePoint point2,
                                       std::int32_t layerIndex)
{
    if (!Working() || !EnsureRings()) {
        return SD_SceneInitError;
    }
    // An exact match is required because sequence pictures are mapped one to one onto canvases,
    // which are played at m_fps; there is no resampling to another rate.
    if (fps != m_fps) {
        return SD_DynamicPngFpsError;
    }
    // The sequence must fit a whole number of times into the ring, or it would jump where the ring
    // wraps. With 50 canvases, 25 pictures play twice per round, while 20 are refused because 10
    // canvases would be left over.
    if (pngCount <= 0 || m_frameCount % pngCount != 0) {
        return SD_DynamicPngNumError;
    }
    if (kind == FSD_Scene_Dynamic) {
        return AppendDynamicScene(kind, paths, pngCount, layerIndex);
    }
    if (kind == FSD_Award) {
        return AppendAwardSequence(kind, paths, pngCount, point1, point2, layerIndex);
    }
    return SD_InputStyleError;
}

std::int32_t SceneDecorate::AppendStaticScene(std::int32_t kind, const std::u16string& path,
                                              std::int32_t layerIndex)
{
    if (kind != FSD_Scene_Static) {
        return SD_InputStyleError;
    }
    const int format = m_colourType == kFrameBgr24 ? kFormatBgrAlpha : kFormatI420Alpha;
    // Fitted to the frame size and only described here; decoding waits for Compose, so a file that
    // cannot be decoded is noticed there and not in the returned status.
    PNGimagePtr picture(new (std::nothrow)
                            PNGimage(path, m_width, m_height, format, kind, layerIndex, LoadTime::Later));
    if (!picture || picture->State() != kLayerDescribed) {
        return SD_InputImagePathError;
    }
    // The old layer goes only after the new picture has been accepted, so a refused call leaves
    // the scene as it was. Sorting afterwards keeps the ascending order that the merge in Compose
    // relies on.
    RemoveLayer(m_staticScenes, m_dynamicScenes, layerIndex);
    m_staticScenes.push_back(std::move(picture));
    std::sort(m_staticScenes.begin(), m_staticScenes.end(), PictureByLayer);
    return SD_OK;
}

std::int32_t SceneDecorate::AppendDynamicScene(std::int32_t kind, const std::vector<std::u16string>& paths,
                                               std::int32_t pngCount, std::int32_t layerIndex)
{
    if (kind != FSD_Scene_Dynamic) {
        return SD_InputStyleError;
    }
    const int format = m_colourType == kFrameBgr24 ? kFormatBgrAlpha : kFormatI420Alpha;
    PictureSequence sequence;
    // All or nothing: a path list shorter than pngCount or one refused picture drops the local
    // sequence, and the stored layers do not change. Paths beyond pngCount are ignored.
    for (std::int32_t i = 0; i < pngCount; ++i) {
        if (static_cast<std::size_t>(i) >= paths.size()) {
            return SD_PngLoadError;
        }
        PNGimagePtr picture(new (std::nothrow) PNGimage(paths[static_cast<std::size_t>(i)], m_width, m_height,
                                                        format, kind, layerIndex, LoadTime::Later));
        if (!picture || picture->State() != kLayerDescribed) {
            return SD_PngLoadError;
        }
        sequence.push_back(std::move(picture));
    }
    RemoveLayer(m_staticScenes, m_dynamicScenes, layerIndex);
    m_dynamicScenes.push_back(std::move(sequence));
    std::sort(m_dynamicScenes.begin(), m_dynamicScenes.end(), SequenceByLayer);
    return SD_OK;
}

// Scales point1 from a reference area of size point2 to the frame. With point1 (320, 240), point2
// (640, 480) and a 1280 x 720 frame the result is (640, 360). Clamping to the last reference pixel
// comes first, so an x of 700 becomes 639 and lands at 1278, still inside the frame.
FacePoint SceneDecorate::AwardPosition(FacePoint point1, FacePoint point2) const
{
    // A reference area without size would divide by zero; the frame itself
    // is the reference then.
    const int referenceWidth = point2.x > 0 ? point2.x : m_width;
    const int referenceHeight = point2.y > 0 ? point2.y : m_height;
    int x = std::min<int>(std::max<int>(point1.x, 0), referenceWidth - 1);
    int y = std::min<int>(std::max<int>(point1.y, 0), referenceHeight - 1);
    const auto px = static_cast<int>(static_cast<float>(x) / static_cast<float>(referenceWidth) *
                                     static_cast<float>(m_width));
    const auto py = static_cast<int>(static_cast<float>(y) / static_cast<float>(referenceHeight) *
                                     static_cast<float>(m_height));
    return FacePoint{static_cast<std::int16_t>(px), static_cast<std::int16_t>(py)};
}

std::int32_t SceneDecorate::AppendAward(std::int32_t kind, const std::u16string& path, FacePoint point1,
                                        FacePoint point2, std::int32_t layerIndex)
{
    if (kind != FSD_Award) {
        return SD_InputStyleError;
    }
    const int format = m_colourType == kFrameBgr24 ? kFormatBgrAlpha : kFormatI420Alpha;
    // Unlike a background, an award keeps the size of its file; only its position is scaled to the
    // frame.
    PNGimagePtr picture(new (std::nothrow) PNGimage(path, format, kind, layerIndex, LoadTime::Later));
    if (!picture || picture->State() != kLayerDescribed) {
        return SD_PngLoadError;
    }
    picture->SetPosition(AwardPosition(point1, point2));
    RemoveLayer(m_awardPictures, m_awardSequences, layerIndex);
    m_awardPictures.push_back(std::move(picture));
    std::sort(m_awardPictures.begin(), m_awardPictures.end(), PictureByLayer);
    return SD_OK;
}

std::int32_t SceneDecorate::AppendAwardSequence(std::int32_t kind, const std::vector<std::u16string>& paths,
                                                std::int32_t pngCount, FacePoint point1, FacePoint point2,
                                                std::int32_t layerIndex)
{
    if (kind != FSD_Award) {
        return SD_InputStyleError;
    }
    const int format = m_colourType == kFrameBgr24 ? kFormatBgrAlpha : kFormatI420Alpha;
    // Computed once, so every picture of the sequence sits at the same place.
    const FacePoint position = AwardPosition(point1, point2);
    PictureSequence sequence;
    for (std::int32_t i = 0; i < pngCount; ++i) {
        if (static_cast<std::size_t>(i) >= paths.size()) {
            return SD_PngLoadError;
        }
        PNGimagePtr picture(new (std::nothrow) PNGimage(paths[static_cast<std::size_t>(i)], format, kind,
                                                        layerIndex, LoadTime::Later));
        if (!picture || picture->State() != kLayerDescribed) {
            return SD_PngLoadError;
        }
        picture->SetPosition(position);
        sequence.push_back(std::move(picture));
    }
    RemoveLayer(m_awardPictures, m_awardSequences, layerIndex);
    m_awardSequences.push_back(std::move(sequence));
    std::sort(m_awardSequences.begin(), m_awardSequences.end(), SequenceByLayer);
    return SD_OK;
}

// Awards and rings stay. The canvases keep showing the old backgrounds until the next Compose and
// SwapRings.
void SceneDecorate::DropBackgrounds()
{
    if (!Working()) {
        return;
    }
    m_staticScenes.clear();
    m_dynamicScenes.clear();
}

// Once the rings are gone DrawFrame leaves the video untouched, and the next append has to build
// them again.
void SceneDecorate::ClearAll()
{
    if (!Working()) {
        return;
    }
    m_dynamicScenes.clear();
    m_staticScenes.clear();
    m_awardSequences.clear();
    m_awardPictures.clear();
    ReleaseRings();
}

// A still picture belongs to every moment of the animation, so it is decoded once, drawn on all
// back canvases and released. The first layer is copied, later ones are blended. A picture that
// fails to load returns before m_layerDrawn is set, so the next one still counts as first.
void SceneDecorate::ComposePicture(PNGimage& picture, bool award)
{
    if (picture.State() != kLayerDescribed || picture.Load() != SD_OK) {
        return;
    }
    for (const auto& canvas : *m_back) {
        if (award) {
            if (m_layerDrawn) {
                picture.BlendAt(*canvas, picture.Position());
            } else {
                picture.PasteAt(*canvas, picture.Position());
            }
        } else if (m_layerDrawn) {
            picture.BlendOnto(*canvas);
        } else {
            picture.CopyTo(*canvas);
        }
    }
    m_layerDrawn = true;
    picture.ReleasePixels();
}

void SceneDecorate::ComposeSequence(PictureSequence& sequence, bool award)
{
    // Read once before the loop: the pictures of one sequence land on different canvases, so all
    // of them are copied or all are blended, depending only on the layers below.
    const bool blend = m_layerDrawn;
    const std::size_t n = sequence.size();
    for (std::size_t i = 0; i < n; ++i) {
        PNGimage& picture = *sequence[i];
        if (picture.State() != kLayerDescribed || picture.Load() != SD_OK) {
            break;
        }
        // Picture i goes to canvases i, i + n, i + 2n and so on. With n = 25 and 50 canvases,
        // picture 3 is drawn on canvases 3 and 28.
        for (std::size_t at = i; at < m_back->size(); at += n) {
            PNGimage& canvas = *(*m_back)[at];
            if (award) {
                if (blend) {
                    picture.BlendAt(canvas, picture.Position());
                } else {
                    picture.PasteAt(canvas, picture.Position());
                }
            } else if (blend) {
                picture.BlendOnto(canvas);
            } else {
                picture.CopyTo(canvas);
            }
        }
        picture.ReleasePixels();
    }
    // Set even when a failed load ended the loop early, because some canvases may already hold a
    // picture that a later copy would overwrite.
    m_layerDrawn = true;
}

// Rebuilds the whole back ring from the stored layers, drawing from the bottom up. The result
// becomes visible only through SwapRings.
void SceneDecorate::Compose()
{
    if (!Working() || m_back == nullptr) {
        return;
    }
    m_layerDrawn = false;
    // After a swap the back ring still holds an earlier composition, which would otherwise show
    // through wherever the new layers are transparent.
    for (const auto& canvas : *m_back) {
        canvas->ClearPixels();
    }
    // Walks two lists, each sorted by layer index, and draws the lower index first, so higher
    // layers end up on top. Both lists must be sorted for this to work.
    const auto merge = [this](std::vector<PNGimagePtr>& pictures, std::vector<PictureSequence>& sequences,
                              bool award) {
        std::size_t p = 0;
        std::size_t s = 0;
        while (p < pictures.size() || s < sequences.size()) {
            const bool takeSequence =
                s < sequences.size() &&
                (p >= pictures.size() || sequences[s].front()->LayerIndex() < pictures[p]->LayerIndex());
            if (takeSequence) {
                ComposeSequence(sequences[s++], award);
            } else {
                ComposePicture(*pictures[p++], award);
            }
        }
    };
    // Awards come second and so cover every background, whatever their indexes: a dynamic scene on
    // 3, a static one on 5 and an award on 1 are drawn in the order 3, 5, 1.
    merge(m_staticScenes, m_dynamicScenes, false);
    merge(m_awardPictures, m_awardSequences, true);
}

void SceneDecorate::SwapRings()
{
    if (!Working()) {
        return;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    // No scene yet, or none left: no rings.
    if (m_front == nullptr || m_back == nullptr) {
        return;
    }
    // Only the pointers change places; no pixels are copied.
    std::swap(m_front, m_back);
}

// Gives null when there are no rings or the index is past the end. The returned pointer shares
// ownership of the canvas.
PNGimagePtr SceneDecorate::FrontCanvas(std::size_t index)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_front == nullptr || index >= m_front->size()) {
        return nullptr;
    }
    return (*m_front)[index];
}

// Returns -1 when the engine is not working or the frame does not match the configured colour type
// or size, and 0 otherwise, even if nothing was drawn. The frame is changed in place.
int SceneDecorate::DrawFrame(std::uint8_t* data, int width, int height, int stride, int colourType,
                             int orientation)
{
    if (!Working()) {
        return -1;
    }
    if (colourType != m_colourType) {
        m_status.store(SD_InputColorError);
        return -1;
    }
    if (static_cast<std::int16_t>(width) != m_width || static_cast<std::int16_t>(height) != m_height) {
        m_status.store(SD_InputImageSizeError);
        return -1;
    }
    const float elapsed = static_cast<float>(ClockNowMs() - m_origin);
    // Rounds to the nearest animation frame, so skipped or late video frames do not slow the
    // animation. At 25 fps, 2500 ms gives 62.5 + 0.5, which is 63; in a ring of 50 canvases that
    // becomes index 13.
    m_frameIndex = static_cast<std::int32_t>(elapsed / 1000.0F * m_fps + 0.5F);
    // Held: the rings may be given back meanwhile.
    PNGimagePtr canvas;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_front == nullptr || m_front->empty()) {
            return 0;
        }
        m_frameIndex = static_cast<std::int32_t>(static_cast<std::uint32_t>(m_frameIndex) % m_front->size());
        canvas = (*m_front)[static_cast<std::size_t>(m_frameIndex)];
    }
    if (canvas == nullptr || canvas->State() != kLayerLoaded || canvas->Pixels() == nullptr ||
        canvas->Alpha() == nullptr) {
        return 0;
    }
    if (orientation != kFrameUpright && orientation != kFrameTurned180) {
        return 0;
    }
    const bool turned = orientation == kFrameTurned180;
    const int cw = canvas->Width();
    const int ch = canvas->Height();
    const std::uint8_t* const cp = canvas->Pixels();
    const std::uint8_t* const ca = canvas->Alpha();
    if (colourType == kFrameBgr24) {
        for (int i = 0; i < ch; ++i) {
            for (int j = 0; j < cw; ++j) {
                const std::size_t at =
                    static_cast<std::size_t>(i) * static_cast<std::size_t>(cw) + static_cast<std::size_t>(j);
                const int a = ca[at];
                // More than a shortcut: blending with k = 255 would turn a 200 into 199, so fully
                // transparent areas would darken slightly.
                if (a == 0) {
                    continue;
                }
                // A half turn mirrors both axes. In a 640 x 480 frame, canvas pixel (0, 0) goes to
                // row 479, column 639.
                const int row = turned ? height - 1 - i : i;
                const int column = turned ? width - 1 - j : j;
                std::uint8_t* d = data + static_cast<std::ptrdiff_t>(row) * stride +
                                  static_cast<std::ptrdiff_t>(column) * 3;
                for (int c = 0; c < 3; ++c) {
                    d[c] = Over(cp[at * 3 + static_cast<std::size_t>(c)], d[c], 255 - a);
                }
            }
        }
        return 0;
    }
    const std::size_t canvasArea = static_cast<std::size_t>(cw) * static_cast<std::size_t>(ch);
    const std::size_t frameArea = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // The I420 frame is taken as tightly packed, with stride unused: luma rows of width bytes,
    // then the U plane, then V, each with half the width and half the height.
    std::uint8_t* const fu = data + frameArea;
    std::uint8_t* const fv = fu + static_cast<std::size_t>(width / 2) * static_cast<std::size_t>(height / 2);
    for (int bi = 0; bi < ch / 2; ++bi) {
        for (int bj = 0; bj < cw / 2; ++bj) {
            // Visits the 2 x 2 luma block that shares one chroma sample: k = 0 and 1 are the upper
            // pair, 2 and 3 the lower.
            for (int k = 0; k < 4; ++k) {
                const int r = bi * 2 + k / 2;
                const int c = bj * 2 + k % 2;
                const std::size_t at =
                    static_cast<std::size_t>(r) * static_cast<std::size_t>(cw) + static_cast<std::size_t>(c);
                const int a = ca[at];
                if (a == 0) {
                    continue;
                }
                const int row = turned ? height - 1 - r : r;
                const int column = turned ? width - 1 - c : c;
                std::uint8_t* y = data + static_cast<std::ptrdiff_t>(row) * width + column;
                *y = Over(cp[at], *y, 255 - a);
                // Chroma is blended once per block, with the alpha of its upper left canvas pixel.
                // Doing it for every k would apply the colour up to four times.
                if (k == 0) {
                    const std::size_t canvasChroma =
                        static_cast<std::size_t>(bi) * static_cast<std::size_t>(cw / 2) +
                        static_cast<std::size_t>(bj);
                    // Chroma is mirrored in whole blocks, since its planes have half the
                    // resolution.
                    const int blockRow = turned ? height / 2 - 1 - bi : bi;
                    const int blockColumn = turned ? width / 2 - 1 - bj : bj;
                    const std::size_t frameChroma =
                        static_cast<std::size_t>(blockRow) * static_cast<std::size_t>(width / 2) +
                        static_cast<std::size_t>(blockColumn);
                    fu[frameChroma] = OverChroma(cp[canvasArea + canvasChroma], fu[frameChroma], 255 - a);
                    fv[frameChroma] =
                        OverChroma(cp[canvasArea + canvasArea / 4 + canvasChroma], fv[frameChroma], 255 - a);
                }
            }
        }
    }
    return 0;
}

} // namespace faceoverlay
