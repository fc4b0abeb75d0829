/*
 * Reads pixels, window geometry and the pointer from an X server over a private XCB connection,
 * and holds the painting helpers that turn such a picture into a packed frame. XcbLink connects
 * once, in its constructor; after a failure its public calls return false or a null image. Grab
 * copies from the screen into a pixmap, GrabContent names a window's composite pixmap, and both
 * end in ReadImage, which reads through a shared-memory segment or else over the connection
 * itself. GrabContent needs the window redirected beforehand, by Redirect or by another client.
 * The const methods still change the segment and the kept image, so one thread at a time may use a
 * link.
 */
#include "capture/X11Capture.h"

#include <QPainter>
#include <QPainterPath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/composite.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

namespace capture_detail {

namespace {

// XCB allocates replies and errors with malloc and leaves them to the caller, so they must go back
// through free and not through delete.
struct FreeReply
{
    void operator()(void* reply) const { std::free(reply); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeReply>;

// Searches every screen, depth and visual in the connection's setup data. The result points into
// that data: it lives as long as the connection and must not be freed. Null means the server lists
// no such visual.
const xcb_visualtype_t* FindVisual(xcb_connection_t* conn, xcb_visualid_t id)
{
    for (xcb_screen_iterator_t screen = xcb_setup_roots_iterator(xcb_get_setup(conn)); screen.rem > 0;
         xcb_screen_next(&screen)) {
        for (xcb_depth_iterator_t depth = xcb_screen_allowed_depths_iterator(screen.data); depth.rem > 0;
             xcb_depth_next(&depth)) {
            for (xcb_visualtype_iterator_t visual = xcb_depth_visuals_iterator(depth.data); visual.rem > 0;
                 xcb_visualtype_next(&visual)) {
                if (visual.data->visual_id == id) {
                    return visual.data;
                }
            }
        }
    }
    return nullptr;
}

// The image format Qt gives a grab of this depth and visual; Invalid for
// the formats no capture here reads.
QImage::Format FormatOf(quint8 depth, const xcb_visualtype_t* visual)
{
    // Only red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7 passes. That is the order of
    // QImage's 32-bit formats, which lets ReadImage copy rows without moving any channel.
    if (visual == nullptr || visual->red_mask != 0xff0000 || visual->green_mask != 0xff00 ||
        visual->blue_mask != 0xff) {
        return QImage::Format_Invalid;
    }
    if (depth == 24) {
        return QImage::Format_RGB32;
    }
    if (depth == 32) {
        return QImage::Format_ARGB32_Premultiplied;
    }
    return QImage::Format_Invalid;
}

// Each coordinate is rounded on its own: (10, 21) at scale 1.5 becomes (15, 32), as 31.5 rounds
// up.
QPoint ToNative(const QPoint& logical, qreal scale)
{
    return QPoint(qRound(logical.x() * scale), qRound(logical.y() * scale));
}

} // namespace

// Leaves conn_ null on any failure; IsValid and the guards of the public methods test just that.
// With an empty display XCB falls back to the DISPLAY environment variable.
XcbLink::XcbLink(const std::string& display)
{
    int screenNumber = 0;
    xcb_connection_t* conn = xcb_connect(display.empty() ? nullptr : display.c_str(), &screenNumber);
    // xcb_connect reports a failure as an error state on a non-null connection, and even such a
    // connection has to be disconnected to free it.
    if (conn == nullptr || xcb_connection_has_error(conn) != 0) {
        if (conn != nullptr) {
            xcb_disconnect(conn);
        }
        return;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn));
    // The screen number is an index into the setup's list: for the display ":0.1" it is 1, so one
    // step reaches the second screen.
    for (int i = 0; i < screenNumber && it.rem > 0; ++i) {
        xcb_screen_next(&it);
    }
    if (it.rem <= 0 || it.data == nullptr) {
        xcb_disconnect(conn);
        return;
    }
    root_ = it.data->root;
    // Set last, so that a link counts as valid only once root_ is known.
    conn_ = conn;
}

XcbLink::~XcbLink()
{
    if (conn_ != nullptr) {
        // Before the disconnect, because the detach request still needs the connection.
        ReleaseSharedBuffer();
        xcb_disconnect(conn_);
    }
}

void XcbLink::DropEvents() const
{
    // Polling takes only what is there and does not wait for more; each event belongs to the
    // caller and is freed here.
    while (xcb_generic_event_t* event = xcb_poll_for_event(conn_)) {
        std::free(event);
    }
}

bool XcbLink::Origin(WId window, QPoint* origin) const
{
    if (conn_ == nullptr) {
        return false;
    }
    const EventsDropped dropped(this);
    const xcb_window_t w = window == 0 ? root_ : static_cast<xcb_window_t>(window);
    // Translating the window's (0, 0) to the root takes in every parent between them, such as a
    // window manager's frame. The window's geometry would give its place in the direct parent
    // only.
    Reply<xcb_translate_coordinates_reply_t> reply(
        xcb_translate_coordinates_reply(conn_, xcb_translate_coordinates(conn_, w, root_, 0, 0), nullptr));
    if (!reply) {
        return false;
    }
    *origin = QPoint(reply->dst_x, reply->dst_y);
    return true;
}

// A window that is gone gives no reply: the result is false and the caller's size keeps its old
// value.
bool XcbLink::Size(WId window, QSize* size) const
{
    if (conn_ == nullptr) {
        return false;
    }
    const EventsDropped dropped(this);
    const xcb_window_t w = window == 0 ? root_ : static_cast<xcb_window_t>(window);
    Reply<xcb_get_geometry_reply_t> reply(xcb_get_geometry_reply(conn_, xcb_get_geometry(conn_, w), nullptr));
    if (!reply) {
        return false;
    }
    *size = QSize(reply->width, reply->height);
    return true;
}

bool XcbLink::Pointer(QPoint* position) const
{
    if (conn_ == nullptr) {
        return false;
    }
    const EventsDropped dropped(this);
    Reply<xcb_query_pointer_reply_t> reply(
        xcb_query_pointer_reply(conn_, xcb_query_pointer(conn_, root_), nullptr));
    if (!reply) {
        return false;
    }
    *position = QPoint(reply->root_x, reply->root_y);
    return true;
}

QImage XcbLink::Grab(WId window, const QRect& rect, const QPoint& screenOrigin) const
{
    // The X protocol carries a width or height in 16 bits, so the casts below would turn 65536
    // into 0; larger sizes are refused before that.
    if (conn_ == nullptr || rect.width() <= 0 || rect.height() <= 0 || rect.width() > 0xffff ||
        rect.height() > 0xffff) {
        return QImage();
    }
    const EventsDropped dropped(this);
    Reply<xcb_get_geometry_reply_t> root(
        xcb_get_geometry_reply(conn_, xcb_get_geometry(conn_, root_), nullptr));
    if (!root) {
        return QImage();
    }
    xcb_window_t source = static_cast<xcb_window_t>(window);
    QPoint from = rect.topLeft();
    if (window == 0) {
        source = root_;
        // The root spans all monitors, while the rectangle counts from the primary screen: (10,
        // 20) with that screen at (1920, 0) is read from (1930, 20).
        from += screenOrigin;
    } else {
        // Asked only to learn whether the window still exists; the geometry itself is not used.
        Reply<xcb_get_geometry_reply_t> exists(
            xcb_get_geometry_reply(conn_, xcb_get_geometry(conn_, source), nullptr));
        if (!exists) {
            return QImage();
        }
    }
    Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(conn_, xcb_get_window_attributes(conn_, source), nullptr));
    if (!attributes) {
        return QImage();
    }
    const QImage::Format format = FormatOf(root->depth, FindVisual(conn_, attributes->visual));
    if (format == QImage::Format_Invalid) {
        return QImage();
    }
    const auto width = static_cast<quint16>(rect.width());
    const auto height = static_cast<quint16>(rect.height());
    // Copied into a pixmap of the root's depth first, the window's children
    // included, as Qt's grab does; no exposure events (no one reads them).
    const xcb_pixmap_t pixmap = xcb_generate_id(conn_);
    xcb_create_pixmap(conn_, root->depth, pixmap, root_, width, height);
    // XCB takes the values in the ascending order of their mask bits, subwindow mode before
    // graphics exposures. Without the first, areas covered by child windows would be missing from
    // the copy.
    const uint32_t values[] = {XCB_SUBWINDOW_MODE_INCLUDE_INFERIORS, 0};
    const xcb_gcontext_t gc = xcb_generate_id(conn_);
    xcb_create_gc(conn_, gc, pixmap, XCB_GC_SUBWINDOW_MODE | XCB_GC_GRAPHICS_EXPOSURES, values);
    xcb_copy_area(conn_, source, pixmap, gc, static_cast<int16_t>(from.x()), static_cast<int16_t>(from.y()),
                  0, 0, width, height);
    // The server handles one connection's requests in order, so the read sees the finished copy
    // without a sync in between. ReadImage waits for the answer, and the pixmap can be freed right
    // after it.
    QImage picture = ReadImage(pixmap, width, height, format);
    xcb_free_gc(conn_, gc);
    xcb_free_pixmap(conn_, pixmap);
    return picture;
}

namespace {

// Covers codes of the core protocol. Extensions get their error codes from the server at run time,
// so those come out as a number, for example "X error 150".
QString ErrorName(int code)
{
    switch (code) {
    case XCB_WINDOW:
        return QStringLiteral("BadWindow");
    case XCB_PIXMAP:
        return QStringLiteral("BadPixmap");
    case XCB_MATCH:
        return QStringLiteral("BadMatch");
    case XCB_DRAWABLE:
        return QStringLiteral("BadDrawable");
    case XCB_ACCESS:
        return QStringLiteral("BadAccess");
    case XCB_ALLOC:
        return QStringLiteral("BadAlloc");
    case XCB_ID_CHOICE:
        return QStringLiteral("BadIDChoice");
    case XCB_IMPLEMENTATION:
        return QStringLiteral("BadImplementation");
    default:
        return QStringLiteral("X error %1").arg(code);
    }
}

} // namespace

bool XcbLink::HasComposite() const
{
    if (conn_ == nullptr) {
        return false;
    }
    const EventsDropped dropped(this);
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(conn_, &xcb_composite_id);
    if (extension == nullptr || extension->present == 0) {
        return false;
    }
    // Naming a window's picture came with 0.2.
    Reply<xcb_composite_query_version_reply_t> version(
        xcb_composite_query_version_reply(conn_, xcb_composite_query_version(conn_, 0, 2), nullptr));
    // 0.4 passes by its minor number and 1.0 by its major one; 0.1 fails both tests.
    return version && (version->major_version > 0 || version->minor_version >= 2);
}

// The checked request makes xcb_request_check wait for the server's verdict, so a refusal is
// reported here and does not arrive later as an event. Without a connection or a window the result
// is false and both outputs stay untouched.
bool XcbLink::Redirect(WId window, QString* error, int* code) const
{
    if (conn_ == nullptr || window == 0) {
        return false;
    }
    const EventsDropped dropped(this);
    // Automatic: the server still draws the window on screen itself, and
    // any number of clients may ask for it, a compositing manager too.
    std::unique_ptr<xcb_generic_error_t, FreeReply> failed(xcb_request_check(
        conn_, xcb_composite_redirect_window_checked(conn_, static_cast<xcb_window_t>(window),
                                                     XCB_COMPOSITE_REDIRECT_AUTOMATIC)));
    if (failed) {
        if (error != nullptr) {
            *error = ErrorName(failed->error_code);
        }
        if (code != nullptr) {
            *code = failed->error_code;
        }
        return false;
    }
    return true;
}

// The update mode has to be the one Redirect used, since the server looks for a redirection of
// that mode. The request is unchecked: an error for a window already gone arrives as an event and
// is dropped by a later call.
void XcbLink::Unredirect(WId window) const
{
    if (conn_ == nullptr || window == 0) {
        return;
    }
    const EventsDropped dropped(this);
    xcb_composite_unredirect_window(conn_, static_cast<xcb_window_t>(window),
                                    XCB_COMPOSITE_REDIRECT_AUTOMATIC);
    // No reply is awaited, so without the flush the request could sit in the output buffer until
    // some later call.
    xcb_flush(conn_);
}

// Makes sure a segment of at least this many bytes is attached on both sides. A failure of any
// step sets the state to 2 for the rest of the link's life, and ReadImage then uses plain image
// requests without trying again.
bool XcbLink::EnsureSharedBuffer(size_t bytes) const
{
    if (shmState_ == 2) {
        return false;
    }
    if (shmState_ == 0) {
        const xcb_query_extension_reply_t* extension = xcb_get_extension_data(conn_, &xcb_shm_id);
        Reply<xcb_shm_query_version_reply_t> version;
        if (extension != nullptr && extension->present != 0) {
            version.reset(xcb_shm_query_version_reply(conn_, xcb_shm_query_version(conn_), nullptr));
        }
        shmState_ = version ? 1 : 2;
        if (shmState_ == 2) {
            return false;
        }
    }
    // The segment only grows: after an 800 x 600 picture (1920000 bytes) a 640 x 480 one (1228800)
    // reuses it, while 1920 x 1080 (8294400) needs a new one.
    if (shmAddress_ != nullptr && shmBytes_ >= bytes) {
        return true;
    }
    // The old segment goes first, which also leaves the address null should a step below fail.
    ReleaseSharedBuffer();
    // Owner-only, and marked for removal once the server holds it, so no
    // segment outlives the two of us.
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0) {
        shmState_ = 2;
        return false;
    }
    void* address = shmat(id, nullptr, 0);
    // shmat reports failure as -1 and not as null. Nobody is attached yet, so marking the segment
    // for removal deletes it at once.
    if (address == reinterpret_cast<void*>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        shmState_ = 2;
        return false;
    }
    const xcb_shm_seg_t segment = xcb_generate_id(conn_);
    // Waits until the server has attached or refused. Marking the id for removal earlier could
    // delete the segment before the server gets to it.
    std::unique_ptr<xcb_generic_error_t, FreeReply> failed(
        xcb_request_check(conn_, xcb_shm_attach_checked(conn_, segment, static_cast<uint32_t>(id), 0)));
    shmctl(id, IPC_RMID, nullptr);
    if (failed) {
        // A server on another machine cannot see our memory.
        shmdt(address);
        shmState_ = 2;
        return false;
    }
    shmSegment_ = segment;
    shmAddress_ = address;
    shmBytes_ = bytes;
    return true;
}

