/*
 * Install hangs one event filter on the application object, which makes it see the events of the
 * application's objects; when a top-level widget gets Hide, the filter shrinks its backing store
 * to one pixel and lets the event go on.
 */
#include "utils/HiddenWindowStores.h"

#include <QApplication>
#include <QBackingStore>
#include <QEvent>
#include <QWidget>

namespace hiddenwindowstores {
namespace {

class Filter : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Hide && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            // Minimised windows stay visible: their store is drawn on restore.
            if (widget->isWindow() && !widget->isVisible()) {
                // A store already one pixel wide is left alone, so a second Hide costs no resize.
                if (QBackingStore* store = widget->backingStore();
                    store != nullptr && store->size().width() > 1) {
                    store->resize(QSize(1, 1));
                }
            }
        }
        return false;
    }
};

} // namespace

void Install(QApplication* app)
{
    const QString name = QStringLiteral("hiddenWindowStores");
    if (app == nullptr || app->findChild<QObject*>(name, Qt::FindDirectChildrenOnly) != nullptr) {
        return;
    }
    auto* filter = new Filter(app);
    filter->setObjectName(name);
    app->installEventFilter(filter);
}

} // namespace hiddenwindowstores
