/*
 * Guards and routes calls to two engines, one for face pendants and one for scene pictures, and
 * runs the beauty passes on video frames. After Init, pictures arrive in a batch: a start call
 * opens it, the append calls pass each picture to an engine by its kind, and the matching end call
 * puts the batch on show through Commit. DecorateFrame smooths and whitens the frame first, then
 * draws the pendants and the scene over it. One lock keeps the engines alive during a frame, and a
 * second keeps commits and clears apart from drawing.
 */
#include "FaceSceneOverlay.h"

#include "FaceDecorate.h"
#include "OverlayLog.h"
#include "SceneDecorate.h"

#include <cinttypes>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace faceoverlay {

namespace {

// A null path becomes an empty string, since building a u16string from a null pointer is
// undefined.
std::u16string PathText(const char16_t* path)
{
    return path != nullptr ? std::u16string(path) : std::u16string();
}

// Exactly count entries; the list ends at the first missing one, which the
// engines then treat as a picture that does not load.
std::vector<std::u16string> PathList(const char16_t* const* paths, std::int32_t count)
{
    std::vector<std::u16string> list;
    if (paths == nullptr || count <= 0) {
        return list;
    }
    // The reservation is capped at 1024 so that a huge count cannot force a huge allocation up
    // front; a longer list still grows as it is filled.
    list.reserve(static_cast<std::size_t>(std::min<std::int32_t>(count, 1024)));
    for (std::int32_t i = 0; i < count; ++i) {
        if (paths[i] == nullptr) {
            break;
        }
        list.emplace_back(paths[i]);
    }
    return list;
}

} // namespace

FaceSceneOverlay::FaceSceneOverlay() = default;

FaceSceneOverlay::~FaceSceneOverlay()
{
    // The exclusive lock waits for a DecorateFrame in progress, which holds the shared side while
    // it uses the engines.
    std::unique_lock<std::shared_mutex> guard(m_engineGuard);
    m_faceEngine.reset();
    m_sceneEngine.reset();
}

// More than a query: a failed test overwrites m_status with SD_InterError, which callers then
// return. As the status is itself part of the test, the overlay stays unready until an Init stores
// SD_OK again.
bool FaceSceneOverlay::IsReady()
{
    if (m_status.load() == SD_OK && m_faceEngine && m_sceneEngine && m_initialised.load()) {
        return true;
    }
    m_status.store(SD_InterError);
    return false;
}

std::int32_t FaceSceneOverlay::Init(std::int32_t colourType, std::int32_t width, std::int32_t height)
{
    // A second Init needs an UnInit first; the running engines are left untouched.
    if (m_initialised.load()) {
        return SD_ReInitError;
    }
    if (width <= 0 || height <= 0) {
        return SD_InputImageSizeError;
    }
    // Keeps frames out while the engines are replaced. Arguments are checked before this point, so
    // a bad size changes no state.
    std::unique_lock<std::shared_mutex> guard(m_engineGuard);
    m_initialised.store(false);
    m_sceneUsed.store(false);
    m_faceUsed.store(false);
    m_hasContent.store(false);
    m_adding = false;
    m_switching = false;
    m_width = width;
    m_height = height;
    m_colourType.store(colourType);
    m_frameCount = 50;
    m_fps = 10.0F;
    OpenOverlayLog();
    // Cleared before the steps that can fail, each of which stores its own error code over it.
    m_status.store(SD_OK);
    if (colourType != kFrameBgr24 && colourType != kFrameI420) {
        m_status.store(SD_InputColorError);
        OverlayLog("***FaceSceneOverlay fail Init SD_InputColorError\n");
        return SD_InputColorError;
    }
    m_faceEngine.reset(new (std::nothrow) FaceDecorate(colourType, m_fps));
    if (!m_faceEngine) {
        m_status.store(SD_FaceDecorateInit_Error);
        OverlayLog("***FaceSceneOverlay fail Init SD_FaceDecorateInit_Error\n");
        return SD_FaceDecorateInit_Error;
    }
    m_sceneEngine.reset(new (std::nothrow) SceneDecorate(colourType, width, height, m_frameCount, m_fps));
    if (!m_sceneEngine) {
        m_status.store(SD_SceneDecorateInit_Error);
        OverlayLog("***FaceSceneOverlay fail Init SD_SceneDecorateInit_Error\n");
        return SD_SceneDecorateInit_Error;
    }
    OverlayLog("***FaceSceneOverlay Init Success\n");
    // Set last, so a failure above leaves IsReady false and still allows another Init, even when
    // the face engine was already built.
    m_initialised.store(true);
    return SD_OK;
}

