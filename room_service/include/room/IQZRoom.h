#pragma once

#include "room/QZRoomExport.h"

#include <QString>

// The room descriptor the caller of InitQZRoom supplies; the classroom sink
// keeps it for the room's lifetime.
class QZROOM_API IQZRoom
{
public:
    virtual ~IQZRoom() = default;
    // Fills features with the client's feature names separated by ";" and
    // answers whether it did.
    virtual bool GetFeatures(QString& features) = 0;
};
