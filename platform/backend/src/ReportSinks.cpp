#include "ReportSinks.h"

#include "BackendLog.h"
#include "BackendText.h"

#include <Poco/Base64Decoder.h>
#include <Poco/Base64Encoder.h>
#include <Poco/HMACEngine.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/LocalDateTime.h>
#include <Poco/MD5Engine.h>
#include <Poco/Net/HTMLForm.h>
#include <Poco/Net/MessageHeader.h>
#include <Poco/Net/NameValueCollection.h>
#include <Poco/Net/PartHandler.h>
#include <Poco/SHA1Engine.h>
#include <Poco/String.h>
#include <Poco/Timespan.h>
#include <Poco/URI.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace backend {
namespace fs = std::filesystem;

namespace {

// A file or folder name a sink may store under: no separators, no control
// characters, not "." or "..".
bool SafeName(const std::string& name)
{
    if (name.empty() || name == "." || name == ".." || name.size() > 255) {
        return false;
    }
    for (const unsigned char c : name) {
        if (c < 0x20 || c == '/' || c == '\\' || c == 0x7F) {
            return false;
        }
    }
    return true;
}

// Streams into a file, at most limit bytes; the file is removed on failure.
bool StoreStream(std::istream& in, const fs::path& path, int64_t limit, int64_t* size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    char buffer[65536];
    *size = 0;
    while (in && out) {
        in.read(buffer, sizeof buffer);
        const std::streamsize n = in.gcount();
        if (n <= 0) {
            break;
        }
        *size += n;
        if (*size > limit) {
            break;
        }
        out.write(buffer, n);
    }
    const bool ok = static_cast<bool>(out) && *size <= limit;
    out.close();
    if (!ok) {
        std::error_code ec;
        fs::remove(path, ec);
    }
    return ok;
}

} // namespace

ReportSinks::ReportSinks(const SeedData& seed, std::string dataDir)
    : m_seed(seed), m_dataDir(std::move(dataDir))
{
}

void ReportSinks::Register(Router& router)
{
    router.Add("POST", "/tuf/qzload", [this](auto& rq, auto& rs) { HandleTrace(rq, rs); });
    router.AddPrefix("PUT", "/files/", [this](auto& rq, auto& rs) { HandleFilePut(rq, rs); });
    router.Add("POST", "/echo/upload", [this](auto& rq, auto& rs) { HandleEcho(rq, rs); });
    router.Add("POST", "/message/", [this](auto& rq, auto& rs) { HandleMessage(rq, rs); });
    router.Add("GET", "/_backend/report/arrivals", [this](auto& rq, auto& rs) { HandleArrivals(rq, rs); });
}

std::string ReportSinks::TracePartName(const std::string& key, int year, int month, int day, int hour)
{
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%02d%02d%04d%02d", month, day, year, hour);
    return key + stamp;
}

bool ReportSinks::TraceNameAccepted(const std::string& name) const
{
    const Poco::LocalDateTime now;
    for (int hours = -1; hours <= 1; ++hours) {
        const Poco::LocalDateTime t = now + Poco::Timespan(0, hours, 0, 0, 0);
        if (SameSecret(name, TracePartName(m_seed.report.traceKey, t.year(), t.month(), t.day(), t.hour()))) {
            return true;
        }
    }
    return false;
}

void ReportSinks::Record(const std::string& kind, const std::string& name, int64_t size)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_arrivals.push_back({kind, name, size});
}

