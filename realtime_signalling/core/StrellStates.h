#pragma once

#include <cstdint>

namespace strell {

// The states that the library's state machines print in their log lines,
// with their values as they cross the C interface and the events.
enum ConnectionState : int32_t
{
    INIT = 0,
    CONNECTING = 1,
    CONNECTED = 2,
    DISCONNECTED = 3,
    ERROR = 4,
};

enum MediaTransportState : int32_t
{
    MEDIA_INIT = 0,
    MEDIA_CONNECTING = 1,
    MEDIA_CONNECTED = 2,
    MEDIA_DISCONNECTED = 3,
    MEDIA_ERROR = 4,
};

enum SessionState : int32_t
{
    SESSION_INIT = 0,
    SESSION_PREPAREING = 1,
    SESSION_JOINING = 2,
    SESSION_JOINED = 3,
    SESSION_LEAVE = 4,
    SESSION_ERROR = 5,
};

enum UserAgentState : int32_t
{
    UA_STATE_INIT = 0,
    UA_STATE_REQUEST_LBS = 1,
    UA_STATE_LOGINING = 2,
    UA_STATE_LOGINED = 3,
    UA_STATE_LOGOUT = 4,
    UA_STATE_ERROR = 5,
    UA_STATE_LBS_ADDR_READY = 6,
};

// The name tables, indexed by the state's value.
extern const char* const ConnectionStateNames[5];
extern const char* const MediaTransportStateNames[5];
extern const char* const SessionStateNames[6];
extern const char* const UserAgentStateNames[7];

// The state's name; "UNKNOWN" for a value outside its table.
const char* StateName(ConnectionState state);
const char* StateName(MediaTransportState state);
const char* StateName(SessionState state);
const char* StateName(UserAgentState state);

} // namespace strell
