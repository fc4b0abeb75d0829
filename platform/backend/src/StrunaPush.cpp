#include "StrunaPush.h"

#include "BackendLog.h"

#include <Poco/Exception.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/Net/HTTPServerRequestImpl.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/NumberParser.h>
#include <Poco/StreamCopier.h>
#include <Poco/URI.h>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace backend {
namespace fs = std::filesystem;

namespace {

constexpr const char* kStaticPrefix = "/qz/struna2/static/";
constexpr size_t kMaxBodyBytes = 64 * 1024;

void SendPushError(Poco::Net::HTTPServerResponse& response, int status, const std::string& message)
{
    Poco::JSON::Object body;
    body.set("errcode", status);
    body.set("errmsg", message);
    std::ostringstream out;
    body.stringify(out);
    SendJson(response, status, out.str());
}

bool ReadBody(Poco::Net::HTTPServerRequest& request, std::string* body)
{
    if (request.hasContentLength() && request.getContentLength64() > int64_t(kMaxBodyBytes)) {
        return false;
    }
    std::string text;
    char buffer[4096];
    while (request.stream().read(buffer, sizeof(buffer)) || request.stream().gcount() > 0) {
        text.append(buffer, size_t(request.stream().gcount()));
        if (text.size() > kMaxBodyBytes) {
            return false;
        }
    }
    *body = std::move(text);
    return true;
}

std::string QueryValue(const Poco::URI& uri, const std::string& name)
{
    for (const auto& p : uri.getQueryParameters()) {
        if (p.first == name) {
            return p.second;
        }
    }
    return std::string();
}

// True once the client has closed its side of the connection.
bool ClientGone(Poco::Net::HTTPServerRequest& request)
{
    auto* impl = dynamic_cast<Poco::Net::HTTPServerRequestImpl*>(&request);
    if (!impl) {
        return false;
    }
    try {
        Poco::Net::StreamSocket& socket = impl->socket();
        return socket.poll(Poco::Timespan(0), Poco::Net::Socket::SELECT_READ) && socket.available() == 0;
    } catch (const Poco::Exception&) {
        return true;
    }
}

} // namespace

StrunaPush::StrunaPush(std::string dataDir) : m_dataDir(std::move(dataDir))
{
    WriteStandInStrategies();
}

void StrunaPush::WriteStandInStrategies() const
{
    struct Node
    {
        const char* name;
        const char* file;
        const char* value;
    };
    // The one-to-one room's engine switch, quick enough to try: loss above
    // 40 % or a round trip above 300 ms for 2 s is an engine error, the
    // second one in a row reaches the room, and a lost network, lost
    // packets or a slow round trip switch to the other engine.
    static const Node kNodes[] = {
        {"SDK_AUTO_SWITCH_THRESHOLD", "standin_switch_threshold.json",
         R"({"CallbackTime":2,"AudioLossrateThreshold":40,"VideoLossrateThreshold":40})"},
        {"SDKSWITCHERRORCODE_MAX_TIMES", "standin_switch_max_times.json", R"({"max_times":2})"},
        {"SDKSWITCHERRORCODE_SWITCHMODE", "standin_switch_mode.json",
         R"({"ERROR_NETWORK_DISCONNECT":1,"AUTOSWITCHSDK_DEFAULT_MODE_ERROR_AUDIO_UPLINK_LOSSRATE":1,)"
         R"("AUTOSWITCHSDK_DEFAULT_MODE_ERROR_AUDIO_DOWNLINK_LOSSRATE":1,"ERROR_AUDIO_RTT":1})"},
        // The classic device check's band-width test for the teachers of
        // group 0 (the seed's); loopback rates stay below the maximum.
        {"NETTOOLCONFIG", "standin_nettool.json", R"({"MaxMbps":100000,"TeaGroup":[{"0":0}]})"},
    };
    // What a demo's users get on top: the classroom's device hints (status
    // button and monitor window, the product's own thresholds) and the
    // teacher's assistant page, switched on as the real service does.
    static const Node kDemoNodes[] = {
        {"INTELLISENSE", "standin_intellisense.json",
         R"({"enable":1,"uienable":1,"getdervicecount":5,"getdervicetime":6,"speakerwarning":30,)"
         R"("micphonewarning":30,"cpuwarningvalue":80,"cpuwarningtimes":3,"memorywarningvalue":80,)"
         R"("memorywarningtimes":3})"},
        {"TEAASSISTANT", "standin_teaassistant.json", R"({"enable":1})"},
    };
    const fs::path root = fs::path(m_dataDir) / "struna2" / "static";
    std::error_code ec;
    fs::create_directories(root / "lists", ec);
    fs::create_directories(root / "sub", ec);
    int id = 9000;
    std::string entries;
    const auto add = [&](const Node& node) {
        std::ofstream(root / "sub" / node.file, std::ios::binary) << node.value;
        ++id;
        entries += std::string(entries.empty() ? "" : ",") + "{\"id\":" + std::to_string(id) +
                   ",\"sid\":" + std::to_string(id) + ",\"sname\":\"" + node.name +
                   "\",\"conditionGroup\":\"\",\"strategyPath\":\"./static/sub/" + node.file +
                   "\",\"enabled\":1,\"expireDate\":0,\"name\":\"" + node.name +
                   "\",\"lastUpdate\":\"1\",\"forClient\":\"\",\"priority\":0}";
    };
    const auto write = [&](const char* name) {
        const fs::path list = root / "lists" / name;
        std::ofstream out(list, std::ios::binary);
        out << "{\"code\":0,\"data\":[" << entries << "]}";
        if (!out) {
            Log("StrunaPush", "cannot write " + list.string());
        }
    };
    // The stand-in's own files, written afresh at each start, so a data
    // folder of an older build gets the nodes of this one.
    for (const Node& node : kNodes) {
        add(node);
    }
    write("standin.json");
    for (const Node& node : kDemoNodes) {
        add(node);
    }
    write("standin_demo.json");
}

