#include "widgets/QuickWidget.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QUrl>
#include <QWindow>

namespace widgets {

namespace {

bool DrawsInSoftware(QQuickWindow* window)
{
    // A scene that never drew has no textures (and no renderer yet).
    QSGRendererInterface* renderer = window->rendererInterface();
    return renderer != nullptr && renderer->graphicsApi() == QSGRendererInterface::Software;
}

// A page's own windows (a QML Window) draw through Qt's render loop, beside
// the page's scene. They are taken out of the page, so that they outlive its
// scene, and held by a parent that is never shown.
QList<QQuickWindow*> TakeChildWindows(QQuickItem* root, QWindow* hiddenParent)
{
    QList<QQuickWindow*> taken;
    if (root == nullptr) {
        return taken;
    }
    for (QQuickWindow* window : root->findChildren<QQuickWindow*>()) {
        // One never shown has no native window and drew nothing; grabbed,
        // it would make native windows that the offscreen platform never
        // frees.
        if (window->handle() != nullptr && DrawsInSoftware(window)) {
            window->setParent(hiddenParent);
            taken.append(window);
        }
    }
    return taken;
}

// Once the page's scene has gone (and with it every binding into these
// windows), each one's items go, the pictures no item holds any more are
// freed, and a frame synced frees their textures. Qt's grab of a hidden
// window takes the software context for a graphics one and reads past it,
// so a hidden one is shown first, inside its parent that never is: Qt then
// grabs it through the render loop, and nothing reaches the screen.
void EndChildWindows(const QList<QQuickWindow*>& windows)
{
    for (QQuickWindow* window : windows) {
        qDeleteAll(window->contentItem()->childItems());
        window->releaseResources();
        window->setVisible(true);
        window->grabWindow();
        delete window;
    }
}

// Every window of the process draws through one software render loop with
// one render context, which frees the textures of released pictures at the
// end of any window's sync. A window made for that alone, shown inside a
// parent that never is, syncs once and goes; nothing reaches the screen.
void SyncTheRenderLoop()
{
    QWindow hiddenParent;
    // Its native window first: Qt's grab of a child shown under a parent
    // without one makes the child's native window twice and frees one.
    hiddenParent.create();
    QQuickWindow window(&hiddenParent);
    window.setVisible(true);
    window.grabWindow();
}

} // namespace

QuickWidget::QuickWidget(QWidget* parent) : QQuickWidget(parent) {}

QuickWidget::~QuickWidget()
{
    if (!DrawsInSoftware(quickWindow())) {
        return;
    }
    QWindow hiddenParent;
    const QList<QQuickWindow*> windows = TakeChildWindows(rootObject(), &hiddenParent);
    // A widget that never had a page has no engine yet: emptying its
    // source would make one (a whole script engine) just to end it.
    if (!source().isEmpty() || rootObject() != nullptr) {
        setSource(QUrl());
    }
    EndChildWindows(windows);
    // Frees the pictures no item holds: their texture factories go, and the
    // render context drops their textures at its next sync.
    quickWindow()->releaseResources();
    grabFramebuffer();
}

QuickView::QuickView() = default;

QuickView::~QuickView()
{
    if (!DrawsInSoftware(this)) {
        return;
    }
    QWindow hiddenParent;
    const QList<QQuickWindow*> windows = TakeChildWindows(rootObject(), &hiddenParent);
    setSource(QUrl());
    EndChildWindows(windows);
    releaseResources();
    if (isVisible()) {
        grabWindow();
    } else {
        // Hidden after it drew (a bubble, a popup): the view itself is not
        // moved into a hidden parent and shown there, which made the client
        // crash on a later event of its native window.
        SyncTheRenderLoop();
    }
}

} // namespace widgets