void FaceSceneOverlay::UnInit()
{
    OverlayLog("***FaceSceneOverlay UnInit Start");
    if (!m_initialised.load()) {
        return;
    }
    {
        // Waits for the frame in progress, then frees the engines and clears the flag under the
        // same lock, so a frame sees either both engines or an overlay that is not ready.
        std::unique_lock<std::shared_mutex> guard(m_engineGuard);
        m_sceneEngine.reset();
        m_faceEngine.reset();
        m_initialised.store(false);
    }
    OverlayLog("***FaceSceneOverlay UnInit Success\n");
    CloseOverlayLog();
}

// The level goes straight to the face engine and has no effect when there is none, so it has to
// follow Init. The whiten flag is kept here, and Init does not reset it.
void FaceSceneOverlay::SetBeauty(std::int32_t smoothLevel, bool whiten, float beautyArg1, float beautyArg2)
{
    OverlayLog("***white picture is %d \n", whiten ? 1 : 0);
    if (m_faceEngine) {
        m_faceEngine->SetSmoothLevel(smoothLevel);
    }
    m_whiten.store(whiten);
    m_beautyArg1 = beautyArg1;
    m_beautyArg2 = beautyArg2;
}

std::int32_t FaceSceneOverlay::AddDecoratePngsStart()
{
    OverlayLog("***FaceSceneOverlay AddDecoratePngsStart start");
    if (!IsReady()) {
        OverlayLog("***FaceSceneOverlay AddDecoratePngsStart failed: interError \n");
        return m_status.load();
    }
    // Only one batch may be open, whether it adds or switches.
    if (m_adding || m_switching) {
        OverlayLog("***FaceSceneOverlay AddDecoratePngsStart failed: isBusy \n");
        return SD_IsBusy;
    }
    m_adding = true;
    OverlayLog("***FaceSceneOverlay AddDecoratePngsStart Success \n");
    return SD_OK;
}

std::int32_t FaceSceneOverlay::SwitchDecoratePngsStart()
{
    OverlayLog("***FaceSceneOverlay SwitchDecoratePngsStart start");
    if (!IsReady()) {
        OverlayLog("***FaceSceneOverlay SwitchDecoratePngsStart failed: interError \n");
        return m_status.load();
    }
    if (m_adding || m_switching) {
        OverlayLog("***FaceSceneOverlay SwitchDecoratePngsStart failed: isBusy\n");
        return SD_IsBusy;
    }
    m_switching = true;
    // Backgrounds are dropped when the switch opens, not when it is committed.
    m_sceneEngine->DropBackgrounds();
    OverlayLog("***FaceSceneOverlay SwitchDecoratePngsStart Success\n");
    return SD_OK;
}

// Shared end of both batch kinds; the caller has already checked that the overlay is ready and the
// right batch is open.
std::int32_t FaceSceneOverlay::Commit(bool adding)
{
    // Composing comes before the lock, so a frame being drawn does not have to wait for it.
    m_sceneEngine->Compose();
    // Does not wait for a frame being drawn. On SD_IsBusy the batch flag stays set, so the caller
    // can repeat the end call, which composes again.
    std::unique_lock<std::mutex> lock(m_lock, std::try_to_lock);
    if (!lock.owns_lock()) {
        OverlayLog(adding ? "***FaceSceneOverlay AddDecoratePngsEnd failed: isBusy\n"
                          : "***FaceSceneOverlay SwitchDecoratePngsEnd failed: isBusy!\n");
        return SD_IsBusy;
    }
    if (adding) {
        m_faceEngine->AddAppendDecoratePngsToDisplay();
    } else {
        m_faceEngine->SwitchAppendDecoratePngsToDisplay();
    }
    m_sceneEngine->SwapRings();
    // Set even when the batch held no picture; from here on DecorateFrame goes past its
    // SD_DontDecorate return.
    m_hasContent.store(true);
    if (adding) {
        m_adding = false;
    } else {
        m_switching = false;
    }
    // Released before logging, so that the video thread does not wait for the log call.
    lock.unlock();
    OverlayLog(adding ? "***FaceSceneOverlay AddDecoratePngsEnd Success\n"
                      : "***FaceSceneOverlay SwitchDecoratePngsEnd Success!\n");
    return SD_OK;
}

