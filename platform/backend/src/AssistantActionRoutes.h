#pragma once

#include "Router.h"
#include "SeedData.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace backend {

// The notice back-end's answer to a desktop notification's button.
//
//  POST /assistant/toast/action   JSON {"msg_id", "button_id", "business_scene", "payload",
//       "user_id" (number or text), "user_type", "timestamp" (seconds), "sign"}; sign is the
//       lower-case MD5 of user_id, user_type and timestamp as text followed by the salt
//       of an install (DIR/assistant_sign_salt, one salt a line, as the settings writer
//       hands each profile's over; no file: every action refused). 400 for a body that is no
//       object or lacks msg_id or button_id; 403 for a wrong sign, a timestamp more than
//       5 minutes away or a user_id that is no account's uid; else {"code":0}.
//  GET  /_backend/assistant/actions   {"actions":[{"msg_id","button_id","user_id","user_type",
//       "payload"}]} in the order taken.
//
// Threads: handlers run on any server thread; the records are kept under a lock.
class AssistantActionRoutes
{
public:
    using UidLookup = std::function<const Account*(uint64_t uid)>;

    AssistantActionRoutes(std::string dataDir, UidLookup lookup);
    void Register(Router& router);

private:
    void HandleAction(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    void HandleList(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);

    const std::string m_dataDir;
    UidLookup m_lookup;
    std::mutex m_lock;
    std::vector<std::string> m_actions;
};

} // namespace backend