void StrunaPush::Register(Router& router)
{
    router.Add("GET", "/push/sub", [this](auto& rq, auto& rs) { HandleSub(rq, rs); });
    router.Add("POST", "/push/sync", [this](auto& rq, auto& rs) { HandleSync(rq, rs); });
    router.AddAdmin("POST", "/push/pub", [this](auto& rq, auto& rs) { HandlePublish(rq, rs); });
    router.AddPrefix("GET", kStaticPrefix, [this](auto& rq, auto& rs) { HandleStatic(rq, rs); });
}

void StrunaPush::HandleSub(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response)
{
    const Poco::URI uri(request.getURI());
    Poco::Int64 since = 0;
    int holdSec = 0;
    if (QueryValue(uri, "topics") != "struna" ||
        !Poco::NumberParser::tryParse64(QueryValue(uri, "since_time"), since) ||
        !Poco::NumberParser::tryParse(QueryValue(uri, "timeout"), holdSec)) {
        Log("StrunaPush", "long poll refused: " + request.getURI());
        SendPushError(response, 400, "bad topics, since_time or timeout");
        return;
    }
    holdSec = std::max(0, std::min(holdSec, kMaxHoldSec));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(holdSec);
    int64_t tm = 0;
    {
        std::unique_lock<std::mutex> guard(m_lock);
        while (m_tm <= since && std::chrono::steady_clock::now() < until) {
            m_changed.wait_for(guard, std::chrono::milliseconds(200));
            if (m_tm <= since) {
                guard.unlock();
                const bool gone = ClientGone(request);
                guard.lock();
                if (gone) {
                    return;
                }
            }
        }
        tm = m_tm;
    }
    SendJson(response, 200, "{\"errcode\":0,\"tm\":" + std::to_string(tm) + "}");
}

