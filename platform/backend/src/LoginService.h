#pragma once

#include "Router.h"
#include "SeedData.h"

#include <Poco/JSON/Object.h>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace backend {

// The sign-in services of the main and login hosts. Parameters are read from
// the query and, for a POST, from a URL-encoded body as well.
//
//  GET  /Internation/countryCodes?lang=..  -> {"code":1,"res":{"countryCodes":[{countryCode,
//       countryName, countryNameEn, defaulted, regularExp}]}}, "86" the default entry.
//  GET|POST /Login/login?user_name=..&password=..  account sign-in by name, phone or e-mail;
//       password is the lower-case MD5 of the account's password. The reply:
//       {"code":0,"msg":"success","res":{"userInfo":{relId, roleStyle, type, nickName, userImg,
//        chatToken, ssoToken, pwdToken, time},"hostList":[{"host": this server, "name"}]}};
//       code 10002 with res.remindMsg for an unknown name or a wrong password, 400 without both.
//       chatToken is the account's seed token (a fresh one kept in memory when it has none);
//       ssoToken is fresh for each sign-in and remembered until expired or revoked.
//  GET|POST /ajax/access/ticket?client=6  -> {"code":10000,"res":{"at":ticket}}; a ticket
//       serves one request within kTicketLifetime.
//  POST /client/message (at, mobile, countryCode, ..., sign)  sends an SMS code: written to
//       DIR/sms/<mobile> and logged; the code is DIR/sms_code when present, else random.
//       {"code":10000}.
//  POST /client/qz/reg (at, mobile, mobile_code, ..., sign)  checks the code last sent to the
//       mobile (used once): {"code":10000,"res":{is_reg, sid, uid, group, ug, st, sign,
//       expires_time, refresh_token},"counter":..}; is_reg is true for a mobile no account
//       holds (nothing more is issued then); code 10003 for a wrong code, 10008 when countryCode
//       is not the calling code of the account holding the mobile (the code stays unused).
//  GET  /Login/stLogin?...&sid=..&st=..&sign=..&uid=..  the values issued by /client/qz/reg,
//       once, within kTicketLifetime: the reply of /Login/login; else code 10004.
//  GET  /QzConf/getUserUpdateInfo?relId=..&ssoToken=..&token=..  code 1 for a live sso token
//       of that account with its chat token, 20001 once expired, 20002 once revoked, 10401
//       for tokens it never issued.
//  POST /_backend/login/token {"relId": N, "state": "expired"|"revoked"}  changes every live
//       sso token of the account; {"changed": n}.
// The issued tokens are kept in DIR/sessions.json and outlive a restart.
// The phone requests need an issued, unused ticket (403 otherwise) and a "sign" that is the
// MD5 of the pairs in key order (values as sent, "sign" left out) and the salt: DIR/login_sign_salt
// when present, else the client's default salt (403 otherwise).
//
// Threads: handlers run on any server thread; the issued tickets, codes and
// tokens are kept under one lock.
class LoginService
{
public:
    static constexpr std::chrono::minutes kTicketLifetime{10};

    LoginService(const SeedData& seed, std::string dataDir);
    void Register(Router& router);
    // The account that holds this token: its seed chat token, a chat token
    // issued at a sign-in, or a live sso token; null for any other text.
    const Account* AccountByChatToken(const std::string& token);
    // The account of a live sso token only; null for any other text.
    const Account* AccountBySsoToken(const std::string& token);
    // What a passed token check answers as res.update (0 without it).
    using UpdateProvider = std::function<Poco::JSON::Object::Ptr(Poco::Net::HTTPServerRequest&)>;
    void SetUpdateProvider(UpdateProvider provider) { m_updateProvider = std::move(provider); }

private:
    UpdateProvider m_updateProvider;
    using Params = std::map<std::string, std::string>;
    enum class TokenState
    {
        Live = 1,
        Expired,
        Revoked,
    };
    struct IssuedSso
    {
        uint64_t uid = 0;
        TokenState state = TokenState::Live;
    };
    struct PendingStLogin
    {
        uint64_t uid = 0;
        std::string st;
        std::string sign;
        std::chrono::steady_clock::time_point expiry;
    };

    void HandleCountryCodes(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    void HandleLogin(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    void HandleTicket(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    void HandleMessage(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    void HandleRegister(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    void HandleStLogin(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    void HandleVerify(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    void HandleTokenControl(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    // The student client's own sign-in (query-signed with the student salt):
    // by name and MD5 of the password, or by mobile and the code last sent.
    void HandleStudentLogin(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response,
                            bool byCode);
    void HandleStudentSendCode(Poco::Net::HTTPServerRequest& request,
                               Poco::Net::HTTPServerResponse& response);
    // A fresh code (DIR/sms_code when present) kept for mobile and written
    // to its inbox DIR/sms/<mobile>.
    void SendCode(const std::string& mobile, const std::string& shownNumber);
    // The ticket and signature checks of the phone requests; false after
    // answering the refusal. A ticket that passes is used up.
    bool CheckPhoneRequest(const Params& params, const char* what, Poco::Net::HTTPServerResponse& response);
    void SendSignedIn(const Account& account, Poco::Net::HTTPServerRequest& request,
                      Poco::Net::HTTPServerResponse& response);
    // DIR/sessions.json (0600): the issued chat and sso tokens with their
    // states, written at every change and read at the start.
    std::string SessionsPath() const;
    void LoadSessions();
    void SaveSessionsLocked() const;

    const SeedData& m_seed;
    const std::string m_dataDir;
    std::mutex m_lock;
    std::map<std::string, std::chrono::steady_clock::time_point> m_tickets;
    std::map<std::string, std::string> m_codes;       // mobile -> code last sent
    std::map<uint64_t, std::string> m_issuedTokens;   // uid -> chat token of a seed account without one
    std::map<std::string, IssuedSso> m_ssoTokens;     // sso token -> its account and state
    std::map<std::string, PendingStLogin> m_stLogins; // sid -> what stLogin must present
};

} // namespace backend
