#include "LoginService.h"

#include "BackendLog.h"
#include "BackendText.h"
#include "IssuedSecrets.h"
#include "LessonService.h"
#include "RouteParams.h"
#include "SecretFiles.h"

#include <Poco/Exception.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/RandomStream.h>
#include <Poco/String.h>
#include <Poco/URI.h>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace backend {
namespace {

constexpr size_t kMaxBodyBytes = 64 * 1024;
// The client's built-in salt of the phone requests' signatures.
const char* const kDefaultLoginSalt = "Tv#8kQ2!pZ4m@xL7";

// Query parameters, then those of a URL-encoded body (a POST carries its
// pairs there); false for an oversized or malformed body.
bool ParamsOf(Poco::Net::HTTPServerRequest& request, std::map<std::string, std::string>* params)
{
    try {
        for (const auto& [name, value] : Poco::URI(request.getURI()).getQueryParameters()) {
            (*params)[name] = value;
        }
        if (request.getMethod() == "POST") {
            std::string body;
            if (!ReadBody(request, kMaxBodyBytes, &body)) {
                return false;
            }
            if (!body.empty() && body.front() != '{') {
                Poco::URI form;
                form.setRawQuery(body);
                for (const auto& [name, value] : form.getQueryParameters()) {
                    (*params)[name] = value;
                }
            }
        }
    } catch (const Poco::Exception&) {
        return false;
    }
    return true;
}

std::string Get(const std::map<std::string, std::string>& params, const std::string& name)
{
    const auto it = params.find(name);
    return it == params.end() ? std::string() : it->second;
}

using route::Stringify;

// The sign-in's replies say their message twice.
std::string Reply(int code, const std::string& message, Poco::JSON::Object::Ptr res = nullptr)
{
    Poco::JSON::Object reply = route::CodeObject(code, message, res);
    reply.set("message", message);
    return Stringify(reply);
}

std::string Refusal(int code, const std::string& remindMsg)
{
    Poco::JSON::Object::Ptr res = new Poco::JSON::Object;
    res->set("remindMsg", remindMsg);
    return Reply(code, remindMsg, res);
}

std::string RandomDigits(size_t count)
{
    Poco::RandomInputStream random;
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        out += static_cast<char>('0' + static_cast<unsigned char>(random.get()) % 10);
    }
    return out;
}

// A mobile number as a file name: digits and a leading "+" only.
bool IsMobile(const std::string& mobile)
{
    if (mobile.empty() || mobile.size() > 20) {
        return false;
    }
    for (size_t i = 0; i < mobile.size(); ++i) {
        const char c = mobile[i];
        if (!(c >= '0' && c <= '9') && !(c == '+' && i == 0)) {
            return false;
        }
    }
    return true;
}

Poco::JSON::Object::Ptr CountryCode(int code, const char* name, const char* nameEn, int defaulted,
                                    const char* pattern)
{
    Poco::JSON::Object::Ptr entry = new Poco::JSON::Object;
    entry->set("countryCode", code);
    entry->set("countryName", std::string(name));
    entry->set("countryNameEn", std::string(nameEn));
    entry->set("defaulted", defaulted);
    entry->set("regularExp", std::string(pattern));
    return entry;
}

} // namespace

LoginService::LoginService(const SeedData& seed, std::string dataDir)
    : m_seed(seed), m_dataDir(std::move(dataDir))
{
    LoadSessions();
}

std::string LoginService::SessionsPath() const
{
    return (std::filesystem::path(m_dataDir) / "sessions.json").string();
}

