#include "capture/X11Capture.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScreen>
#include <cstring>
#include <xcb/xcb.h>

namespace capture_detail {

bool HasX11Screen()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr &&
           QGuiApplication::platformName() == QLatin1String("xcb") &&
           QGuiApplication::primaryScreen() != nullptr;
}

XcbLink::XcbLink()
{
    int screenNumber = 0;
    xcb_connection_t* conn = xcb_connect(nullptr, &screenNumber);
    if (conn == nullptr || xcb_connection_has_error(conn) != 0) {
        if (conn != nullptr) {
            xcb_disconnect(conn);
        }
        return;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn));
    for (int i = 0; i < screenNumber && it.rem > 0; ++i) {
        xcb_screen_next(&it);
    }
    if (it.rem <= 0 || it.data == nullptr) {
        xcb_disconnect(conn);
        return;
    }
    root_ = it.data->root;
    conn_ = conn;
}

XcbLink::~XcbLink()
{
    if (conn_ != nullptr) {
        xcb_disconnect(conn_);
    }
}

bool XcbLink::Origin(WId window, QPoint* origin) const
{
    if (conn_ == nullptr) {
        return false;
    }
    const xcb_window_t w = window == 0 ? root_ : static_cast<xcb_window_t>(window);
    xcb_translate_coordinates_cookie_t cookie = xcb_translate_coordinates(conn_, w, root_, 0, 0);
    xcb_translate_coordinates_reply_t* reply = xcb_translate_coordinates_reply(conn_, cookie, nullptr);
    if (reply == nullptr) {
        return false;
    }
    *origin = QPoint(reply->dst_x, reply->dst_y);
    free(reply);
    return true;
}

bool XcbLink::Size(WId window, QSize* size) const
{
    if (conn_ == nullptr) {
        return false;
    }
    const xcb_window_t w = window == 0 ? root_ : static_cast<xcb_window_t>(window);
    xcb_get_geometry_cookie_t cookie = xcb_get_geometry(conn_, w);
    xcb_get_geometry_reply_t* reply = xcb_get_geometry_reply(conn_, cookie, nullptr);
    if (reply == nullptr) {
        return false;
    }
    *size = QSize(reply->width, reply->height);
    free(reply);
    return true;
}

QImage GrabWindowRect(WId window, const QRect& rect)
{
    if (rect.width() <= 0 || rect.height() <= 0 || !HasX11Screen()) {
        return QImage();
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    const QPixmap pixmap = screen->grabWindow(window, rect.x(), rect.y(), rect.width(), rect.height());
    if (pixmap.isNull()) {
        return QImage();
    }
    return pixmap.toImage();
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
    painter.translate(pos.x() + 0.5, pos.y() + 0.5);
    painter.setClipRect(QRectF(-0.5, -0.5, 24, 24));
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::white);
    painter.drawPath(arrow);
}

void StretchInto(QImage& canvas, const QImage& picture, Scaling scaling)
{
    QPainter painter(&canvas);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    if (picture.size() == canvas.size()) {
        painter.drawImage(0, 0, picture);
        return;
    }
    const Qt::TransformationMode mode =
        scaling == Scaling::Smooth ? Qt::SmoothTransformation : Qt::FastTransformation;
    painter.drawImage(0, 0, picture.scaled(canvas.size(), Qt::IgnoreAspectRatio, mode));
}

void CopyOut(const QImage& canvas, unsigned char* data)
{
    // RGB32/ARGB32 keep each pixel as one 32-bit word 0xAARRGGBB: on a
    // little-endian machine that is blue, green, red, alpha in memory.
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "the frame layout assumes a little-endian machine");
    const QImage* source = &canvas;
    QImage converted;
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
