#include "CdnTestRoutes.h"

#include "BackendLog.h"
#include "BackendText.h"
#include "ascii/AsciiCase.h"

#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/URI.h>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace backend {
namespace {

constexpr const char* kWhere = "CdnTestRoutes";
constexpr size_t kMaxImpairBytes = 4096;

bool PlainName(const std::string& name)
{
    if (name.empty() || name.size() > 128 || name[0] == '.') {
        return false;
    }
    return std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '_' || c == '-';
    });
}

int IntMember(const Poco::JSON::Object::Ptr& object, const std::string& key, bool* ok)
{
    if (!object->has(key)) {
        return 0;
    }
    const Poco::Dynamic::Var value = object->get(key);
    if (!value.isInteger()) {
        *ok = false;
        return 0;
    }
    return value.convert<int>();
}

} // namespace

std::string HostOfHeader(const std::string& header)
{
    std::string host = header;
    if (!host.empty() && host[0] == '[') {
        host = host.substr(0, host.find(']') + 1);
    } else {
        host = host.substr(0, host.find(':'));
    }
    return ascii::ToLower(host);
}

CdnTestRoutes::CdnTestRoutes(std::string dataDir) : m_dataDir(std::move(dataDir))
{
    const std::filesystem::path folder = std::filesystem::path(m_dataDir) / kFolder;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::filesystem::path file = folder / kDefaultFile;
    if (!std::filesystem::exists(file, ec)) {
        std::string bytes(kDefaultFileBytes, '\0');
        for (size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = static_cast<char>((i * 131) ^ (i >> 8));
        }
        std::ofstream(file, std::ios::binary) << bytes;
    }
}

void CdnTestRoutes::Register(Router& router)
{
    router.AddPrefix("GET", "/cdn-test/", [this](auto& rq, auto& rs) { HandleFile(rq, rs); });
    router.Add("POST", "/_backend/cdn/impair", [this](auto& rq, auto& rs) { HandleImpair(rq, rs); });
}

void CdnTestRoutes::HandleFile(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response)
{
    std::string path;
    try {
        path = Poco::URI(request.getURI()).getPath();
    } catch (const std::exception&) {
        SendJsonError(response, 400, "malformed address");
        return;
    }
    const std::string name = path.substr(std::string("/cdn-test/").size());
    Impairment impairment;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        const auto it = m_impairments.find(HostOfHeader(request.getHost()));
        if (it != m_impairments.end()) {
            impairment = it->second;
        }
    }
    if (impairment.delayMs > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(impairment.delayMs));
    }
    if (impairment.status != 0) {
        SendJsonError(response, impairment.status, "impaired");
        return;
    }
    if (!PlainName(name)) {
        SendJsonError(response, 404, "no such test file");
        return;
    }
    std::ifstream in(std::filesystem::path(m_dataDir) / kFolder / name, std::ios::binary);
    if (!in) {
        SendJsonError(response, 404, "no such test file");
        return;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    response.setStatus(Poco::Net::HTTPResponse::HTTP_OK);
    response.setContentType("application/octet-stream");
    response.set("Cache-Control", "no-store");
    response.setContentLength64(static_cast<Poco::Int64>(bytes.size()));
    response.send().write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void CdnTestRoutes::HandleImpair(Poco::Net::HTTPServerRequest& request,
                                 Poco::Net::HTTPServerResponse& response)
{
    std::string body;
    if (!ReadBody(request, kMaxImpairBytes, &body)) {
        SendJsonError(response, 413, "body too large");
        return;
    }
    Poco::JSON::Object::Ptr object;
    try {
        object = Poco::JSON::Parser().parse(body).extract<Poco::JSON::Object::Ptr>();
    } catch (const Poco::Exception&) {
        object = nullptr;
    }
    bool ok = object && object->has("host") && object->get("host").isString();
    const std::string host = ok ? HostOfHeader(object->getValue<std::string>("host")) : std::string();
    Impairment impairment;
    if (ok) {
        impairment.delayMs = IntMember(object, "delayMs", &ok);
        impairment.status = IntMember(object, "status", &ok);
    }
    ok = ok && !host.empty() && impairment.delayMs >= 0 && impairment.delayMs <= kMaxDelayMs &&
         (impairment.status == 0 || (impairment.status >= 100 && impairment.status <= 599));
    if (!ok) {
        SendJsonError(response, 400, "host (text), delayMs (0..10000) and status (0 or 100..599) expected");
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (impairment.delayMs == 0 && impairment.status == 0) {
            m_impairments.erase(host);
        } else {
            m_impairments[host] = impairment;
        }
    }
    Log(kWhere, "CDN host " + host + " impaired: " + std::to_string(impairment.delayMs) + " ms, status " +
                    std::to_string(impairment.status));
    SendJson(response, 200, "{\"code\":0}");
}

} // namespace backend