std::int32_t FaceSceneOverlay::AddDecoratePngsEnd()
{
    OverlayLog("***FaceSceneOverlay AddDecoratePngsEnd Start!");
    if (!IsReady()) {
        OverlayLog("***FaceSceneOverlay AddDecoratePngsEnd failed: interError\n");
        return m_status.load();
    }
    // Tested before m_adding, so ending the wrong kind of batch reports busy, and
    // SD_NotStartPngsAddError means that no batch is open.
    if (m_switching) {
        OverlayLog("***FaceSceneOverlay AddDecoratePngsEnd failed: isBusy\n");
        return SD_IsBusy;
    }
    if (!m_adding) {
        OverlayLog("***FaceSceneOverlay AddDecoratePngsEnd failed: SD_NotStartPngsAddError\n");
        return SD_NotStartPngsAddError;
    }
    return Commit(true);
}

std::int32_t FaceSceneOverlay::SwitchDecoratePngsEnd()
{
    OverlayLog("***FaceSceneOverlay SwitchDecoratePngsEnd Start!");
    if (!IsReady()) {
        OverlayLog("***FaceSceneOverlay SwitchDecoratePngsEnd failed: interError\n");
        return m_status.load();
    }
    if (m_adding) {
        OverlayLog("***FaceSceneOverlay SwitchDecoratePngsEnd failed: isBusy!\n");
        return SD_IsBusy;
    }
    if (!m_switching) {
        OverlayLog("***FaceSceneOverlay SwitchDecoratePngsEnd failed: SD_NotStartPngsSwitchError!\n");
        return SD_NotStartPngsSwitchError;
    }
    return Commit(false);
}

std::int32_t FaceSceneOverlay::ClearAllDecoratePngs()
{
    OverlayLog("***FaceSceneOverlay ClearAllDecoratePngs start");
    if (!IsReady()) {
        OverlayLog("***FaceSceneOverlay ClearAllDecoratePngs failed: interError \n");
        return m_status.load();
    }
    // As in Commit, a frame being drawn makes this fail at once and nothing is cleared; the caller
    // has to try again.
    std::unique_lock<std::mutex> lock(m_lock, std::try_to_lock);
    if (!lock.owns_lock()) {
        OverlayLog("***FaceSceneOverlay ClearAllDecoratePngs failed: IsBusy \n");
        return SD_IsBusy;
    }
    // An open batch stays open, since m_adding and m_switching are not touched. Later frames
    // return SD_DontDecorate until the next commit, though the beauty passes still run on them.
    m_hasContent.store(false);
    m_faceEngine->ClearAllDecoratePngs();
    m_sceneEngine->ClearAll();
    lock.unlock();
    OverlayLog("***FaceSceneOverlay ClearAllDecoratePngs Success\n");
    return SD_OK;
}