// The issued tokens outlive a restart, as a real back end's sessions do: a
// client signed in before it signs in again with what it holds.
void LoginService::LoadSessions()
{
    std::ifstream in(SessionsPath(), std::ios::binary);
    if (!in) {
        return;
    }
    std::ostringstream text;
    text << in.rdbuf();
    try {
        Poco::JSON::Parser parser;
        const auto root = parser.parse(text.str()).extract<Poco::JSON::Object::Ptr>();
        const auto chat = root->getObject("chat");
        const auto sso = root->getObject("sso");
        std::lock_guard<std::mutex> guard(m_lock);
        if (chat) {
            for (const auto& [uid, token] : *chat) {
                // Kept from an earlier run: still a secret of this one.
                m_issuedTokens[std::stoull(uid)] = IssuedSecrets::Remember(token.convert<std::string>());
            }
        }
        if (sso) {
            for (const auto& [token, value] : *sso) {
                const auto issued = value.extract<Poco::JSON::Object::Ptr>();
                const std::string state = issued->getValue<std::string>("state");
                IssuedSecrets::Remember(token);
                m_ssoTokens[token] =
                    IssuedSso{issued->getValue<uint64_t>("uid"), state == "expired"   ? TokenState::Expired
                                                                 : state == "revoked" ? TokenState::Revoked
                                                                                      : TokenState::Live};
            }
        }
        Log("LoginService", "sessions read from " + SessionsPath() + ": " +
                                std::to_string(m_ssoTokens.size()) + " sso tokens");
    } catch (const std::exception& e) {
        Log("LoginService", "sessions file " + SessionsPath() + " unreadable, none kept: " + e.what());
    }
}

void LoginService::SaveSessionsLocked() const
{
    Poco::JSON::Object chat;
    for (const auto& [uid, token] : m_issuedTokens) {
        chat.set(std::to_string(uid), token);
    }
    Poco::JSON::Object sso;
    for (const auto& [token, issued] : m_ssoTokens) {
        Poco::JSON::Object one;
        one.set("uid", issued.uid);
        one.set("state", issued.state == TokenState::Expired   ? "expired"
                         : issued.state == TokenState::Revoked ? "revoked"
                                                               : "live");
        sso.set(token, one);
    }
    Poco::JSON::Object root;
    root.set("chat", chat);
    root.set("sso", sso);
    std::ostringstream text;
    root.stringify(text);
    std::string error;
    if (!WriteSecretFile(SessionsPath(), text.str(), &error)) {
        Log("LoginService", error);
    }
}

void LoginService::Register(Router& router)
{
    router.Add("GET", "/Internation/countryCodes",
               [this](auto& rq, auto& rs) { HandleCountryCodes(rq, rs); });
    router.Add("", "/Login/login", [this](auto& rq, auto& rs) { HandleLogin(rq, rs); });
    router.Add("", "/ajax/access/ticket", [this](auto& rq, auto& rs) { HandleTicket(rq, rs); });
    router.Add("", "/client/message", [this](auto& rq, auto& rs) { HandleMessage(rq, rs); });
    router.Add("", "/client/qz/reg", [this](auto& rq, auto& rs) { HandleRegister(rq, rs); });
    router.Add("GET", "/Login/stLogin", [this](auto& rq, auto& rs) { HandleStLogin(rq, rs); });
    router.Add("GET", "/QzConf/getUserUpdateInfo", [this](auto& rq, auto& rs) { HandleVerify(rq, rs); });
    router.Add("POST", "/_backend/login/token", [this](auto& rq, auto& rs) { HandleTokenControl(rq, rs); });
    router.Add("POST", "/Login/usernameLogin",
               [this](auto& rq, auto& rs) { HandleStudentLogin(rq, rs, false); });
    router.Add("POST", "/Login/register", [this](auto& rq, auto& rs) { HandleStudentLogin(rq, rs, true); });
    router.Add("POST", "/Login/sendCode", [this](auto& rq, auto& rs) { HandleStudentSendCode(rq, rs); });
}

