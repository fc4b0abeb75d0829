#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QtGui/qwindowdefs.h>
#include <memory>

struct xcb_connection_t;

namespace capture_detail {

// True when the application runs on an X11 screen (not the offscreen or
// another platform); the only case in which a capture can work.
bool HasX11Screen();

// Own connection to the X server, for the window facts Qt does not give
// for foreign window ids. Safe to use from the capture thread.
class XcbLink
{
public:
    XcbLink();
    ~XcbLink();
    XcbLink(const XcbLink&) = delete;
    XcbLink& operator=(const XcbLink&) = delete;

    bool IsValid() const { return conn_ != nullptr; }
    // Screen position of the window's (0, 0); window 0 is the root.
    bool Origin(WId window, QPoint* origin) const;
    // Client size of the window; window 0 is the root.
    bool Size(WId window, QSize* size) const;

private:
    xcb_connection_t* conn_ = nullptr;
    quint32 root_ = 0;
};

// The part `rect` (window coordinates) of the window's picture as it is on
// screen; a null image when the rectangle is empty or the grab failed.
QImage GrabWindowRect(WId window, const QRect& rect);

// Our own 24 x 24 pointer picture, drawn with its tip at `pos`.
void DrawCursor(QImage& canvas, const QPoint& pos);

// Stretches `picture` over the whole canvas (smooth or fast).
enum class Scaling
{
    Smooth = 1,
    Fast = 2
};
void StretchInto(QImage& canvas, const QImage& picture, Scaling scaling);

// Copies the canvas, packed row after row as blue, green, red, unused.
void CopyOut(const QImage& canvas, unsigned char* data);

} // namespace capture_detail
