#include "DeviceConfigService.h"

#include "BackendLog.h"
#include "BackendText.h"
#include "CdnTestRoutes.h"
#include "RouteParams.h"

#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/URI.h>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace backend {
namespace {

constexpr size_t kMaxBodyBytes = 256 * 1024;
const char* const kWhere = "DeviceConfigService";

using route::Get;
using route::Params;
using route::QueryOf;
using route::Stringify;

std::string Refusal(int code, const std::string& message)
{
    Poco::JSON::Object reply;
    reply.set("code", code);
    reply.set("message", message);
    reply.set("is_success_p", false);
    return Stringify(reply);
}

// A JSON object read from DIR/name; null when the file is missing or not an
// object (logged).
Poco::JSON::Object::Ptr ReadObjectFile(const std::string& dataDir, const std::string& name)
{
    const std::filesystem::path path = std::filesystem::path(dataDir) / name;
    std::ifstream file(path);
    if (!file) {
        return nullptr;
    }
    std::stringstream text;
    text << file.rdbuf();
    try {
        return Poco::JSON::Parser().parse(text.str()).extract<Poco::JSON::Object::Ptr>();
    } catch (const Poco::Exception& e) {
        Log(kWhere, name + " is not a JSON object: " + e.displayText());
    }
    return nullptr;
}

int IntOr(const Poco::JSON::Object::Ptr& object, const std::string& key, int fallback)
{
    if (!object || !object->has(key)) {
        return fallback;
    }
    try {
        return object->getValue<int>(key);
    } catch (const Poco::Exception&) {
        return fallback;
    }
}

} // namespace

DeviceConfigService::DeviceConfigService(const SeedData& seed, std::string dataDir, TokenLookup lookup)
    : m_seed(seed), m_dataDir(std::move(dataDir)), m_lookup(std::move(lookup))
{
}

void DeviceConfigService::Register(Router& router)
{
    router.Add("GET", "/midplatform_textbook/front/lesson/materials/domain_list",
               [this](auto& rq, auto& rs) { HandleDomainList(rq, rs); });
    router.Add("POST", "/midplatform_user_learning/student/user_cdn_probe/save",
               [this](auto& rq, auto& rs) { HandleProbeSave(rq, rs); });
    router.Add("GET", "/QzConf/getInitSetting", [this](auto& rq, auto& rs) { HandleInitSetting(rq, rs); });
    router.Add("GET", "/teacher/device_check/device_score",
               [this](auto& rq, auto& rs) { HandleDeviceScore(rq, rs); });
    router.Add("GET", "/teacher/teacher_config/get_qz_switch_config",
               [this](auto& rq, auto& rs) { HandleSwitchConfig(rq, rs); });
}

const Account* DeviceConfigService::CheckToken(Poco::Net::HTTPServerRequest& request,
                                               Poco::Net::HTTPServerResponse& response)
{
    const Params params = QueryOf(request, kWhere);
    const std::string relId = Get(params, "relId");
    if (!IsDigits(relId)) {
        Log(kWhere,
            request.getURI().substr(0, request.getURI().find('?')) + " refused: relId must be a number");
        SendJson(response, 200, Refusal(10400, "relId is required"));
        return nullptr;
    }
    const Account* account = m_lookup(Get(params, "token"));
    if (account == nullptr || std::to_string(account->uid) != relId) {
        Log(kWhere, request.getURI().substr(0, request.getURI().find('?')) +
                        " refused: the token is not the account's");
        SendJson(response, 200, Refusal(10401, "invalid token"));
        return nullptr;
    }
    return account;
}

void DeviceConfigService::HandleDomainList(Poco::Net::HTTPServerRequest& request,
                                           Poco::Net::HTTPServerResponse& response)
{
    if (CheckToken(request, response) == nullptr) {
        return;
    }
    if (const auto stored = ReadObjectFile(m_dataDir, "cdn_domains.json")) {
        SendJson(response, 200, Stringify(*stored));
        return;
    }
    // The stand-in stands for two CDN domains: its own address by number
    // and by name, each serving the test file.
    Poco::JSON::Array::Ptr domains = new Poco::JSON::Array;
    domains->add("127.0.0.1");
    domains->add("localhost");
    Poco::JSON::Array::Ptr urls = new Poco::JSON::Array;
    if (!m_seed.coursewareBase.empty()) {
        urls->add(m_seed.coursewareBase + "/cdn-test/" + CdnTestRoutes::kDefaultFile);
    }
    Poco::JSON::Object::Ptr res = new Poco::JSON::Object;
    res->set("domain_list", domains);
    res->set("test_url_list", urls);
    Poco::JSON::Object reply;
    reply.set("code", 0);
    reply.set("message", "success");
    reply.set("res", res);
    SendJson(response, 200, Stringify(reply));
}

