#pragma once

#include "common/QZExport.h"

#include <string>

// One ICMP echo to an IPv4 host, for programs that measure round trips
// themselves (the network probe). Logs nothing.
//
// Threads: any; each call opens and closes its own socket.
namespace icmpecho {

enum class EchoStatus
{
    Reply,     // roundTripMs holds the time
    NoReply,   // sent, nothing came back in time (or an error status)
    NoAddress, // the name has no IPv4 address
    NoSocket,  // no echo socket may be opened here
};

struct EchoResult
{
    EchoStatus status = EchoStatus::NoReply;
    int roundTripMs = -1;
};

// target: an IPv4 literal, or a host name whose first IPv4 address is used.
QZ_API EchoResult EchoOnce(const std::string& target, int timeoutMs, const std::string& payload);

} // namespace icmpecho
