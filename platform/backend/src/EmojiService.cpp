#include "EmojiService.h"

#include "BackendLog.h"
#include "BackendText.h"
#include "MagicExpressionService.h"

#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/URI.h>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace backend {
namespace {

constexpr int kListOk = 1;
constexpr int kRefused = 10401;
constexpr size_t kMaxFormBytes = 8192;

struct Package
{
    unsigned id;
    unsigned version;
    const char* zhName;
    const char* enName;
    uint32_t colour;
};

const Package kPackages[] = {
    {1, 1, "微笑", "Smile", 0xFFC83DFF},
    {2, 2, "爱心", "Heart", 0xE8405AFF},
    {3, 1, "点赞", "Thumbs up", 0x3C8CFFFF},
};

bool WriteFile(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream read;
    read << in.rdbuf();
    return read.str();
}

std::string ArchiveName(const Package& p)
{
    return "emoji" + std::to_string(p.id) + "_v" + std::to_string(p.version) + ".zip";
}

// A plain file name: letters, digits, ".", "_", "-", and no "..".
bool PlainName(const std::string& name)
{
    if (name.empty() || name.find("..") != std::string::npos) {
        return false;
    }
    for (char c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-') {
            return false;
        }
    }
    return true;
}

} // namespace

EmojiService::EmojiService(std::string dataDir, AccountLookup lookup)
    : m_dataDir(std::move(dataDir)), m_lookup(std::move(lookup))
{
}

void EmojiService::Prepare(const std::string& base)
{
    m_base = base;
    const fs::path folder = fs::path(m_dataDir) / "emoji";
    std::error_code error;
    fs::create_directories(folder, error);
    if (fs::exists(folder / "list.json")) {
        return;
    }
    Poco::JSON::Array list;
    for (const Package& p : kPackages) {
        const std::string page = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" +
                                 std::string(p.enName) +
                                 "</title><script src=\"libs/emoji-stage.js\"></script></head>"
                                 "<body><img id=\"face\" src=\"cover.png\"><script src=\"html.js\"></script>"
                                 "</body></html>";
        const std::string script =
            "window.addEventListener('load', function () {\n"
            "  if (window.EmojiStage) { EmojiStage.play(document.getElementById('face'), 1200); }\n"
            "});\n";
        const std::string cover = MagicExpressionService::MakePng(64, 64, 0x00000000, p.colour, 28);
        const std::string zip =
            MagicExpressionService::MakeZip({{"cover.png", cover}, {"html.html", page}, {"html.js", script}});
        if (!WriteFile(folder / ArchiveName(p), zip)) {
            Log("Emoji", "cannot write " + (folder / ArchiveName(p)).string());
        }
        Poco::JSON::Object::Ptr item = new Poco::JSON::Object;
        item->set("id", p.id);
        item->set("ver", p.version);
        item->set("zh_name", std::string(p.zhName));
        item->set("en_name", std::string(p.enName));
        item->set("zip_x1_url", std::string(kFilePrefix) + ArchiveName(p));
        item->set("zip_x2_url", std::string(kFilePrefix) + ArchiveName(p));
        list.add(item);
    }
    std::ostringstream out;
    list.stringify(out);
    if (!WriteFile(folder / "list.json", out.str())) {
        Log("Emoji", "cannot write the emoji list");
    }
}

void EmojiService::Register(Router& router)
{
    router.Add("POST", kListPath, [this](auto& rq, auto& rs) { HandleList(rq, rs); });
    router.AddPrefix("GET", kFilePrefix, [this](auto& rq, auto& rs) { HandleFile(rq, rs); });
}

std::string EmojiService::ListItems(bool* ok) const
{
    *ok = false;
    try {
        Poco::JSON::Parser parser;
        const Poco::Dynamic::Var root = parser.parse(ReadFile(fs::path(m_dataDir) / "emoji" / "list.json"));
        Poco::JSON::Array::Ptr items;
        if (root.type() == typeid(Poco::JSON::Array::Ptr)) {
            items = root.extract<Poco::JSON::Array::Ptr>();
        } else if (root.type() == typeid(Poco::JSON::Object::Ptr)) {
            items = root.extract<Poco::JSON::Object::Ptr>()->getArray("data");
        }
        if (!items) {
            return "[]";
        }
        for (size_t i = 0; i < items->size(); ++i) {
            Poco::JSON::Object::Ptr item = items->getObject(static_cast<unsigned>(i));
            if (!item) {
                continue;
            }
            for (const char* key : {"zip_x1_url", "zip_x2_url"}) {
                if (item->has(key) && item->get(key).isString()) {
                    const std::string url = item->getValue<std::string>(key);
                    if (!url.empty() && url[0] == '/') {
                        item->set(key, m_base + url);
                    }
                }
            }
        }
        std::ostringstream out;
        items->stringify(out);
        *ok = true;
        return out.str();
    } catch (const std::exception&) {
        return "[]";
    }
}

void EmojiService::HandleList(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response)
{
    std::string body;
    if (!ReadBody(request, kMaxFormBytes, &body)) {
        SendJsonError(response, 400, "no readable form");
        return;
    }
    std::string token;
    std::string ssoToken;
    try {
        for (const auto& [key, value] : Poco::URI("/?" + body).getQueryParameters()) {
            if (key == "token") {
                token = value;
            } else if (key == "ssoToken") {
                ssoToken = value;
            }
        }
    } catch (const std::exception&) {
        SendJsonError(response, 400, "malformed form");
        return;
    }
    if ((token.empty() || m_lookup(token) == nullptr) &&
        (ssoToken.empty() || m_lookup(ssoToken) == nullptr)) {
        Log("Emoji", "list refused: unknown token");
        SendJson(response, 200, "{\"code\":" + std::to_string(kRefused) + ",\"msg\":\"invalid token\"}");
        return;
    }
    bool ok = false;
    const std::string items = ListItems(&ok);
    if (!ok) {
        Log("Emoji", "the emoji list does not read; answering an empty one");
    }
    SendJson(response, 200, "{\"code\":" + std::to_string(kListOk) + ",\"res\":{\"data\":" + items + "}}");
}

void EmojiService::HandleFile(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response)
{
    std::string name = request.getURI().substr(std::string(kFilePrefix).size());
    name = name.substr(0, name.find('?'));
    bool ok = false;
    const std::string items = ListItems(&ok);
    // Only archives the list names are served.
    const std::string listed = std::string(kFilePrefix) + name + "\"";
    std::string bytes;
    if (ok && PlainName(name) && items.find(listed) != std::string::npos) {
        bytes = ReadFile(fs::path(m_dataDir) / "emoji" / name);
    }
    if (bytes.empty()) {
        SendJsonError(response, 404, "no such emoji package");
        return;
    }
    response.setStatus(Poco::Net::HTTPResponse::HTTP_OK);
    response.setContentType("application/zip");
    response.setContentLength(static_cast<std::streamsize>(bytes.size()));
    response.send().write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace backend