std::int32_t FaceSceneOverlay::AppendPng(std::uint64_t id, std::int32_t kind, const char16_t* pngPath,
                                         FacePoint point1, FacePoint point2, std::int32_t layerIndex)
{
    OverlayLog("***FaceSceneOverlay AppendPng Start!");
    if (!IsReady()) {
        OverlayLog("***FaceSceneOverlay AppendPng[%" PRIu64 "] failed: interError\n", id);
        return m_status.load();
    }
    // Pictures are accepted only between a start call and its end call.
    if (!m_adding && !m_switching) {
        OverlayLog("***FaceSceneOverlay AppendPng[%" PRIu64 "] failed: SD_NotStartPngsAddSwitchError \n", id);
        return SD_NotStartPngsAddSwitchError;
    }
    const std::u16string path = PathText(pngPath);
    OverlayLog("*****FaceSceneOverlay AppendPng[%" PRIu64
               "]:Style:%s\n, PngPath:%s, \nPoint1:(%d,%d), Point2(%d,%d), layerIndex:%d",
               id, StyleName(kind), ToUtf8(path.c_str()).c_str(), point1.x, point1.y, point2.x, point2.y,
               layerIndex);
    if (FaceDecorate::IsFaceDecorateStyle(kind)) {
        // Set before the load and kept even if it fails. Only Init clears it, so it means that a
        // face picture was once offered, not that one is on show.
        m_faceUsed.store(true);
        const std::int32_t result = m_faceEngine->AppendPng(id, kind, path, point1, point2, layerIndex);
        OverlayLog("***FaceSceneOverlay AppendPng[%" PRIu64 "] IsFaceDecorateStyle:%s end\n", id,
                   StatusName(result));
        return result;
    }
    if (kind >= FSD_Scene_Static && kind <= FSD_Award) {
        m_sceneUsed.store(true);
        const std::int32_t result = m_sceneEngine->AppendPng(id, kind, path, point1, point2, layerIndex);
        OverlayLog("***FaceSceneOverlay AppendPng[%" PRIu64 "] IsSceneDecorateStyle:%s end\n", id,
                   StatusName(result));
        return result;
    }
    OverlayLog("***FaceSceneOverlay AppendPng[%" PRIu64 "] failed: SD_InputStyleError end\n", id);
    return SD_InputStyleError;
}

std::int32_t FaceSceneOverlay::AppendPngS(std::uint64_t id, std::int32_t kind,
                                          const char16_t* const* pngPaths, float fps, std::int32_t pngCount,
                                          FacePoint point1, FacePoint point2, std::int32_t layerIndex)
{
    OverlayLog("***FaceSceneOverlay AppendPngS Start!");
    if (!IsReady()) {
        OverlayLog("***FaceSceneOverlay AppendPngS failed: interError \n");
        return m_status.load();
    }
    if (!m_adding && !m_switching) {
        OverlayLog("***FaceSceneOverlay AppendPngS[%" PRIu64 "] failed: SD_NotStartPngsAddSwitchError\n", id);
        return SD_NotStartPngsAddSwitchError;
    }
    // The list can be shorter than pngCount when an entry is null. The original count is still
    // passed on, which lets the pendant notice the gap and refuse the sequence.
    const std::vector<std::u16string> paths = PathList(pngPaths, pngCount);
    const std::string first = paths.empty() ? std::string("(null)") : ToUtf8(paths.front().c_str());
    OverlayLog(
        "*****FaceSceneOverlay AppendPngS [%" PRIu64
        "]:Style:%s\n,Fps:%f, PngNum:%d,\n PngPath0:%s, \nPoint1:(%d,%d), Point2(%d,%d), layerIndex:%d",
        id, StyleName(kind), static_cast<double>(fps), pngCount, first.c_str(), point1.x, point1.y, point2.x,
        point2.y, layerIndex);
    if (FaceDecorate::IsFaceDecorateStyle(kind)) {
        m_faceUsed.store(true);
        const std::int32_t result =
            m_faceEngine->AppendPngS(id, kind, paths, fps, pngCount, point1, point2, layerIndex);
        OverlayLog("***FaceSceneOverlay AppendPngS[%" PRIu64 "] IsFaceDecorateStyle: %s end \n", id,
                   StatusName(result));
        return result;
    }
    if (kind >= FSD_Scene_Static && kind <= FSD_Award) {
        m_sceneUsed.store(true);
        const std::int32_t result =
            m_sceneEngine->AppendPngS(id, kind, paths, fps, pngCount, point1, point2, layerIndex);
        OverlayLog("***FaceSceneOverlay AppendPngS[%" PRIu64 "] IsSceneDecorateStyle: %s end \n", id,
                   StatusName(result));
        return result;
    }
    OverlayLog("***FaceSceneOverlay AppendPngS[%" PRIu64 "] failed: SD_InputStyleError \n", id);
    return SD_InputStyleError;
}

