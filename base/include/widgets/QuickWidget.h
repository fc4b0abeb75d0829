#pragma once

#include "common/QZExport.h"

#include <QQuickWidget>

namespace widgets {

// The Qt Quick widget every page of ours uses. Qt Quick's software scene
// graph (the only one the pages draw with) keeps each picture it drew as a
// texture of the widget's render context and never frees them with the
// widget: that context is never invalidated, and its invalidation would not
// free them either. Before the widget goes, its scene is emptied, the
// pictures no page holds any more are let go and one more frame is synced,
// which frees the textures of the pictures that went.
class QZ_API QuickWidget : public QQuickWidget
{
public:
    explicit QuickWidget(QWidget* parent = nullptr);
    ~QuickWidget() override;

    QuickWidget(const QuickWidget&) = delete;
    QuickWidget& operator=(const QuickWidget&) = delete;
};

} // namespace widgets
