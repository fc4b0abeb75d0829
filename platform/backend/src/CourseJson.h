#pragma once

#include "SeedData.h"

#include <Poco/JSON/Object.h>
#include <cstdint>
#include <string>

// The course JSON of every route that answers one, in the forms the client
// reads: the main service's enter-class JSON (the class-information
// lookups, the browser's enter-room request and the mock lesson), the
// student web service's enter-class details and its lesson-list element.
//
// A seed course's classId may carry its style in the top byte (the key the
// signalling side uses); the JSON carries the plain id and the style apart,
// as a real back-end does: a JSON number that large would not survive the
// client's double-precision reading.
//
// Threads: pure functions of the seed, callable from any server thread.
namespace backend {

constexpr uint64_t kClassIdMask = 0x00FFFFFFFFFFFFFFull;

// The course's id without its style byte.
uint64_t PlainClassId(const Course& course);
// True when id names the course: its key, or its plain id (with the style,
// when one is given, the course's style).
bool NamesCourse(const Course& course, uint64_t id, const std::string& style);
// The seed course that id and style name and uid belongs to; null for none.
const Course* FindMemberCourse(const SeedData& seed, uint64_t id, const std::string& style, uint64_t uid);
bool IsMember(const Course& course, uint64_t uid);

// The lesson's times in seconds since 1970: the seed's, else from the first
// time anyone asked (now, then) for 30 minutes.
struct LessonTimes
{
    int64_t start = 0;
    int64_t end = 0;
};
LessonTimes TimesOf(const Course& course, int64_t now);

// The class type code of a style (the student client's "courseType").
int ClassTypeCodeOf(int style);

// The main service's enter-class JSON of a course as the account sees it:
// times are "yyyy-MM-dd hh:mm:ss" in Beijing time, "courseRole" 1 for a
// student and 2 for a teacher, the one-to-one "1v1" node and a lecture's
// "1VMLC" node with the account's group.
Poco::JSON::Object::Ptr ClassroomJson(const SeedData& seed, const Course& course, const Account& account,
                                      int64_t now);
// The student web service's enter-class JSON: times in seconds,
// "qzCourseType" the style, "courseType" its class type code, the teacher
// as "teaId"/"teachName" (and "teaName" for the open classes).
Poco::JSON::Object::Ptr StudentClassJson(const SeedData& seed, const Course& course, const Account& account,
                                         int64_t now);
// One element of the student web service's lesson list.
Poco::JSON::Object::Ptr LessonRecord(const SeedData& seed, const Course& course, int64_t now);

} // namespace backend
