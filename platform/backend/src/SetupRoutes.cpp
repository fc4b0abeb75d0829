#include "SetupRoutes.h"

#include "BackendLog.h"
#include "BackendText.h"

#include <Poco/DateTimeFormat.h>
#include <Poco/DateTimeFormatter.h>
#include <Poco/DateTimeParser.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/Timestamp.h>
#include <Poco/URI.h>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/stat.h>

namespace backend {
namespace fs = std::filesystem;

namespace {

std::map<std::string, std::string> Query(const Poco::Net::HTTPServerRequest& request)
{
    std::map<std::string, std::string> params;
    try {
        for (const auto& [name, value] : Poco::URI(request.getURI()).getQueryParameters()) {
            params[name] = value;
        }
    } catch (const std::exception&) {
        params.clear();
    }
    return params;
}

bool SafePackageName(const std::string& name)
{
    if (name.empty() || name == "." || name == ".." || name.size() > 255) {
        return false;
    }
    return std::all_of(name.begin(), name.end(),
                       [](unsigned char c) { return c >= 0x20 && c != '/' && c != '\\' && c != 0x7F; });
}

std::string JsonLine(const Poco::JSON::Object& object)
{
    std::ostringstream out;
    object.stringify(out);
    return out.str();
}

bool PrintableText(const std::string& s, size_t limit)
{
    return s.size() <= limit &&
           std::all_of(s.begin(), s.end(), [](unsigned char c) { return c >= 0x20 && c != 0x7F; });
}

} // namespace

SetupRoutes::SetupRoutes(std::string dataDir) : m_dataDir(std::move(dataDir)) {}

void SetupRoutes::RegisterPlain(Router& router)
{
    router.Add("POST", "/Qz/NewQzStat/install",
               [this](auto& rq, auto& rs) { HandleStatus(rq, rs, "install"); });
    router.Add("POST", "/Qz/NewQzStat/uninstall",
               [this](auto& rq, auto& rs) { HandleStatus(rq, rs, "uninstall"); });
    router.AddPrefix("GET", "/packages/", [this](auto& rq, auto& rs) {
        std::string name;
        try {
            name = Poco::URI(rq.getURI()).getPath().substr(std::string("/packages/").size());
        } catch (const std::exception&) {
            name.clear();
        }
        ServePackageFile(m_dataDir, name, rq, rs);
    });
    router.Add("GET", "/redirect", [this](auto& rq, auto& rs) { HandleRedirect(rq, rs); });
}

void SetupRoutes::Register(Router& router)
{
    router.Add("POST", "/Qz/NewQzStat/install",
               [this](auto& rq, auto& rs) { HandleStatus(rq, rs, "install"); });
    router.Add("POST", "/Qz/NewQzStat/uninstall",
               [this](auto& rq, auto& rs) { HandleStatus(rq, rs, "uninstall"); });
    router.Add("GET", "/redirect", [this](auto& rq, auto& rs) { HandleRedirect(rq, rs); });
    router.Add("POST", "/", [this](auto& rq, auto& rs) { HandleInstallError(rq, rs); });
}

void SetupRoutes::AppendLine(const std::string& file, const std::string& line)
{
    std::lock_guard<std::mutex> g(m_lock);
    std::error_code ec;
    fs::create_directories(m_dataDir, ec);
    std::ofstream out(fs::path(m_dataDir) / file, std::ios::binary | std::ios::app);
    out << line << '\n';
}

void SetupRoutes::HandleStatus(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response,
                               const std::string& kind)
{
    static const std::set<std::string> words = {"start", "finished", "kill_process_fail", "extract_fail",
                                                "CrtExtractResourceToFile_fail"};
    const auto params = Query(request);
    const auto version = params.find("version");
    const auto build = params.find("buildversion");
    const auto status = params.find("status");
    const bool install = kind == "install";
    if (version == params.end() || build == params.end() || !PrintableText(version->second, 64) ||
        !PrintableText(build->second, 64) ||
        (install && (status == params.end() || words.count(status->second) == 0)) ||
        (!install && status != params.end())) {
        Log("SetupRoutes", kind + " status refused: bad query " + request.getURI());
        response.setKeepAlive(false);
        SendJsonError(response, 400, "bad status request");
        return;
    }
    Poco::JSON::Object line;
    line.set("kind", kind);
    line.set("version", version->second);
    line.set("buildversion", build->second);
    if (install) {
        line.set("status", status->second);
    }
    AppendLine("install_status.jsonl", JsonLine(line));
    // The request carries no length and no body: answer and hang up.
    response.setKeepAlive(false);
    SendJson(response, 200, R"({"code":0,"msg":"success"})");
}

void ServePackageFile(const std::string& dataDir, const std::string& name,
                      Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response)
{
    const auto params = Query(request);
    const fs::path file = fs::path(dataDir) / "packages" / name;
    struct stat info = {};
    Poco::JSON::Object record;
    record.set("name", name);
    record.set("range", request.get("Range", ""));
    record.set("ifModifiedSince", request.get("If-Modified-Since", ""));
    auto finish = [&](int status) {
        static std::mutex lock;
        record.set("status", status);
        std::lock_guard<std::mutex> g(lock);
        std::ofstream out(fs::path(dataDir) / "package_requests.jsonl", std::ios::binary | std::ios::app);
        out << JsonLine(record) << '\n';
    };
    if (!SafePackageName(name) || ::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        finish(404);
        SendJsonError(response, 404, "no such package");
        return;
    }
    const int64_t size = info.st_size;
    const Poco::Timestamp modified = Poco::Timestamp::fromEpochTime(info.st_mtim.tv_sec);
    const std::string lastModified =
        Poco::DateTimeFormatter::format(modified, Poco::DateTimeFormat::HTTP_FORMAT);
    const std::string since = request.get("If-Modified-Since", "");
    if (!since.empty()) {
        Poco::DateTime parsed;
        int zone = 0;
        if (Poco::DateTimeParser::tryParse(Poco::DateTimeFormat::HTTP_FORMAT, since, parsed, zone) &&
            parsed.timestamp().epochTime() >= info.st_mtim.tv_sec) {
            finish(304);
            response.setStatus(Poco::Net::HTTPResponse::HTTP_NOT_MODIFIED);
            response.set("Last-Modified", lastModified);
            response.setContentLength(0);
            response.send();
            return;
        }
    }
    int64_t from = 0;
    const std::string range = request.get("Range", "");
    if (!range.empty()) {
        const std::string prefix = "bytes=";
        const std::string spec = range.rfind(prefix, 0) == 0 ? range.substr(prefix.size()) : "";
        if (spec.size() < 2 || spec.back() != '-' || !IsDigits(spec.substr(0, spec.size() - 1)) ||
            spec.size() > 20) {
            finish(416);
            SendJsonError(response, 416, "unsupported range");
            return;
        }
        from = std::stoll(spec.substr(0, spec.size() - 1));
        if (from >= size) {
            finish(416);
            response.set("Content-Range", "bytes */" + std::to_string(size));
            SendJsonError(response, 416, "range past the end");
            return;
        }
    }
    int64_t cut = -1;
    if (params.count("cut") && IsDigits(params.at("cut")) && params.at("cut").size() <= 12) {
        cut = std::stoll(params.at("cut"));
    }
    const bool chunked = params.count("chunked") && params.at("chunked") == "1";
    const int status = range.empty() ? 200 : 206;
    finish(status);
    response.setStatus(static_cast<Poco::Net::HTTPResponse::HTTPStatus>(status));
    response.set("Last-Modified", lastModified);
    response.setContentType("application/octet-stream");
    if (status == 206) {
        response.set("Content-Range", "bytes " + std::to_string(from) + "-" + std::to_string(size - 1) + "/" +
                                          std::to_string(size));
    }
    if (chunked) {
        response.setChunkedTransferEncoding(true);
    } else {
        response.setContentLength64(size - from);
    }
    if (cut >= 0) {
        response.setKeepAlive(false);
    }
    std::ifstream in(file, std::ios::binary);
    in.seekg(from);
    std::ostream& out = response.send();
    int64_t left = cut >= 0 ? std::min(cut, size - from) : size - from;
    char buffer[65536];
    while (left > 0 && in && out) {
        in.read(buffer, static_cast<std::streamsize>(std::min<int64_t>(left, sizeof buffer)));
        const std::streamsize n = in.gcount();
        if (n <= 0) {
            break;
        }
        out.write(buffer, n);
        left -= n;
    }
    // A cut body ends here: the connection is not kept alive, so the peer
    // sees the hang-up short of the announced length.
    out.flush();
}

void SetupRoutes::HandleRedirect(Poco::Net::HTTPServerRequest& request,
                                 Poco::Net::HTTPServerResponse& response)
{
    const auto params = Query(request);
    const auto to = params.find("to");
    if (to == params.end() || to->second.empty() || to->second[0] != '/' || to->second.rfind("//", 0) == 0 ||
        !PrintableText(to->second, 2048)) {
        SendJsonError(response, 400, "bad redirect target");
        return;
    }
    response.setStatus(Poco::Net::HTTPResponse::HTTP_FOUND);
    response.set("Location", to->second);
    response.setContentLength(0);
    response.send();
}

void SetupRoutes::HandleInstallError(Poco::Net::HTTPServerRequest& request,
                                     Poco::Net::HTTPServerResponse& response)
{
    static const char* members[] = {
        "log_type",    "app_version", "client_type",       "client_os", "event",    "install_error_code",
        "intall_step", "userid",      "install_error_msg", "log_time",  "timestamp"};
    const auto params = Query(request);
    std::string body;
    const bool query = params.count("uid") && params.at("uid") == "999" && params.count("topic") &&
                       params.at("topic") == "install";
    if (!query || !ReadBody(request, kMaxRecordBytes, &body) || body.empty()) {
        Log("SetupRoutes", "install error refused: bad query or body");
        SendJsonError(response, 400, "bad install error report");
        return;
    }
    Poco::JSON::Object::Ptr record;
    try {
        record = Poco::JSON::Parser().parse(body).extract<Poco::JSON::Object::Ptr>();
    } catch (const std::exception&) {
        record = nullptr;
    }
    bool valid = record != nullptr && record->size() == std::size(members);
    for (const char* m : members) {
        valid = valid && record->has(m) && record->get(m).isString();
    }
    if (!valid || record->getValue<std::string>("log_type") != "install") {
        Log("SetupRoutes", "install error refused: not the installer's record");
        SendJsonError(response, 400, "bad install error record");
        return;
    }
    AppendLine("install_errors.jsonl", JsonLine(*record));
    SendJson(response, 200, R"({"code":0,"msg":"success"})");
}

} // namespace backend