void FaceSceneOverlay::WhitenFrame(std::uint8_t* data, int width, int height, int stride,
                                   int colourType) const
{
    // Brightens by 307/256, about 1.2: 100 becomes 119. The limit keeps the result within a byte,
    // as 213 gives 255 while 214 would give 256.
    const auto whiten = [](std::uint8_t v) {
        return static_cast<std::uint8_t>(v < 214 ? (v * 307) >> 8 : 255);
    };
    if (colourType == kFrameBgr24) {
        for (int i = 0; i < height; ++i) {
            // Rows are found by stride, so padding bytes at the row ends are left alone.
            std::uint8_t* row = data + static_cast<std::ptrdiff_t>(i) * stride;
            for (int j = 0; j < width * 3; ++j) {
                row[j] = whiten(row[j]);
            }
        }
    } else if (colourType == kFrameI420) {
        // Only the luma plane, the first width x height bytes, is brightened; scaling chroma would
        // shift the colours.
        const std::size_t area = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
        for (std::size_t i = 0; i < area; ++i) {
            data[i] = whiten(data[i]);
        }
    }
}

std::int32_t FaceSceneOverlay::DecorateFrame(std::uint8_t* data, std::int32_t width, std::int32_t height,
                                             std::int32_t stride, std::int32_t orientation,
                                             std::int32_t colourType, IFace** faces, std::int32_t faceCount)
{
    if (data == nullptr || width < 1 || height < 1 || stride < width) {
        return SD_InputImageSizeError;
    }
    // A packed row is three bytes a pixel: a shorter stride would walk past
    // the caller's buffer.
    if (colourType == kFrameBgr24 && stride < width * 3) {
        return SD_InputImageSizeError;
    }
    // Held to the end of the call so that UnInit cannot free the engines under a frame. It is
    // taken before m_lock.
    std::shared_lock<std::shared_mutex> engines(m_engineGuard);
    CFaceInfo face{};
    bool haveFace = false;
    // Only the first face is used, however many are passed.
    if (faces != nullptr && faceCount > 0 && faces[0] != nullptr) {
        faces[0]->GetFaceInfo(&face);
        haveFace = true;
    }
    const std::int32_t initColour = m_colourType.load();
    // The beauty passes read the frame in Init's layout; a frame of another
    // layout is left untouched.
    const bool sameLayout = colourType == initColour;
    // Runs ahead of the readiness and content checks, so a frame can be changed even when the call
    // returns SD_DontDecorate. Smoothing needs a face; whitening does not.
    if (sameLayout && haveFace && m_faceEngine) {
        m_faceEngine->SmoothFace(data, initColour, width, height, stride, face);
    }
    if (sameLayout && m_whiten.load()) {
        WhitenFrame(data, width, height, stride, initColour);
    }
    if (!IsReady()) {
        return m_status.load();
    }
    if (!sameLayout) {
        return SD_InputColorError;
    }
    if (!m_hasContent.load()) {
        return SD_DontDecorate;
    }
    // The video thread waits here, whereas Commit and the clear only try the lock, so it is the
    // control side that gives way.
    std::lock_guard<std::mutex> lock(m_lock);
    std::int32_t result = SD_OK;
    // A negative x in the first landmark means there is no usable face position, and the pendants
    // are skipped without an error.
    if (m_faceUsed.load() && faceCount > 0 && haveFace && face.landmarks[0].x >= 0) {
        if (m_faceEngine->DrawPendants(data, width, height, stride, colourType, face) < 0) {
            result = SD_InterError;
        }
    }
    if (m_sceneUsed.load()) {
        // The scene is drawn last and so covers the pendants where they overlap. It is drawn even
        // if the pendants failed, and a failure of either engine gives SD_InterError.
        if (m_sceneEngine->DrawFrame(data, width, height, stride, colourType, orientation) == -1) {
            result = SD_InterError;
        }
    }
    return result;
}

} // namespace faceoverlay
