#pragma once

#include "Router.h"
#include "SeedData.h"

#include <functional>
#include <mutex>
#include <string>

namespace backend {

// The remote feature switches.
//
//  POST /api/get_func_config   JSON body: "token" (a live sso token), "uid" (that account's
//       signalling uid as text), "key_lists" (an array of texts), "device_info" and the rest.
//       {"code":10000,"res":{"list":[{"func_key","func_open","params"}]}} for the asked keys;
//       {"code":10401} for a token or uid that do not match, {"code":10400} for a body that
//       is no such object.
//
// The switches come from DIR/func_config.json, {"key": {"open": 0|1, "params": "..",
// "roles": [role styles], "uids": [uids]}} (roles or uids, when given, limit who finds it
// open), else the defaults: network_probe 0, qz_gpu_compositing 0, open_qz_tea_vbg 1 for
// role style 1. A key nobody defined is closed. Each body is appended to
// DIR/func_config_requests.jsonl with the token masked.
//
// Threads: handlers run on any server thread.
class FeatureSwitchRoutes
{
public:
    static constexpr const char* kPath = "/api/get_func_config";

    using AccountLookup = std::function<const Account*(const std::string& ssoToken)>;
    FeatureSwitchRoutes(std::string dataDir, AccountLookup lookup);
    void Register(Router& router);

private:
    void Handle(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);

    const std::string m_dataDir;
    AccountLookup m_lookup;
    std::mutex m_logLock;
};

} // namespace backend
