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
//  GET|POST /prs/api/zod/cloud/storage/presigned_url?client_type=pc&timestamp=..&relId=..&type=..
//       &appkey=qz&token=..&ssoToken=..   (form or query: file_ext=.mp4&t_id=<digits>)
//       an upload slot for a recorded video: {"code":75000,"msg","data":{"method":"PUT",
//       "upload_url","content_type":"video/mp4","cdn_url"}}; refused (code 75401) unless both
//       tokens are relId's and timestamp is within 5 minutes, 75400 for another extension or a
//       task id that is no number.
//  PUT  /_presigned/<bucket>/video/<t_id>.mp4?expires=..&signature=..   the slot's upload:
//       the bytes go where the object store keeps <bucket>/video/<t_id>.mp4 (served by its GET);
//       403 for a wrong or expired signature or a Content-Type other than video/mp4, 411
//       without Content-Length, 413 over the store's size limit.
//
// Threads: every handler may run on any server thread (the seed is read only,
// the signing secret fixed at construction).
class OneToOneRoutes
{
public:
    static constexpr int64_t kMaxActionSkewSec = 5 * 60;
    static constexpr int64_t kSlotLifetimeSec = 15 * 60;
    static constexpr const char* kPresignedPath = "/prs/api/zod/cloud/storage/presigned_url";
    static constexpr const char* kUploadPrefix = "/_presigned/";

    using AccountLookup = std::function<const Account*(const std::string& token)>;
    // clock: seconds since 1970 (tests turn it).
    OneToOneRoutes(const SeedData& seed, std::string dataDir, AccountLookup lookup,
                   std::function<int64_t()> clock = {});

    void Register(Router& router);

private:
    void HandleHostAction(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    void HandlePresignedUrl(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    void HandleUpload(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    std::string Signature(const std::string& key, int64_t expires) const;

    const SeedData& m_seed;
    const std::string m_dataDir;
    AccountLookup m_lookup;
    std::function<int64_t()> m_clock;
    const std::string m_secret;
};

} // namespace backend
