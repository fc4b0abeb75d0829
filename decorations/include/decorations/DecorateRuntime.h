#pragma once

// The decoration runtime on the local camera's frames: one object per
// process that owns one face scene overlay, applies the decoration list the
// classroom chose (UTF-8 JSON, an array of {"id", "x", "y", "cx", "cy"}),
// passes every frame through the overlay with the faces the face detector
// found, and carries the beautify settings. A stand-alone beautify object
// serves when there is no runtime.
//
// The overlay library (libFaceSceneOverlay.so) is opened only by its
// absolute path beside the program; without it frames pass untouched.
//
// Threads: the room's input worker thread (it runs a Qt event loop) makes,
// initialises, feeds and deletes the objects. Init, Uninit, ResetDecorations,
// ClearDecorations and the beautify setters refuse other threads (false).

#include "decorations/FaceInfo.h"
#include "decorations/QZDecorateExport.h"

#include <cstdint>

class QZDECORATE_API IVideoFrameProcess
{
public:
    // pixelSelector 1: packed B, G, R; 2: I420. orientationSelector 0:
    // upright; 2: turned by 180 degrees. False for sizes below 1 or other
    // selectors.
    virtual bool SetVideoFormat(std::int32_t pixelSelector, std::int32_t orientationSelector,
                                std::int32_t width, std::int32_t height) = 0;
    // Draws into the frame in place; false without an overlay.
    virtual bool ProcessVideoFrame(std::uint8_t* data, std::int32_t width, std::int32_t height,
                                   std::int32_t stride, IFace** faces, std::int32_t faceCount) = 0;

protected:
    ~IVideoFrameProcess() = default;
};

class QZDECORATE_API IFaceBeautify
{
public:
    static constexpr std::int32_t kSmoothLevel = 1; // 0 to 3
    static constexpr std::int32_t kWhiten = 2;      // 0 off, 1 on

    virtual bool SetBeautifyParam(std::int32_t param, std::int32_t value) = 0;
    virtual bool GetBeautifyParam(std::int32_t param, std::int32_t* out) = 0;

protected:
    ~IFaceBeautify() = default;
};

class QZDECORATE_API IDecorateRuntime
{
public:
    virtual ~IDecorateRuntime() = default;
    virtual bool Init() = 0;
    virtual bool Uninit() = 0;
    // The whole current list; entries already applied are not sent again.
    // False when it does not parse or names an unknown decoration (nothing
    // reached the overlay then) or when an entry failed on the overlay.
    virtual bool ResetDecorations(const char* json) = 0;
    virtual bool ClearDecorations() = 0;
};

// Exported for the room's binding; nothing uses it.
class QZDECORATE_API QZDecorateQt
{
public:
    QZDecorateQt() = default;
    QZDecorateQt& operator=(const QZDecorateQt&) { return *this; }
    QZDecorateQt& operator=(QZDecorateQt&&) noexcept { return *this; }
};
