#include "LiveHookRoutes.h"

#include "BackendLog.h"

#include <Poco/DigestEngine.h>
#include <Poco/JSON/Parser.h>
#include <Poco/MD5Engine.h>
#include <Poco/Net/HTMLForm.h>
#include <chrono>
#include <cstdlib>
#include <sstream>

namespace backend {

namespace {

std::string WsKeyOf(const Course& course)
{
    if (course.avClientInfo.empty())
        return {};
    try {
        const auto info = Poco::JSON::Parser().parse(course.avClientInfo).extract<Poco::JSON::Object::Ptr>();
        if (!info || !info->has("live_push_config_v2"))
            return {};
        const Poco::Dynamic::Var value = info->get("live_push_config_v2");
        const auto live =
            value.isString() ? Poco::JSON::Parser().parse(value.toString()).extract<Poco::JSON::Object::Ptr>()
                             : info->getObject("live_push_config_v2");
        return live && live->has("wskey") ? live->getValue<std::string>("wskey") : std::string();
    } catch (const Poco::Exception&) {
        return {};
    }
}

bool Digits(const std::string& text)
{
    return !text.empty() && text.size() <= 18 && text.find_first_not_of("0123456789") == std::string::npos;
}

} // namespace

void LiveHookRoutes::AddLivePush(SeedData* seed, const std::string& prefix, const std::string& wskey)
{
    for (Course& course : seed->courses) {
        if (course.style != 1 && course.style != 14)
            continue;
        Poco::JSON::Object::Ptr info = new Poco::JSON::Object;
        try {
            if (!course.avClientInfo.empty())
                info = Poco::JSON::Parser().parse(course.avClientInfo).extract<Poco::JSON::Object::Ptr>();
        } catch (const Poco::Exception&) {
            info = new Poco::JSON::Object;
        }
        Poco::JSON::Object::Ptr live = new Poco::JSON::Object;
        live->set("prefix", prefix);
        live->set("wskey", wskey);
        live->set("width", 960);
        live->set("height", 720);
        live->set("fps", 15);
        live->set("bps", 600000);
        live->set("gop", 2);
        // Client information values are texts: the configuration goes in as
        // its JSON text, as the engine hands every value on.
        std::ostringstream liveText;
        live->stringify(liveText);
        info->set("live_push_config_v2", liveText.str());
        std::ostringstream text;
        info->stringify(text);
        course.avClientInfo = text.str();
    }
}

void LiveHookRoutes::Register(Router& router)
{
    router.Add("POST", "/live/on_publish",
               [this](Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) {
                   Poco::Net::HTMLForm form(request, request.stream());
                   const std::string name = form.get("name", "");
                   const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                                           std::chrono::system_clock::now().time_since_epoch())
                                           .count();
                   std::string why;
                   if (Allowed(form.get("app", ""), name, form.get("wsSecret", ""), form.get("wsTime", ""),
                               now, &why)) {
                       Log("LiveHook", "publish of " + name + " allowed");
                       SendJson(response, 200, "{\"code\": 0}");
                   } else {
                       Log("LiveHook", "publish of " + name + " refused: " + why);
                       SendJsonError(response, 403, why);
                   }
               });
}

bool LiveHookRoutes::Allowed(const std::string& app, const std::string& name, const std::string& secret,
                             const std::string& time, int64_t nowSeconds, std::string* why) const
{
    const size_t first = name.find('_');
    const size_t second = first == std::string::npos ? first : name.find('_', first + 1);
    if (second == std::string::npos || name.substr(second) != "_2") {
        *why = "the stream name is not <courseKey>_<uid>_2";
        return false;
    }
    const std::string key = name.substr(0, first);
    const std::string uidText = name.substr(first + 1, second - first - 1);
    if (!Digits(key) || !Digits(uidText)) {
        *why = "the stream name is not <courseKey>_<uid>_2";
        return false;
    }
    const uint64_t uid = std::strtoull(uidText.c_str(), nullptr, 10);
    const Course* course = nullptr;
    for (const Course& c : m_seed.courses) {
        if (std::to_string(c.classId) == key || c.MediaSession() == key)
            course = &c;
    }
    if (course == nullptr) {
        *why = "no course " + key;
        return false;
    }
    const std::string wskey = WsKeyOf(*course);
    if (wskey.empty()) {
        *why = "the course has no live push";
        return false;
    }
    // The client names itself by its signalling uid (the role style in the
    // top byte over the account's uid).
    const uint64_t accountUid = uid & 0x00FFFFFFFFFFFFFFULL;
    bool member = false;
    for (uint64_t m : course->members)
        member = member || m == uid || m == accountUid;
    if (!member) {
        *why = "not a member of the course";
        return false;
    }
    if (!Digits(time) || std::llabs(nowSeconds - std::strtoll(time.c_str(), nullptr, 10)) > kMaxSkewSeconds) {
        *why = "wsTime is missing or too far from now";
        return false;
    }
    Poco::MD5Engine md5;
    md5.update(wskey + "/" + app + "/" + name + time);
    if (Poco::DigestEngine::digestToHex(md5.digest()) != secret) {
        *why = "wsSecret does not match";
        return false;
    }
    return true;
}

} // namespace backend