const Account* LoginService::AccountByChatToken(const std::string& token)
{
    if (const Account* account = m_seed.FindByToken(token)) {
        return account;
    }
    if (token.empty()) {
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    for (const auto& [uid, issued] : m_issuedTokens) {
        if (SameSecret(issued, token)) {
            return m_seed.FindByUid(uid);
        }
    }
    const auto sso = m_ssoTokens.find(token);
    if (sso != m_ssoTokens.end() && sso->second.state == TokenState::Live) {
        return m_seed.FindByUid(sso->second.uid);
    }
    return nullptr;
}

const Account* LoginService::AccountBySsoToken(const std::string& token)
{
    std::lock_guard<std::mutex> guard(m_lock);
    const auto sso = m_ssoTokens.find(token);
    if (token.empty() || sso == m_ssoTokens.end() || sso->second.state != TokenState::Live) {
        return nullptr;
    }
    return m_seed.FindByUid(sso->second.uid);
}

void LoginService::HandleCountryCodes(Poco::Net::HTTPServerRequest&, Poco::Net::HTTPServerResponse& response)
{
    Poco::JSON::Array codes;
    codes.add(CountryCode(86, "China", "China", 1, "^1[0-9]{10}$"));
    codes.add(CountryCode(852, "Hong Kong", "Hong Kong", 0, "^[0-9]{8}$"));
    codes.add(CountryCode(886, "Taiwan", "Taiwan", 0, "^9[0-9]{8}$"));
    codes.add(CountryCode(60, "Malaysia", "Malaysia", 0, "^1[0-9]{8,9}$"));
    codes.add(CountryCode(66, "Thailand", "Thailand", 0, "^[0-9]{9}$"));
    codes.add(CountryCode(81, "Japan", "Japan", 0, "^[0-9]{10}$"));
    Poco::JSON::Object::Ptr res = new Poco::JSON::Object;
    res->set("countryCodes", codes);
    SendJson(response, 200, Reply(1, "success", res));
}

void LoginService::SendSignedIn(const Account& account, Poco::Net::HTTPServerRequest& request,
                                Poco::Net::HTTPServerResponse& response)
{
    std::string chatToken = account.token;
    const std::string ssoToken = IssuedSecrets::Remember(RandomHex(16));
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (chatToken.empty()) {
            std::string& issued = m_issuedTokens[account.uid];
            if (issued.empty()) {
                issued = IssuedSecrets::Remember(RandomHex(16));
            }
            chatToken = issued;
        }
        m_ssoTokens[ssoToken] = IssuedSso{account.uid, TokenState::Live};
        SaveSessionsLocked();
    }
    Poco::JSON::Object::Ptr user = new Poco::JSON::Object;
    user->set("relId", account.uid);
    user->set("userId", account.uid);
    user->set("isBuy", account.IsBuy());
    user->set("nickName", account.name);
    user->set("userImg", "");
    user->set("type", account.role == 1 ? "tea" : "stu");
    user->set("roleStyle", account.RoleStyle());
    user->set("chatToken", chatToken);
    user->set("ssoToken", ssoToken);
    user->set("pwdToken", IssuedSecrets::Remember(RandomHex(16)));
    user->set("time", static_cast<Poco::Int64>(std::time(nullptr)));
    // The course host is this server, as the client reached it.
    Poco::JSON::Object::Ptr host = new Poco::JSON::Object;
    host->set("host", request.getHost());
    host->set("name", "tavlo-backend");
    Poco::JSON::Array hostList;
    hostList.add(host);
    Poco::JSON::Object::Ptr res = new Poco::JSON::Object;
    res->set("userInfo", user);
    res->set("hostList", hostList);
    Log("LoginService", "signed in " + account.name);
    SendJson(response, 200, Reply(0, "success", res));
}

