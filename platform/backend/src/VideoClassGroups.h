#pragma once

#include "SeedData.h"

#include <Poco/JSON/Object.h>

// A video class's groups: the seed's "groups" ([{"groupId", "name"?,
// "members": [uid, ...]}]) and the "1vmv" node of the enter-class JSON that
// the client's course record reads them from (sub type 6: grouped
// students), with the students also in a flat "stuData" for the group
// class's own reading.
//
// Threads: pure functions of the seed, callable from any server thread.
namespace backend {

// False when "groups" is there but malformed (a group without a positive
// groupId or its uid list, a name that is no text).
bool ReadVideoGroups(const Poco::JSON::Object& c, uint64_t classId, SeedData* seed);
void WriteVideoGroups(const SeedData& seed, const Course& course, Poco::JSON::Object& o);
// Adds "1vmv" and "stuData" for a course with groups; nothing otherwise.
void AddVideoClassData(const SeedData& seed, const Course& course, Poco::JSON::Object& data);

} // namespace backend