// Ends both attachments, after which the system frees the segment already marked for removal. Does
// nothing when none is held, so repeated calls are harmless.
void XcbLink::ReleaseSharedBuffer() const
{
    if (shmAddress_ == nullptr) {
        return;
    }
    xcb_shm_detach(conn_, shmSegment_);
    xcb_flush(conn_);
    shmdt(shmAddress_);
    shmAddress_ = nullptr;
    shmSegment_ = 0;
    shmBytes_ = 0;
}

// Reads a whole drawable into the kept image. The callers guarantee a height above 0, by which the
// plain path divides, and a format from FormatOf, whose pixels are handled as 4 bytes each.
QImage XcbLink::ReadImage(quint32 drawable, quint16 width, quint16 height, QImage::Format format) const
{
    const size_t bytes = size_t(width) * size_t(height) * 4;
    const uint8_t* data = nullptr;
    size_t rowBytes = size_t(width) * 4;
    Reply<xcb_get_image_reply_t> plain;
    if (EnsureSharedBuffer(bytes)) {
        Reply<xcb_shm_get_image_reply_t> shared(
            xcb_shm_get_image_reply(conn_,
                                    xcb_shm_get_image(conn_, drawable, 0, 0, width, height, ~0u,
                                                      XCB_IMAGE_FORMAT_Z_PIXMAP, shmSegment_, 0),
                                    nullptr));
        // The server fills the segment before it replies, so the pixels are complete once the
        // reply is here. A reply for fewer bytes counts as a failure, as the rest would be left
        // from an earlier picture.
        if (!shared || shared->size < bytes) {
            return QImage();
        }
        data = static_cast<const uint8_t*>(shmAddress_);
    } else {
        plain.reset(xcb_get_image_reply(
            conn_, xcb_get_image(conn_, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, 0, 0, width, height, ~0u),
            nullptr));
        if (!plain) {
            return QImage();
        }
        // The row length comes from the reply: 8294400 bytes over 1080 rows give 7680, exactly
        // 1920 pixels. A longer row carries padding, which the copy below steps over.
        rowBytes = static_cast<size_t>(xcb_get_image_data_length(plain.get())) / height;
        if (rowBytes < size_t(width) * 4) {
            return QImage();
        }
        data = xcb_get_image_data(plain.get());
    }
    // A recording grabs many times a second: a picture of a few megabytes
    // made afresh each time is a fresh mapping of the heap, faulted in page
    // by page and given back at its free. The kept one is written again
    // once its last reader has let it go; while one holds it, a new one is
    // made.
    if (!kept_.isDetached() || kept_.width() != width || kept_.height() != height ||
        kept_.format() != format) {
        kept_ = QImage(width, height, format);
    }
    QImage& picture = kept_;
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<quint32*>(picture.scanLine(y));
        std::memcpy(row, data + rowBytes * static_cast<size_t>(y), size_t(width) * 4);
        if (format == QImage::Format_RGB32) {
            // At depth 24 the top byte of a pixel is undefined in X, while RGB32 wants 0xff there:
            // 0x00336699 becomes 0xff336699.
            for (int x = 0; x < width; ++x) {
                row[x] |= 0xff000000u;
            }
        }
    }
    // The returned image shares its pixels with kept_, which therefore is not detached again until
    // the caller lets go of it.
    return picture;
}

