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
    releaseResources();
    grabWindow();
}

} // namespace widgets
