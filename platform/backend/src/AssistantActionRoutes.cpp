/*
 * Takes a signed report that a notification button was pressed, checks it and keeps it in memory
 * for a listing route. HandleAction parses the body, tests signature, time and user, then appends
 * one finished JSON text to m_actions. HandleList joins those texts into a single reply, so the
 * record format is fixed when an action is taken. Both run on server threads and meet only at
 * m_actions, under m_lock.
 */
#include "AssistantActionRoutes.h"

#include "BackendLog.h"
#include "BackendText.h"

#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/String.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace backend {

namespace {

constexpr const char* kWhere = "AssistantActionRoutes";
// The salts the installs handed over, one a line; there is no built-in one.
constexpr const char* kSaltFile = "assistant_sign_salt";
constexpr size_t kBodyLimit = 64 * 1024;
constexpr int64_t kSkewSeconds = 300;

// Gives a field as text whatever its JSON type, so 42 and "42" both become 42 and sign alike. An
// absent or null field gives an empty string, which callers treat as missing.
std::string Text(const Poco::JSON::Object::Ptr& object, const std::string& key)
{
    if (!object->has(key) || object->isNull(key)) {
        return {};
    }
    const Poco::Dynamic::Var value = object->get(key);
    return value.isString() ? value.extract<std::string>() : value.toString();
}

} // namespace

AssistantActionRoutes::AssistantActionRoutes(std::string dataDir, UidLookup lookup)
    : m_dataDir(std::move(dataDir)), m_lookup(std::move(lookup))
{
}

void AssistantActionRoutes::Register(Router& router)
{
    router.Add("POST", "/assistant/toast/action", [this](auto& rq, auto& rs) { HandleAction(rq, rs); });
    router.Add("GET", "/_backend/assistant/actions", [this](auto& rq, auto& rs) { HandleList(rq, rs); });
}

void AssistantActionRoutes::HandleAction(Poco::Net::HTTPServerRequest& request,
                                         Poco::Net::HTTPServerResponse& response)
{
    std::string body;
    if (!ReadBody(request, kBodyLimit, &body)) {
        SendJsonError(response, 400, "body too large");
        return;
    }
    Poco::JSON::Object::Ptr object;
    try {
        // Text that does not parse and JSON that is no object both throw a Poco exception here, so
        // both end as a null object and get the 400 below.
        object = Poco::JSON::Parser().parse(body).extract<Poco::JSON::Object::Ptr>();
    } catch (const Poco::Exception&) {
        object = nullptr;
    }
    if (object.isNull() || Text(object, "msg_id").empty() || Text(object, "button_id").empty()) {
        Log(kWhere, "refused: not an action object");
        SendJsonError(response, 400, "msg_id and button_id are required");
        return;
    }
    const std::string userId = Text(object, "user_id");
    const std::string userType = Text(object, "user_type");
    const std::string timestamp = Text(object, "timestamp");
    const int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    // The digit test comes first so that stoll sees digits only. The window includes its ends:
    // with now at 1000, 700 to 1300 pass.
    const bool timeOk = IsDigits(timestamp) && std::llabs(std::stoll(timestamp) - now) <= kSkewSeconds;
    const bool userOk = IsDigits(userId) && m_lookup(std::stoull(userId)) != nullptr;
    const std::string sign = Text(object, "sign");
    bool signOk = false;
    // Read anew for each action, so a salt added to the file counts from the next request on.
    std::ifstream salts(std::filesystem::path(m_dataDir) / kSaltFile);
    for (std::string salt; std::getline(salts, salt);) {
        // Trimming also drops the carriage return of a file with Windows line ends, which would
        // otherwise change the hash.
        salt = Poco::trim(salt);
        // User 42, type 1, time 1700000000 and salt abc hash the text 4211700000000abc. The
        // comparison stands before signOk, so each non-empty salt is tried even after a match, and
        // an earlier match is kept.
        signOk = (!salt.empty() && SameSecret(Md5Hex(userId + userType + timestamp + salt), sign)) || signOk;
    }
    if (!signOk || !timeOk || !userOk) {
        Log(kWhere, "refused: sign, time or user");
        SendJsonError(response, 403, "refused");
        return;
    }
    Poco::JSON::Object record;
    record.set("msg_id", Text(object, "msg_id"));
    record.set("button_id", Text(object, "button_id"));
    record.set("user_id", userId);
    record.set("user_type", userType);
    // An absent payload is stored as an empty Var, which is written as null, so the key is there
    // in each record.
    record.set("payload", object->has("payload") ? object->get("payload") : Poco::Dynamic::Var());
    std::ostringstream out;
    record.stringify(out);
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_actions.push_back(out.str());
    }
    SendJson(response, 200, "{\"code\":0}");
}

void AssistantActionRoutes::HandleList(Poco::Net::HTTPServerRequest&, Poco::Net::HTTPServerResponse& response)
{
    std::string json = "{\"actions\":[";
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // The entries are complete JSON objects and go in unquoted; with none taken the reply is
        // {"actions":[]}.
        for (size_t i = 0; i < m_actions.size(); ++i) {
            json += (i > 0 ? "," : "") + m_actions[i];
        }
    }
    SendJson(response, 200, json + "]}");
}

} // namespace backend
