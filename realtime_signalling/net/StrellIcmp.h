#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>

namespace strell {

// Reply codes of one echo, as the traceroute and ping code count them.
enum IcmpStatus : int
{
    ICMP_ECHO_REPLY = 0,
    ICMP_DEST_UNREACHABLE = 11003,
    ICMP_TIMED_OUT = 11010,
    ICMP_TTL_EXPIRED_TRANSIT = 11013,
    ICMP_TTL_EXPIRED_REASSEMBLY = 11014,
};

struct IcmpReply
{
    int status = ICMP_TIMED_OUT;
    std::string address; // who answered, as text
    sockaddr_storage from{};
    double rttMs = 0;
};

// One ICMP (or ICMPv6) echo socket. The datagram kind is taken where
// ping_group_range allows it, else a raw socket; time-exceeded answers come
// from the error queue (IP_RECVERR) or from the header quoted in the raw
// answer.
//
// Threads: one thread at a time per object.
class IcmpEchoLayer
{
public:
    enum class Kind
    {
        None,
        Datagram,
        Raw
    };

    virtual ~IcmpEchoLayer() = default;
    // False with error (errno of the last attempt) when no socket of the
    // family can be opened.
    virtual bool open(int family, int& error) = 0;
    virtual Kind kind() const = 0;
    // Sends one echo with the given hop limit (0: the system's) and waits up
    // to timeoutMs. False with error set when nothing answered (ETIMEDOUT)
    // or the send failed; a reply of any kind returns true.
    virtual bool echo(const sockaddr_storage& destination, int ttl, const uint8_t* data, std::size_t size,
                      int timeoutMs, IcmpReply& reply, int& error) = 0;
};

std::unique_ptr<IcmpEchoLayer> MakeSystemIcmpLayer();

// The address of a socket address as text ("" when it has none).
std::string AddressText(const sockaddr_storage& address);

} // namespace strell