QImage XcbLink::GrabContent(WId window) const
{
    if (conn_ == nullptr || window == 0) {
        return QImage();
    }
    const EventsDropped dropped(this);
    const auto w = static_cast<xcb_window_t>(window);
    Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(conn_, xcb_get_geometry(conn_, w), nullptr));
    Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(conn_, xcb_get_window_attributes(conn_, w), nullptr));
    // A window that is unmapped, or has an unmapped parent, is not viewable, and the server would
    // refuse to name its picture.
    if (!geometry || !attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) {
        return QImage();
    }
    const QImage::Format format = FormatOf(geometry->depth, FindVisual(conn_, attributes->visual));
    if (format == QImage::Format_Invalid) {
        return QImage();
    }
    // Named afresh for every picture: a resize or a new mapping gives the
    // window a new one, and a name keeps the old one alive.
    const xcb_pixmap_t pixmap = xcb_generate_id(conn_);
    // The server refuses this for a window that is not redirected. Being checked, a refusal ends
    // the grab here, before anything uses an id that names nothing.
    std::unique_ptr<xcb_generic_error_t, FreeReply> failed(
        xcb_request_check(conn_, xcb_composite_name_window_pixmap_checked(conn_, w, pixmap)));
    if (failed) {
        return QImage();
    }
    // The size is asked of the pixmap, not taken from the window: the window may have been resized
    // since, and the pixmap includes its border.
    Reply<xcb_get_geometry_reply_t> size(
        xcb_get_geometry_reply(conn_, xcb_get_geometry(conn_, pixmap), nullptr));
    QImage picture;
    if (size && size->width > 0 && size->height > 0) {
        picture = ReadImage(pixmap, size->width, size->height, format);
    }
    xcb_free_pixmap(conn_, pixmap);
    // Sends the free now; until the server has it, the name keeps the picture's memory alive.
    xcb_flush(conn_);
    return picture;
}

