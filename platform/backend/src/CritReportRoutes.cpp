/*
 * Takes signed log requests of two kinds and keeps them in memory for a third route that lists
 * them as JSON. Both kinds go through HandleLog(), which checks the query, the token, the
 * signature and the user id in that order and stores a record only when all four pass. m_lock
 * guards the list shared with HandleReports(); nothing is written to disk, so the records end with
 * the object.
 */
#include "CritReportRoutes.h"

#include "BackendLog.h"
#include "BackendText.h"
#include "RouteParams.h"

#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/URI.h>
#include <sstream>

namespace backend {

namespace {

constexpr const char* kWhere = "CritReportRoutes";
// The client's default web-log salt, used while DIR/weblog_salt is absent.
constexpr const char* kDefaultWebLogSalt = "u8jzPde0IgxLd6GncfBAepfJBd0Kh8oOOL8dKLzdocJ2isAjIhKtJ0RlgLKOmxgJ";

using route::Get;
using route::Params;
using route::QueryOf;

} // namespace

CritReportRoutes::CritReportRoutes(std::string dataDir, AccountLookup lookup)
    : m_dataDir(std::move(dataDir)), m_lookup(std::move(lookup))
{
}

void CritReportRoutes::Register(Router& router)
{
    router.Add("GET", "/Crit/Report/intellisense",
               [this](auto& rq, auto& rs) { HandleLog("intellisense", rq, rs); });
    router.Add("GET", "/Crit/Report/userLeaveClass",
               [this](auto& rq, auto& rs) { HandleLog("userLeaveClass", rq, rs); });
    router.Add("GET", "/_backend/crit/reports", [this](auto& rq, auto& rs) { HandleReports(rq, rs); });
}

// The map iterates in name order, which gives the sorting the signature needs. With a=1, b=2 and
// salt S, the hashed text is "a=1&b=2S": no separator stands before the salt.
bool CritReportRoutes::SignOk(const Params& params, const std::string& salt)
{
    std::string signedText;
    for (const auto& [name, value] : params) {
        if (name != "sign") {
            signedText += (signedText.empty() ? "" : "&") + name + "=" + value;
        }
    }
    return SameSecret(Md5Hex(signedText + salt), Get(params, "sign"));
}

void CritReportRoutes::HandleLog(const std::string& kind, Poco::Net::HTTPServerRequest& request,
                                 Poco::Net::HTTPServerResponse& response)
{
    bool ok = true;
    const Params params = QueryOf(request, kWhere, &ok);
    if (!ok) {
        SendJsonError(response, 400, "malformed query");
        return;
    }
    // The account is not owned here and is read again for its uid further down, so it must stay
    // valid until then.
    const Account* account = m_lookup(Get(params, "token"));
    if (account == nullptr) {
        Log(kWhere, kind + " log refused: unknown token");
        SendJsonError(response, 401, "invalid token");
        return;
    }
    // Read on each request, so a changed salt file takes effect without a restart.
    std::string salt = ReadSettingFile(m_dataDir, "weblog_salt");
    if (salt.empty()) {
        salt = kDefaultWebLogSalt;
    }
    if (!SignOk(params, salt)) {
        Log(kWhere, kind + " log refused: bad sign");
        SendJsonError(response, 403, "bad signature");
        return;
    }
    if (Get(params, "user_id") != std::to_string(account->uid)) {
        Log(kWhere, kind + " log refused: user_id is not the token's");
        SendJsonError(response, 403, "not the token's user");
        return;
    }
    {
        // Adding a record can move the vector's storage, which would break a listing in progress
        // without the lock.
        std::lock_guard<std::mutex> guard(m_lock);
        m_reports.push_back({kind, Get(params, "user_id"), Get(params, "course_id"),
                             Get(params, "device_type"), Get(params, "device_status"),
                             Get(params, "device_content")});
    }
    SendJson(response, 200, "{\"code\":10000,\"msg\":\"success\"}");
}

void CritReportRoutes::HandleReports(Poco::Net::HTTPServerRequest&, Poco::Net::HTTPServerResponse& response)
{
    Poco::JSON::Array reports;
    {
        // Only the copying is done under the lock; serialising and sending follow after it, so a
        // slow reader does not hold up new logs.
        std::lock_guard<std::mutex> guard(m_lock);
        for (const Report& r : m_reports) {
            Poco::JSON::Object o;
            o.set("kind", r.kind);
            o.set("user_id", r.userId);
            o.set("course_id", r.courseId);
            o.set("device_type", r.deviceType);
            o.set("device_status", r.deviceStatus);
            o.set("device_content", r.deviceContent);
            reports.add(o);
        }
    }
    Poco::JSON::Object body;
    body.set("reports", reports);
    std::ostringstream out;
    body.stringify(out);
    SendJson(response, 200, out.str());
}

} // namespace backend
