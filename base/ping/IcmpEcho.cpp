#include "ping/IcmpEcho.h"

#include "ping/IcmpEchoSocket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

namespace icmpecho {
namespace {

bool ResolveIpv4(const std::string& target, uint32_t* address)
{
    in_addr literal{};
    if (::inet_pton(AF_INET, target.c_str(), &literal) == 1) {
        *address = literal.s_addr;
        return true;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* answer = nullptr;
    if (target.empty() || ::getaddrinfo(target.c_str(), nullptr, &hints, &answer) != 0) {
        return false;
    }
    bool found = false;
    for (addrinfo* a = answer; a != nullptr && !found; a = a->ai_next) {
        if (a->ai_family == AF_INET && a->ai_addr != nullptr) {
            *address = reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr;
            found = true;
        }
    }
    ::freeaddrinfo(answer);
    return found;
}

} // namespace

EchoResult EchoOnce(const std::string& target, int timeoutMs, const std::string& payload)
{
    EchoResult result;
    uint32_t destination = 0;
    if (!ResolveIpv4(target, &destination)) {
        result.status = EchoStatus::NoAddress;
        return result;
    }
    IcmpEchoSocket socket;
    int errorCode = 0;
    if (!socket.Open(errorCode)) {
        result.status = EchoStatus::NoSocket;
        return result;
    }
    uint32_t roundTrip = 0;
    if (socket.Echo(destination, reinterpret_cast<const uint8_t*>(payload.data()), payload.size(), timeoutMs,
                    roundTrip, errorCode)) {
        result.status = EchoStatus::Reply;
        result.roundTripMs = static_cast<int>(roundTrip);
    }
    return result;
}

} // namespace icmpecho
