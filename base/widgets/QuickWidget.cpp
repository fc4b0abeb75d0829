#include "widgets/QuickWidget.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QUrl>

namespace widgets {

namespace {

bool DrawsInSoftware(QQuickWindow* window)
{
    // A scene that never drew has no textures (and no renderer yet).
    QSGRendererInterface* renderer = window->rendererInterface();
    return renderer != nullptr && renderer->graphicsApi() == QSGRendererInterface::Software;
}

// Lets go of what a scene drew: the pictures no item holds any more are
// freed, and a frame synced frees their textures.
void LetPicturesGo(QQuickWindow* window)
{
    window->releaseResources();
    window->grabWindow();
}

// A page's own windows (a QML Window) draw with render contexts of their
// own: their items go first, while those contexts still sync.
void EndChildWindows(QQuickItem* root)
{
    if (root == nullptr) {
        return;
    }
    for (QQuickWindow* window : root->findChildren<QQuickWindow*>()) {
        qDeleteAll(window->contentItem()->childItems());
        LetPicturesGo(window);
    }
}

} // namespace

QuickWidget::QuickWidget(QWidget* parent) : QQuickWidget(parent) {}

QuickWidget::~QuickWidget()
{
    if (!DrawsInSoftware(quickWindow())) {
        return;
    }
    EndChildWindows(rootObject());
    setSource(QUrl());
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
    EndChildWindows(rootObject());
    setSource(QUrl());
    LetPicturesGo(this);
}

} // namespace widgets