void LoginService::HandleLogin(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response)
{
    Params params;
    if (!ParamsOf(request, &params)) {
        SendJsonError(response, 400, "malformed request");
        return;
    }
    const std::string name = Get(params, "user_name");
    if (name.empty() || params.count("password") == 0) {
        Log("LoginService", "sign-in refused: no user name or password");
        SendJsonError(response, 400, "user_name and password are required");
        return;
    }
    const Account* account = m_seed.FindBySignInName(name);
    if (!account || !SameSecret(Md5Hex(account->password), Get(params, "password"))) {
        Log("LoginService", "sign-in refused: unknown account or wrong password");
        SendJson(response, 200, Refusal(10002, "wrong user name or password"));
        return;
    }
    SendSignedIn(*account, request, response);
}

void LoginService::HandleTicket(Poco::Net::HTTPServerRequest& request,
                                Poco::Net::HTTPServerResponse& response)
{
    Params params;
    ParamsOf(request, &params);
    const std::string ticket = IssuedSecrets::Remember(RandomHex(16));
    {
        std::lock_guard<std::mutex> guard(m_lock);
        const auto now = std::chrono::steady_clock::now();
        for (auto it = m_tickets.begin(); it != m_tickets.end();) {
            it = it->second < now ? m_tickets.erase(it) : std::next(it);
        }
        m_tickets[ticket] = now + kTicketLifetime;
    }
    Poco::JSON::Object::Ptr res = new Poco::JSON::Object;
    res->set("at", ticket);
    SendJson(response, 200, Reply(10000, "success", res));
}

bool LoginService::CheckPhoneRequest(const Params& params, const char* what,
                                     Poco::Net::HTTPServerResponse& response)
{
    std::string salt = ReadSettingFile(m_dataDir, "login_sign_salt");
    if (salt.empty()) {
        salt = kDefaultLoginSalt;
    }
    std::string signedText;
    for (const auto& [name, value] : params) {
        if (name != "sign") {
            signedText += (signedText.empty() ? "" : "&") + name + "=" + value;
        }
    }
    if (!SameSecret(Md5Hex(signedText + salt), Get(params, "sign"))) {
        Log("LoginService", std::string(what) + " refused: bad sign");
        SendJson(response, 403, Refusal(10006, "bad signature"));
        return false;
    }
    bool issued = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        const auto ticket = m_tickets.find(Get(params, "at"));
        if (ticket != m_tickets.end()) {
            issued = ticket->second >= std::chrono::steady_clock::now();
            m_tickets.erase(ticket); // one request per ticket
        }
    }
    if (!issued) {
        Log("LoginService", std::string(what) + " refused: stale or unknown access ticket");
        SendJson(response, 403, Refusal(10005, "invalid access ticket"));
        return false;
    }
    return true;
}

void LoginService::HandleMessage(Poco::Net::HTTPServerRequest& request,
                                 Poco::Net::HTTPServerResponse& response)
{
    Params params;
    if (!ParamsOf(request, &params)) {
        SendJsonError(response, 400, "malformed request");
        return;
    }
    if (!CheckPhoneRequest(params, "SMS code", response)) {
        return;
    }
    const std::string mobile = Get(params, "mobile");
    if (!IsMobile(mobile)) {
        Log("LoginService", "SMS code refused: no usable mobile number");
        SendJson(response, 400, Refusal(10007, "mobile is required"));
        return;
    }
    SendCode(mobile, "+" + Get(params, "countryCode") + " " + mobile);
    SendJson(response, 200, Reply(10000, "success"));
}

void LoginService::SendCode(const std::string& mobile, const std::string& shownNumber)
{
    std::string code = ReadSettingFile(m_dataDir, "sms_code");
    if (code.empty()) {
        code = RandomDigits(6);
    }
    IssuedSecrets::Remember(code);
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_codes[mobile] = code;
    }
    // The stand-in's phone: the code is for whoever runs it, in its inbox
    // (the log masks it as every log does).
    const std::filesystem::path inbox = std::filesystem::path(m_dataDir) / "sms";
    std::error_code made;
    std::filesystem::create_directories(inbox, made);
    std::string error;
    if (!WriteSecretFile((inbox / mobile).string(), code + "\n", &error)) {
        Log("LoginService", error);
    }
    Log("LoginService",
        "SMS code for " + shownNumber + " in " + (inbox / mobile).string() + ": mobile_code=" + code);
}

