#include "CharacterRoutes.h"

#include "BackendLog.h"
#include "BackendText.h"
#include "IssuedSecrets.h"
#include "SecretFiles.h"

#include <Poco/Exception.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/URI.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace backend {

namespace {

constexpr const char* kWhere = "CharacterRoutes";

} // namespace

CharacterRoutes::CharacterRoutes(const SeedData& seed, std::string dataDir)
    : m_seed(seed), m_dataDir(std::move(dataDir))
{
}

bool CharacterRoutes::Init(std::string* error)
{
    const std::string path = (std::filesystem::path(m_dataDir) / kFileName).string();
    std::ifstream in(path);
    if (!in.good()) {
        m_appKey = kDefaultAppKey;
        m_token = IssuedSecrets::Remember(RandomHex(16));
        Poco::JSON::Object keys;
        keys.set("appKey", m_appKey);
        keys.set("token", m_token);
        std::ostringstream text;
        keys.stringify(text);
        return WriteSecretFile(path, text.str() + "\n", error);
    }
    std::stringstream text;
    text << in.rdbuf();
    try {
        Poco::JSON::Parser parser;
        const auto obj = parser.parse(text.str()).extract<Poco::JSON::Object::Ptr>();
        if (!obj || !obj->has("appKey") || !obj->has("token") || !obj->get("appKey").isString() ||
            !obj->get("token").isString()) {
            *error = path + " needs the strings \"appKey\" and \"token\"";
            return false;
        }
        m_appKey = obj->getValue<std::string>("appKey");
        m_token = IssuedSecrets::Remember(obj->getValue<std::string>("token"));
    } catch (const Poco::Exception& e) {
        *error = path + " is no JSON object: " + e.displayText();
        return false;
    }
    if (m_appKey.empty() || m_token.empty()) {
        *error = path + " has an empty \"appKey\" or \"token\"";
        return false;
    }
    return true;
}

void CharacterRoutes::Register(Router& router)
{
    router.Add("GET", "/service/okg/v1/simulation/character",
               [this](auto& rq, auto& rs) { HandleCharacters(rq, rs); });
}

void CharacterRoutes::HandleCharacters(Poco::Net::HTTPServerRequest& request,
                                       Poco::Net::HTTPServerResponse& response)
{
    std::string appKey;
    std::string token;
    try {
        for (const auto& [key, value] : Poco::URI(request.getURI()).getQueryParameters()) {
            if (key == "appkey") {
                appKey = value;
            } else if (key == "token") {
                token = value;
            }
        }
    } catch (const Poco::Exception& e) {
        Log(kWhere, "malformed query: " + e.displayText());
    }
    // Both compared whatever the first gave, so the time tells nothing.
    const bool keyOk = SameSecret(appKey, m_appKey);
    const bool tokenOk = SameSecret(token, m_token);
    if (!keyOk || !tokenOk) {
        Log(kWhere, "character request with a wrong app key or token refused");
        SendJsonError(response, 401, "wrong appkey or token");
        return;
    }
    Poco::JSON::Array data;
    for (const Account& account : m_seed.accounts) {
        if (account.avatar.empty() && account.character.empty()) {
            continue;
        }
        Poco::JSON::Object row;
        row.set("userId", static_cast<Poco::UInt64>(account.uid));
        row.set("avatar", account.avatar);
        row.set("character", account.character);
        data.add(row);
    }
    Poco::JSON::Object body;
    body.set("msg", "ok");
    body.set("data", data);
    std::ostringstream out;
    body.stringify(out);
    SendJson(response, 200, out.str());
}

} // namespace backend
