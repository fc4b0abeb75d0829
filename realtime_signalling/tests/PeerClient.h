#pragma once

#include "StrellTransportPacket.h"

#include <Poco/Net/SocketAddress.h>
#include <atomic>
#include <string>
#include <unistd.h>

namespace strelltest {

// The one transport a scripted media server serves: the first whose access
// request carries the credential this server hands out (its own, unique in
// the machine). Datagrams from anywhere else are dropped, as a real server
// drops them: the port the system gave the server may have been another
// server's a moment ago, and that server's transport (another test's, in
// this process or in one running beside it) may still be calling it.
//
// Threads: the caller's lock, if any, guards it.
class PeerClient
{
public:
    PeerClient() : m_auth("auth-" + std::to_string(::getpid()) + "-" + std::to_string(NextId())) {}

    const std::string& auth() const { return m_auth; }
    const Poco::Net::SocketAddress& address() const { return m_address; }

    // True when the datagram is the client's; an access request with the
    // credential makes its sender the client.
    bool accept(const Poco::Net::SocketAddress& from, const strell::TransportPacket& packet)
    {
        if (m_known) {
            return from == m_address;
        }
        const char* payload = reinterpret_cast<const char*>(packet.payload());
        if (packet.type != 0 || !payload || packet.payloadLength < 0 ||
            std::string(payload, static_cast<std::size_t>(packet.payloadLength)) != m_auth) {
            return false;
        }
        m_address = from;
        m_known = true;
        return true;
    }

private:
    static int NextId()
    {
        static std::atomic<int> next{0};
        return ++next;
    }

    const std::string m_auth;
    Poco::Net::SocketAddress m_address;
    bool m_known = false;
};

} // namespace strelltest