void LoginService::HandleRegister(Poco::Net::HTTPServerRequest& request,
                                  Poco::Net::HTTPServerResponse& response)
{
    Params params;
    if (!ParamsOf(request, &params)) {
        SendJsonError(response, 400, "malformed request");
        return;
    }
    if (!CheckPhoneRequest(params, "code sign-in", response)) {
        return;
    }
    const std::string mobile = Get(params, "mobile");
    const std::string code = Get(params, "mobile_code");
    const Account* holder = m_seed.FindByPhone(mobile);
    if (holder && Get(params, "countryCode") != holder->areaCode) {
        // The number is only that account's under its own calling code.
        Log("LoginService", "code sign-in refused: calling code +" + Get(params, "countryCode") +
                                " does not go with " + mobile);
        SendJson(response, 200, Refusal(10008, "the calling code does not match the number"));
        return;
    }
    bool matches = false;
    if (!code.empty()) {
        std::lock_guard<std::mutex> guard(m_lock);
        const auto sent = m_codes.find(mobile);
        matches = sent != m_codes.end() && SameSecret(sent->second, code);
        if (matches) {
            m_codes.erase(sent);
        }
    }
    if (!matches) {
        Log("LoginService", "code sign-in refused: wrong code");
        SendJson(response, 200, Refusal(10003, "wrong code"));
        return;
    }
    const Account* account = holder;
    Poco::JSON::Object::Ptr res = new Poco::JSON::Object;
    Poco::JSON::Object reply;
    reply.set("code", 10000);
    reply.set("message", "success");
    if (!account) {
        // A new number: the registration would go on on the web.
        Log("LoginService", "code sign-in: " + mobile + " is not registered");
        res->set("is_reg", true);
        reply.set("res", res);
        SendJson(response, 200, Stringify(reply));
        return;
    }
    PendingStLogin pending{account->uid, IssuedSecrets::Remember(RandomHex(16)),
                           IssuedSecrets::Remember(RandomHex(16)),
                           std::chrono::steady_clock::now() + kTicketLifetime};
    const std::string sid = IssuedSecrets::Remember(RandomHex(16));
    {
        std::lock_guard<std::mutex> guard(m_lock);
        const auto now = std::chrono::steady_clock::now();
        for (auto it = m_stLogins.begin(); it != m_stLogins.end();) {
            it = it->second.expiry < now ? m_stLogins.erase(it) : std::next(it);
        }
        m_stLogins[sid] = pending;
    }
    res->set("is_reg", false);
    res->set("sid", sid);
    res->set("uid", std::to_string(account->uid));
    res->set("group", "0");
    res->set("ug", "stu");
    res->set("st", pending.st);
    res->set("sign", pending.sign);
    res->set("expires_time", std::to_string(std::time(nullptr) + 600));
    res->set("refresh_token", IssuedSecrets::Remember(RandomHex(16)));
    reply.set("res", res);
    reply.set("counter", "1");
    SendJson(response, 200, Stringify(reply));
}

void LoginService::HandleStLogin(Poco::Net::HTTPServerRequest& request,
                                 Poco::Net::HTTPServerResponse& response)
{
    Params params;
    if (!ParamsOf(request, &params)) {
        SendJsonError(response, 400, "malformed request");
        return;
    }
    const Account* account = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        const auto pending = m_stLogins.find(Get(params, "sid"));
        if (pending != m_stLogins.end()) {
            const PendingStLogin p = pending->second;
            m_stLogins.erase(pending); // once, right or wrong
            if (p.expiry >= std::chrono::steady_clock::now() && SameSecret(p.st, Get(params, "st")) &&
                SameSecret(p.sign, Get(params, "sign")) && Get(params, "uid") == std::to_string(p.uid)) {
                account = m_seed.FindByUid(p.uid);
            }
        }
    }
    if (!account) {
        Log("LoginService", "stLogin refused: stale or unknown sign-in values");
        SendJson(response, 200, Refusal(10004, "sign-in expired, please try again"));
        return;
    }
    SendSignedIn(*account, request, response);
}