void ReportSinks::HandleTrace(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response)
{
    const fs::path folder = fs::path(m_dataDir) / "trace";
    std::error_code ec;
    fs::create_directories(folder, ec);
    // The part goes to a temporary file first; it is named only once its
    // part name has been checked.
    struct Handler : Poco::Net::PartHandler
    {
        explicit Handler(fs::path f) : folder(std::move(f)) {}
        void handlePart(const Poco::Net::MessageHeader& header, std::istream& stream) override
        {
            std::string disposition;
            Poco::Net::NameValueCollection params;
            Poco::Net::MessageHeader::splitParameters(header.get("Content-Disposition", ""), disposition,
                                                      params);
            const std::string file = fs::path(params.get("filename", "")).filename().string();
            if (parts++ > 0 || !SafeName(file)) {
                char buffer[8192];
                while (stream.read(buffer, sizeof buffer) || stream.gcount() > 0) {
                }
                return;
            }
            name = params.get("name", "");
            fileName = file;
            temp = folder / (".incoming-" + RandomHex(8));
            stored = StoreStream(stream, temp, kMaxFileBytes, &size);
        }
        fs::path folder;
        int parts = 0;
        std::string name;
        std::string fileName;
        fs::path temp;
        bool stored = false;
        int64_t size = 0;
    } handler(folder);
    try {
        Poco::Net::HTMLForm form;
        form.load(request, request.stream(), handler);
    } catch (const std::exception& e) {
        Log("ReportSinks", std::string("trace upload refused: malformed form: ") + e.what());
        if (!handler.temp.empty()) {
            fs::remove(handler.temp, ec);
        }
        SendJsonError(response, 400, "malformed form");
        return;
    }
    if (!handler.stored) {
        Log("ReportSinks", "trace upload refused: no storable file part");
        if (!handler.temp.empty()) {
            fs::remove(handler.temp, ec);
        }
        SendJsonError(response, 400, "no file part");
        return;
    }
    if (!TraceNameAccepted(handler.name)) {
        Log("ReportSinks", "trace upload refused: part name is not the trace key of this hour");
        fs::remove(handler.temp, ec);
        SendJsonError(response, 403, "bad trace key");
        return;
    }
    fs::rename(handler.temp, folder / handler.fileName, ec);
    if (ec) {
        fs::remove(handler.temp, ec);
        SendJsonError(response, 500, "cannot store");
        return;
    }
    Record("trace", handler.fileName, handler.size);
    SendJson(response, 200, R"({"code":0,"msg":"success"})");
}

void ReportSinks::HandleFilePut(Poco::Net::HTTPServerRequest& request,
                                Poco::Net::HTTPServerResponse& response)
{
    const std::string expected =
        "Basic " + Base64Text(m_seed.report.uploadName + ":" + m_seed.report.uploadPassword);
    if (!SameSecret(request.get("Authorization", ""), expected)) {
        Log("ReportSinks", "file put refused: bad authorisation");
        DrainBody(request, kMaxFileBytes);
        SendJsonError(response, 401, "unauthorised");
        return;
    }
    std::string path;
    try {
        path = Poco::URI(request.getURI()).getPath().substr(std::string("/files/").size());
    } catch (const std::exception&) {
        path.clear();
    }
    std::vector<std::string> segments;
    std::stringstream split(path);
    std::string segment;
    bool valid = !path.empty() && path.back() != '/';
    while (valid && std::getline(split, segment, '/')) {
        valid = SafeName(segment);
        segments.push_back(segment);
    }
    if (!valid || segments.empty()) {
        Log("ReportSinks", "file put refused: bad path");
        DrainBody(request, kMaxFileBytes);
        SendJsonError(response, 400, "bad path");
        return;
    }
    fs::path target = fs::path(m_dataDir) / "files";
    for (const std::string& s : segments) {
        target /= s;
    }
    std::error_code ec;
    if (Poco::icompare(request.get("mkdir", ""), "true") == 0) {
        fs::create_directories(target.parent_path(), ec);
    } else if (segments.size() > 1 && !fs::is_directory(target.parent_path())) {
        Log("ReportSinks", "file put refused: folder missing and no mkdir");
        DrainBody(request, kMaxFileBytes);
        SendJsonError(response, 409, "folder missing");
        return;
    }
    fs::create_directories(fs::path(m_dataDir) / "files", ec);
    const fs::path temp = target.parent_path() / (".incoming-" + RandomHex(8));
    int64_t size = 0;
    if (!StoreStream(request.stream(), temp, kMaxFileBytes, &size)) {
        SendJsonError(response, 400, "cannot store");
        return;
    }
    fs::rename(temp, target, ec);
    Record("file", path, size);
    SendJson(response, 200, R"({"code":0,"msg":"success"})");
}

