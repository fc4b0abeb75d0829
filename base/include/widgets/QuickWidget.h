#pragma once

#include "common/QZExport.h"

#include <QQuickView>
#include <QQuickWidget>

namespace widgets {

// The Qt Quick widget and window every page of ours uses. Qt Quick's
// software scene graph (the only one the pages draw with) keeps each picture
// it drew as a texture of the widget's or window's render context and never
// frees them when it goes: a widget's context is never invalidated, and the
// invalidation of either would not free them. Before it goes, its scene is
// emptied, the pictures no page holds any more are let go and one more frame
// is synced, which frees the textures of the pictures that went. The page's
// own windows (a QML Window) go the same way first, shown or hidden.
class QZ_API QuickWidget : public QQuickWidget
{
public:
    explicit QuickWidget(QWidget* parent = nullptr);
    ~QuickWidget() override;

    QuickWidget(const QuickWidget&) = delete;
    QuickWidget& operator=(const QuickWidget&) = delete;
};

class QZ_API QuickView : public QQuickView
{
public:
    QuickView();
    ~QuickView() override;

    QuickView(const QuickView&) = delete;
    QuickView& operator=(const QuickView&) = delete;
};

} // namespace widgets