void LoginService::HandleVerify(Poco::Net::HTTPServerRequest& request,
                                Poco::Net::HTTPServerResponse& response)
{
    Params params;
    if (!ParamsOf(request, &params)) {
        SendJsonError(response, 400, "malformed request");
        return;
    }
    const std::string sso = Get(params, "ssoToken");
    const std::string chat = Get(params, "token");
    const std::string relId = Get(params, "relId");
    TokenState state = TokenState::Live;
    bool known = false;
    const Account* seedHolder = sso.empty() ? nullptr : m_seed.FindByToken(sso);
    if (sso.empty() || seedHolder != nullptr) {
        // A client that holds only the chat token, or a seed account's fixed
        // token in both places.
        const Account* account = AccountByChatToken(chat);
        known = account != nullptr && std::to_string(account->uid) == relId &&
                (seedHolder == nullptr || seedHolder == account);
    } else {
        std::lock_guard<std::mutex> guard(m_lock);
        const auto issued = m_ssoTokens.find(sso);
        if (issued != m_ssoTokens.end() && std::to_string(issued->second.uid) == relId) {
            const Account* account = m_seed.FindByUid(issued->second.uid);
            std::string accountChat = account ? account->token : std::string();
            if (account && accountChat.empty()) {
                const auto chatIssued = m_issuedTokens.find(account->uid);
                accountChat = chatIssued == m_issuedTokens.end() ? std::string() : chatIssued->second;
            }
            known = account && !accountChat.empty() && SameSecret(accountChat, chat);
            state = issued->second.state;
        }
    }
    if (!known) {
        Log("LoginService", "token check refused: tokens not issued to account " + relId);
        SendJson(response, 200, Refusal(10401, "unknown token"));
    } else if (state == TokenState::Expired) {
        Log("LoginService", "token check: expired token of account " + relId);
        SendJson(response, 200, Refusal(20001, "token expired"));
    } else if (state == TokenState::Revoked) {
        Log("LoginService", "token check: revoked token of account " + relId);
        SendJson(response, 200, Refusal(20002, "token revoked"));
    } else {
        Poco::JSON::Object::Ptr res = new Poco::JSON::Object;
        if (m_updateProvider) {
            res->set("update", m_updateProvider(request));
        } else {
            res->set("update", 0);
        }
        SendJson(response, 200, Reply(1, "success", res));
    }
}

void LoginService::HandleTokenControl(Poco::Net::HTTPServerRequest& request,
                                      Poco::Net::HTTPServerResponse& response)
{
    std::string body;
    uint64_t relId = 0;
    std::string stateText;
    try {
        if (!ReadBody(request, kMaxBodyBytes, &body)) {
            SendJsonError(response, 400, "body too large");
            return;
        }
        const auto object = Poco::JSON::Parser().parse(body).extract<Poco::JSON::Object::Ptr>();
        relId = object->getValue<uint64_t>("relId");
        stateText = object->getValue<std::string>("state");
    } catch (const Poco::Exception& e) {
        SendJsonError(response, 400, "bad token control: " + e.displayText());
        return;
    } catch (const std::exception& e) {
        SendJsonError(response, 400, std::string("bad token control: ") + e.what());
        return;
    }
    if (stateText != "expired" && stateText != "revoked") {
        SendJsonError(response, 400, "state is expired or revoked");
        return;
    }
    const TokenState state = stateText == "expired" ? TokenState::Expired : TokenState::Revoked;
    int changed = 0;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        for (auto& [token, issued] : m_ssoTokens) {
            if (issued.uid == relId && issued.state == TokenState::Live) {
                issued.state = state;
                ++changed;
            }
        }
        SaveSessionsLocked();
    }
    Log("LoginService",
        "sso tokens of account " + std::to_string(relId) + " " + stateText + ": " + std::to_string(changed));
    Poco::JSON::Object reply;
    reply.set("changed", changed);
    SendJson(response, 200, Stringify(reply));
}

} // namespace backend

