#pragma once

#include "records/IQZCourse.h"
#include "room_ui/RoomContext.h"

#include <QString>

// What the room's class entries share: the class id of every write (the
// course key), the uid a key carries and who may have written it.
namespace room1v4 {

constexpr quint64 kIdMask = 0x00FFFFFFFFFFFFFFULL;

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

// The same member, whatever role style each id carries in its top byte.
inline bool SameMember(quint64 a, quint64 b)
{
    return (a & kIdMask) == (b & kIdMask);
}

// A writer of class storage with a teacher's role style, or the course's
// teacher.
inline bool IsTeacherWriter(quint64 writer, quint64 teacherUid)
{
    if (writer == 0) {
        return false;
    }
    if (teacherUid != 0 && SameMember(writer, teacherUid)) {
        return true;
    }
    switch (static_cast<int>(writer >> 56)) {
    case 1:
    case 4:
    case 6:
    case 7:
    case 126:
        return true;
    default:
        return false;
    }
}

// A flag's value as a number: text that is no number reads as 0.
inline bool FlagSet(const QString& value)
{
    return value.trimmed().toLongLong() != 0;
}

} // namespace room1v4
