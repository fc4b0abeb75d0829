#pragma once

#include "log/LogManager.h"
#include "room/RoomTypes.h"

#include <QString>

// What the room service's log lines share. The lines are
// "ServiceQZRoom::<op>" in the "QZRoom" module (QZ_LOG_FN): the calls are
// the room's, whichever object runs them (the room, or its step in front of
// a sink part or a media job).
namespace roomlines {

// The answers for a missing target.
extern const QString kMediaNull;
extern const QString kSinkNull;
extern const QString kTestNull;

QString B(bool value);
QString N(quint64 value);
QString Hex(QZWindowHandle window);

// Whether target is there; the line of the missing one (absentText) when
// not.
template <class Target> bool Present(const char* op, Target* target, const QString& absentText)
{
    if (target == nullptr) {
        QZ_LOG_FN(QStringLiteral("ServiceQZRoom::") + QLatin1String(op), LogLevel::Info, absentText);
        return false;
    }
    return true;
}

} // namespace roomlines
