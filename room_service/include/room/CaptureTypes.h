#pragma once

#include "room/RoomTypes.h"

#include <QImage>
#include <QSharedPointer>
#include <QtGlobal>
#include <functional>
#include <memory>

// The pixel layout of an SVideoFrame.
enum class VideoFrameFormat : int
{
    I420 = 0,   // three planes
    Bgra32 = 1, // one packed plane: blue, green, red, unused
};

// Defined by the push engine: carries the FFmpeg frame a push encodes from.
struct SFrameContext;

// One frame of the local video input, drawn from the capture sources' pools.
// The planes point into a pooled buffer that stays valid while the frame
// lives; `image` is a view over plane 0 of a Bgra32 frame (no copy), so a
// holder that keeps the picture beyond the frame copies it.
struct QZROOM_API SVideoFrame
{
    int format = 0; // a VideoFrameFormat value
    std::shared_ptr<void> owner;
    int strides[4] = {0, 0, 0, 0};
    int width = 0;
    int height = 0;
    quint8* planes[4] = {nullptr, nullptr, nullptr, nullptr};
    std::shared_ptr<void> owner2;
    QImage image;
    qint64 timestampMs = 0;
    // Set by the push engine on the frames it makes: the FFmpeg frame to
    // encode from, and microseconds since the push began.
    std::shared_ptr<SFrameContext> frame_context;
    qint64 pts = 0;
};

// Capture parameters, made zero-filled for every sizing and handed over.
struct QZROOM_API SCaptureParam
{
    QZWindowHandle winId = 0;
    qint32 x = 0;
    qint32 y = 0;
    qint32 w = 0;
    qint32 h = 0;
    qint32 dst_w = 0;
    qint32 dst_h = 0;
    // 1: the pointer is drawn into the picture; also marks the sharing sources.
    qint32 cursor = 0;
    qint32 fps = 0;
    // With cursor 1: the desktop's screen-sharing source.
    bool share = true;
};

// The capture-source face that engines and boards read frames through.
// Threads: getVideoFrame on the consumer's thread.
class QZROOM_API ICaptureExtendVideoSource
{
public:
    virtual ~ICaptureExtendVideoSource() = default;
    // The oldest queued frame; it stays queued while it is the only one.
    // Empty when nothing is queued.
    virtual QSharedPointer<SVideoFrame> getVideoFrame() = 0;
};

// Where the room hands screen-sharing frames; declared by the caller side.
class QZROOM_API ICaptureRender
{
public:
    virtual ~ICaptureRender() = default;
    virtual void OnCaptureFrame(const QSharedPointer<SVideoFrame>& frame) = 0;
};

// Screen facts the user interface hands to the room service, so that the
// service needs no widget header.
class QZROOM_API IScreenFacts
{
public:
    virtual ~IScreenFacts() = default;
    virtual QZWindowHandle DesktopWindow() = 0;
    // Width and height of the window's client area; false when unknown.
    virtual bool ClientSize(QZWindowHandle window, int& width, int& height) = 0;
    virtual float DevicePixelRatio() = 0;
};

// The marked area of the capture overlay: top-left in device pixels of the
// screen, size in logical pixels.
struct SRect
{
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
};

// The screen-sharing overlay as the room service sees it: a window that
// marks the shared area and reports where the user drops it. Made by the
// user interface's maker; every call may come from any thread (the
// implementation hops to the GUI thread), the callback runs on the GUI
// thread.
class QZROOM_API ICaptureOverlay
{
public:
    virtual ~ICaptureOverlay() = default;
    virtual void setRect(std::shared_ptr<SRect> rect) = 0;
    virtual void setCornersVisible(bool visible) = 0;
    virtual void setRectChangedCallback(std::function<void(std::shared_ptr<SRect>)> callback) = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    // The rectangle last reported to the callback; false before the first.
    virtual bool lastRect(SRect& rect) = 0;
};

using CaptureOverlayMaker = std::function<std::unique_ptr<ICaptureOverlay>()>;

// Set once by the user interface beside the screen facts; an empty maker
// leaves screen sharing without an overlay.
QZROOM_API void SetCaptureOverlayMaker(CaptureOverlayMaker maker);
QZROOM_API CaptureOverlayMaker GetCaptureOverlayMaker();