void StrunaPush::HandleSync(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response)
{
    std::string body;
    int64_t version = -1;
    try {
        if (!ReadBody(request, &body)) {
            SendPushError(response, 413, "body too large");
            return;
        }
        Poco::JSON::Parser parser;
        const auto root = parser.parse(body).extract<Poco::JSON::Object::Ptr>();
        const auto records = root->getArray("sync");
        for (size_t i = 0; records && i < records->size(); ++i) {
            const auto record = records->getObject(static_cast<unsigned>(i));
            if (record && record->optValue<std::string>("key", "") == "struna") {
                version = record->getValue<Poco::Int64>("ver");
                break;
            }
        }
    } catch (const std::exception& e) {
        Log("StrunaPush", std::string("sync refused: ") + e.what());
        SendPushError(response, 400, "bad sync request");
        return;
    }
    if (version < 0) {
        SendPushError(response, 400, "no struna version");
        return;
    }
    Poco::JSON::Array list;
    int64_t cur = 0;
    int64_t newest = 0;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        newest = int64_t(m_messages.size());
        cur = std::min(version, newest);
        while (cur < newest && int64_t(list.size()) < kSyncBatch) {
            Poco::JSON::Parser parser;
            Poco::JSON::Object::Ptr data = new Poco::JSON::Object;
            data->set("content", parser.parse(m_messages[size_t(cur)]));
            Poco::JSON::Object::Ptr msg = new Poco::JSON::Object;
            msg->set("data", data);
            Poco::JSON::Object::Ptr element = new Poco::JSON::Object;
            element->set("recver_type", "struna");
            element->set("ver", cur + 1);
            element->set("msg", msg);
            list.add(element);
            ++cur;
        }
    }
    Log("StrunaPush", "sync from version " + std::to_string(version) + ": " + std::to_string(list.size()) +
                          " messages, next " + std::to_string(newest));
    Poco::JSON::Object record;
    record.set("key", "struna");
    record.set("cur", cur);
    record.set("next", newest);
    Poco::JSON::Array sync;
    sync.add(record);
    Poco::JSON::Object reply;
    reply.set("errcode", 0);
    reply.set("list", list);
    reply.set("sync", sync);
    std::ostringstream out;
    reply.stringify(out);
    SendJson(response, 200, out.str());
}

void StrunaPush::HandlePublish(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response)
{
    if (QueryValue(Poco::URI(request.getURI()), "topics") != "struna") {
        SendPushError(response, 400, "unknown topic");
        return;
    }
    std::string body;
    std::string canonical;
    try {
        if (!ReadBody(request, &body)) {
            SendPushError(response, 413, "body too large");
            return;
        }
        Poco::JSON::Parser parser;
        const auto object = parser.parse(body).extract<Poco::JSON::Object::Ptr>();
        std::ostringstream out;
        object->stringify(out);
        canonical = out.str();
    } catch (const std::exception& e) {
        Log("StrunaPush", std::string("publish refused: ") + e.what());
        SendPushError(response, 400, "the body must be one JSON object");
        return;
    }
    int64_t version = 0;
    int64_t tm = 0;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_messages.push_back(canonical);
        version = int64_t(m_messages.size());
        const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count();
        m_tm = std::max(m_tm + 1, now);
        tm = m_tm;
    }
    m_changed.notify_all();
    Log("StrunaPush", "published version " + std::to_string(version));
    SendJson(response, 200,
             "{\"errcode\":0,\"ver\":" + std::to_string(version) + ",\"tm\":" + std::to_string(tm) + "}");
}

std::string StrunaPush::StaticFile(const std::string& decodedPath) const
{
    if (decodedPath.compare(0, std::strlen(kStaticPrefix), kStaticPrefix) != 0) {
        return std::string();
    }
    const std::string rest = decodedPath.substr(std::strlen(kStaticPrefix));
    if (rest.empty()) {
        return std::string();
    }
    size_t start = 0;
    while (start <= rest.size()) {
        const size_t end = std::min(rest.find('/', start), rest.size());
        const std::string segment = rest.substr(start, end - start);
        if (segment.empty() || segment == "." || segment == "..") {
            return std::string();
        }
        for (unsigned char c : segment) {
            if (c < 0x20 || c == 0x7f || c == '\\') {
                return std::string();
            }
        }
        start = end + 1;
    }
    return (fs::path(m_dataDir) / "struna2" / "static" / rest).string();
}

void StrunaPush::HandleStatic(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response)
{
    const std::string file = StaticFile(Poco::URI(request.getURI()).getPath());
    if (file.empty()) {
        Log("StrunaPush", "static path refused: " + request.getURI());
        SendPushError(response, 400, "bad path");
        return;
    }
    std::ifstream in(file, std::ios::binary);
    std::error_code ec;
    if (!in || !fs::is_regular_file(file, ec)) {
        SendPushError(response, 404, "not found");
        return;
    }
    std::ostringstream content;
    content << in.rdbuf();
    const std::string bytes = content.str();
    response.setStatus(Poco::Net::HTTPResponse::HTTP_OK);
    response.setContentType("application/json");
    response.setContentLength(static_cast<std::streamsize>(bytes.size()));
    response.send() << bytes;
}

} // namespace backend
