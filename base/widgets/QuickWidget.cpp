#include "widgets/QuickWidget.h"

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
// freed, and a frame synced frees their textures. Only a window on the
// screen syncs one: Qt grabs a hidden window through a graphics context.
void LetPicturesGo(QQuickWindow* window)
{
    window->releaseResources();
    if (window->isExposed()) {
        window->grabWindow();
    }
}

} // namespace

QuickWidget::QuickWidget(QWidget* parent) : QQuickWidget(parent) {}

QuickWidget::~QuickWidget()
{
    if (!DrawsInSoftware(quickWindow())) {
        return;
    }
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
    setSource(QUrl());
    LetPicturesGo(this);
}

} // namespace widgets