void ReportSinks::HandleEcho(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response)
{
    const std::string disposition = request.get("Content-Disposition", "");
    const std::string prefix = "filename=";
    const std::string name = disposition.rfind(prefix, 0) == 0 ? disposition.substr(prefix.size()) : "";
    if (!SafeName(name) || request.getContentType() != "application/octet-stream") {
        Log("ReportSinks", "echo upload refused: bad headers");
        DrainBody(request, kMaxFileBytes);
        SendJsonError(response, 400, "bad headers");
        return;
    }
    const fs::path folder = fs::path(m_dataDir) / "echo";
    std::error_code ec;
    fs::create_directories(folder, ec);
    const fs::path temp = folder / (".incoming-" + RandomHex(8));
    int64_t size = 0;
    if (!StoreStream(request.stream(), temp, kMaxFileBytes, &size)) {
        SendJsonError(response, 400, "cannot store");
        return;
    }
    fs::rename(temp, folder / name, ec);
    Record("echo", name, size);
    SendJson(response, 200, R"({"code":0,"msg":"success"})");
}

void ReportSinks::HandleMessage(Poco::Net::HTTPServerRequest& request,
                                Poco::Net::HTTPServerResponse& response)
{
    std::string topic;
    std::string time;
    std::string tag;
    std::string key;
    try {
        for (const auto& [name, value] : Poco::URI(request.getURI()).getQueryParameters()) {
            if (name == "topic") {
                topic = value;
            } else if (name == "time") {
                time = value;
            } else if (name == "tag") {
                tag = value;
            } else if (name == "key") {
                key = value;
            }
        }
    } catch (const std::exception&) {
        topic.clear();
    }
    std::string body;
    if (!ReadBody(request, kMaxMessageBytes, &body) || body.empty() || !SafeName(topic) || !IsDigits(time) ||
        tag != "http" || key != "http") {
        Log("ReportSinks", "message refused: malformed request");
        SendJsonError(response, 400, "malformed message");
        return;
    }
    const int64_t nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
    const int64_t sentMs = std::stoll(time);
    const std::string producer = request.get("ProducerId", "");
    // The report program signs the body itself; the installer signs the
    // MD5 hex of the body in its place.
    auto signatureOver = [&](const std::string& signedBody) {
        Poco::HMACEngine<Poco::SHA1Engine> hmac(m_seed.report.mqSecretKey);
        hmac.update(topic + "\n" + producer + "\n" + signedBody + "\n" + time);
        const Poco::DigestEngine::Digest& bytes = hmac.digest();
        return Base64Text(std::string(bytes.begin(), bytes.end()));
    };
    Poco::MD5Engine md5;
    md5.update(body);
    const std::string bodyMd5 = Poco::DigestEngine::digestToHex(md5.digest());
    const std::string signature = request.get("Signature", "");
    const char* refusal = nullptr;
    if (!SameSecret(request.get("Accesskey", ""), m_seed.report.mqAccessKey)) {
        refusal = "unknown access key";
    } else if (sentMs < nowMs - kMaxSkewMs || sentMs > nowMs + kMaxSkewMs) {
        refusal = "time too far from now";
    } else if (!SameSecret(signature, signatureOver(body)) &&
               !SameSecret(signature, signatureOver(bodyMd5))) {
        refusal = "signature does not match";
    }
    if (refusal != nullptr) {
        Log("ReportSinks", std::string("message refused: ") + refusal);
        SendJsonError(response, 401, refusal);
        return;
    }
    const fs::path folder = fs::path(m_dataDir) / "messages";
    std::error_code ec;
    fs::create_directories(folder, ec);
    {
        std::lock_guard<std::mutex> g(m_lock);
        std::ofstream out(folder / (topic + ".log"), std::ios::binary | std::ios::app);
        out << body << '\n';
    }
    Record("message", topic, int64_t(body.size()));
    SendJson(response, 200, R"({"code":0,"msg":"success"})");
}

void ReportSinks::HandleArrivals(Poco::Net::HTTPServerRequest&, Poco::Net::HTTPServerResponse& response)
{
    Poco::JSON::Array list;
    {
        std::lock_guard<std::mutex> g(m_lock);
        for (const Arrival& a : m_arrivals) {
            Poco::JSON::Object o;
            o.set("kind", a.kind);
            o.set("name", a.name);
            o.set("size", a.size);
            list.add(o);
        }
    }
    Poco::JSON::Object root;
    root.set("arrivals", list);
    std::ostringstream out;
    root.stringify(out);
    SendJson(response, 200, out.str());
}

} // namespace backend