bool XcbLink::PointerIn(WId window, QPoint* position) const
{
    if (conn_ == nullptr || window == 0) {
        return false;
    }
    const EventsDropped dropped(this);
    Reply<xcb_query_pointer_reply_t> reply(
        xcb_query_pointer_reply(conn_, xcb_query_pointer(conn_, static_cast<xcb_window_t>(window)), nullptr));
    // With the pointer on another screen the server gives 0, 0 as the window position, which would
    // pass for the window's corner.
    if (!reply || reply->same_screen == 0) {
        return false;
    }
    *position = QPoint(reply->win_x, reply->win_y);
    return true;
}

// At scale 1.5 the logical rectangle at (10, 20) of 101 x 50 is grabbed at (15, 30) as 152 x 75
// device pixels. Facts that are unknown or not of an X screen give a null image before the link is
// asked.
QImage GrabWindowRect(const XcbLink& link, const ScreenFacts& facts, WId window, const QRect& rect)
{
    if (rect.width() <= 0 || rect.height() <= 0 || facts.kind != ScreenFacts::Kind::X) {
        return QImage();
    }
    // Qt's grab takes logical pixels and grabs their device pixels, whose
    // picture keeps the scale.
    const QRect native(ToNative(rect.topLeft(), facts.scale),
                       QSize(qRound(rect.width() * facts.scale), qRound(rect.height() * facts.scale)));
    QImage picture = link.Grab(window, native, facts.primaryNative.topLeft());
    if (!picture.isNull() && !qFuzzyCompare(facts.scale, qreal(1))) {
        // Setting a new ratio detaches the picture from the link's kept image, so that one stays
        // at ratio 1.
        picture.setDevicePixelRatio(facts.scale);
    }
    return picture;
}

