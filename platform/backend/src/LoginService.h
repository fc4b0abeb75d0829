#pragma once

#include "Router.h"
#include "SeedData.h"

#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <string>

namespace backend {

// The sign-in services of the main and login hosts. Every sign-in answers
// with the account's user record:
//   {"code":0,"msg":"success","res":{"userInfo":{"relId","nickName","userImg","type",
//    "roleStyle","chatToken","ssoToken","pwdToken"},"hostList":[]}}
// chatToken is the account's seed token (a fresh one kept in memory when it
// has none); ssoToken and pwdToken are fresh for each sign-in.
//
//  GET|POST /Login/login?user_name=..&password=..  account sign-in; {"code":10002,...,
//       "res":{"remindMsg":..}} for an unknown name or a wrong password, 400 without both.
//  GET  /ajax/access/ticket?client=6  -> {"code":0,"msg":"success","res":{"at":ticket}}; a
//       ticket serves for kTicketLifetime.
//  GET|POST /client/message?at=..&mobile=..&...&sign=..  sends an SMS code to the mobile:
//       written to DIR/sms/<mobile> (the phone's inbox); the code is the first line of
//       DIR/sms_code when that exists, else six random digits.
//  GET|POST /client/qz/reg?at=..&mobile=..&mobile_code=..&...&sign=..  sign-in with the code
//       last sent to that mobile (used once), for the account with that phone.
// The phone requests need an issued ticket (403 otherwise) and, with DIR/login_sign_salt,
// a "sign" that is the MD5 of the pairs in key order (values as sent, "sign" left out) and
// the salt (403 otherwise); a wrong or missing code or an unknown mobile gives code 10003.
//
// Threads: handlers run on any server thread; the issued tickets, codes and
// tokens are kept under one lock.
class LoginService
{
public:
    static constexpr std::chrono::minutes kTicketLifetime{10};

    LoginService(const SeedData& seed, std::string dataDir);
    void Register(Router& router);
    // The account that holds this chat token (its seed token, or one issued
    // at a sign-in); null for any other text.
    const Account* AccountByChatToken(const std::string& token);

private:
    using Params = std::map<std::string, std::string>;
    void HandleLogin(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    void HandleTicket(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    void HandleMessage(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    void HandleRegister(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    // The ticket and signature checks of the phone requests; false after
    // answering the refusal.
    bool CheckPhoneRequest(const Params& params, const char* what, Poco::Net::HTTPServerResponse& response);
    void SendSignedIn(const Account& account, Poco::Net::HTTPServerResponse& response);

    const SeedData& m_seed;
    const std::string m_dataDir;
    std::mutex m_lock;
    std::map<std::string, std::chrono::steady_clock::time_point> m_tickets;
    std::map<std::string, std::string> m_codes;     // mobile -> code last sent
    std::map<uint64_t, std::string> m_issuedTokens; // uid -> chat token of a seed account without one
};

} // namespace backend
