/*
 * Decides which of the asked switches are open for the signed-in account. Handle works in fixed
 * steps: it parses the body, appends the masked copy to the log, matches token and uid with an
 * account, then builds one item per asked key. The log step comes before the account check, so a
 * refused request with a JSON object body is recorded too. The switch table is read from disk on
 * each request and kept in no member; m_logLock covers only the log file.
 */
#include "FeatureSwitchRoutes.h"

#include "BackendLog.h"
#include "BackendText.h"

#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace backend {
namespace {

constexpr size_t kMaxBodyBytes = 64 * 1024;

// Refusals go out with HTTP status 200 and carry their reason in the body's code. The message is
// placed between the quotes unescaped, so it must hold no quote or backslash.
void Reply(Poco::Net::HTTPServerResponse& response, int code, const std::string& message)
{
    SendJson(response, 200, "{\"code\":" + std::to_string(code) + ",\"msg\":\"" + message + "\"}");
}

// Tells whether a limit list admits a value. A missing list sets no limit and gives true, while an
// empty one admits nobody. With roles [1, 3], value 3 gives true and 2 gives false; an element
// that does not convert to a number is passed over.
bool ListHolds(const Poco::JSON::Object::Ptr& entry, const char* key, uint64_t value)
{
    const Poco::JSON::Array::Ptr list = entry->getArray(key);
    if (!list) {
        return true;
    }
    for (size_t i = 0; i < list->size(); ++i) {
        try {
            if (list->get(static_cast<unsigned>(i)).convert<uint64_t>() == value) {
                return true;
            }
        } catch (const std::exception&) {
        }
    }
    return false;
}

} // namespace

FeatureSwitchRoutes::FeatureSwitchRoutes(std::string dataDir, AccountLookup lookup)
    : m_dataDir(std::move(dataDir)), m_lookup(std::move(lookup))
{
}

void FeatureSwitchRoutes::Register(Router& router)
{
    router.Add("POST", kPath, [this](auto& rq, auto& rs) { Handle(rq, rs); });
}

void FeatureSwitchRoutes::Handle(Poco::Net::HTTPServerRequest& request,
                                 Poco::Net::HTTPServerResponse& response)
{
    std::string body;
    Poco::JSON::Object::Ptr root;
    if (ReadBody(request, kMaxBodyBytes, &body)) {
        try {
            // parse throws on broken JSON and extract throws on an array or plain value; either
            // leaves root null, as does a body that ReadBody rejects.
            root = Poco::JSON::Parser().parse(body).extract<Poco::JSON::Object::Ptr>();
        } catch (const std::exception&) {
        }
    }
    if (!root) {
        Log("FeatureSwitch", "refused: the body is no JSON object");
        Reply(response, 10400, "bad body");
        return;
    }
    {
        // The requests as they came, the token masked.
        Poco::JSON::Object copy(*root);
        // copy has its own map of members, so masking here leaves root's token intact for the
        // lookup below.
        if (copy.has("token")) {
            copy.set("token", std::string("***"));
        }
        std::ostringstream line;
        copy.stringify(line);
        std::lock_guard<std::mutex> guard(m_logLock);
        std::ofstream out(fs::path(m_dataDir) / "func_config_requests.jsonl", std::ios::app);
        out << line.str() << '\n';
    }
    const std::string token = root->has("token") && root->get("token").isString()
                                  ? root->getValue<std::string>("token")
                                  : std::string();
    // A uid sent as a number counts as empty and never matches: "42" can pass, 42 cannot.
    const std::string uid =
        root->has("uid") && root->get("uid").isString() ? root->getValue<std::string>("uid") : std::string();
    const Account* account = m_lookup(token);
    if (account == nullptr || uid != std::to_string(account->SignallingUid())) {
        Log("FeatureSwitch", "refused: the token is not the live sign-in of uid " + uid);
        Reply(response, 10401, "invalid token");
        return;
    }
    const Poco::JSON::Array::Ptr keys = root->getArray("key_lists");
    if (!keys) {
        Reply(response, 10400, "key_lists must be an array");
        return;
    }
    Poco::JSON::Object::Ptr table;
    try {
        // A missing file leaves table null without a log line; a file that does not parse is
        // logged, and the defaults apply in both cases.
        std::ifstream in(fs::path(m_dataDir) / "func_config.json");
        if (in) {
            std::stringstream text;
            text << in.rdbuf();
            table = Poco::JSON::Parser().parse(text.str()).extract<Poco::JSON::Object::Ptr>();
        }
    } catch (const std::exception&) {
        Log("FeatureSwitch", "func_config.json does not read; the defaults answer");
    }
    const bool teacher = account->RoleStyle() == 1;
    Poco::JSON::Array::Ptr list = new Poco::JSON::Array;
    for (size_t i = 0; i < keys->size(); ++i) {
        if (!keys->get(static_cast<unsigned>(i)).isString()) {
            Reply(response, 10400, "key_lists must hold texts");
            return;
        }
        const std::string key = keys->getElement<std::string>(static_cast<unsigned>(i));
        int open = 0;
        std::string params;
        if (table && table->has(key) && table->getObject(key)) {
            const Poco::JSON::Object::Ptr entry = table->getObject(key);
            // An entry in the table replaces the built-in default, so {"open": 0} for
            // open_qz_tea_vbg closes it for role style 1 as well. The uids list is matched with
            // account->uid, not with the SignallingUid the request carries.
            open = entry->optValue<int>("open", 0) == 1 && ListHolds(entry, "roles", account->RoleStyle()) &&
                           ListHolds(entry, "uids", account->uid)
                       ? 1
                       : 0;
            // The params go out even when the switch is closed for this account.
            params = entry->optValue<std::string>("params", "");
        } else if (key == "open_qz_tea_vbg") {
            open = teacher ? 1 : 0;
        }
        Poco::JSON::Object::Ptr item = new Poco::JSON::Object;
        item->set("func_key", key);
        item->set("func_open", open);
        item->set("params", params);
        list->add(item);
    }
    Poco::JSON::Object::Ptr res = new Poco::JSON::Object;
    res->set("list", list);
    Poco::JSON::Object reply;
    reply.set("code", 10000);
    reply.set("res", res);
    std::ostringstream out;
    reply.stringify(out);
    SendJson(response, 200, out.str());
}

} // namespace backend
