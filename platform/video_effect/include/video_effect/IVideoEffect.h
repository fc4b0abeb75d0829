#pragma once

// libQZVideoEffect: background replacement for the video effect server.
// The server hands over one I420 frame at a time; the library works on its
// own thread and hands a processed copy back through the frame callback,
// on that thread. The person in front of the camera is found from the face
// libfacedetect sees: a head-and-shoulders silhouette, feathered, is kept
// and everything else shows the background picture (scaled to the frame,
// 640 x 480 in a class). A frame without a face comes back unchanged.
//
// The records' layouts are fixed (the offsets are checked below): the
// server and the library are built apart and meet only through them.
//
// Threads: create, initialize, enableLog, enable and release from one
// thread; processFrame from one thread at a time; the callback runs on the
// library's worker thread and must not drop the last reference to the
// library object.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#define QZVIDEOEFFECT_API __attribute__((visibility("default")))

struct SVideoEffectParam
{
    bool gpu = false;               // 0: no GPU here; frames are worked on the CPU
    std::int32_t effectType = 0;    // 4: 2 replaces the background
    std::string backgroundPath;     // 8: a picture OpenCV can read (JPEG, PNG)
    bool replaceBackground = false; // 40
    bool blurBackground = false;    // 41: not offered; the picture is shown as it is
    std::uint8_t reserved42[6] = {};
};

// Frame formats (offset 0): 0 I420 in three planes.
constexpr std::int32_t kVideoFrameFormatI420 = 0;
// Pixel layout (offset 4): 3 planar I420 without row padding.
constexpr std::int32_t kVideoFramePixelI420 = 3;
constexpr std::int32_t kVideoEffectTypeBackground = 2;

struct SVideoFrame
{
    std::int32_t format = 0;    // 0
    std::int32_t pixelType = 0; // 4
    // 8, 12: the frame's size. 0 x 0 counts as 640 x 480, the class
    // camera's size, when the Y stride is 640.
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int64_t frameNumber = 0; // 16: passed through unchanged
    std::uint8_t* y = nullptr;    // 24
    std::uint8_t* u = nullptr;    // 32
    std::uint8_t* v = nullptr;    // 40
    std::int64_t timestampUs = 0; // 48: when the library delivered the frame
    std::uint8_t reserved56[32] = {};
    std::int32_t yStride = 0; // 88
    std::int32_t uStride = 0; // 92
    std::int32_t vStride = 0; // 96
    std::uint8_t reserved100[28] = {};
};

static_assert(sizeof(std::string) == 32, "the path is a 32-byte library string");
static_assert(offsetof(SVideoEffectParam, gpu) == 0, "param layout");
static_assert(offsetof(SVideoEffectParam, effectType) == 4, "param layout");
static_assert(offsetof(SVideoEffectParam, backgroundPath) == 8, "param layout");
static_assert(offsetof(SVideoEffectParam, replaceBackground) == 40, "param layout");
static_assert(offsetof(SVideoEffectParam, blurBackground) == 41, "param layout");
static_assert(sizeof(SVideoEffectParam) == 48, "param layout");
static_assert(offsetof(SVideoFrame, format) == 0, "frame layout");
static_assert(offsetof(SVideoFrame, pixelType) == 4, "frame layout");
static_assert(offsetof(SVideoFrame, width) == 8, "frame layout");
static_assert(offsetof(SVideoFrame, height) == 12, "frame layout");
static_assert(offsetof(SVideoFrame, frameNumber) == 16, "frame layout");
static_assert(offsetof(SVideoFrame, y) == 24, "frame layout");
static_assert(offsetof(SVideoFrame, u) == 32, "frame layout");
static_assert(offsetof(SVideoFrame, v) == 40, "frame layout");
static_assert(offsetof(SVideoFrame, yStride) == 88, "frame layout");
static_assert(offsetof(SVideoFrame, uStride) == 92, "frame layout");
static_assert(offsetof(SVideoFrame, vStride) == 96, "frame layout");
static_assert(sizeof(SVideoFrame) == 128, "frame layout");

// Results of enable and processFrame.
enum VideoEffectCode : std::int32_t
{
    kVideoEffectOk = 0,
    kVideoEffectBadFrame = -1,    // missing planes, bad size or strides
    kVideoEffectNotEnabled = -2,  // before enable or after release
    kVideoEffectUnsupported = -3, // another format or pixel layout
    kVideoEffectNotInitialized = -4,
};

class QZVIDEOEFFECT_API IVideoEffect
{
public:
    using FrameCallback = std::function<void(std::shared_ptr<SVideoFrame>)>;

    IVideoEffect() = default;
    IVideoEffect(const IVideoEffect&) = default;
    IVideoEffect& operator=(const IVideoEffect&) = default;
    virtual ~IVideoEffect();

    // Reads the background picture; false when it cannot be read or the
    // parameters ask for something else than a background replacement.
    virtual bool initialize(std::shared_ptr<SVideoEffectParam> param) = 0;
    // Appends the library's lines to that file (empty: none).
    virtual void enableLog(bool on, std::string path) = 0;
    // Starts the worker thread; 0, or kVideoEffectNotInitialized.
    virtual std::int32_t enable() = 0;
    // Ends the worker; a frame still inside is dropped. No more frames.
    virtual void release() = 0;
    // Frames pass through unchanged until enable is called again.
    virtual std::int32_t disable() = 0;
    // Copies the frame's planes (the caller may reuse them at once) and
    // queues it; a frame still waiting is replaced. 0 when accepted.
    virtual std::int32_t processFrame(std::shared_ptr<SVideoFrame> frame) = 0;
    virtual void setFrameCallback(FrameCallback callback) = 0;

    // A new library object; null when none can be made.
    static std::shared_ptr<IVideoEffect> create();
};
