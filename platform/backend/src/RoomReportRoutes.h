#pragma once

#include "Router.h"
#include "SeedData.h"

#include <Poco/JSON/Object.h>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace backend {

// Merges the members of the course's seed object "enterClass" into an
// enter-class JSON; members already there are replaced. Nothing without one.
void MergeSeedEnterClass(const Course& course, Poco::JSON::Object& data);

// The classroom's own reports and pages.
//
//  GET  /Im/login_room?type=iin|iout&user_type=..&userId=..&room_type=..&room_id=N&class_id=N
//       &chatToken=..&tsign=..   the student web service's room entry and leaving: the token
//       must be an account's (401), the tsign right (403, with DIR/student_sign_salt), type "iin"
//       or "iout" and room_id a seed course or group the account belongs to (400, 404);
//       {"code":10000,"msg":"success"} when taken, each taken report recorded in order.
//  GET  /_backend/im/login_room   the recorded reports: {"reports":[{"type","uid","room_id"}]}.
//  GET  /pages/<path>   the file DIR/pages/<path> (text/html for .html); paths with empty,
//       "." or ".." segments, backslashes or control characters are refused (400). A missing
//       DIR/pages/level.html is written at start: the level page, whose button calls
//       "close_cur_win".
//
// Threads: handlers run on any server thread; the records are kept under a lock.
class RoomReportRoutes
{
public:
    using AccountLookup = std::function<const Account*(const std::string& token)>;

    RoomReportRoutes(const SeedData& seed, std::string dataDir, AccountLookup lookup);
    void Register(Router& router);

    // DIR/pages/<rest> for "/pages/<rest>", or empty when the path is refused.
    std::string PageFile(const std::string& decodedPath) const;

private:
    struct Report
    {
        std::string type;
        uint64_t uid = 0;
        uint64_t roomId = 0;
    };

    void HandleLoginRoom(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    void HandleReports(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    void HandlePage(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);

    const SeedData& m_seed;
    const std::string m_dataDir;
    AccountLookup m_lookup;
    std::mutex m_lock;
    std::vector<Report> m_reports;
};

} // namespace backend