namespace backend {

void LoginService::HandleStudentSendCode(Poco::Net::HTTPServerRequest& request,
                                         Poco::Net::HTTPServerResponse& response)
{
    Params params;
    if (!ParamsOf(request, &params) ||
        !StudentSignOk(params, ReadSettingFile(m_dataDir, "student_sign_salt"))) {
        Log("LoginService", "student code refused: bad tsign");
        SendJsonError(response, 403, "bad signature");
        return;
    }
    const std::string mobile = Get(params, "mobile");
    if (!IsMobile(mobile) || m_seed.FindByPhone(mobile) == nullptr) {
        Log("LoginService", "student code refused: no account with that mobile");
        SendJson(response, 200, Refusal(10007, "unknown mobile"));
        return;
    }
    SendCode(mobile, mobile);
    Poco::JSON::Object::Ptr res = new Poco::JSON::Object;
    res->set("sent", 1);
    SendJson(response, 200, Reply(10000, "success", res));
}

void LoginService::HandleStudentLogin(Poco::Net::HTTPServerRequest& request,
                                      Poco::Net::HTTPServerResponse& response, bool byCode)
{
    Params params;
    if (!ParamsOf(request, &params) ||
        !StudentSignOk(params, ReadSettingFile(m_dataDir, "student_sign_salt"))) {
        Log("LoginService", "student sign-in refused: bad tsign");
        SendJsonError(response, 403, "bad signature");
        return;
    }
    const Account* account = nullptr;
    if (byCode) {
        const std::string mobile = Get(params, "mobile");
        std::lock_guard<std::mutex> guard(m_lock);
        const auto sent = m_codes.find(mobile);
        if (sent != m_codes.end() && !sent->second.empty() &&
            SameSecret(sent->second, Get(params, "checkCode"))) {
            account = m_seed.FindByPhone(mobile);
            m_codes.erase(sent); // used once
        }
    } else {
        const Account* named = m_seed.FindBySignInName(Get(params, "username"));
        if (named != nullptr &&
            SameSecret(Poco::toLower(Md5Hex(named->password)), Poco::toLower(Get(params, "password")))) {
            account = named;
        }
    }
    if (account == nullptr) {
        Log("LoginService",
            std::string("student sign-in refused: ") + (byCode ? "wrong code" : "wrong password"));
        SendJson(response, 200, Refusal(10002, byCode ? "wrong code" : "wrong account or password"));
        return;
    }
    std::string chatToken = account->token;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (chatToken.empty()) {
            std::string& issued = m_issuedTokens[account->uid];
            if (issued.empty()) {
                issued = IssuedSecrets::Remember(RandomHex(16));
                SaveSessionsLocked();
            }
            chatToken = issued;
        }
    }
    Poco::JSON::Object::Ptr res = new Poco::JSON::Object;
    res->set("userId", account->uid);
    res->set("nickName", account->name);
    res->set("roleStyle", account->RoleStyle());
    res->set("chatToken", chatToken);
    res->set("isBuy", account->IsBuy());
    Poco::JSON::Object reply;
    reply.set("code", 10000);
    reply.set("msg", "success");
    reply.set("logId", RandomHex(8));
    reply.set("res", res);
    std::ostringstream out;
    reply.stringify(out);
    Log("LoginService", "student signed in: " + account->name);
    SendJson(response, 200, out.str());
}

} // namespace backend
