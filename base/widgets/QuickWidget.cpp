#include "widgets/QuickWidget.h"

#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QUrl>

namespace widgets {

QuickWidget::QuickWidget(QWidget* parent) : QQuickWidget(parent) {}

QuickWidget::~QuickWidget()
{
    // A widget that never drew has no textures (and no renderer yet).
    QSGRendererInterface* renderer = quickWindow()->rendererInterface();
    if (renderer == nullptr || renderer->graphicsApi() != QSGRendererInterface::Software) {
        return;
    }
    setSource(QUrl());
    // Frees the pictures no item holds: their texture factories go, and the
    // render context drops their textures at its next sync.
    quickWindow()->releaseResources();
    grabFramebuffer();
}

} // namespace widgets
