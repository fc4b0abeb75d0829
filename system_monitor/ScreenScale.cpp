/*
 * Decides on high-DPI scaling from the size and DPI of the default X screen. ReadScreenFacts opens
 * a connection of its own, fills the facts and closes it again; WantsHighDpiScaling is a plain
 * test on those facts and needs no display.
 */
#include "ScreenScale.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <xcb/xcb.h>

namespace sysmon {

bool WantsHighDpiScaling(const ScreenFacts& screen)
{
    // 1920 x 1080 at 144 DPI gives false; the same size at 96 DPI, or 3840 x 2160 at 192, gives
    // true. Facts left at their zeros give true.
    return !(screen.logicalDpi >= 140 && screen.width == 1920 && screen.height == 1080);
}

namespace {

// "Xft.dpi" of the root window's resource string; 0 when it has none.
int XftDpi(xcb_connection_t* connection, xcb_window_t root)
{
    // The length counts units of 4 bytes, so up to 64 KiB are read.
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(connection, 0, root, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 0, 16384);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(connection, cookie, nullptr), &std::free);
    // A missing property is answered with format 0, not with an error.
    if (!reply || reply->format != 8) {
        return 0;
    }
    const std::string text(static_cast<const char*>(xcb_get_property_value(reply.get())),
                           static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
    for (std::size_t at = 0; at < text.size();) {
        // The last entry may have no newline; min then turns npos into the end of the text.
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        if (line.rfind("Xft.dpi:", 0) == 0) {
            const double dpi = std::atof(line.c_str() + 8);
            return dpi > 0 && dpi < 10000 ? static_cast<int>(std::lround(dpi)) : 0;
        }
    }
    return 0;
}

} // namespace

bool ReadScreenFacts(ScreenFacts* out)
{
    int number = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &number);
    if (connection == nullptr || xcb_connection_has_error(connection) != 0) {
        if (connection != nullptr) {
            xcb_disconnect(connection);
        }
        return false;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // The number comes from the display name: ":0.1" steps once to the second screen.
    for (int i = 0; i < number && it.rem > 0; ++i) {
        xcb_screen_next(&it);
    }
    bool ok = false;
    if (it.rem > 0 && it.data != nullptr) {
        const xcb_screen_t* screen = it.data;
        out->width = screen->width_in_pixels;
        out->height = screen->height_in_pixels;
        out->logicalDpi = XftDpi(connection, screen->root);
        if (out->logicalDpi == 0 && screen->width_in_millimeters > 0) {
            // 1920 pixels over 508 mm give 96 DPI.
            out->logicalDpi =
                static_cast<int>(std::lround(screen->width_in_pixels * 25.4 / screen->width_in_millimeters));
        }
        ok = true;
    }
    xcb_disconnect(connection);
    return ok;
}

} // namespace sysmon
