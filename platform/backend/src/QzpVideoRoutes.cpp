#include "QzpVideoRoutes.h"

#include "BackendLog.h"
#include "BackendText.h"

#include <Poco/DigestStream.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/MD5Engine.h>
#include <Poco/Process.h>
#include <Poco/StreamCopier.h>
#include <Poco/URI.h>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace backend {
namespace {

constexpr size_t kMaxBodyBytes = 1024;
constexpr int kTaken = 0;
constexpr int kRefused = 1;
const char* const kFfmpeg = "/usr/bin/ffmpeg";

void SendResult(Poco::Net::HTTPServerResponse& response, int result)
{
    SendJson(response, 200, "{\"result\":" + std::to_string(result) + "}");
}

std::string FileMd5(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    Poco::MD5Engine md5;
    Poco::DigestOutputStream digest(md5);
    Poco::StreamCopier::copyStream(in, digest);
    digest.close();
    return Poco::DigestEngine::digestToHex(md5.digest());
}

} // namespace

QzpVideoRoutes::QzpVideoRoutes(const SeedData& seed, std::string dataDir)
    : m_seed(seed), m_dir(std::move(dataDir))
{
}

void QzpVideoRoutes::Register(Router& router)
{
    router.Add("POST", "/queryid", [this](auto& rq, auto& rs) { HandleQuery(rq, rs); });
    router.AddPrefix("GET", "/qzp/", [this](auto& rq, auto& rs) { HandleFile(rq, rs); });
}

void QzpVideoRoutes::EnsureSampleVideo()
{
    std::lock_guard<std::mutex> guard(m_makeLock);
    if (m_made) {
        return;
    }
    m_made = true;
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(m_dir) / "qzp";
    std::error_code error;
    fs::create_directories(folder, error);
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (entry.path().extension() == ".json") {
            return; // lists of one's own
        }
    }
    if (!fs::exists(kFfmpeg)) {
        Log("QzpVideoRoutes", "no ffmpeg: no sample courseware video");
        return;
    }
    const std::string made = (folder / "sample.mp4").string();
    Poco::Process::Args args = {
        "-loglevel", "error", "-y",       "-f",      "lavfi", "-i", "testsrc=size=320x180:rate=15",
        "-t",        "30",    "-pix_fmt", "yuv420p", made};
    try {
        Poco::ProcessHandle child = Poco::Process::launch(kFfmpeg, args);
        if (child.wait() != 0) {
            Log("QzpVideoRoutes", "ffmpeg failed: no sample courseware video");
            return;
        }
    } catch (const std::exception& e) {
        Log("QzpVideoRoutes", std::string("ffmpeg could not run: ") + e.what());
        return;
    }
    const std::string md5 = FileMd5(made);
    fs::rename(made, folder / (md5 + ".mp4"), error);
    if (error) {
        return;
    }
    for (const Course& course : m_seed.courses) {
        if (course.style != 0) {
            continue;
        }
        std::ofstream list(folder / (std::to_string(course.classId) + ".json"));
        list << R"({"result":0,"files":[{"name":"Courseware video","origin_md5":")" << md5
             << R"(","origin_url":"/qzp/)" << md5 << R"(.mp4"}]})";
    }
}

void QzpVideoRoutes::HandleQuery(Poco::Net::HTTPServerRequest& request,
                                 Poco::Net::HTTPServerResponse& response)
{
    std::string body;
    if (!ReadBody(request, kMaxBodyBytes, &body)) {
        SendResult(response, kRefused);
        return;
    }
    std::string id;
    try {
        Poco::JSON::Parser parser;
        const auto object = parser.parse(body).extract<Poco::JSON::Object::Ptr>();
        if (!object || object->size() != 1 || !object->has("id")) {
            throw std::runtime_error("not {\"id\"}");
        }
        const Poco::Dynamic::Var value = object->get("id");
        id = value.isString() ? value.extract<std::string>() : value.convert<std::string>();
    } catch (const std::exception&) {
        Log("QzpVideoRoutes", "list request refused: " + body.substr(0, 128));
        SendResult(response, kRefused);
        return;
    }
    if (!IsDigits(id)) {
        SendResult(response, kRefused);
        return;
    }
    EnsureSampleVideo();
    std::ifstream in(std::filesystem::path(m_dir) / "qzp" / (id + ".json"));
    if (!in) {
        SendResult(response, kRefused);
        return;
    }
    std::stringstream text;
    text << in.rdbuf();
    try {
        Poco::JSON::Parser parser;
        Poco::JSON::Object::Ptr list = parser.parse(text.str()).extract<Poco::JSON::Object::Ptr>();
        const std::string origin = std::string(request.secure() ? "https://" : "http://") + request.getHost();
        if (auto files = list->getArray("files")) {
            for (size_t i = 0; i < files->size(); ++i) {
                auto file = files->getObject(static_cast<unsigned>(i));
                if (file && file->has("origin_url")) {
                    const std::string url = file->getValue<std::string>("origin_url");
                    if (!url.empty() && url[0] == '/') {
                        file->set("origin_url", origin + url);
                    }
                }
            }
        }
        list->set("result", kTaken);
        std::ostringstream out;
        list->stringify(out);
        SendJson(response, 200, out.str());
    } catch (const std::exception& e) {
        Log("QzpVideoRoutes", std::string("bad list for ") + id + ": " + e.what());
        SendResult(response, kRefused);
    }
}

void QzpVideoRoutes::HandleFile(Poco::Net::HTTPServerRequest& request,
                                Poco::Net::HTTPServerResponse& response)
{
    static const std::regex kName("^/qzp/[0-9a-f]{32}\\.mp4$");
    const std::string path = Poco::URI(request.getURI()).getPath();
    if (!std::regex_match(path, kName)) {
        SendJsonError(response, 404, "no such video");
        return;
    }
    const std::filesystem::path file = std::filesystem::path(m_dir) / path.substr(1);
    if (!std::filesystem::is_regular_file(file)) {
        SendJsonError(response, 404, "no such video");
        return;
    }
    response.setChunkedTransferEncoding(false);
    response.sendFile(file.string(), "video/mp4");
}

} // namespace backend
