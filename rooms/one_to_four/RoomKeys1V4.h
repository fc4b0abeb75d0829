#pragma once

#include "records/IQZCourse.h"
#include "room_ui/RoomContext.h"

#include <QString>

// What the room's class entries share: the class id of every write (the
// course key) and the uid a key carries. Who may have written an entry is
// the class rules' (base classrules/ClassRules.h).
namespace room1v4 {

inline quint64 ClassIdOf(const RoomContext* context)
{
    const IQZCourse* course = context ? context->GetCourse() : nullptr;
    return course ? course->GetCourseKey() : 0;
}

// The uid after the prefix; false when the rest is not a decimal number.
inline bool UidOfKey(const QString& key, const QString& prefix, quint64* uid)
{
    bool ok = false;
    *uid = QString(key).remove(prefix).toULongLong(&ok);
    return ok;
}

// A flag's value as a number: text that is no number reads as 0.
inline bool FlagSet(const QString& value)
{
    return value.trimmed().toLongLong() != 0;
}

} // namespace room1v4
