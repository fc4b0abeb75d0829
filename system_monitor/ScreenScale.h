#pragma once

// Whether the monitor turns on Qt's high-DPI scaling. It is decided before
// the application object exists, so the screen is asked directly (X11).

namespace sysmon {

struct ScreenFacts
{
    int logicalDpi = 0; // horizontal
    int width = 0;      // pixels
    int height = 0;
};

// Scaling stays off only on a 1920 x 1080 screen of 140 DPI or more.
bool WantsHighDpiScaling(const ScreenFacts& screen);

// The default X screen: its logical DPI (the "Xft.dpi" resource, else its
// size in millimetres) and its size. False without a display.
bool ReadScreenFacts(ScreenFacts* out);

} // namespace sysmon
