/*
 * Computes the splash's scale and position from the available area, shrinking and centring it.
 */
#include "app/SplashGeometry.h"

SplashGeometry SplashGeometry::Compute(const QRect* available)
{
    SplashGeometry result;
    if (available == nullptr) {
        return result;
    }
    const QRect& g = *available;
    if (g.width() < 1002 || g.height() < 667) {
        const double a = g.width() / 16.0;
        const double b = (g.height() - 40) / 10.0;
        // The tighter side sets the scale: 800 x 600 gives a = 50, b = 56, so scale 800/1012,
        // about 0.79, and x 3.
        const double m = b > a ? a : b;
        result.scale = m * 16.0 / 1012.0;
        result.position = QPoint(static_cast<int>(g.x() + (g.width() - 1002 * result.scale) / 2.0), 41);
    } else {
        result.position = QPoint(static_cast<int>(g.x() + (g.width() - 1002 * result.scale) / 2.0),
                                 static_cast<int>(g.y() + (g.height() - 667 * result.scale) / 2.0 + 40.0));
    }
    return result;
}
