#pragma once

#include "strell/strell_api.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace strelltool {

// The x-session side of strell-agent: joins the stream types given, publishes,
// subscribes to every publisher it hears of, sends counter packets per type,
// messages and BOT100 actions, answers incoming requests, and prints one
// JSON line per callback through the agent's printer.
//
// Options it takes (false: not one of them; *error set: a bad value):
//   --xsession KEY --types 1,2,10 --publish LIST --subscribe-all
//   --send TYPES@RATE (e.g. 1,2,10@50) --msg PEER:TEXT --bot100 ACTION ARGS
//   --answer CODE --unpublish TYPES@SECONDS
bool XAgentOption(const std::vector<std::string>& args, std::size_t& i, std::string* error);
bool XAgentWanted();
const char* XAgentUsage();

struct XAgentCallbacks
{
    strell_state_changed_callback state;
    strell_data_received_callback data;
    strell_publisher_update_callback publisher;
    strell_config_update_callback config;
    strell_rtmp_update_callback rtmp;
    strell_xsession_event_callback event;
    strell_xsession_msg_callback msg;
    strell_transaction_callback transaction;
    strell_bot100_action_callback bot100Action;
    strell_bot100_notify_callback bot100Notify;
};
// fallback: the state callback of the other sessions.
XAgentCallbacks XAgentCallbackTable(strell_state_changed_callback fallback);

// print writes one line; finished is set to 1 when the x-session fails.
void XAgentSetUp(const std::string& ownKey, std::function<void(const std::string&)> print,
                 std::atomic<int>* finished);
// After the login: the x-session is made and joins.
void XAgentLoggedIn(strell_user* user);
// Once a second: the path statistics of each joined type.
void XAgentReport();
// Before the logout: the sender stops, the last statistics, the x-session goes.
void XAgentStop();

} // namespace strelltool
