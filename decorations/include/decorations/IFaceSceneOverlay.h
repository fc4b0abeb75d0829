#pragma once

// The face scene overlay library (libFaceSceneOverlay.so, no Qt): face
// pendants that follow the landmarks of the first face, full-frame scene
// backgrounds and award pictures, skin smoothing and whitening, drawn in
// place into the caller's camera frames. The decoration library opens it by
// path, looks up the two C functions below and closes it again.
//
// Frame colour types: 1 packed B, G, R with a row stride (at least 3 x
// width); 3 planar I420 without row padding.
//
// Threads: one control thread for every operation but DecorateFrame, one
// video thread for DecorateFrame. Batch ends and ClearAllDecoratePngs answer
// SD_IsBusy rather than wait for a frame in progress; Init, UnInit and the
// destructor wait for it.

#include "decorations/FaceInfo.h"

#include <cstdint>

enum SDStatus : std::int32_t
{
    SD_OK = 1,
    SD_ReInitError = 2,
    SD_InputStyleError = 3,
    SD_PngBufferInitError = 4,
    SD_PngLoadError = 5,
    SD_DynamicPngNumError = 6,
    SD_DynamicPngFpsError = 7,
    SD_IsBusy = 8,
    SD_InputPngNumFpsError = 9,
    SD_PngSizeError = 10,
    SD_InputColorError = 11,
    SD_InterColorError = 12,
    SD_InputImageSizeError = 13,
    SD_InputImagePathError = 14,
    SD_FaceDecorateInit_Error = 15,
    SD_SceneDecorateInit_Error = 16,
    SD_NotStartPngsAddError = 17,
    SD_NotStartPngsSwitchError = 18,
    SD_NotStartPngsAddSwitchError = 19,
    SD_InputPngReject = 20,
    SD_DontDecorate = 21,
    SD_InterError = 22,
    SD_SceneInitError = 23,
    SD_LeftPointOutRang = 24,
};

enum FSDStyle : std::int32_t
{
    FSD_LeftEar = 1,
    FSD_RightEar = 2,
    FSD_Mustache = 3,
    FSD_Goatee = 4,
    FSD_Nose = 5,
    FSD_Glasses = 6,
    FSD_Hat = 7,
    FSD_Scene_Static = 8,
    FSD_Scene_Dynamic = 9,
    FSD_Award = 10,
};

enum FrameColourType : std::int32_t
{
    kFrameBgr24 = 1,
    kFrameI420 = 3,
};

enum FrameOrientation : std::int32_t
{
    kFrameUpright = 1,
    kFrameTurned180 = 2,
};

class IFaceSceneOverlay
{
public:
    virtual ~IFaceSceneOverlay() = default;
    virtual std::int32_t Init(std::int32_t colourType, std::int32_t width, std::int32_t height) = 0;
    virtual void UnInit() = 0;
    virtual void SetBeauty(std::int32_t smoothLevel, bool whiten, float beautyArg1, float beautyArg2) = 0;
    virtual std::int32_t AddDecoratePngsStart() = 0;
    virtual std::int32_t AddDecoratePngsEnd() = 0;
    virtual std::int32_t SwitchDecoratePngsStart() = 0;
    virtual std::int32_t SwitchDecoratePngsEnd() = 0;
    // Paths are UTF-16, zero-terminated.
    virtual std::int32_t AppendPng(std::uint64_t id, std::int32_t kind, const char16_t* pngPath,
                                   FacePoint point1, FacePoint point2, std::int32_t layerIndex) = 0;
    virtual std::int32_t AppendPngS(std::uint64_t id, std::int32_t kind, const char16_t* const* pngPaths,
                                    float fps, std::int32_t pngCount, FacePoint point1, FacePoint point2,
                                    std::int32_t layerIndex) = 0;
    virtual std::int32_t ClearAllDecoratePngs() = 0;
    virtual std::int32_t DecorateFrame(std::uint8_t* data, std::int32_t width, std::int32_t height,
                                       std::int32_t stride, std::int32_t orientation, std::int32_t colourType,
                                       IFace** faces, std::int32_t faceCount) = 0;
};

// The library's two exports, looked up by name.
extern "C" {
using CreatIFaceSceneOverlayFn = IFaceSceneOverlay* (*)();
using DestroyIFaceSceneOverlayFn = void (*)(IFaceSceneOverlay*);
}
constexpr const char* kCreatIFaceSceneOverlayName = "CreatIFaceSceneOverlay";
constexpr const char* kDestroyIFaceSceneOverlayName = "DestroyIFaceSceneOverlay";
