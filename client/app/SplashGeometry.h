#pragma once

#include <QPoint>
#include <QRect>

// Scale and position of the splash, from the primary screen's available
// area: the design size 1002 x 667 is scaled down on a small screen, and
// the splash covers where the main window's content will be (the window
// itself goes 40 pixels higher for its caption bar).
struct SplashGeometry
{
    double scale = 1.0;
    QPoint position{0, 0};

    // available: the primary screen's available geometry; null without a
    // primary screen.
    static SplashGeometry Compute(const QRect* available);
};
