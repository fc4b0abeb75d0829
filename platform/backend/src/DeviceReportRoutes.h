#pragma once

#include "Router.h"
#include "SeedData.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace backend {

// The device reports of the main program's device check, and the page its
// animation check plays.
//
//  POST /Log/bandwidth?relId=N&token=..&ssoToken=..&...   the device or band-width report of the
//       teacher-side form; token must be relId's chat token and ssoToken a live one of the same
//       account, else {"code":10401,...}.
//  POST /log/bandwidth?...&chatToken=..                   the student form; chatToken must be an
//       account's, else 10401.
//       Each taken report is one JSON object of its query pairs (with "uid" of the account) in
//       DIR/device_reports.jsonl; {"code":1,"msg":"success"}.
//  GET  /_backend/device_reports                          {"reports":[{pairs}, ...]}, oldest first
//  GET  /device_check/animation.html                       the animation page (a CSS animation)
//
// Threads: handlers run on any server thread; the reports are kept under a lock.
class DeviceReportRoutes
{
public:
    using AccountLookup = std::function<const Account*(const std::string& token)>;
    DeviceReportRoutes(std::string dataDir, AccountLookup lookup);
    void Register(Router& router);

private:
    void HandleReport(bool studentForm, Poco::Net::HTTPServerRequest& request,
                      Poco::Net::HTTPServerResponse& response);

    const std::string m_dataDir;
    AccountLookup m_lookup;
    std::mutex m_lock;
    std::vector<std::string> m_reports; // compact JSON objects
};

} // namespace backend
