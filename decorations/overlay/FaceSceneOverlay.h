#pragma once

// The overlay object behind IFaceSceneOverlay: validates every call, routes
// the kinds 1 to 7 to the face engine and 8 to 10 to the scene engine, runs
// the batch protocol (start, appends, end) so that a whole set changes at
// once, writes the library's log, and smooths, whitens and decorates the
// frames.
//
// Threads: the control thread calls everything but DecorateFrame, the video
// thread DecorateFrame. Batch ends and the clear only try the frame lock
// (SD_IsBusy when a frame is drawn), so configuration never stalls the
// video. Init, UnInit and the destructor replace or free the engines, so
// they take the engine guard exclusively and wait for a frame in progress;
// DecorateFrame holds it shared for its whole run.

#include "decorations/IFaceSceneOverlay.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <shared_mutex>

namespace faceoverlay {

class FaceDecorate;
class SceneDecorate;

class FaceSceneOverlay final : public IFaceSceneOverlay
{
public:
    FaceSceneOverlay();
    ~FaceSceneOverlay() override;

    std::int32_t Init(std::int32_t colourType, std::int32_t width, std::int32_t height) override;
    void UnInit() override;
    void SetBeauty(std::int32_t smoothLevel, bool whiten, float beautyArg1, float beautyArg2) override;
    std::int32_t AddDecoratePngsStart() override;
    std::int32_t AddDecoratePngsEnd() override;
    std::int32_t SwitchDecoratePngsStart() override;
    std::int32_t SwitchDecoratePngsEnd() override;
    std::int32_t AppendPng(std::uint64_t id, std::int32_t kind, const char16_t* pngPath, FacePoint point1,
                           FacePoint point2, std::int32_t layerIndex) override;
    std::int32_t AppendPngS(std::uint64_t id, std::int32_t kind, const char16_t* const* pngPaths, float fps,
                            std::int32_t pngCount, FacePoint point1, FacePoint point2,
                            std::int32_t layerIndex) override;
    std::int32_t ClearAllDecoratePngs() override;
    std::int32_t DecorateFrame(std::uint8_t* data, std::int32_t width, std::int32_t height,
                               std::int32_t stride, std::int32_t orientation, std::int32_t colourType,
                               IFace** faces, std::int32_t faceCount) override;

    // For tests: the engines of an initialised object.
    FaceDecorate* FaceEngine() const { return m_faceEngine.get(); }
    SceneDecorate* SceneEngine() const { return m_sceneEngine.get(); }

private:
    bool IsReady();
    std::int32_t Commit(bool adding);
    void WhitenFrame(std::uint8_t* data, int width, int height, int stride, int colourType) const;

    std::atomic<bool> m_initialised{false};
    bool m_adding = false;
    bool m_switching = false;
    std::atomic<bool> m_hasContent{false};
    std::mutex m_lock;
    // Keeps Init, UnInit and the destructor away from a frame in progress.
    std::shared_mutex m_engineGuard;
    std::atomic<bool> m_sceneUsed{false};
    std::atomic<bool> m_faceUsed{false};
    std::atomic<std::int32_t> m_colourType{0};
    std::atomic<std::int32_t> m_status{SD_OK};
    std::int32_t m_width = 0;
    std::int32_t m_height = 0;
    std::int32_t m_frameCount = 50;
    float m_fps = 10.0F;
    std::unique_ptr<SceneDecorate> m_sceneEngine;
    std::unique_ptr<FaceDecorate> m_faceEngine;
    std::atomic<bool> m_whiten{false};
    float m_beautyArg1 = 0.0F;
    float m_beautyArg2 = 0.0F;
};

} // namespace faceoverlay