bool PointerPosition(const XcbLink& link, const ScreenFacts& facts, QPoint* position)
{
    QPoint native;
    if (facts.kind != ScreenFacts::Kind::X || !link.Pointer(&native)) {
        return false;
    }
    // As Qt maps a device position to logical pixels: the screen's origin
    // stays, the distance from it is scaled.
    const QPoint origin = facts.primaryNative.topLeft();
    // For a screen at (1920, 0) with scale 2, the native (2120, 100) lies (200, 100) from the
    // origin and becomes (2020, 50).
    const QPoint from = native - origin;
    *position = origin + QPoint(qRound(from.x() / facts.scale), qRound(from.y() / facts.scale));
    return true;
}

void DrawCursor(QImage& canvas, const QPoint& pos)
{
    // An arrow inside a 24 x 24 cell, tip at the cell's top-left corner.
    QPainterPath arrow;
    arrow.moveTo(0, 0);
    arrow.lineTo(0, 17);
    arrow.lineTo(4, 13);
    arrow.lineTo(7, 20);
    arrow.lineTo(10, 19);
    arrow.lineTo(7, 12);
    arrow.lineTo(12, 12);
    arrow.closeSubpath();
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The half pixel puts the path's whole coordinates on pixel centres, where a pen of width 1
    // covers whole pixels. The clip starts at -0.5 to undo it, so the cell begins exactly at pos.
    painter.translate(pos.x() + 0.5, pos.y() + 0.5);
    painter.setClipRect(QRectF(-0.5, -0.5, 24, 24));
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::white);
    painter.drawPath(arrow);
}

