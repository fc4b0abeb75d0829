#pragma once

#include "Router.h"
#include "SeedData.h"

#include <functional>
#include <mutex>
#include <string>

namespace backend {

// The gateway's device and configuration services that the main window
// asks after a sign-in, and the initial-setting endpoint.
//
//  GET  /midplatform_textbook/front/lesson/materials/domain_list?...&relId=..&token=..
//       the CDN candidates: DIR/cdn_domains.json as it stands, else a default
//       {"code":0,"message":"success","res":{"domain_list":["127.0.0.1","localhost"],
//       "test_url_list":["<own https address>/cdn-test/probe.bin"]}} (CdnTestRoutes).
//  POST /midplatform_user_learning/student/user_cdn_probe/save?...&relId=..&token=..
//       body {"user_id": relId, "role": "teacher"|"student", "probe_result": {...},
//       ["domain_list": ...]}: appended as one line to DIR/cdn_probe_results.jsonl,
//       answered {"is_success_p":true,"code":0,"message":"success","timestamp":".."}.
//       A body of another shape is refused (is_success_p false, code 10400); when
//       DIR/cdn_probe_refuse exists it is removed and the upload refused once
//       (code 10500).
//  GET  /QzConf/getInitSetting?relId=..  {"code":1,"res":{"data":{"closeBeauty":..,"aiDenoise":..}}}
//       for a known account.
//  GET  /teacher/device_check/device_score?device_id=..&...&relId=..&token=..&cpu_name=..
//       {"message":"success","res":{"cpu_score":..,"device_id":..,"cpu_name":..}}.
//  GET  /teacher/teacher_config/get_qz_switch_config?teacher_id=..&...&relId=..&token=..
//       {"timestamp":..,"message":"success","res": DIR/qz_switch_config.json, else a
//       default with silent detection on and an access rule}.
//
// Per-account values come from DIR/device_settings.json, {"<relId>":
// {"closeBeauty": 0, "aiDenoise": 1, "cpu_score": 80}}, read at each request
// (defaults as shown). The token must be the chat token of the account relId
// names (10401 otherwise); an unknown relId gets 10404.
//
// Threads: handlers on any server thread; the result file is appended under
// a lock.
class DeviceConfigService
{
public:
    using TokenLookup = std::function<const Account*(const std::string& token)>;

    DeviceConfigService(const SeedData& seed, std::string dataDir, TokenLookup lookup);
    void Register(Router& router);

private:
    // The account the query's relId and token name; null (answer sent) when
    // they do not agree.
    const Account* CheckToken(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    void HandleDomainList(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    void HandleProbeSave(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    void HandleInitSetting(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    void HandleDeviceScore(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    void HandleSwitchConfig(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);

    const SeedData& m_seed;
    const std::string m_dataDir;
    TokenLookup m_lookup;
    std::mutex m_lock;
};

} // namespace backend
