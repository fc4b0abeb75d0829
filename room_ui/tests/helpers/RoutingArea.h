#pragma once

#include "imora/ClassExpRecords.h"
#include "imora/ClassStorageRecords.h"
#include "room_ui/RoomDelegate.h"

#include <memory>

// Class data reaching a model the way a room routes it: an area that holds
// the model (not owning it) under the keys given asks each key's rule before
// the model sees the entry, as the models check no writer themselves.
class RoutingArea : public RoomWidgetDelegate
{
public:
    RoutingArea(const RoomContext* context, RoomModelDelegate* model)
        : RoomWidgetDelegate(context), m_model(model, [](RoomModelDelegate*) {})
    {
        AddModelView(m_model, nullptr);
    }
    RoutingArea& UserDataKey(long key)
    {
        RegisterUserDataKey(key, m_model.get());
        return *this;
    }
    RoutingArea& StorageKey(const QString& prefix)
    {
        RegisterConsistentStorageKey(prefix, m_model.get());
        return *this;
    }
    void UserData(quint64 sender, long key, const QString& text = QString())
    {
        ClassUserDefineData_S2C record;
        record.classId = 1;
        record.uid = static_cast<int64_t>(sender);
        record.key = static_cast<uint8_t>(key);
        record.value = text.toStdWString();
        OnUserDefineDataNotify(room::Read(record));
    }
    void Storage(quint64 writer, const QString& key, const QString& value)
    {
        StoreThrough(*this, writer, key, value);
    }
    // One stored entry through a room's own area.
    static void StoreThrough(RoomWidgetDelegate& area, quint64 writer, const QString& key,
                             const QString& value)
    {
        ConsistentStorageNotify_S2C record;
        record.classId = 1;
        KeyValueEx item;
        item.key = key.toStdWString();
        item.value = value.toStdWString();
        item.ownerId = static_cast<int64_t>(writer);
        record.items.push_back(item);
        area.OnConsistentStorageNotify(room::Read(record));
    }

private:
    std::shared_ptr<RoomModelDelegate> m_model;
};
