#pragma once

#include "common/QZExport.h"

#include <QObject>

class QWidget;

// Whether the screen can show a translucent window, decided in one place.
// Without a compositing manager the X server shows a window's alpha as
// black: a box's rounded corners, a chat pop-up's edge and a dimming layer
// over the whole room turn into black areas. So a translucent window is
// shown as one only while a compositing manager owns the screen (the
// _NET_WM_CM_S<n> selection, as Qt's X11 layer tracks it); otherwise it
// paints an opaque form of itself: its own background colour where it
// would have let the desktop through, and a dimming layer is not shown.
//
// Threads: GUI thread only.
namespace translucency {

// True while a compositing manager runs on the application's X11 screen;
// always true on other platforms (a Wayland screen is always composited,
// the offscreen one keeps the alpha it is given).
QZ_API bool CompositingRuns();

// True when widget, a window, should be shown translucent now.
QZ_API bool ShowsTranslucent(const QWidget* widget);

// Turns a translucent window into its opaque form when no compositing
// manager runs; true when it did.
QZ_API bool MakeOpaqueUnlessComposited(QWidget* widget);

// Every window of the application passes through it when it shows: a
// translucent one takes its opaque form while no compositing manager runs.
// Installed once per application by the program's start-up.
class QZ_API WindowGuard : public QObject
{
    Q_OBJECT
public:
    static void Install();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};

} // namespace translucency
