#pragma once

#include "Router.h"
#include "SeedData.h"

#include <functional>
#include <string>

namespace backend {

// The main host's class-information lookup for a browser's enter-room
// request.
//
//  POST /QzService/getSingleClassInfo  form body id, style, relId, role, token, ...:
//       the token must be the chat token of the account relId names, and that
//       account a member of the seed course id. Success:
//       {"code":1,"msg":"success","res":{"data":{the main service's enter-class JSON,
//       CourseJson.h}}};
//       otherwise another code with res.remindMsg: 10400 for missing or
//       non-numeric fields, 10401 for a token that is not the account's, 10404
//       for a class the account is not in.
//
// Threads: handlers run on any server thread; nothing is kept.
class ClassInfoService
{
public:
    // The account whose chat token this is (seed or issued at sign-in).
    using TokenLookup = std::function<const Account*(const std::string& token)>;

    ClassInfoService(const SeedData& seed, TokenLookup lookup);
    void Register(Router& router);

private:
    void HandleSingleClassInfo(Poco::Net::HTTPServerRequest& request,
                               Poco::Net::HTTPServerResponse& response);

    const SeedData& m_seed;
    TokenLookup m_lookup;
};

} // namespace backend
