#pragma once

#include "Router.h"
#include "SeedData.h"

#include <Poco/JSON/Object.h>
#include <cstdint>
#include <functional>

namespace backend {

// What a one-to-one course's enter-class text carries for its room beside
// the common fields: "teaH5Cdn", the courseware hosts the room's whiteboard
// walks when one fails, named "A", "B", ...: the stand-in's own host first,
// then the course's other hosts.
void AddOneToOneClassData(const SeedData& seed, const Course& course, Poco::JSON::Object& data);

// The one-to-one room's own routes.
//
//  POST /Log/QzH5CourseHostActionLog?user_id=..&user_type=..&class_id=..&class_type=..&position=..
//       &from=qz&action_time=..   the room's courseware host switch, logged; refused (code
//       10403) unless user_id is a member of class_id and action_time is within 5 minutes of
//       the stand-in's clock; {"code":1} when taken.
//
// Threads: every handler may run on any server thread (the seed is read only).
class OneToOneRoutes
{
public:
    static constexpr int64_t kMaxActionSkewSec = 5 * 60;

    // clock: seconds since 1970 (tests turn it).
    explicit OneToOneRoutes(const SeedData& seed, std::function<int64_t()> clock = {});

    void Register(Router& router);

private:
    void HandleHostAction(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);

    const SeedData& m_seed;
    std::function<int64_t()> m_clock;
};

} // namespace backend
