#pragma once

#include "common/QZExport.h"

#include <QObject>
#include <QRect>
#include <QtGui/qwindowdefs.h>
#include <cstddef>

// Frame source of screen sharing: copies a window's picture, scaled to the
// output size fixed by Init, into a buffer the caller owns.
//
// Buffer contract of GetWndData: dstW * dstH pixels, rows top-down with no
// padding, 4 bytes a pixel in the order blue, green, red, unused. The caller
// passes the buffer's length; a shorter buffer is refused.
//
// Threads: no locks. One capture thread calls Init and GetWndData; a caller
// that moves the capture rectangle from another thread must not do so
// during a capture.
class QZ_API ScreenshotBase : public QObject
{
    Q_OBJECT
public:
    // The creator owns the object: the parent is not handed to QObject.
    explicit ScreenshotBase(QObject* parent = nullptr);
    ~ScreenshotBase() override;

    // window: a native window id; 0 stands for the whole screen.
    virtual void Init(const WId& window, const int& dstW, const int& dstH);
    virtual void UnInit();
    // The base captures nothing and reports success.
    virtual bool GetWndData(int cursorFlag, unsigned char* data, size_t dataLen);

    // The rectangle to capture, in the window's own coordinates.
    void SetCaptureRect(const int& x, const int& y, const int& w, const int& h);

    WId Window() const { return window_; }
    int DstWidth() const { return dstW_; }
    int DstHeight() const { return dstH_; }
    QRect CaptureRect() const { return QRect(capture_x_, capture_y_, capture_w_, capture_h_); }
    // Bytes a capture writes for the current output size (0 when a side is not positive).
    size_t FrameBytes() const;

protected:
    // Null buffer, a non-positive output side or a buffer shorter than one
    // frame: logs under `function` and answers false.
    bool CheckBuffer(const char* function, const unsigned char* data, size_t dataLen) const;

    WId window_ = 0;
    int dstW_ = 640;
    int dstH_ = 480;
    int capture_x_ = 0;
    int capture_y_ = 0;
    int capture_w_ = 0;
    int capture_h_ = 0;
};
