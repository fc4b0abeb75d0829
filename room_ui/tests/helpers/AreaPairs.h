#pragma once

#include "room_ui/RoomDelegate.h"

#include <QString>
#include <QStringList>

namespace area_pairs_detail {

// Reaches the area's protected registries without a test hook in the area.
struct Peek : RoomWidgetDelegate
{
    static const auto& ModelsOf(const RoomWidgetDelegate& area) { return (area.*&Peek::Models)(); }
    static const auto& ViewsOf(const RoomWidgetDelegate& area) { return (area.*&Peek::Views)(); }
};

inline QString ClassName(const QObject* object)
{
    return object ? QString::fromLatin1(object->metaObject()->className()) : QString();
}

} // namespace area_pairs_detail

// "Model/View" class names of the area's pairs, in registration order; a
// side the pair lacks is empty.
inline QStringList RegisteredPairs(const RoomWidgetDelegate& area)
{
    using area_pairs_detail::ClassName;
    using area_pairs_detail::Peek;
    const auto& models = Peek::ModelsOf(area);
    const auto& views = Peek::ViewsOf(area);
    QStringList pairs;
    for (size_t i = 0; i < models.size(); ++i) {
        pairs << ClassName(models[i].get()) + QLatin1Char('/') +
                     ClassName(i < views.size() ? views[i].get() : nullptr);
    }
    return pairs;
}