void DeviceConfigService::HandleProbeSave(Poco::Net::HTTPServerRequest& request,
                                          Poco::Net::HTTPServerResponse& response)
{
    const Account* account = CheckToken(request, response);
    if (account == nullptr) {
        DrainBody(request, kMaxBodyBytes);
        return;
    }
    std::string body;
    if (!ReadBody(request, kMaxBodyBytes, &body)) {
        SendJsonError(response, 413, "body too large");
        return;
    }
    Poco::JSON::Object::Ptr upload;
    try {
        upload = Poco::JSON::Parser().parse(body).extract<Poco::JSON::Object::Ptr>();
    } catch (const Poco::Exception&) {
        upload = nullptr;
    }
    const bool shaped = upload && upload->has("user_id") && upload->get("user_id").isNumeric() &&
                        upload->getValue<uint64_t>("user_id") == account->uid && upload->has("role") &&
                        upload->get("role").isString() && upload->getObject("probe_result") != nullptr;
    if (!shaped) {
        Log(kWhere, "CDN probe result refused: user_id, role and probe_result object required");
        SendJson(response, 200, Refusal(10400, "malformed result"));
        return;
    }
    std::lock_guard<std::mutex> lock(m_lock);
    const std::filesystem::path refuse = std::filesystem::path(m_dataDir) / "cdn_probe_refuse";
    std::error_code ignored;
    if (std::filesystem::remove(refuse, ignored)) {
        Log(kWhere, "CDN probe result refused once on request");
        SendJson(response, 200, Refusal(10500, "refused"));
        return;
    }
    std::ofstream out(std::filesystem::path(m_dataDir) / "cdn_probe_results.jsonl", std::ios::app);
    out << Stringify(*upload) << '\n';
    Poco::JSON::Object reply;
    reply.set("is_success_p", true);
    reply.set("code", 0);
    reply.set("message", "success");
    reply.set("timestamp", std::to_string(std::time(nullptr)));
    SendJson(response, 200, Stringify(reply));
}

void DeviceConfigService::HandleInitSetting(Poco::Net::HTTPServerRequest& request,
                                            Poco::Net::HTTPServerResponse& response)
{
    const std::string relId = Get(QueryOf(request, kWhere), "relId");
    const Account* account = IsDigits(relId) ? m_seed.FindByUid(std::stoull(relId)) : nullptr;
    if (account == nullptr) {
        Log(kWhere, "initial settings refused: unknown relId");
        SendJson(response, 200, Refusal(10404, "unknown account"));
        return;
    }
    const auto settings = ReadObjectFile(m_dataDir, "device_settings.json");
    const auto mine = settings ? settings->getObject(relId) : nullptr;
    Poco::JSON::Object::Ptr data = new Poco::JSON::Object;
    data->set("closeBeauty", IntOr(mine, "closeBeauty", 0));
    data->set("aiDenoise", IntOr(mine, "aiDenoise", 1));
    Poco::JSON::Object::Ptr res = new Poco::JSON::Object;
    res->set("data", data);
    Poco::JSON::Object reply;
    reply.set("code", 1);
    reply.set("msg", "success");
    reply.set("res", res);
    SendJson(response, 200, Stringify(reply));
}

void DeviceConfigService::HandleDeviceScore(Poco::Net::HTTPServerRequest& request,
                                            Poco::Net::HTTPServerResponse& response)
{
    const Account* account = CheckToken(request, response);
    if (account == nullptr) {
        return;
    }
    const Params params = QueryOf(request, kWhere);
    const auto settings = ReadObjectFile(m_dataDir, "device_settings.json");
    const auto mine = settings ? settings->getObject(std::to_string(account->uid)) : nullptr;
    Poco::JSON::Object::Ptr res = new Poco::JSON::Object;
    res->set("cpu_score", IntOr(mine, "cpu_score", 80));
    res->set("device_id", Get(params, "device_id"));
    res->set("cpu_name", Get(params, "cpu_name"));
    Poco::JSON::Object reply;
    reply.set("message", "success");
    reply.set("res", res);
    SendJson(response, 200, Stringify(reply));
}

void DeviceConfigService::HandleSwitchConfig(Poco::Net::HTTPServerRequest& request,
                                             Poco::Net::HTTPServerResponse& response)
{
    if (CheckToken(request, response) == nullptr) {
        return;
    }
    Poco::JSON::Object::Ptr res = ReadObjectFile(m_dataDir, "qz_switch_config.json");
    if (!res) {
        Poco::JSON::Object::Ptr switchConf = new Poco::JSON::Object;
        switchConf->set("silent_detection", 1);
        Poco::JSON::Object::Ptr beauty = new Poco::JSON::Object;
        beauty->set("min_score", 60);
        Poco::JSON::Object::Ptr access = new Poco::JSON::Object;
        access->set("enable", 1);
        access->set("beauty", beauty);
        Poco::JSON::Object::Ptr dataConf = new Poco::JSON::Object;
        dataConf->set("silent_detection", Poco::JSON::Object::Ptr(new Poco::JSON::Object));
        dataConf->set("cocos_rule", Poco::JSON::Object::Ptr(new Poco::JSON::Object));
        dataConf->set("access_rule", access);
        res = new Poco::JSON::Object;
        res->set("switch_conf", switchConf);
        res->set("data_conf", dataConf);
    }
    Poco::JSON::Object reply;
    reply.set("timestamp", static_cast<int64_t>(std::time(nullptr)));
    reply.set("message", "success");
    reply.set("res", res);
    SendJson(response, 200, Stringify(reply));
}

} // namespace backend
