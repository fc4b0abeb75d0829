#pragma once

#include "Router.h"
#include "SeedData.h"

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace backend {

// The log server's web logs of the classroom's device hints.
//
//  GET  /Crit/Report/intellisense?appid=1000&ssoToken=..&token=..&course_id=N&course_type=N
//       &class_start_time=N&class_end_time=N&user_id=N&user_type=..&equipment_mac=..&equipment=pc
//       &device_type=N&device_status=N&device_content=..&timestamp=N&version=..&sign=..
//  GET  /Crit/Report/userLeaveClass?appid=1000&ssoToken=..&token=..&course_id=N&course_type=N
//       &user_id=N&user_type=..&timestamp=N&sign=..
//       sign is the lower-case MD5 of every other pair, sorted by name, joined "k=v&..." as
//       decoded, followed by the web-log salt (DIR/weblog_salt, else the client's default):
//       403 when it differs. The token must be an account's (401) and user_id its uid (403).
//       {"code":10000,"msg":"success"} when taken; each taken log is recorded in order.
//  GET  /_backend/crit/reports   the recorded logs: {"reports":[{"kind","user_id","course_id",
//       "device_type","device_status","device_content"}]} (kind "intellisense" or "userLeaveClass";
//       the device fields empty for a leave log).
//
// Threads: handlers run on any server thread; the records are kept under a lock.
class CritReportRoutes
{
public:
    using AccountLookup = std::function<const Account*(const std::string& token)>;

    CritReportRoutes(std::string dataDir, AccountLookup lookup);
    void Register(Router& router);

    // Whether sign covers the other pairs with the salt.
    static bool SignOk(const std::map<std::string, std::string>& params, const std::string& salt);

private:
    struct Report
    {
        std::string kind;
        std::string userId;
        std::string courseId;
        std::string deviceType;
        std::string deviceStatus;
        std::string deviceContent;
    };

    void HandleLog(const std::string& kind, Poco::Net::HTTPServerRequest& request,
                   Poco::Net::HTTPServerResponse& response);
    void HandleReports(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);

    const std::string m_dataDir;
    AccountLookup m_lookup;
    std::mutex m_lock;
    std::vector<Report> m_reports;
};

} // namespace backend