void StretchInto(QImage& canvas, const QImage& picture, Scaling scaling)
{
    QPainter painter(&canvas);
    // Source mode replaces the canvas pixels, alpha included; the default mode would blend a
    // translucent picture with what the canvas held.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    if (picture.size() == canvas.size()) {
        painter.drawImage(0, 0, picture);
        return;
    }
    const Qt::TransformationMode mode =
        scaling == Scaling::Smooth ? Qt::SmoothTransformation : Qt::FastTransformation;
    painter.drawImage(0, 0, picture.scaled(canvas.size(), Qt::IgnoreAspectRatio, mode));
}

// The buffer must hold width * height * 4 bytes, as no length is passed: 1228800 for 640 x 480.
void CopyOut(const QImage& canvas, unsigned char* data)
{
    // RGB32/ARGB32 keep each pixel as one 32-bit word 0xAARRGGBB: on a
    // little-endian machine that is blue, green, red, alpha in memory.
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "the frame layout assumes a little-endian machine");
    const QImage* source = &canvas;
    QImage converted;
    // Premultiplied pictures take this path too, so their colours are divided by alpha again
    // before the copy.
    if (canvas.format() != QImage::Format_RGB32 && canvas.format() != QImage::Format_ARGB32) {
        converted = canvas.convertToFormat(QImage::Format_ARGB32);
        source = &converted;
    }
    const size_t rowBytes = static_cast<size_t>(source->width()) * 4;
    for (int y = 0; y < source->height(); ++y) {
        std::memcpy(data + rowBytes * static_cast<size_t>(y), source->constScanLine(y), rowBytes);
    }
}

} // namespace capture_detail
