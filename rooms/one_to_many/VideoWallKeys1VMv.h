#pragma once

#include "records/IQZCourse.h"
#include "room_ui/RoomContext.h"

#include <QString>

// The class-storage keys of the one-to-many wall that both the members'
// and the teacher's wall models read or write.
namespace wall1vmv {

inline const QString kHandUp = QStringLiteral("handup_");
inline const QString kVideoDisabled = QStringLiteral("videoDisabledFlag_");
inline const QString kPenColor = QStringLiteral("penColor_");
inline const QString kTeacherLock = QStringLiteral("micDisabledByTeaFlag_");
inline const QString kOwnMic = QStringLiteral("micDisabledByMeFlag_");
inline const QString kAutoBeautify = QStringLiteral("auto_add_video_beautiful_");
constexpr int kAudioEvent = 0;
constexpr int kMicEvent = 1;
constexpr int kMicModule = 1;

// The number a key carries after its prefix.
inline quint64 NumberIn(const QString& key, const QString& prefix)
{
    return QString(key).remove(prefix).toULongLong();
}

inline quint64 ClassIdOf(const RoomContext* context)
{
    const IQZCourse* course = context ? context->GetCourse() : nullptr;
    return course ? course->GetCourseKey() : 0;
}

} // namespace wall1vmv
