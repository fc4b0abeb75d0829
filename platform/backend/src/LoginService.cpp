#include "LoginService.h"

#include "BackendLog.h"
#include "BackendText.h"

#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/RandomStream.h>
#include <Poco/URI.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace backend {
namespace {

std::map<std::string, std::string> QueryOf(Poco::Net::HTTPServerRequest& request)
{
    std::map<std::string, std::string> params;
    for (const auto& [name, value] : Poco::URI(request.getURI()).getQueryParameters()) {
        params[name] = value;
    }
    return params;
}

std::string Reply(int code, const std::string& message, Poco::JSON::Object::Ptr res = nullptr)
{
    Poco::JSON::Object reply;
    reply.set("code", code);
    reply.set("msg", message);
    if (res) {
        reply.set("res", res);
    }
    std::ostringstream out;
    reply.stringify(out);
    return out.str();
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

} // namespace

LoginService::LoginService(const SeedData& seed, std::string dataDir)
    : m_seed(seed), m_dataDir(std::move(dataDir))
{
}

void LoginService::Register(Router& router)
{
    router.Add("", "/Login/login", [this](auto& rq, auto& rs) { HandleLogin(rq, rs); });
    router.Add("GET", "/ajax/access/ticket", [this](auto& rq, auto& rs) { HandleTicket(rq, rs); });
    router.Add("", "/client/message", [this](auto& rq, auto& rs) { HandleMessage(rq, rs); });
    router.Add("", "/client/qz/reg", [this](auto& rq, auto& rs) { HandleRegister(rq, rs); });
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
        if (issued == token) {
            return m_seed.FindByUid(uid);
        }
    }
    return nullptr;
}

void LoginService::SendSignedIn(const Account& account, Poco::Net::HTTPServerResponse& response)
{
    std::string chatToken = account.token;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (chatToken.empty()) {
            std::string& issued = m_issuedTokens[account.uid];
            if (issued.empty()) {
                issued = RandomHex(16);
            }
            chatToken = issued;
        }
    }
    Poco::JSON::Object::Ptr user = new Poco::JSON::Object;
    user->set("relId", account.uid);
    user->set("nickName", account.name);
    user->set("userImg", "");
    user->set("type", account.role == 1 ? "tea" : "stu");
    user->set("roleStyle", account.role);
    user->set("chatToken", chatToken);
    user->set("ssoToken", RandomHex(16));
    user->set("pwdToken", RandomHex(16));
    Poco::JSON::Object::Ptr res = new Poco::JSON::Object;
    res->set("userInfo", user);
    res->set("hostList", Poco::JSON::Array());
    Log("LoginService", "signed in " + account.name);
    SendJson(response, 200, Reply(0, "success", res));
}

void LoginService::HandleLogin(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response)
{
    const Params params = QueryOf(request);
    const auto name = params.find("user_name");
    const auto password = params.find("password");
    if (name == params.end() || password == params.end() || name->second.empty()) {
        Log("LoginService", "sign-in refused: no user name or password");
        SendJsonError(response, 400, "user_name and password are required");
        return;
    }
    const Account* account = m_seed.FindByName(name->second);
    if (!account || account->password != password->second) {
        Log("LoginService", "sign-in refused: unknown account or wrong password");
        SendJson(response, 200, Refusal(10002, "wrong user name or password"));
        return;
    }
    SendSignedIn(*account, response);
}

void LoginService::HandleTicket(Poco::Net::HTTPServerRequest&, Poco::Net::HTTPServerResponse& response)
{
    const std::string ticket = RandomHex(16);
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
    SendJson(response, 200, Reply(0, "success", res));
}

bool LoginService::CheckPhoneRequest(const Params& params, const char* what,
                                     Poco::Net::HTTPServerResponse& response)
{
    const auto at = params.find("at");
    bool issued = false;
    if (at != params.end()) {
        std::lock_guard<std::mutex> guard(m_lock);
        const auto ticket = m_tickets.find(at->second);
        issued = ticket != m_tickets.end() && ticket->second >= std::chrono::steady_clock::now();
    }
    if (!issued) {
        Log("LoginService", std::string(what) + " refused: no valid access ticket");
        SendJsonError(response, 403, "invalid access ticket");
        return false;
    }
    const std::string salt = ReadSettingFile(m_dataDir, "login_sign_salt");
    if (!salt.empty()) {
        std::string signedText;
        for (const auto& [name, value] : params) {
            if (name != "sign") {
                signedText += (signedText.empty() ? "" : "&") + name + "=" + value;
            }
        }
        const auto sign = params.find("sign");
        if (sign == params.end() || Md5Hex(signedText + salt) != sign->second) {
            Log("LoginService", std::string(what) + " refused: bad sign");
            SendJsonError(response, 403, "bad signature");
            return false;
        }
    }
    return true;
}

void LoginService::HandleMessage(Poco::Net::HTTPServerRequest& request,
                                 Poco::Net::HTTPServerResponse& response)
{
    const Params params = QueryOf(request);
    if (!CheckPhoneRequest(params, "SMS code", response)) {
        return;
    }
    const auto mobile = params.find("mobile");
    if (mobile == params.end() || !IsMobile(mobile->second)) {
        Log("LoginService", "SMS code refused: no usable mobile number");
        SendJsonError(response, 400, "mobile is required");
        return;
    }
    std::string code = ReadSettingFile(m_dataDir, "sms_code");
    if (code.empty()) {
        code = RandomDigits(6);
    }
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_codes[mobile->second] = code;
    }
    const std::filesystem::path inbox = std::filesystem::path(m_dataDir) / "sms";
    std::error_code error;
    std::filesystem::create_directories(inbox, error);
    std::ofstream(inbox / mobile->second, std::ios::trunc) << code << '\n';
    SendJson(response, 200, Reply(0, "success"));
}

void LoginService::HandleRegister(Poco::Net::HTTPServerRequest& request,
                                  Poco::Net::HTTPServerResponse& response)
{
    const Params params = QueryOf(request);
    if (!CheckPhoneRequest(params, "code sign-in", response)) {
        return;
    }
    const auto mobile = params.find("mobile");
    const auto code = params.find("mobile_code");
    bool matches = false;
    if (mobile != params.end() && code != params.end() && !code->second.empty()) {
        std::lock_guard<std::mutex> guard(m_lock);
        const auto sent = m_codes.find(mobile->second);
        matches = sent != m_codes.end() && sent->second == code->second;
        if (matches) {
            m_codes.erase(sent);
        }
    }
    const Account* account = matches ? m_seed.FindByPhone(mobile->second) : nullptr;
    if (!account) {
        Log("LoginService", "code sign-in refused: wrong code or unknown mobile");
        SendJson(response, 200, Refusal(10003, "wrong code or unknown mobile"));
        return;
    }
    SendSignedIn(*account, response);
}

} // namespace backend
