#include "DeviceReportRoutes.h"

#include "BackendLog.h"
#include "BackendText.h"

#include <Poco/JSON/Object.h>
#include <Poco/URI.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace backend {
namespace {

constexpr const char* kWhere = "DeviceReportRoutes";

const char kAnimationPage[] = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Animation check</title>
<style>
html,body{margin:0;height:100%;background:#f8f8f8;overflow:hidden;font-family:sans-serif}
.stage{position:absolute;inset:0;display:flex;align-items:center;justify-content:center}
.ball{width:90px;height:90px;border-radius:50%;background:#3a8ee6;animation:bounce 1.2s ease-in-out infinite}
.star{position:absolute;width:40px;height:40px;background:#ffd45c;clip-path:polygon(50% 0,61% 35%,98% 35%,68% 57%,79% 91%,50% 70%,21% 91%,32% 57%,2% 35%,39% 35%);animation:spin 3s linear infinite}
@keyframes bounce{0%,100%{transform:translate(-160px,60px)}50%{transform:translate(160px,-60px) scale(1.2);background:#73d730}}
@keyframes spin{from{transform:rotate(0) translateX(180px) rotate(0)}to{transform:rotate(360deg) translateX(180px) rotate(-360deg)}}
</style></head>
<body><div class="stage"><div class="ball"></div><div class="star"></div></div></body></html>
)";

} // namespace

DeviceReportRoutes::DeviceReportRoutes(std::string dataDir, AccountLookup lookup)
    : m_dataDir(std::move(dataDir)), m_lookup(std::move(lookup))
{
}

void DeviceReportRoutes::Register(Router& router)
{
    router.Add("POST", "/Log/bandwidth",
               [this](Poco::Net::HTTPServerRequest& rq, Poco::Net::HTTPServerResponse& rs) {
                   HandleReport(false, rq, rs);
               });
    router.Add("POST", "/log/bandwidth",
               [this](Poco::Net::HTTPServerRequest& rq, Poco::Net::HTTPServerResponse& rs) {
                   HandleReport(true, rq, rs);
               });
    router.Add("GET", "/_backend/device_reports",
               [this](Poco::Net::HTTPServerRequest&, Poco::Net::HTTPServerResponse& rs) {
                   std::string body = "{\"reports\":[";
                   {
                       std::lock_guard<std::mutex> guard(m_lock);
                       for (size_t i = 0; i < m_reports.size(); ++i) {
                           body += (i == 0 ? "" : ",") + m_reports[i];
                       }
                   }
                   SendJson(rs, 200, body + "]}");
               });
    router.Add("GET", "/device_check/animation.html",
               [](Poco::Net::HTTPServerRequest&, Poco::Net::HTTPServerResponse& rs) {
                   rs.setStatus(Poco::Net::HTTPResponse::HTTP_OK);
                   rs.setContentType("text/html; charset=utf-8");
                   rs.setContentLength(sizeof kAnimationPage - 1);
                   rs.send() << kAnimationPage;
               });
}

void DeviceReportRoutes::HandleReport(bool studentForm, Poco::Net::HTTPServerRequest& request,
                                      Poco::Net::HTTPServerResponse& response)
{
    DrainBody(request, 1 << 16);
    std::map<std::string, std::string> params;
    try {
        for (const auto& [key, value] : Poco::URI(request.getURI()).getQueryParameters()) {
            if (params.size() < 64 && key.size() <= 64 && value.size() <= 1024) {
                params.emplace(key, value);
            }
        }
    } catch (const std::exception&) {
        SendJson(response, 400, R"({"code":10400,"msg":"bad query"})");
        return;
    }
    const Account* account = nullptr;
    if (studentForm) {
        account = m_lookup(params["chatToken"]);
    } else {
        const Account* byToken = m_lookup(params["token"]);
        const Account* bySso = m_lookup(params["ssoToken"]);
        if (byToken != nullptr && bySso == byToken && std::to_string(byToken->uid) == params["relId"]) {
            account = byToken;
        }
    }
    if (account == nullptr) {
        Log(kWhere, std::string("device report refused: invalid token (") +
                        (studentForm ? "student" : "main") + " form)");
        SendJson(response, 200, R"({"code":10401,"msg":"invalid token"})");
        return;
    }
    Poco::JSON::Object record;
    for (const auto& [key, value] : params) {
        // Secrets stay out of the record.
        if (key != "token" && key != "ssoToken" && key != "chatToken" && key != "tsign") {
            record.set(key, value);
        }
    }
    record.set("uid", std::to_string(account->uid));
    record.set("form", studentForm ? "student" : "main");
    std::ostringstream line;
    record.stringify(line);
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_reports.push_back(line.str());
        if (!m_dataDir.empty()) {
            std::ofstream(std::filesystem::path(m_dataDir) / "device_reports.jsonl", std::ios::app)
                << line.str() << "\n";
        }
    }
    Log(kWhere, "device report of " + std::to_string(account->uid) + " taken");
    SendJson(response, 200, R"({"code":1,"msg":"success"})");
}

} // namespace backend
