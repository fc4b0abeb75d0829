#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QtGui/qwindowdefs.h>
#include <string>

struct xcb_connection_t;

// Captures run on threads of their own (a share's or a recording's capture
// thread), while Qt's X connection, its screens and its pixmaps belong to
// the GUI thread: a grab through them off that thread makes X events on
// the capture thread that Qt's GUI thread then frees. So a capture reads
// what it needs of Qt once, on the GUI thread (ScreenFacts.cpp, the one
// file of the capture layer that may touch Qt's screens), and grabs
// through an X connection of its own.
namespace capture_detail {

// What a capture needs of the program's screen, as Qt's GUI thread saw it.
struct ScreenFacts
{
    enum class Kind
    {
        // Not yet read on the GUI thread.
        Unknown = 1,
        // Not on an X11 screen (the offscreen or another platform): no
        // capture can work.
        NotX = 2,
        X = 3
    };
    Kind kind = Kind::Unknown;
    // The X display Qt's connection opened. A standard string: the facts
    // are copied between threads, and a copy of Qt's shared text let go on
    // one thread races Qt's own assignment on another for the checker,
    // which cannot see Qt's count.
    std::string display;
    // Qt's scale of logical to device pixels on the primary screen.
    qreal scale = 1;
    // The primary screen in device pixels.
    QRect primaryNative;
};

// On the GUI thread: read from Qt now and kept. On another thread: the
// facts last read; when none were, a read is posted to the GUI thread (no
// wait) and Unknown comes back, so a later call has them.
ScreenFacts CurrentScreenFacts();

// A connection of its own to the program's X display (the facts'), opened
// on the thread that makes it and closed with it. Touches nothing of Qt's
// GUI: usable from any one thread at a time.
class XcbLink
{
public:
    explicit XcbLink(const std::string& display);
    ~XcbLink();
    XcbLink(const XcbLink&) = delete;
    XcbLink& operator=(const XcbLink&) = delete;

    bool IsValid() const { return conn_ != nullptr; }
    // Screen position of the window's (0, 0); window 0 is the root.
    bool Origin(WId window, QPoint* origin) const;
    // Client size of the window; window 0 is the root.
    bool Size(WId window, QSize* size) const;
    // The pointer's position on the root, in device pixels.
    bool Pointer(QPoint* position) const;
    // The part `rect` (device pixels of the window; for window 0, of the
    // primary screen at `screenOrigin`) as it is on screen, windows above
    // included: the picture Qt's screen grab gives (RGB32 on a 24-bit
    // screen, premultiplied ARGB32 on a 32-bit one). Null when the window
    // is gone or the screen's format is another.
    QImage Grab(WId window, const QRect& rect, const QPoint& screenOrigin) const;

    // The window's own picture, kept off screen by the composite extension
    // (windows above it, and the screen around it, are not in it).
    //
    // Whether the server offers window pictures (composite 0.2 or later).
    bool HasComposite() const;
    // Asks the server to keep the window's picture off screen as well; an
    // X error comes back as its name and code.
    bool Redirect(WId window, QString* error, int* code) const;
    void Unredirect(WId window) const;
    // The whole picture as the window holds it now (device pixels; RGB32
    // for a 24-bit window, premultiplied ARGB32 for a 32-bit one), read
    // through shared memory where the server offers it. Null when the
    // window is gone or not shown.
    QImage GrabContent(WId window) const;
    // The pointer in the window's own device pixels, when it is over it.
    bool PointerIn(WId window, QPoint* position) const;

private:
    // The errors of requests made without an error out (a window gone
    // between two calls) come as events, the only ones that arrive: each
    // call drops them as it ends, so that none pile up.
    struct EventsDropped
    {
        explicit EventsDropped(const XcbLink* link) : link(link) {}
        ~EventsDropped() { link->DropEvents(); }
        const XcbLink* link;
    };
    void DropEvents() const;

    QImage ReadImage(quint32 drawable, quint16 width, quint16 height, QImage::Format format) const;
    bool EnsureSharedBuffer(size_t bytes) const;
    void ReleaseSharedBuffer() const;

    xcb_connection_t* conn_ = nullptr;
    quint32 root_ = 0;
    // The shared-memory segment window pictures are read into, grown to
    // the largest picture read so far (mutable: a grab's scratch space).
    mutable quint32 shmSegment_ = 0;
    mutable void* shmAddress_ = nullptr;
    mutable size_t shmBytes_ = 0;
    mutable int shmState_ = 0; // 0 unknown, 1 usable, 2 not offered
    // The last picture read, written again by the next read of its size.
    mutable QImage kept_;
};

// The part `rect` (logical pixels of the window, as Qt's screen grab takes
// them) of the window's picture through `link`; a null image when the
// rectangle is empty or the grab failed.
QImage GrabWindowRect(const XcbLink& link, const ScreenFacts& facts, WId window, const QRect& rect);

// The pointer's position in logical pixels, as QCursor::pos() gives it.
bool PointerPosition(const XcbLink& link, const ScreenFacts& facts, QPoint* position);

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
