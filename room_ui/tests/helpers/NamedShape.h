#pragma once

#include <QLabel>
#include <QStringList>
#include <QWidget>

namespace roomtest {

// How each named widget stands in root (shown, enabled, place, tip, text),
// a line each, in name order: two bars compare as their lines do.
inline QStringList NamedShape(QWidget& root)
{
    QStringList shape;
    for (QWidget* widget : root.findChildren<QWidget*>()) {
        if (widget->objectName().isEmpty()) {
            continue;
        }
        const auto* label = qobject_cast<QLabel*>(widget);
        shape << QStringLiteral("%1 shown=%2 enabled=%3 at=%4,%5 %6x%7 tip=%8 text=%9")
                     .arg(widget->objectName())
                     .arg(widget->isVisibleTo(&root))
                     .arg(widget->isEnabled())
                     .arg(widget->x())
                     .arg(widget->y())
                     .arg(widget->width())
                     .arg(widget->height())
                     .arg(widget->toolTip(), label ? label->text() : QString());
    }
    shape.sort();
    return shape;
}

} // namespace roomtest
